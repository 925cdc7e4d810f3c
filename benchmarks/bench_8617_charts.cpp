// Switching the 24-hour page between two periods of 288 readings each (one every five minutes for
// a day): the readings read, all six profile charts rebuilt (curves or points, a bar per reading,
// limit lines, time window) and, with a reference, a third period laid over them. The paint
// variant adds the repaint of the three profile views.
//
//     build-x/benchmarks/bench_8617_charts
#include "FbQuery.h"
#include "FbTransaction.h"
#include "QelMisc.h"
#include "QelSettings.h"
#include "TempDatabase.h"
#include "Unt8617ChartBuilder.h"
#include "UntDM.h"
#include "UntFra8617Edit.h"
#include "UntFra8617ProfileMap.h"
#include "UntFra8617ProfilePP.h"
#include "UntFra8617ProfileSysDia.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChart>
#include <QHBoxLayout>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace
{

constexpr int ReadingsPerPeriod = 288;
constexpr int PeriodA = 1;
constexpr int PeriodB = 2;
constexpr int PeriodRef = 3;

// One patient with three recordings of a day each, a reading every five minutes.
void FillPeriods(FbDatabase &db)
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
    for (int peId : {PeriodA, PeriodB, PeriodRef}) {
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

// The data module on the generated database with the page and its three profile views.
struct Page {
    QTemporaryDir dir;
    TempDatabase temp;
    std::unique_ptr<QWidget> window;
    TFra8617Edit *frame = nullptr;

    Page()
    {
        FillPeriods(temp.db());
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
        window = std::make_unique<QWidget>();
        window->resize(1800, 700);
        auto *layout = new QHBoxLayout(window.get());
        Fra8617ProfileSysDia = new TFra8617ProfileSysDia(window.get());
        Fra8617ProfileMap = new TFra8617ProfileMap(window.get());
        Fra8617ProfilePP = new TFra8617ProfilePP(window.get());
        layout->addWidget(Fra8617ProfileSysDia);
        layout->addWidget(Fra8617ProfileMap);
        layout->addWidget(Fra8617ProfilePP);
        frame = new TFra8617Edit(window.get());
        frame->hide();
        Fra8617EditHandle = frame;
        Attach8617Charts(frame);
        window->show();
        for (TFra8617Profile *view : T8617ChartBuilder::Views())
            view->wmShowPulse();
        DMMain->OpenQueries();
    }

    ~Page()
    {
        window.reset();
        delete DMMain;
        UntDMFinalize();
    }

    void Show(int peId) { DMMain->Qry8617Periods->Locate(QStringLiteral("PE_ID"), peId); }

    void Paint()
    {
        for (TFra8617Profile *view : T8617ChartBuilder::Views())
            benchmark::DoNotOptimize(view->grab());
    }
};

std::unique_ptr<Page> page;

Page *Shared(benchmark::State &state)
{
    if (!page)
        page = std::make_unique<Page>();
    if (StartupFailed || !page->frame) {
        state.SkipWithError("the data module did not start");
        return nullptr;
    }
    return page.get();
}

// Arguments: curves (1) or points (0), with a reference period (1) or not, with the repaint (1).
void BM_SwitchPeriod(benchmark::State &state)
{
    Page *p = Shared(state);
    if (!p)
        return;
    p->frame->FCoverCurve = state.range(0) == 1;
    p->frame->FRefPeriodId = state.range(1) == 1 ? PeriodRef : 0;
    const bool paint = state.range(2) == 1;
    int next = PeriodA;
    p->Show(PeriodB);
    for (auto _ : state) {
        p->Show(next);
        if (paint)
            p->Paint();
        next = next == PeriodA ? PeriodB : PeriodA;
    }
    const T8617ChartBuilder *builder = T8617ChartBuilder::Of(p->frame);
    if (builder->Data().Readings().size() != ReadingsPerPeriod)
        state.SkipWithError("the period was not drawn");
    state.counters["series"] = double(Fra8617ProfileSysDia->CrtSysDia->chart()->series().size());
    state.counters["refPoints"] = double(builder->Data().Reference().size());
}
BENCHMARK(BM_SwitchPeriod)
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Args({0, 1, 0})
    ->Args({1, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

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
    page.reset();
    return 0;
}
