// Konverter's period road on a previous-version database of 1,000 periods of 288 readings
// (100 patients with 10 periods each): readings per second of a first run into a fresh
// destination, beside the engine's own rate of inserting as many readings into the same table
// of a destination with the same periods (a loop inside the engine), and the time of a second run
// over the same pair, which finds every row again.
//
//   build-x/benchmarks/bench_konverter
//
// Counters: readings_per_s (first run), engine_rows_per_s, ratio (ours / engine), first_run_s,
// second_run_s.
#include "ConvChecks.h"
#include "ConvDM.h"
#include "ConvTakeOver.h"
#include "FbQuery.h"
#include "FbScript.h"
#include "KonverterApplication.h"
#include "PlatTimeZone.h"
#include "TempDatabase.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace
{

constexpr int kPatients = 100;
constexpr int kPeriodsPerPatient = 10;
constexpr int kReadings = 288;
constexpr int kTotalReadings = kPatients * kPeriodsPerPatient * kReadings;

class TQuietUi : public Konverter::TTakeOverUi
{
public:
    void Log(const QString &) override {}
    void SetStatus(const QString &) override {}
    void SetProgressMax(int) override {}
    void SetProgress(int) override {}
    void ProcessMessages() override {}
    bool ConfirmRejected(const QStringList &) override { return true; }
    void Warn(const QString &, const QString &) override {}
};

// The previous version's tables, filled by the engine: patients, periods every other day, a
// reading every 5 minutes.
void MakeSource(const QString &path)
{
    FbConnectParams params = EmbeddedParams(path);
    params.forcedWrites = false;
    FbDatabase db;
    db.create(params);
    FbTransaction tr(db);
    FbScript::fromFile(QStringLiteral(OSTREL_SOURCE_DIR "/tests/fixtures/converter/vq3_schema.sql"))
        .execute(tr);
    FbQuery fill(tr, QStringLiteral(
                         "execute block (np integer = :np, ns integer = :ns, nr integer = :nr) as "
                         "declare p integer = 0; declare s integer; declare r integer; "
                         "declare sid integer = 0; declare mid integer = 0; declare t timestamp; "
                         "begin "
                         "  while (p < np) do begin "
                         "    insert into t_patients (patient_id, patnr, name, firstname, sex, "
                         "      birth) values (:p + 1, 1000 + :p, 'Patient' || :p, 'Vorname', "
                         "      'M', dateadd(:p day to timestamp '1950-01-01 00:00:00')); "
                         "    s = 0; "
                         "    while (s < ns) do begin "
                         "      sid = sid + 1; "
                         "      t = dateadd(2 * s day to timestamp '2010-01-01 10:00:00'); "
                         "      insert into t_seasons values (:sid, :p + 1, :t, "
                         "        dateadd(1435 minute to :t), '3', "
                         "        timestamp '1899-12-30 07:00:00', timestamp '1899-12-30 "
                         "22:00:00'); "
                         "      r = 0; "
                         "      while (r < nr) do begin "
                         "        mid = mid + 1; "
                         "        insert into t_measures values (:mid, :sid, "
                         "          dateadd(5 * :r minute to :t), 110 + mod(:r * 37, 60), "
                         "          65 + mod(:r * 23, 35), 55 + mod(:r * 13, 50), 90, "
                         "          iif(mod(:r, 50) = 7, 'Y', 'N'), null, 'N'); "
                         "        r = r + 1; "
                         "      end "
                         "      s = s + 1; "
                         "    end "
                         "    p = p + 1; "
                         "  end "
                         "end"));
    fill.setParam(QStringLiteral("np"), kPatients);
    fill.setParam(QStringLiteral("ns"), kPeriodsPerPatient);
    fill.setParam(QStringLiteral("nr"), kReadings);
    fill.execute();
    tr.commit();
}

double SecondsSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// One run of the period road over the pair; seconds.
double RunOnce(const QString &source, const QString &dest)
{
    Konverter::TDM dm;
    TQuietUi ui;
    Konverter::TConnectFields fields;
    fields.Source = source;
    fields.Dest = dest;
    bool failed = false;
    if (!Konverter::ConnectOstrel(
            dm, fields, [](const QString &) {}, failed))
        throw std::runtime_error("connect failed");
    Konverter::TTakeOver run(dm, ui);
    QElapsedTimer timer;
    timer.start();
    run.ConvertOstrel();
    return SecondsSince(timer);
}

// The engine inserting the same number of readings into the same table, periods already there.
double EngineRate()
{
    TempDatabase temp;
    FbTransaction tr(temp.db());
    FbQuery(tr, QStringLiteral("insert into patients (pa_id, pa_no, name) values (1, '1', 'X')"))
        .execute();
    FbQuery(tr, QStringLiteral("execute block as declare s integer = 0; begin "
                               "while (s < 1000) do begin insert into periods (pe_id, pa_id, "
                               "start_date, end_date, device) values (:s + 1, 1, "
                               "timestamp '2010-01-01 10:00:00', timestamp '2010-01-02 10:00:00', "
                               "'3'); s = s + 1; end end"))
        .execute();
    tr.commit();
    FbQuery insert(
        tr, QStringLiteral("execute block (nr integer = :nr) as declare s integer = 0; "
                           "declare r integer; declare t timestamp = timestamp '2010-01-01 "
                           "10:00:00'; begin "
                           "while (s < 1000) do begin r = 0; "
                           "  while (r < nr) do begin "
                           "    insert into single_measures (me_id, pe_id, sys, dia, pulse, map, "
                           "      exclude, remarks, ismanually, date_time, nightflag) values "
                           "      (gen_id(gen_si_measures_id, 1), :s + 1, 110 + mod(:r * 37, 60), "
                           "      65 + mod(:r * 23, 35), 55 + mod(:r * 13, 50), 90, "
                           "      iif(mod(:r, 50) = 7, 1, 0), null, 0, "
                           "      dateadd(5 * :r minute to :t), iif(mod(:r, 3) = 0, 1, 0)); "
                           "    r = r + 1; end "
                           "  s = s + 1; end end"));
    insert.setParam(QStringLiteral("nr"), kReadings);
    QElapsedTimer timer;
    timer.start();
    insert.execute();
    tr.commit();
    return kTotalReadings / SecondsSince(timer);
}

void BM_KonverterPeriodRoad(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString source = QDir(folder.path()).filePath(QStringLiteral("vq3.fdb"));
    MakeSource(source);
    double first = 0, second = 0, engine = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TempDatabase dest;
        const QString destPath = dest.path();
        state.ResumeTiming();
        first = RunOnce(source, destPath);
        second = RunOnce(source, destPath);
        state.PauseTiming();
        engine = EngineRate();
        state.ResumeTiming();
    }
    state.counters["readings_per_s"] = kTotalReadings / first;
    state.counters["engine_rows_per_s"] = engine;
    state.counters["ratio"] = (kTotalReadings / first) / engine;
    state.counters["first_run_s"] = first;
    state.counters["second_run_s"] = second;
}
BENCHMARK(BM_KonverterPeriodRoad)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    PinLocalTimeZone(); // as the program does
    QTemporaryDir lockDir;
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        qputenv("FIREBIRD_LOCK", lockDir.path().toLocal8Bit());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
