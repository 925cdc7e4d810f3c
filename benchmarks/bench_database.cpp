// Speed of the database layer on embedded databases: a read-out sized insert and the statistics
// procedures the pages run for one period or a patient's home readings.
#include "FbQuery.h"
#include "FbTransaction.h"
#include "TempDatabase.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QTemporaryDir>

#include <memory>

namespace
{

const QDateTime kStart(QDate(2024, 3, 4), QTime(10, 0));

int addPatient(FbTransaction &tr)
{
    const int pa = int(FbGenId(tr, "GEN_PATIENTS_ID"));
    FbQuery q(tr, "insert into patients (pa_id, pa_no, name) values (:pa, :no, 'Bench')");
    q.setParam("pa", pa).setParam("no", QString::number(pa)).execute();
    return pa;
}

int addPeriod(FbTransaction &tr, int pa, const QString &device, const QDateTime &start)
{
    const int pe = int(FbGenId(tr, "GEN_PERIODS_ID"));
    FbQuery q(tr, "insert into periods (pe_id, pa_id, start_date, end_date, device) "
                  "values (:pe, :pa, :s, :s, :dev)");
    q.setParam("pe", pe).setParam("pa", pa).setParam("s", start).setParam("dev", device).execute();
    return pe;
}

// Readings every 5 minutes, night from 22:00 to 06:00, values varying with the index.
void addReadings(FbTransaction &tr, int pe, const QDateTime &start, int count)
{
    FbQuery q(tr, "insert into single_measures "
                  "(me_id, pe_id, sys, dia, pulse, map, date_time, nightflag, exclude) "
                  "values (gen_id(gen_si_measures_id, 1), :pe, :sys, :dia, :pulse, :map, :dt, "
                  ":nf, :ex)");
    for (int i = 0; i < count; ++i) {
        const QDateTime t = start.addSecs(300 * i);
        const int hour = t.time().hour();
        const int sys = 110 + (i * 37) % 60;
        const int dia = 65 + (i * 23) % 35;
        q.setParam("pe", pe).setParam("sys", sys).setParam("dia", dia);
        q.setParam("pulse", 55 + (i * 13) % 50).setParam("map", (sys + 2 * dia) / 3);
        q.setParam("dt", t).setParam("nf", (hour >= 22 || hour < 6) ? 1 : 0);
        q.setParam("ex", i % 50 == 7 ? 1 : 0).execute();
    }
}

void BM_Insert100000ReadingsInOneTransaction(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto temp = std::make_unique<TempDatabase>();
        int pe = 0;
        {
            FbTransaction setup(temp->db());
            pe = addPeriod(setup, addPatient(setup), "3", kStart);
            setup.commit();
        }
        state.ResumeTiming();
        FbTransaction tr(temp->db());
        addReadings(tr, pe, kStart, 100000);
        tr.commit();
        state.PauseTiming();
        temp.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Insert100000ReadingsInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(3);

// One 24-hour period of 288 readings, made once for the procedure benchmarks.
struct Period288 {
    TempDatabase temp;
    int pe = 0;
    Period288()
    {
        FbTransaction tr(temp.db());
        pe = addPeriod(tr, addPatient(tr), "3", kStart);
        addReadings(tr, pe, kStart, 288);
        tr.commit();
    }
};

std::unique_ptr<Period288> sharedPeriod; // freed by main() while the engine's folder exists

Period288 &period288()
{
    if (!sharedPeriod)
        sharedPeriod = std::make_unique<Period288>();
    return *sharedPeriod;
}

void runProcedure(benchmark::State &state, const QString &sql, const QVariantMap &params)
{
    FbTransaction tr(period288().temp.db(), FbIsolation::ReadCommitted);
    FbQuery q(tr, sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.setParam(it.key(), it.value());
    for (auto _ : state) {
        q.open();
        if (!q.next())
            state.SkipWithError("no row");
        benchmark::DoNotOptimize(q.value(0));
        q.close();
    }
}

// Argument -1 stands for all readings (NULL), 0 for the day, 1 for the night.
QVariant nightFlag(const benchmark::State &state)
{
    return state.range(0) < 0 ? QVariant() : QVariant(int(state.range(0)));
}

void BM_StdDev288(benchmark::State &state)
{
    runProcedure(state, "select * from stddev(:pe, :nf)",
                 {{"pe", period288().pe}, {"nf", nightFlag(state)}});
}
BENCHMARK(BM_StdDev288)->Arg(-1)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LimitEx288(benchmark::State &state)
{
    runProcedure(state, "select * from limit_ex(:pe, 135, 85, 100, 100, 50, :nf)",
                 {{"pe", period288().pe}, {"nf", nightFlag(state)}});
}
BENCHMARK(BM_LimitEx288)->Arg(-1)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Mbps288(benchmark::State &state)
{
    runProcedure(state, "select mbps from mbps(:pe)", {{"pe", period288().pe}});
}
BENCHMARK(BM_Mbps288)->Unit(benchmark::kMicrosecond);

// A patient with 1,000 home readings in ten periods (and a 24-hour period that is left out).
void BM_PartLimitEx1000HomeReadings(benchmark::State &state)
{
    TempDatabase temp;
    int pa = 0;
    {
        FbTransaction tr(temp.db());
        pa = addPatient(tr);
        for (int p = 0; p < 10; ++p) {
            const QDateTime start = kStart.addDays(p * 7);
            addReadings(tr, addPeriod(tr, pa, "C", start), start, 100);
        }
        addReadings(tr, addPeriod(tr, pa, "3", kStart), kStart, 288);
        tr.commit();
    }
    FbTransaction tr(temp.db(), FbIsolation::ReadCommitted);
    FbQuery q(tr, "select * from part_limit_ex(:pa, 135, 85, 100, 100, 50, :nf, :ds, :de)");
    q.setParam("pa", pa).setParam("nf", QVariant());
    q.setParam("ds", kStart.addDays(-1)).setParam("de", kStart.addDays(100));
    for (auto _ : state) {
        q.open();
        if (!q.next())
            state.SkipWithError("no row");
        benchmark::DoNotOptimize(q.value(0));
        q.close();
    }
}
BENCHMARK(BM_PartLimitEx1000HomeReadings)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The embedded engine's lock files go into a folder of this run.
    QTemporaryDir lockDir;
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        qputenv("FIREBIRD_LOCK", lockDir.path().toLocal8Bit());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sharedPeriod.reset();
    return 0;
}
