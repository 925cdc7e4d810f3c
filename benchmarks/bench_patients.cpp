// The patient page on a practice of many patients: the program's start up to the main window,
// opening the list (the shared queries with the grid on screen), moving to the last patient with
// Ctrl+End, and one keystroke of the name search. Each figure is the work the user waits for, the
// grid's repaint included; the list is opened anew before each Ctrl+End and each search, so that
// nothing fetched by an earlier run helps (and, as a second figure, on a list read in full).
// Beside them, the engine's own figures: the list's statement run by a plain FbQuery on its own
// transaction (as isql runs it), first 50 rows and all rows, and the count of the patients.
//
//     build-x/benchmarks/bench_patients --patients=1000     (10000, 100000; 100000 when absent)
#include "FbQuery.h"
#include "FbTransaction.h"
#include "MsgBoxHook.h"
#include "PlatTimeZone.h"
#include "QelMisc.h"
#include "QelSettings.h"
#include "TempDatabase.h"
#include "UntDM.h"
#include "UntDMQuery.h"
#include "UntMain.h"
#include "UntPatientPage.h"
#include "UntProgram.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

namespace
{

int PatientCount = 100000;

const char *const Surnames[] = {
    "Müller",   "Schmidt",  "Schneider", "Fischer",    "Weber",  "Meyer",   "Wagner",  "Becker",
    "Schulz",   "Hoffmann", "Schäfer",   "Koch",       "Bauer",  "Richter", "Klein",   "Wolf",
    "Schröder", "Neumann",  "Schwarz",   "Zimmermann", "Braun",  "Krüger",  "Hofmann", "Hartmann",
    "Lange",    "Schmitt",  "Werner",    "Schmitz",    "Krause", "Meier",   "Lehmann", "Weiß"};
const char *const Prenames[] = {"Anna", "Bernd", "Claudia", "Dieter",
                                "Eva",  "Frank", "Gabi",    "Hans"};

// The practice: PatientCount patients with names, birth dates and places; the last one has a name
// no other patient begins with, so that its search has to go through the whole list.
void FillPatients(FbDatabase &db)
{
    FbTransaction tr(db);
    FbQuery q(tr, QStringLiteral(
                      "insert into patients (pa_id, pa_no, name, prename, sex, date_of_birth, "
                      "city, weight, remarks) values (:id, :no, :name, :pre, :sex, :dob, :city, "
                      ":weight, :rem)"));
    const QDate firstBirthday(1930, 1, 1);
    for (int id = 1; id <= PatientCount; ++id) {
        const QString surname =
            id == PatientCount
                ? QStringLiteral("Zyzzyva")
                : QString::fromUtf8(Surnames[(id * 7) % std::size(Surnames)]) +
                      (id % 3 ? QString() : QStringLiteral("-") + QString::number(id % 97));
        q.setParam(QStringLiteral("id"), id);
        q.setParam(QStringLiteral("no"), QString::number(id));
        q.setParam(QStringLiteral("name"), surname);
        q.setParam(QStringLiteral("pre"), QString::fromLatin1(Prenames[id % std::size(Prenames)]));
        q.setParam(QStringLiteral("sex"), id % 2 ? QStringLiteral("M") : QStringLiteral("F"));
        q.setParam(QStringLiteral("dob"), firstBirthday.addDays((id * 37) % 25000));
        q.setParam(QStringLiteral("city"), QStringLiteral("%1 Ulm").arg(89000 + id % 999));
        q.setParam(QStringLiteral("weight"), 50.0 + id % 60);
        q.setParam(QStringLiteral("rem"),
                   id % 10 ? QVariant() : QVariant(QStringLiteral("Hinweis")));
        q.execute();
    }
    tr.commit();
}

// The generated database, and on it either the data module with the patient page shown
// offscreen or (for the start benchmark) nothing.
struct Practice {
    QTemporaryDir dir;
    TempDatabase temp;
    std::unique_ptr<TFraPatients> page;

    Practice()
    {
        FillPatients(temp.db());
        StartDataModule();
    }

    ~Practice() { StopDataModule(); }

    void StartDataModule()
    {
        UntDMInitialize(dir.filePath(QStringLiteral("ostrelqz.ini")),
                        dir.filePath(QStringLiteral("machine")));
        delete RegSettings;
        RegSettings = new TRegistrySettings(QStringLiteral("Software/Dral/OstrelQZ"), 1,
                                            dir.filePath(QStringLiteral("user")));
        MachineSettings->WriteString(QStringLiteral("Database\rMode\r"), QStringLiteral("LOC"));
        TDMStartupOptions options;
        options.LocalDatabasePath = temp.path();
        options.InstanceLockFolder = dir.filePath(QStringLiteral("lock"));
        options.SecretKeyFile = dir.filePath(QStringLiteral("key/secret.key"));
        new TDMMain(options);
        if (StartupFailed)
            return;
        page = std::make_unique<TFraPatients>();
        page->resize(1000, 700);
        page->show();
        DMMain->OpenQueries();
        Paint();
    }

    void StopDataModule()
    {
        if (!DMMain)
            return;
        page.reset();
        delete DMMain;
        UntDMFinalize();
    }

    void Paint() { page->GrdPatients->viewport()->repaint(); }

    // The list opened anew, on its first row.
    void Reopen()
    {
        DMMain->QryPatients->Close();
        DMMain->OpenQueries();
        Paint();
    }
};

std::unique_ptr<Practice> practice;

Practice *Shared(benchmark::State &state)
{
    if (!practice)
        practice = std::make_unique<Practice>();
    if (!DMMain)
        practice->StartDataModule();
    if (StartupFailed || !practice->page) {
        state.SkipWithError("the data module did not start");
        return nullptr;
    }
    return practice.get();
}

// The engine's own figures: the list's statement prepared, run and fetched by a plain FbQuery on
// a transaction of its own (read committed, as the shared one). Range: rows fetched, 0 for all.
void BM_EnginePatientRows(benchmark::State &state)
{
    Practice *p = Shared(state);
    if (!p)
        return;
    const QString sql = DMMain->QryPatients->EffectiveSql();
    const int wanted = int(state.range(0));
    int fetched = 0;
    for (auto _ : state) {
        FbTransaction tr(p->temp.db(), FbIsolation::ReadCommitted);
        FbQuery q(tr, sql);
        q.open();
        fetched = 0;
        while ((wanted == 0 || fetched < wanted) && q.next())
            ++fetched;
        q.close();
        tr.commit();
    }
    state.counters["rows"] = fetched;
}
BENCHMARK(BM_EnginePatientRows)->Arg(50)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

// The engine's count of the list's rows, which Ctrl+End and a patient found far down on a list
// just opened wait for before the end is read.
void BM_EngineCountPatients(benchmark::State &state)
{
    Practice *p = Shared(state);
    if (!p)
        return;
    int rows = 0;
    for (auto _ : state) {
        FbTransaction tr(p->temp.db(), FbIsolation::ReadCommitted);
        rows = FbSelectValue(tr, QStringLiteral("select count(*) from patients")).toInt();
        tr.commit();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_EngineCountPatients)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenPatientList(benchmark::State &state)
{
    Practice *p = Shared(state);
    if (!p)
        return;
    for (auto _ : state) {
        state.PauseTiming();
        DMMain->QryPatients->Close();
        state.ResumeTiming();
        DMMain->OpenQueries();
        p->Paint();
    }
    state.counters["rows"] = DMMain->QryPatients->rowCount();
}
BENCHMARK(BM_OpenPatientList)->Unit(benchmark::kMillisecond)->Iterations(5);

// Range 0: on a list just opened; range 1: on a list whose rows were all read before.
void BM_ScrollToTheLastPatient(benchmark::State &state)
{
    Practice *p = Shared(state);
    if (!p)
        return;
    const bool read = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        p->Reopen();
        if (read)
            DMMain->QryPatients->FetchAll();
        state.ResumeTiming();
        QTest::keyClick(p->page->GrdPatients, Qt::Key_End, Qt::ControlModifier);
        p->Paint();
    }
    if (DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID")) != PatientCount)
        state.SkipWithError("Ctrl+End did not reach the last patient");
}
BENCHMARK(BM_ScrollToTheLastPatient)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

// One keystroke: the last letter of a name typed into the search edit. Range 0: a name near the
// top of the list; range 1: the name of the last patient, on a list just opened; range 2: the
// same on a list whose rows were all read before.
void BM_SearchKeystroke(benchmark::State &state)
{
    Practice *p = Shared(state);
    if (!p)
        return;
    const bool last = state.range(0) >= 1;
    const bool read = state.range(0) == 2;
    const QString typed = last ? QStringLiteral("Zyzzyv") : QStringLiteral("Schmi");
    const Qt::Key key = last ? Qt::Key_A : Qt::Key_T;
    const QString letter = last ? QStringLiteral("a") : QStringLiteral("t");
    QLineEdit *edit = p->page->EdtPatName;
    for (auto _ : state) {
        state.PauseTiming();
        p->Reopen();
        if (read)
            DMMain->QryPatients->FetchAll();
        edit->setText(typed);
        p->Paint();
        state.ResumeTiming();
        QTest::keyClick(edit, key, Qt::NoModifier);
        p->Paint();
    }
    if (edit->text() != typed + letter)
        state.SkipWithError("the key did not reach the edit");
    if (last && DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID")) != PatientCount)
        state.SkipWithError("the search did not find the last patient");
}
BENCHMARK(BM_SearchKeystroke)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The program's start on the practice's database: the modules, the data module with its
// queries, the main window shown and painted (as OstrelQZ -ns starts, without the splash's wait).
void BM_StartToMainWindow(benchmark::State &state)
{
    if (!practice)
        practice = std::make_unique<Practice>();
    practice->StopDataModule();
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("program")));
    TProgramStartOptions options;
    options.Arguments = {QStringLiteral("OstrelQZ"), QStringLiteral("-ns")};
    options.ProgramFolder = dir.filePath(QStringLiteral("program"));
    options.Pause = [](int) {};
    options.IniFileName = dir.filePath(QStringLiteral("ostrelqz.ini"));
    options.MachineRootFolder = dir.filePath(QStringLiteral("machine"));
    options.UserRootFolder = dir.filePath(QStringLiteral("user"));
    options.Database.LocalDatabasePath = practice->temp.path();
    options.Database.InstanceLockFolder = dir.filePath(QStringLiteral("lock"));
    options.Database.SecretKeyFile = dir.filePath(QStringLiteral("key/secret.key"));
    QGuiApplication::setQuitOnLastWindowClosed(false);
    bool started = true;
    for (auto _ : state) {
        StartProgramModules(options);
        TMsgBoxHook boxes;
        TFrmMain *window = CreateProgramForms(options);
        started = window != nullptr;
        if (window)
            window->repaint();
        state.PauseTiming();
        EndOstrelQZ();
        delete RegSettings;
        RegSettings = nullptr;
        delete IniSettings;
        IniSettings = nullptr;
        state.ResumeTiming();
    }
    if (!started)
        state.SkipWithError("the main window did not open");
}
BENCHMARK(BM_StartToMainWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

// Takes --patients=N out of the arguments.
void TakePatientCount(int &argc, char **argv)
{
    const char *const option = "--patients=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], option, std::strlen(option)) == 0)
            PatientCount = qMax(2, QByteArray(argv[i] + std::strlen(option)).toInt());
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
}

} // namespace

int main(int argc, char **argv)
{
    // As the programs start.
    PinLocalTimeZone();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    const QByteArray root = home.path().toLocal8Bit();
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        qputenv("FIREBIRD_LOCK", root + "/fblock");
    TakePatientCount(argc, argv);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::AddCustomContext("patients", std::to_string(PatientCount));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    practice.reset();
    return 0;
}
