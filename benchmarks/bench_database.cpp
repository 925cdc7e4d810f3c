// Speed of the database layer on embedded databases: inserts of 1,000 to 100,000 readings in one
// transaction by the period store against the engine's own loop inserting as many, and the
// statistics procedures the pages run for one period or a patient's home readings.
#include "FbQuery.h"
#include "FbTransaction.h"
#include "PeriodStore.h"
#include "TempDatabase.h"
#include "TimeZone.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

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

// The values of one reading, made before a timed part.
struct Reading {
    QVariant sys, dia, pulse, map, dateTime, nightFlag, exclude;
};

// Readings every 5 minutes, night from 22:00 to 06:00, values varying with the index. The
// engine's own loop (engineInsertSql) makes the same values.
std::vector<Reading> makeReadings(const QDateTime &start, int count)
{
    std::vector<Reading> readings;
    readings.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const QDateTime t = start.addSecs(300 * qint64(i));
        const int hour = t.time().hour();
        const int sys = 110 + (i * 37) % 60;
        const int dia = 65 + (i * 23) % 35;
        readings.push_back({sys, dia, 55 + (i * 13) % 50, (sys + 2 * dia) / 3, t,
                            (hour >= 22 || hour < 6) ? 1 : 0, i % 50 == 7 ? 1 : 0});
    }
    return readings;
}

// The parameters' names, made once (as the stores keep theirs).
const QString kPe = QStringLiteral("pe"), kSys = QStringLiteral("sys"),
              kDia = QStringLiteral("dia"), kPulse = QStringLiteral("pulse"),
              kMap = QStringLiteral("map"), kDt = QStringLiteral("dt"), kNf = QStringLiteral("nf"),
              kEx = QStringLiteral("ex");

// One statement prepared for all rows; each row draws its key in the statement.
void insertReadings(FbTransaction &tr, int pe, const std::vector<Reading> &readings)
{
    FbQuery q(tr, "insert into single_measures "
                  "(me_id, pe_id, sys, dia, pulse, map, date_time, nightflag, exclude) "
                  "values (gen_id(gen_si_measures_id, 1), :pe, :sys, :dia, :pulse, :map, :dt, "
                  ":nf, :ex)");
    q.setParam(kPe, pe);
    for (const Reading &r : readings) {
        q.setParam(kSys, r.sys).setParam(kDia, r.dia).setParam(kPulse, r.pulse);
        q.setParam(kMap, r.map).setParam(kDt, r.dateTime).setParam(kNf, r.nightFlag);
        q.setParam(kEx, r.exclude).execute();
    }
}

// The same readings as the period store takes them.
QVector<StoredReading> storedReadings(const std::vector<Reading> &readings)
{
    QVector<StoredReading> stored;
    stored.reserve(int(readings.size()));
    for (const Reading &r : readings) {
        StoredReading s;
        s.Sys = r.sys.toInt();
        s.Dia = r.dia.toInt();
        s.Pulse = r.pulse.toInt();
        s.Map = r.map.toInt();
        s.Exclude = r.exclude.toInt();
        s.DateTime = r.dateTime.toDateTime();
        s.NightFlag = r.nightFlag.toInt();
        stored.append(s);
    }
    return stored;
}

void addReadings(FbTransaction &tr, int pe, const QDateTime &start, int count)
{
    insertReadings(tr, pe, makeReadings(start, count));
}

// The engine's own rate: the same rows, made and inserted by a loop inside the engine.
const char *const engineInsertSql =
    "execute block (pe integer = :pe, n integer = :n, s timestamp = :s) as "
    "declare i integer = 0; declare t timestamp; declare h integer; "
    "declare sys integer; declare dia integer; "
    "begin "
    "  while (i < n) do begin "
    "    t = dateadd(300 * i second to s); "
    "    h = extract(hour from t); "
    "    sys = 110 + mod(i * 37, 60); "
    "    dia = 65 + mod(i * 23, 35); "
    "    insert into single_measures "
    "      (me_id, pe_id, sys, dia, pulse, map, date_time, nightflag, exclude) "
    "      values (gen_id(gen_si_measures_id, 1), :pe, :sys, :dia, 55 + mod(:i * 13, 50), "
    "      (:sys + 2 * :dia) / 3, :t, iif(:h >= 22 or :h < 6, 1, 0), "
    "      iif(mod(:i, 50) = 7, 1, 0)); "
    "    i = i + 1; "
    "  end "
    "end";

// A fresh database with one patient and one period of device "3".
struct EmptyPeriod {
    std::unique_ptr<TempDatabase> temp = std::make_unique<TempDatabase>();
    int pa = 0;
    int pe = 0;
    EmptyPeriod()
    {
        FbTransaction setup(temp->db());
        pa = addPatient(setup);
        pe = addPeriod(setup, pa, "3", kStart);
        setup.commit();
    }
};

double secondsSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// The repetitions' minimum and maximum (--benchmark_repetitions=N) beside Google Benchmark's mean
// and median.
double minimum(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

double maximum(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// N readings (the argument) stored by the period store as a new period, in one transaction: the
// timed part is the store's transaction with its inserts and commit, the rows' values made before
// it. Beside it, in the same run and
// on a database of the same state, the engine's own loop inserting the same number of rows in
// one transaction. Counters: rows_per_s (ours), engine_rows_per_s and ratio (ours / engine),
// each over all iterations; ours_min_ms, ours_median_ms and ours_max_ms of the iterations.
void BM_InsertReadingsInOneTransaction(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QVector<StoredReading> readings = storedReadings(makeReadings(kStart, count));
    StoredPeriod period;
    period.StartDate = kStart;
    period.EndDate = readings.isEmpty() ? kStart : readings.last().DateTime;
    period.Device = QStringLiteral("3");
    period.DayStart = QTime(6, 0);
    period.NightStart = QTime(22, 0);
    double ours = 0, engine = 0;
    std::vector<double> samples;
    int iteration = 0;
    for (auto _ : state) {
        auto runOurs = [&] {
            EmptyPeriod target;
            period.PatientId = target.pa;
            PeriodStore store(target.temp->db());
            QElapsedTimer timer;
            timer.start();
            const int stored = store.StoreNewPeriod(period, readings);
            const double seconds = secondsSince(timer);
            if (stored == 0)
                state.SkipWithError("the store failed");
            state.SetIterationTime(seconds);
            samples.push_back(seconds);
            ours += seconds;
        };
        auto runEngine = [&] {
            EmptyPeriod target;
            QElapsedTimer timer;
            timer.start();
            FbTransaction tr(target.temp->db());
            FbQuery q(tr, engineInsertSql);
            q.setParam("pe", target.pe).setParam("n", count).setParam("s", kStart).execute();
            tr.commit();
            engine += secondsSince(timer);
        };
        // Taken in turn first, so that neither profits from the other's warm caches alone.
        if (iteration++ % 2 == 0) {
            runOurs();
            runEngine();
        } else {
            runEngine();
            runOurs();
        }
    }
    const double rows = double(count) * double(state.iterations());
    state.SetItemsProcessed(int64_t(rows));
    state.counters["rows_per_s"] = rows / ours;
    state.counters["engine_rows_per_s"] = rows / engine;
    state.counters["ratio"] = engine / ours;
    std::sort(samples.begin(), samples.end());
    state.counters["ours_min_ms"] = samples.front() * 1e3;
    state.counters["ours_median_ms"] = samples[samples.size() / 2] * 1e3;
    state.counters["ours_max_ms"] = samples.back() * 1e3;
}
BENCHMARK(BM_InsertReadingsInOneTransaction)
    ->Arg(1000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum)
    ->ComputeStatistics("max", maximum);
BENCHMARK(BM_InsertReadingsInOneTransaction)
    ->Arg(10000)
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum)
    ->ComputeStatistics("max", maximum);
BENCHMARK(BM_InsertReadingsInOneTransaction)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum)
    ->ComputeStatistics("max", maximum);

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
    // As the programs start.
    PinLocalTimeZone();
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
