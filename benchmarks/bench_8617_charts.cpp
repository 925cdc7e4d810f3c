// Switching the 24-hour page between periods of 288 readings each (one every five minutes for a
// day), as the user sees it: the readings read, all six profile charts drawn again (curves or
// points, a bar per reading, limit lines, time window) and, with a reference, a further period
// laid over them; then the event loop runs until the page has settled: deferred deletes, the
// charts' layout and, in the full variant, the repaint of the three profile views and of the
// statistics page, which is filled for the new period too. Returning to the loop after every
// switch keeps a run from piling up chart items that only the loop frees, so that the figure no
// longer depends on the number of iterations.
//
// The first argument is the number of periods of the patient (the last one is the reference); the
// switch goes round the others, so that the growth with the patient's recordings shows (the
// reference lists offer all of them). Min, median and max of the repetitions are reported per
// switch. Beside them, in the same run, the bare figure: three empty charts of the same size
// repainted and the loop settled in the same way.
//
//     build-x/benchmarks/bench_8617_charts --sizes=3,20 --repeats=10

#include "AmbulatoryMapProfileView.h"
#include "AmbulatoryPage.h"
#include "AmbulatoryPulsePressureProfileView.h"
#include "AmbulatoryStatisticsTab.h"
#include "AmbulatorySysDiaProfileView.h"
#include "BenchOptions.h"
#include "DataModule.h"
#include "EmptyChartRepaint.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "ProfileChartBuilder.h"
#include "ProgramSupport.h"
#include "SettingsStores.h"
#include "TempDatabase.h"
#include "TimeZone.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChart>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

constexpr int ReadingsPerPeriod = 288;

// One patient with `periods` recordings of a day each, a reading every five minutes.
void FillPeriods(FbDatabase &db, int periods)
{
    FbTransaction tr(db);
    FbQuery patient(tr, QStringLiteral("insert into patients (pa_id, pa_no, name) values "
                                       "(1, '1', 'Muster')"));
    patient.execute();
    FbQuery period(tr, QStringLiteral("insert into periods (pe_id, pa_id, start_date, end_date, "
                                      "device, daystart, nightstart) values (:pe, 1, :s, :e, '3', "
                                      ":ds, :ns)"));
    FbQuery reading(tr, QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, "
                                       "pulse, map, date_time, nightflag, exclude) values (:me, "
                                       ":pe, :sys, :dia, :pulse, :map, :dt, :nf, 0)"));
    int meId = 1;
    for (int peId = 1; peId <= periods; ++peId) {
        const QDateTime start(QDate(2024, 3, 1).addDays(7 * peId), QTime(9, 0));
        period.setParam(QStringLiteral("pe"), peId);
        period.setParam(QStringLiteral("s"), start);
        period.setParam(QStringLiteral("e"), start.addSecs(5 * 60 * (ReadingsPerPeriod - 1)));
        period.setParam(QStringLiteral("ds"), QDateTime(QDate(1899, 12, 30), QTime(7, 0)));
        period.setParam(QStringLiteral("ns"), QDateTime(QDate(1899, 12, 30), QTime(22, 0)));
        period.execute();
        for (int i = 0; i < ReadingsPerPeriod; ++i) {
            const QDateTime t = start.addSecs(5 * 60 * i);
            const double wave = std::sin(i * 0.05 + peId);
            const int sys = 125 + int(20 * wave) + (i * 7) % 11;
            const int dia = 80 + int(10 * wave) + (i * 5) % 7;
            const bool night = t.time() >= QTime(22, 0) || t.time() < QTime(7, 0);
            reading.setParam(QStringLiteral("me"), meId++).setParam(QStringLiteral("pe"), peId);
            reading.setParam(QStringLiteral("sys"), sys).setParam(QStringLiteral("dia"), dia);
            reading.setParam(QStringLiteral("pulse"), 60 + (i * 3) % 30);
            reading.setParam(QStringLiteral("map"), (sys + 2 * dia) / 3);
            reading.setParam(QStringLiteral("dt"), t);
            reading.setParam(QStringLiteral("nf"), night ? 1 : 0);
            reading.execute();
        }
    }
    tr.commit();
}

// The data module on the generated database with the page, its three profile views and the
// statistics page.
struct Page {
    QTemporaryDir dir;
    TempDatabase temp;
    const int Periods;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<AmbulatoryStatisticsTab> statistics;
    AmbulatoryPage *frame = nullptr;
    PaintCounter paints;

    explicit Page(int periods) : Periods(periods)
    {
        FillPeriods(temp.db(), periods);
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
        window = std::make_unique<QWidget>();
        window->resize(1800, 700);
        auto *layout = new QHBoxLayout(window.get());
        Fra8617ProfileSysDia = new AmbulatorySysDiaProfileView(window.get());
        Fra8617ProfileMap = new AmbulatoryMapProfileView(window.get());
        Fra8617ProfilePP = new AmbulatoryPulsePressureProfileView(window.get());
        layout->addWidget(Fra8617ProfileSysDia);
        layout->addWidget(Fra8617ProfileMap);
        layout->addWidget(Fra8617ProfilePP);
        statistics = std::make_unique<AmbulatoryStatisticsTab>();
        statistics->resize(900, 700);
        Fra8617Statistics = statistics.get();
        frame = new AmbulatoryPage(window.get());
        frame->hide();
        Fra8617EditHandle = frame;
        Attach8617Charts(frame);
        for (AmbulatoryProfileView *view : ProfileChartBuilder::Views())
            view->wmShowPulse();
        for (ProfileChart *chart : ProfileChartBuilder::Charts())
            chart->viewport()->installEventFilter(&paints);
        statistics->WebBrowser->viewport()->installEventFilter(&paints);
        DMMain->OpenQueries();
    }

    ~Page()
    {
        statistics.reset();
        window.reset();
        delete DMMain;
        DataModuleFinalize();
    }

    // The periods the switch goes round; the last one is the reference.
    int Reference() const { return Periods; }
    int Next(int peId) const { return peId % (Periods - 1) + 1; }

    // With `shown`, the page is on screen: the loop repaints it, and the statistics are filled.
    void Present(bool shown)
    {
        window->setVisible(shown);
        statistics->setVisible(shown);
        Settle();
    }

    void Show(int peId, bool full)
    {
        DMMain->Qry8617Periods->Locate(QStringLiteral("PE_ID"), peId);
        if (full)
            statistics->ShowStatistics(peId);
        Settle();
    }

    static void Settle() { SettleEvents(); }
};

std::unique_ptr<Page> page;

// The page with that many periods, made anew when the size changes.
Page *Shared(benchmark::State &state, int periods)
{
    if (!page || page->Periods != periods) {
        page.reset();
        page = std::make_unique<Page>(periods);
    }
    if (StartupFailed || !page->frame) {
        state.SkipWithError("the data module did not start");
        return nullptr;
    }
    return page.get();
}

// Arguments: periods of the patient (3 or 20), curves (1) or points (0), with a reference period
// (1) or not, full (1: statistics page filled and the page repainted) or charts only (0: the
// page is hidden; the loop still runs).
void BM_SwitchPeriod(benchmark::State &state)
{
    Page *p = Shared(state, int(state.range(0)));
    if (!p)
        return;
    p->frame->m_coverCurve = state.range(1) == 1;
    p->frame->RefPeriodId = state.range(2) == 1 ? p->Reference() : 0;
    const bool full = state.range(3) == 1;
    p->Present(full);
    int peId = 1;
    p->Show(peId, full);
    p->paints.Paints = 0;
    for (auto _ : state) {
        peId = p->Next(peId);
        p->Show(peId, full);
    }
    const ProfileChartBuilder *builder = ProfileChartBuilder::Of(p->frame);
    if (builder->Data().Readings().size() != ReadingsPerPeriod)
        state.SkipWithError("the period was not drawn");
    if (full && p->paints.Paints == 0)
        state.SkipWithError("nothing was repainted");
    QChart *sysDia = Fra8617ProfileSysDia->CrtSysDia->chart();
    state.counters["series"] = double(sysDia->series().size());
    state.counters["sceneItems"] = double(sysDia->scene()->items().size());
    state.counters["refPoints"] = double(builder->Data().Reference().size());
    state.counters["paints"] =
        benchmark::Counter(double(p->paints.Paints), benchmark::Counter::kAvgIterations);
}

void Register(const BenchOptions &options)
{
    const auto switches = [&](benchmark::internal::Benchmark *bench) {
        Repeated(bench->ArgNames({"periods", "curves", "ref", "full"})
                     ->Unit(benchmark::kMillisecond)
                     ->Iterations(20),
                 options.Repeats);
    };
    for (const int periods : options.Sizes) {
        Repeated(benchmark::RegisterBenchmark("BM_EmptyChartRepaint", BM_EmptyChartRepaint)
                     ->Unit(benchmark::kMillisecond)
                     ->Iterations(20),
                 options.Repeats);
        const int n = qMax(2, periods);
        switches(benchmark::RegisterBenchmark("BM_SwitchPeriod", BM_SwitchPeriod)
                     ->Args({n, 1, 0, 0})
                     ->Args({n, 1, 1, 0})
                     ->Args({n, 0, 1, 0})
                     ->Args({n, 1, 1, 1}));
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
    const BenchOptions options = TakeBenchOptions(argc, argv, {3, 20}, 10);
    QApplication app(argc, argv);
    const int result = RunBenchmarks(argc, argv, options, Register);
    page.reset();
    return result;
}
