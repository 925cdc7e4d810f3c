// The patient page on a practice with 100,000 patients: opening the list (the shared queries with
// the grid on screen), moving to the last patient with Ctrl+End, and one keystroke of the name
// search. Each figure is the work the user waits for, the grid's repaint included.
//
//     build-x/benchmarks/bench_patients
#include "FbQuery.h"
#include "FbTransaction.h"
#include "QelMisc.h"
#include "QelSettings.h"
#include "TempDatabase.h"
#include "UntDM.h"
#include "UntDMQuery.h"
#include "UntPatientPage.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace
{

constexpr int PatientCount = 100000;

const char *const Surnames[] = {
    "Müller",   "Schmidt",  "Schneider", "Fischer",    "Weber",  "Meyer",   "Wagner",  "Becker",
    "Schulz",   "Hoffmann", "Schäfer",   "Koch",       "Bauer",  "Richter", "Klein",   "Wolf",
    "Schröder", "Neumann",  "Schwarz",   "Zimmermann", "Braun",  "Krüger",  "Hofmann", "Hartmann",
    "Lange",    "Schmitt",  "Werner",    "Schmitz",    "Krause", "Meier",   "Lehmann", "Weiß"};
const char *const Prenames[] = {"Anna", "Bernd", "Claudia", "Dieter",
                                "Eva",  "Frank", "Gabi",    "Hans"};

// The practice: 100,000 patients with names, birth dates and places; the last one has a name
// no other patient begins with, so that its search walks the whole list.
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

// The data module on the generated database, with the patient page shown offscreen.
struct Practice {
    QTemporaryDir dir;
    TempDatabase temp;
    std::unique_ptr<TFraPatients> page;

    Practice()
    {
        FillPatients(temp.db());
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

    ~Practice()
    {
        page.reset();
        delete DMMain;
        UntDMFinalize();
    }

    void Paint() { page->GrdPatients->viewport()->repaint(); }
};

std::unique_ptr<Practice> practice;

Practice *Shared(benchmark::State &state)
{
    if (!practice)
        practice = std::make_unique<Practice>();
    if (StartupFailed || !practice->page) {
        state.SkipWithError("the data module did not start");
        return nullptr;
    }
    return practice.get();
}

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
    state.counters["rows"] = DMMain->QryPatients->RecordCount();
}
BENCHMARK(BM_OpenPatientList)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScrollToTheLastPatient(benchmark::State &state)
{
    Practice *p = Shared(state);
    if (!p)
        return;
    for (auto _ : state) {
        state.PauseTiming();
        DMMain->QryPatients->First();
        p->Paint();
        state.ResumeTiming();
        QTest::keyClick(p->page->GrdPatients, Qt::Key_End, Qt::ControlModifier);
        p->Paint();
    }
    if (DMMain->QryPatients->CurrentRow() != DMMain->QryPatients->RecordCount() - 1)
        state.SkipWithError("Ctrl+End did not reach the last patient");
}
BENCHMARK(BM_ScrollToTheLastPatient)->Unit(benchmark::kMillisecond)->Iterations(20);

// One keystroke: the last letter of a name typed into the search edit. Range 0: a name near the
// top of the list; range 1: the name of the last patient (the whole list is walked).
void BM_SearchKeystroke(benchmark::State &state)
{
    Practice *p = Shared(state);
    if (!p)
        return;
    const bool last = state.range(0) == 1;
    const QString typed = last ? QStringLiteral("Zyzzyv") : QStringLiteral("Schmi");
    const Qt::Key key = last ? Qt::Key_A : Qt::Key_T;
    const QString letter = last ? QStringLiteral("a") : QStringLiteral("t");
    QLineEdit *edit = p->page->EdtPatName;
    for (auto _ : state) {
        state.PauseTiming();
        DMMain->QryPatients->First();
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
BENCHMARK(BM_SearchKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    const QByteArray root = home.path().toLocal8Bit();
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        qputenv("FIREBIRD_LOCK", root + "/fblock");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    practice.reset();
    return 0;
}
