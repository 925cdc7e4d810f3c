// The patient page on a practice of many patients: the program's start up to the main window
// (in-process, and as a whole process from exec to the main window's first paint), opening the list
// (the shared queries with the grid on screen), moving to the last patient with Ctrl+End, one
// keystroke of the name search, and showing one patient by its key as a GDT request, a new patient
// or the recorder's patient does (the list read again and placed on the patient). Each figure is
// the work the user waits for, the grid's repaint included; the list is opened anew before each
// run, so that nothing fetched by an earlier run helps (and, as a second figure, on a list read in
// full). Beside them, the engine's own figures: the list's statement run by a plain FbQuery on its
// own transaction (as isql runs it), first 50 rows and all rows, the count of the patients, and the
// rows at a key (its row found, the rows counted, 50 rows from it on).
//
//     build-x/benchmarks/bench_patients --sizes=1000,10000,100000 --repeats=5
#include "BenchOptions.h"
#include "DataModule.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "GridQuery.h"
#include "MainWindow.h"
#include "MsgBoxHook.h"
#include "PatientListPage.h"
#include "ProgramStart.h"
#include "ProgramSupport.h"
#include "SettingsStores.h"
#include "TempDatabase.h"
#include "TimeZone.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <ctime>
#include <memory>

namespace
{

const char *const Surnames[] = {
    "Müller",   "Schmidt",  "Schneider", "Fischer",    "Weber",  "Meyer",   "Wagner",  "Becker",
    "Schulz",   "Hoffmann", "Schäfer",   "Koch",       "Bauer",  "Richter", "Klein",   "Wolf",
    "Schröder", "Neumann",  "Schwarz",   "Zimmermann", "Braun",  "Krüger",  "Hofmann", "Hartmann",
    "Lange",    "Schmitt",  "Werner",    "Schmitz",    "Krause", "Meier",   "Lehmann", "Weiß"};
const char *const Prenames[] = {"Anna", "Bernd", "Claudia", "Dieter",
                                "Eva",  "Frank", "Gabi",    "Hans"};

// The practice: `count` patients with names, birth dates and places; the last one has a name no
// other patient begins with, so that its search has to go through the whole list.
void FillPatients(FbDatabase &db, int count)
{
    FbTransaction tr(db);
    FbQuery q(tr, QStringLiteral(
                      "insert into patients (pa_id, pa_no, name, prename, sex, date_of_birth, "
                      "city, weight, remarks) values (:id, :no, :name, :pre, :sex, :dob, :city, "
                      ":weight, :rem)"));
    const QDate firstBirthday(1930, 1, 1);
    for (int id = 1; id <= count; ++id) {
        const QString surname =
            id == count ? QStringLiteral("Zyzzyva")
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
// offscreen or (for the start benchmarks) nothing.
struct Practice {
    const int Patients;
    QTemporaryDir dir;
    TempDatabase temp;
    std::unique_ptr<PatientListPage> page;

    explicit Practice(int patients) : Patients(patients)
    {
        FillPatients(temp.db(), patients);
        StartDataModule();
    }

    ~Practice() { StopDataModule(); }

    void StartDataModule()
    {
        if (!temp.db().isAttached())
            temp.db().attach(temp.params());
        DataModuleInitialize(dir.filePath(QStringLiteral("ostrelqz.ini")),
                             dir.filePath(QStringLiteral("machine")));
        delete RegSettings;
        RegSettings = new RegistrySettingsStore(QStringLiteral("Software/Dral/OstrelQZ"), 1,
                                                dir.filePath(QStringLiteral("user")));
        MachineSettings->WriteString(QStringLiteral("Database\rMode\r"), QStringLiteral("LOC"));
        StartupOptions options;
        options.LocalDatabasePath = temp.path();
        options.InstanceLockFolder = dir.filePath(QStringLiteral("lock"));
        options.SecretKeyFile = dir.filePath(QStringLiteral("key/secret.key"));
        new DataModule(options);
        if (StartupFailed)
            return;
        page = std::make_unique<PatientListPage>();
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
        DataModuleFinalize();
        delete RegSettings;
        RegSettings = nullptr;
    }

    // The grid painted, the rows it showed before they were read read by the event loop, and
    // painted again.
    void Paint()
    {
        page->GrdPatients->viewport()->repaint();
        QCoreApplication::processEvents();
        page->GrdPatients->viewport()->repaint();
    }

    // The list opened anew, on its first row.
    void Reopen()
    {
        DMMain->QryPatients->Close();
        DMMain->OpenQueries();
        Paint();
    }
};

std::unique_ptr<Practice> practice;

// The practice of that size, made anew when the size changes.
Practice *Shared(benchmark::State &state)
{
    const int patients = int(state.range(0));
    if (!practice || practice->Patients != patients) {
        practice.reset();
        practice = std::make_unique<Practice>(patients);
    }
    if (!DMMain)
        practice->StartDataModule();
    if (StartupFailed || !practice->page) {
        state.SkipWithError("the data module did not start");
        return nullptr;
    }
    return practice.get();
}

// The engine's own figures: the list's statement prepared, run and fetched by a plain FbQuery on
// a transaction of its own (read committed, as the shared one). Range 1: rows fetched, 0 for all.
void BM_EnginePatientRows(benchmark::State &state)
{
    Practice *p = Shared(state);
    if (!p)
        return;
    const QString sql = DMMain->QryPatients->EffectiveSql();
    const int wanted = int(state.range(1));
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

// The engine's count of the list's rows, which Ctrl+End and a patient shown far down wait for.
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

// Opening the list up to its first paint. The patients are counted after that paint, in the event
// loop: counter after_paint_ms (not in the time).
void BM_OpenPatientList(benchmark::State &state)
{
    Practice *p = Shared(state);
    if (!p)
        return;
    double afterPaint = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DMMain->QryPatients->Close();
        state.ResumeTiming();
        DMMain->OpenQueries();
        p->page->GrdPatients->viewport()->repaint();
        state.PauseTiming();
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::processEvents();
        afterPaint += double(timer.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    state.counters["rows"] = DMMain->QryPatients->rowCount();
    state.counters["after_paint_ms"] =
        benchmark::Counter(afterPaint, benchmark::Counter::kAvgIterations);
}

// Range 1 is 0: on a list just opened; 1: on a list whose rows were all read before.
void BM_ScrollToTheLastPatient(benchmark::State &state)
{
    Practice *p = Shared(state);
    if (!p)
        return;
    const bool read = state.range(1) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        p->Reopen();
        if (read)
            DMMain->QryPatients->FetchAll();
        state.ResumeTiming();
        QTest::keyClick(p->page->GrdPatients, Qt::Key_End, Qt::ControlModifier);
        p->Paint();
    }
    if (DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID")) != p->Patients)
        state.SkipWithError("Ctrl+End did not reach the last patient");
}

// One keystroke: the last letter of a name typed into the search edit. Range 1 is 0: a name near
// the top of the list; 1: the name of the last patient, on a list just opened; 2: the same on a
// list whose rows were all read before.
void BM_SearchKeystroke(benchmark::State &state)
{
    Practice *p = Shared(state);
    if (!p)
        return;
    const bool last = state.range(1) >= 1;
    const bool read = state.range(1) == 2;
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
    if (last && DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID")) != p->Patients)
        state.SkipWithError("the search did not find the last patient");
}

// The patient of the case, and for a new one its number: 0 the middle of the list, 1 the last
// patient, 2 a new patient whose number sorts into the middle ("N-B" just before number N * 100
// in a list of numbers).
struct KeyCase {
    int PaId;
    QString NewNumber;
};

KeyCase KeyCaseOf(int place, int patients)
{
    switch (place) {
    case 0:
        return {patients / 2, QString()};
    case 1:
        return {patients, QString()};
    default:
        return {patients + 1, QString::number(patients / 200) + QStringLiteral("-B")};
    }
}

// Showing a patient by its key as the GDT request, the new-patient dialog and the recorder's
// patient do it: the list read again and placed on the patient, the grid painted. Range 1: the
// case (KeyCaseOf). Counters: the rows the list holds read afterwards, and how far the resident
// memory grew over the runs.
void BM_ShowPatientByKey(benchmark::State &state)
{
    Practice *p = Shared(state);
    if (!p)
        return;
    const KeyCase key = KeyCaseOf(int(state.range(1)), p->Patients);
    const QString deleteNew =
        QStringLiteral("delete from patients where pa_id = %1").arg(p->Patients + 1);
    double rssBefore = 0;
    int read = 0;
    bool first = true;
    for (auto _ : state) {
        state.PauseTiming();
        p->Reopen();
        if (!key.NewNumber.isEmpty()) {
            FbTransaction tr(p->temp.db());
            FbQuery(tr, deleteNew).execute();
            FbQuery insert(tr, QStringLiteral("insert into patients (pa_id, pa_no, name) values "
                                              "(:id, :no, 'Neu')"));
            insert.setParam(QStringLiteral("id"), key.PaId);
            insert.setParam(QStringLiteral("no"), key.NewNumber);
            insert.execute();
            tr.commit();
        }
        if (first)
            rssBefore = ProcessMemoryKiB("VmRSS:");
        first = false;
        state.ResumeTiming();
        DMMain->QryPatients->Refresh();
        DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), key.PaId);
        p->Paint();
    }
    read = DMMain->QryPatients->ReadCount();
    if (DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID")) != key.PaId)
        state.SkipWithError("the patient was not shown");
    state.counters["rows_read"] = read;
    state.counters["rss_growth_KiB"] = ProcessMemoryKiB("VmRSS:") - rssBefore;
    if (!key.NewNumber.isEmpty()) {
        FbTransaction tr(p->temp.db());
        FbQuery(tr, deleteNew).execute();
        tr.commit();
    }
}

// The engine's rows at a key: the patient's row found by its key, the rows counted and those at or
// after it (through the index), and 50 rows from it on, each by a plain FbQuery on a transaction
// of its own.
void BM_EngineRowsAtKey(benchmark::State &state)
{
    Practice *p = Shared(state);
    if (!p)
        return;
    const KeyCase key = KeyCaseOf(int(state.range(1)), p->Patients);
    // The list's statement without its ordering (it has no condition of its own).
    const QString sql = DMMain->QryPatients->EffectiveSql();
    const QString listSql = sql.left(sql.lastIndexOf(QStringLiteral(" order by ")));
    int rows = 0;
    for (auto _ : state) {
        FbTransaction tr(p->temp.db(), FbIsolation::ReadCommitted);
        FbQuery found(tr, listSql + QStringLiteral(" where pa_id = :id"));
        found.setParam(QStringLiteral("id"), key.PaId).open();
        // A new patient's sort key as the database's trigger makes it.
        QVariant sortKey = key.NewNumber.rightJustified(10, QLatin1Char('0'));
        if (key.NewNumber.isEmpty() && found.next())
            sortKey = found.value(QStringLiteral("PA_NO_SORT"));
        found.close();
        FbSelectValue(tr, QStringLiteral("select count(*) from patients"));
        FbSelectValue(tr, QStringLiteral("select count(*) from patients where pa_no_sort >= :v"),
                      {{QStringLiteral("v"), sortKey}});
        FbQuery at(tr, listSql + QStringLiteral(" where pa_no_sort >= :v order by pa_no_sort"));
        at.setParam(QStringLiteral("v"), sortKey).open();
        rows = 0;
        while (rows < 50 && at.next())
            ++rows;
        at.close();
        tr.commit();
    }
    state.counters["rows"] = rows;
}

// The program's start on the practice's database: the modules, the data module with its
// queries, the main window shown and painted (as OstrelQZ -ns starts, without the splash's wait).
void BM_StartToMainWindow(benchmark::State &state)
{
    if (!Shared(state))
        return;
    practice->StopDataModule();
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("program")));
    ProgramStartOptions options;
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
        MsgBoxHook boxes;
        MainWindow *window = CreateProgramForms(options);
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

qint64 MonotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The whole program as the user starts it: OstrelQZ -ns executed on the practice's database in
// folders of its own, from exec to the first paint of its main window (which a probe loaded into
// the process reports, with the processor time used up to it), ended by SIGTERM afterwards. The
// benchmark's own process lets go of the database meanwhile.
void BM_StartProcess(benchmark::State &state)
{
    if (!Shared(state))
        return;
    practice->StopDataModule();
    practice->temp.db().detach();
    QTemporaryDir home;
    const QString data = home.filePath(QStringLiteral("data/Dral/OstrelQZ"));
    QDir().mkpath(data);
    QFile::link(practice->temp.path(), data + QStringLiteral("/ostrel.fdb"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), home.filePath(QStringLiteral("etc")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(OSTREL_FIRST_PAINT_PROBE));
    QDir().mkpath(home.filePath(QStringLiteral("run")));
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // One start that is not timed: the first start writes the user's settings.
    double cpuMs = 0;
    const auto start = [&]() -> double {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::SeparateChannels);
        const qint64 begin = MonotonicNs();
        program.start(QStringLiteral(OSTREL_PROGRAM), {QStringLiteral("-ns")});
        QByteArray output;
        QElapsedTimer waited;
        waited.start();
        while (!output.contains('\n') && waited.elapsed() < 120000 &&
               program.state() != QProcess::NotRunning) {
            program.waitForReadyRead(1000);
            output += program.readAllStandardOutput();
        }
        double ms = -1;
        const QList<QByteArray> fields = output.trimmed().split(' ');
        if (fields.size() == 3 && fields.at(0) == "first-paint") {
            ms = double(fields.at(1).toLongLong() - begin) / 1e6;
            cpuMs = double(fields.at(2).toLongLong()) / 1e3;
        }
        if (program.state() != QProcess::NotRunning) {
            ::kill(pid_t(program.processId()), SIGTERM);
            if (!program.waitForFinished(60000))
                program.kill();
        }
        program.waitForFinished(10000);
        return ms;
    };
    if (start() < 0) {
        state.SkipWithError("the program did not paint its main window");
        practice->StartDataModule();
        return;
    }
    double cpuTotal = 0;
    for (auto _ : state) {
        const double ms = start();
        if (ms < 0) {
            state.SkipWithError("the program did not paint its main window");
            break;
        }
        state.SetIterationTime(ms / 1000);
        cpuTotal += cpuMs;
    }
    // The processor time of the program up to its first paint, which depends less on the load.
    state.counters["program_cpu_ms"] =
        benchmark::Counter(cpuTotal, benchmark::Counter::kAvgIterations);
    practice->StartDataModule();
}

void Register(const BenchOptions &options)
{
    using benchmark::RegisterBenchmark;
    for (const int size : options.Sizes) {
        const auto ms = [&](benchmark::internal::Benchmark *bench, int iterations) {
            Repeated(bench->Unit(benchmark::kMillisecond)->Iterations(iterations), options.Repeats);
        };
        ms(RegisterBenchmark("BM_EnginePatientRows", BM_EnginePatientRows)->Args({size, 50}), 5);
        ms(RegisterBenchmark("BM_EnginePatientRows", BM_EnginePatientRows)->Args({size, 0}), 5);
        ms(RegisterBenchmark("BM_EngineCountPatients", BM_EngineCountPatients)->Arg(size), 5);
        ms(RegisterBenchmark("BM_OpenPatientList", BM_OpenPatientList)->Arg(size), 5);
        for (int read : {0, 1})
            ms(RegisterBenchmark("BM_ScrollToTheLastPatient", BM_ScrollToTheLastPatient)
                   ->Args({size, read}),
               10);
        for (int place : {0, 1, 2})
            ms(RegisterBenchmark("BM_SearchKeystroke", BM_SearchKeystroke)->Args({size, place}),
               10);
        for (int place : {0, 1, 2}) {
            ms(RegisterBenchmark("BM_EngineRowsAtKey", BM_EngineRowsAtKey)->Args({size, place}), 5);
            ms(RegisterBenchmark("BM_ShowPatientByKey", BM_ShowPatientByKey)->Args({size, place}),
               5);
        }
        ms(RegisterBenchmark("BM_StartToMainWindow", BM_StartToMainWindow)->Arg(size), 5);
        ms(RegisterBenchmark("BM_StartProcess", BM_StartProcess)->Arg(size)->UseManualTime(), 5);
    }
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
    const BenchOptions options = TakeBenchOptions(argc, argv, {1000, 10000, 100000}, 3);
    QApplication app(argc, argv);
    const int result = RunBenchmarks(argc, argv, options, Register);
    practice.reset();
    return result;
}
