// Switching the home-monitor page for a patient with home readings in periods of 100 each
// (morning and afternoon; 20 periods, 2,000 readings unless the sizes say otherwise): the readings
// read, the six profile charts drawn again (curves, a bar per reading in one layer, limit lines,
// axes) and the statistics page filled; then the event loop runs until the page has settled. The
// second case switches the date-range mode on (all readings) and off again. Beside them, in the
// same run, the bare figure: three empty charts of the same size repainted and the loop settled in
// the same way. Min, median and max of the repetitions.
//
//     build-x/benchmarks/bench_vuq_switch --sizes=5,20 --repeats=5   (periods of the patient)

#include "BenchOptions.h"
#include "DataModule.h"
#include "EmptyChartRepaint.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "HomeMapProfileView.h"
#include "HomeMonitorPage.h"
#include "HomePulsePressureProfileView.h"
#include "HomeStatisticsTab.h"
#include "HomeSysDiaProfileView.h"
#include "ProgramSupport.h"
#include "SettingsStores.h"
#include "TempDatabase.h"

#include "TimeZone.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace
{

// Two readings a day, so the 100 readings of a period cover 50 days. The number has to stay even:
// the end date below is taken from half of it.
constexpr int ReadingsPerPeriod = 100;

// Stores patient 1 with the given number of periods in one transaction. The two insert statements
// are made once and executed again for each row with new parameters.
void FillPeriods(FbDatabase &db, int periods)
{
    FbTransaction tr(db);
    FbQuery(tr, QStringLiteral("insert into patients (pa_id, pa_no, name) values (1, '1', "
                               "'Muster')"))
        .execute();
    FbQuery period(tr, QStringLiteral("insert into periods (pe_id, pa_id, start_date, end_date, "
                                      "device, daystart, nightstart) values (:pe, 1, :s, :e, 'C', "
                                      ":ds, :ns)"));
    FbQuery reading(tr, QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, "
                                       "pulse, map, date_time, nightflag, exclude, ihb) values "
                                       "(:me, :pe, :sys, :dia, :pulse, :map, :dt, :nf, 0, 0)"));
    // Runs on across the periods, so no reading number comes twice: period 2 begins with 101.
    int meId = 1;
    for (int peId = 1; peId <= periods; ++peId) {
        // Starts lie 60 days apart and a period lasts 50, so periods never overlap. Period 1 runs
        // from 3 March to 21 April 2023, period 2 starts on 2 May.
        const QDate first = QDate(2023, 1, 2).addDays(60 * peId);
        period.setParam(QStringLiteral("pe"), peId);
        period.setParam(QStringLiteral("s"), QDateTime(first, QTime(7, 0)));
        period.setParam(QStringLiteral("e"),
                        QDateTime(first.addDays(ReadingsPerPeriod / 2 - 1), QTime(19, 0)));
        // Only the time of day counts here; 30 December 1899 is the zero date. Day from 0:00 and
        // night from 12:00 put the 7:00 reading in the first half and the 19:00 one in the second,
        // matching the nightflag set below.
        period.setParam(QStringLiteral("ds"), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
        period.setParam(QStringLiteral("ns"), QDateTime(QDate(1899, 12, 30), QTime(12, 0)));
        period.execute();
        for (int i = 0; i < ReadingsPerPeriod; ++i) {
            const bool afternoon = i % 2 == 1;
            const QDateTime t(first.addDays(i / 2), afternoon ? QTime(19, 0) : QTime(7, 0));
            // The period number shifts the phase, so neighbouring periods get different curves.
            // For period 1, i = 0 the sine is 0.84, which gives sys 130 + 12 = 142, dia 82 + 6 =
            // 88 and map (142 + 176) / 3 = 106.
            const double wave = std::sin(i * 0.2 + peId);
            const int sys = 130 + int(15 * wave);
            const int dia = 82 + int(8 * wave);
            reading.setParam(QStringLiteral("me"), meId++).setParam(QStringLiteral("pe"), peId);
            reading.setParam(QStringLiteral("sys"), sys).setParam(QStringLiteral("dia"), dia);
            reading.setParam(QStringLiteral("pulse"), 62 + i % 20);
            reading.setParam(QStringLiteral("map"), (sys + 2 * dia) / 3);
            reading.setParam(QStringLiteral("dt"), t);
            reading.setParam(QStringLiteral("nf"), afternoon ? 1 : 0);
            reading.execute();
        }
    }
    tr.commit();
}

// The running data module with its widgets, over a filled database. The folder and the database
// are declared first because members are destroyed in reverse order, so both outlast everything
// that uses them.
struct Page {
    const int Periods;
    QTemporaryDir dir;
    TempDatabase temp;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<HomeStatisticsTab> statistics;
    // Stays null when the start fails, which is how Shared() recognises a page that cannot be
    // used. Otherwise the window owns it as its child.
    HomeMonitorPage *frame = nullptr;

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
        // The pointer is not kept: the module is reached through DMMain from here on, and the
        // destructor deletes it there.
        new DataModule(options);
        if (StartupFailed)
            return;
        DMMain->OpenQueries();
        window = std::make_unique<QWidget>();
        window->resize(1800, 700);
        auto *layout = new QHBoxLayout(window.get());
        FraVuqProfileSysDia = new HomeSysDiaProfileView(window.get());
        FraVuqProfileMap = new HomeMapProfileView(window.get());
        FraVuqProfilePP = new HomePulsePressureProfileView(window.get());
        layout->addWidget(FraVuqProfileSysDia);
        layout->addWidget(FraVuqProfileMap);
        layout->addWidget(FraVuqProfilePP);
        // Has no parent widget, unlike the three charts, so the window does not delete it and this
        // object must.
        statistics = std::make_unique<HomeStatisticsTab>();
        FraVuqStatistics = statistics.get();
        frame = new HomeMonitorPage(window.get());
        // The page is a child of the window but not in its layout. Hidden explicitly, it stays
        // hidden when the window is shown and does not cover the charts.
        frame->hide();
        FraVelunEditHandle = frame;
        window->show();
        DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), 1);
        Settle();
    }

    // Widgets go first, then the data module they read from, and only after this body the database
    // and the folder. After a failed start the widget pointers are null and resetting them does
    // nothing.
    ~Page()
    {
        window.reset();
        statistics.reset();
        delete DMMain;
        DMMain = nullptr;
        DataModuleFinalize();
    }
    Page(const Page &) = delete;
    Page &operator=(const Page &) = delete;

    // Fills the statistics for the current period or the date range, as the check box says. The
    // end passed is the day after the one shown: 22 April for 21 April.
    void Statistics()
    {
        statistics->ShowStatistics(DMMain->QryVelunPeriods->AsInteger(QStringLiteral("PE_ID")),
                                   frame->ChbPartial->isChecked(), frame->DtpFrom->date(),
                                   frame->DtpTo->date().addDays(1));
    }

    static void Settle() { SettleEvents(); }
};

// Kept between benchmark calls, so repetitions of one size do not pay for filling the database
// again.
std::unique_ptr<Page> page;

// The page with that many periods (the first argument), made anew when the size changes.
Page *Shared(benchmark::State &state)
{
    const int periods = int(state.range(0));
    if (!page || page->Periods != periods) {
        // The old page must be gone before the new one is made. Both use the same globals, and a
        // plain assignment would run the old destructor last, deleting the new DMMain.
        page.reset();
        page = std::make_unique<Page>(periods);
    }
    if (StartupFailed || !page->frame) {
        state.SkipWithError("the data module did not start");
        return nullptr;
    }
    return page.get();
}

void BM_SwitchPeriod(benchmark::State &state)
{
    Page *p = Shared(state);
    if (!p)
        return;
    int peId = 1;
    for (auto _ : state) {
        // Goes round the periods: with 5 of them 2, 3, 4, 5, 1, 2 and so on. With a single period
        // it would stay at 1 and switch nothing.
        peId = peId % p->Periods + 1;
        DMMain->QryVelunPeriods->Locate(QStringLiteral("PE_ID"), peId);
        p->Statistics();
        Page::Settle();
    }
}

// Switches the date-range mode on (timed) and off again (not timed) in each iteration.
void BM_DateRangeOn(benchmark::State &state)
{
    Page *p = Shared(state);
    if (!p)
        return;
    // setChecked() does not emit clicked(), so the click handler is called directly. The box is
    // set first because Statistics() reads its state.
    const auto change = [p](bool on) {
        p->frame->ChbPartial->setChecked(on);
        p->frame->ChbPartialClick();
        p->Statistics();
        Page::Settle();
    };
    for (auto _ : state) {
        change(true);
        state.PauseTiming();
        // Back to the single period, so that the next iteration again measures a real change.
        change(false);
        state.ResumeTiming();
    }
}

// Registers size by size, so both page benchmarks of a size follow each other and share one page.
void Register(const BenchOptions &options)
{
    for (const int periods : options.Sizes) {
        Repeated(benchmark::RegisterBenchmark("BM_EmptyChartRepaint", BM_EmptyChartRepaint)
                     ->Unit(benchmark::kMillisecond)
                     ->Iterations(20),
                 options.Repeats);
        // At least two periods, since a switch needs another one to go to.
        Repeated(benchmark::RegisterBenchmark("BM_SwitchPeriod", BM_SwitchPeriod)
                     ->Arg(qMax(2, periods))
                     ->Unit(benchmark::kMillisecond)
                     ->Iterations(40),
                 options.Repeats);
        Repeated(benchmark::RegisterBenchmark("BM_DateRangeOn", BM_DateRangeOn)
                     ->Arg(qMax(2, periods))
                     ->Unit(benchmark::kMillisecond)
                     ->Iterations(10),
                 options.Repeats);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // As the programs start.
    PinLocalTimeZone();
    // The platform has to be set before the QApplication is constructed, which reads it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    const QByteArray root = home.path().toLocal8Bit();
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    // A lock folder already named in the environment is kept.
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        qputenv("FIREBIRD_LOCK", root + "/fblock");
    const BenchOptions options = TakeBenchOptions(argc, argv, {5, 20}, 5);
    QApplication app(argc, argv);
    const int result = RunBenchmarks(argc, argv, options, Register);
    // Widgets must not outlive the QApplication. Left to the end of the program, the global page
    // would be destroyed after app.
    page.reset();
    return result;
}
