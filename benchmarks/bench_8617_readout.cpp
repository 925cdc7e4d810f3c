// The 24-hour page's read-out of a full recorder memory (288 readings of the new command set):
// header, the pause before the download, the download from the simulated recorder sending at the
// real rate of a 9600-baud line (8 data bits, 2 stop bits), and the store as a new period on an
// embedded database; reported against the wire time of the two answers. Also the store of such a
// period alone (and of ten times as many readings) on a database with forced writes, as users
// run it, with the engine's own EXECUTE BLOCK storing a period with as many readings on the same
// database in the same run beside it.
//
// Build with -DOSTREL_BUILD_BENCHMARKS=ON; run
//     build-x/benchmarks/bench_8617_readout --sizes=288,2880 --repeats=5
#include "BenchOptions.h"
#include "FbSchema.h"
#include "PtyPair.h"
#include "RecorderDevice.h"
#include "RecorderReadOut.h"
#include "SerialPort.h"
#include "SettingsStores.h"
#include "SimAV8617.h"
#include "TimeZone.h"
#include "test_statistics_support.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace
{

constexpr int Readings = 288;
constexpr int PatientId = 1234;

class SilentLogger : public Logger
{
public:
    void WriteLine(const QString &, int) override {}
};

QByteArray Hex(qint64 value, int width)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(width, '0').right(width);
}

// A day of readings every five minutes, standard mode, day from 7, night from 22.
void FillRecorder(SimAV8617 &sim)
{
    sim.SettingsNew = "01" + Hex(PatientId, 10) +
                      "01"
                      "0F"
                      "07"
                      "0F"
                      "16"
                      "1E"
                      "07" +
                      QByteArray(16, '0');
    for (int i = 0; i < Readings; ++i) {
        const QDateTime time = QDateTime(QDate(2024, 3, 15), QTime(9, 0)).addSecs(qint64(i) * 300);
        sim.ReadingsNew.append(SimAV8617::ReadingNew(
            120 + i % 30, 75 + i % 15, 60 + i % 20, 0, 0, 0, time.date().year(),
            time.date().month(), time.date().day(), time.time().hour(), time.time().minute()));
    }
}

// A database made as the tool that makes the users' databases makes it (forced writes on), and
// the data module on it.
struct ForcedWritesModule {
    ForcedWritesModule()
    {
        FbConnectParams params;
        params.database = Folder.filePath(QStringLiteral("ostrel.fdb"));
        params.user = QStringLiteral("SYSDBA");
        params.forcedWrites = true;
        CreateSchema42Database(Db, params);
    }

    bool Start()
    {
        Env.StartLocal(Db.params().database);
        return DMMain && !StartupFailed && DMMain->Connected();
    }

    QTemporaryDir Folder;
    FbDatabase Db;
    TestRows Rows{Db};

private:
    DmEnvironment Env; // after the database: the module goes first
};

// The data module on a fresh database with the recorder's patient selected, and the recorder
// object on a serial channel; the port setting names the simulator's pseudo-terminal.
struct ReadOutBench {
    ReadOutBench()
    {
        if (!Dm.Start())
            throw std::runtime_error("data module did not start");
        Dm.Rows.Patient(PatientId, QStringLiteral("1234"), QStringLiteral("Mustermann"));
        DMMain->OpenQueries();
        DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), PatientId);
        RegSettings->WriteString(QStringLiteral("Interface\r8617Port\r"), Pty.SlavePath());
        RegSettings->WriteInteger(QStringLiteral("Interface\r8617AutoUSB\r"), 0);
        RegSettings->WriteInteger(QStringLiteral("Interface\r8617OldCommandSet\r"), 0);
        DevAV8617 = std::make_unique<RecorderDevice>(std::make_unique<SilentLogger>());
        DevAV8617->m_usb = 0;
        DevAV8617->Channel = std::make_unique<SerialPort>();
        FillRecorder(Sim);
        Sim.SetLineRate(9600, 11);
        Sim.Start();
    }
    ~ReadOutBench()
    {
        Sim.Stop();
        DevAV8617.reset();
    }

    ForcedWritesModule Dm;
    PtyPair Pty;
    SimAV8617 Sim{Pty};
};

// The engine's own store of a period: the period row and `n` readings, one every five minutes,
// inserted by a loop inside the engine.
const char *const EngineStoreSql =
    "execute block (pa integer = :pa, n integer = :n, s timestamp = :s) as "
    "declare i integer = 0; declare pe integer; declare t timestamp; declare h integer; "
    "begin "
    "  pe = gen_id(gen_periods_id, 1); "
    "  insert into periods (pe_id, pa_id, start_date, end_date, device, daystart, nightstart) "
    "    values (:pe, :pa, :s, dateadd(300 * (:n - 1) second to :s), '3', "
    "    timestamp '1899-12-30 07:00:00', timestamp '1899-12-30 22:00:00'); "
    "  while (i < n) do begin "
    "    t = dateadd(300 * i second to s); "
    "    h = extract(hour from t); "
    "    insert into single_measures "
    "      (me_id, pe_id, sys, dia, pulse, map, date_time, nightflag, exclude) "
    "      values (gen_id(gen_si_measures_id, 1), :pe, 120 + mod(:i, 30), 75 + mod(:i, 15), "
    "      60 + mod(:i, 20), 90, :t, iif(:h >= 22 or :h < 7, 1, 0), 0); "
    "    i = i + 1; "
    "  end "
    "end";

double WireMs(qint64 characters)
{
    return double(characters) * 11 * 1000 / 9600;
}

void ReadOutAndStore(benchmark::State &state)
{
    ReadOutBench bench;
    // The settings answer and the download, as they travel on the line.
    const double wireMs = WireMs(AV8617Wire::SettingsAnswerLengthNew) +
                          WireMs(AV8617Wire::AnswerLength(Readings * AV8617Wire::ReadingLengthNew));
    for (auto _ : state) {
        RecorderReadOut readOut(*DevAV8617, nullptr, nullptr);
        readOut.AfterMeas = [](RecorderHeader &, bool &) { return 1; };
        QElapsedTimer timer;
        timer.start();
        const RecorderReadOut::Outcome outcome = readOut.Run();
        const double elapsedMs = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsedMs / 1000);
        if (outcome != RecorderReadOut::roStored || DevAV8617->measures.size() != Readings)
            state.SkipWithError("read-out not stored");
        state.counters["wire_ms"] = wireMs;
        state.counters["readout_ms"] = elapsedMs;
        state.counters["over_wire_ms"] = elapsedMs - wireMs;
        state.counters["ratio"] = elapsedMs / wireMs;
    }
}

// The store of a read-out as a new period, on a database that grows by a period each iteration.
// The argument is the number of readings: 288 is a full recorder memory; more are the read-out's
// readings again, a day later each time. Each iteration also lets the engine store a period of as
// many readings with one EXECUTE BLOCK in a transaction of its own on the same database (not
// timed): counters engine_ms and ratio (ours / engine), over all iterations.
void StorePeriod(benchmark::State &state)
{
    ReadOutBench bench;
    {
        RecorderReadOut readOut(*DevAV8617, nullptr, nullptr);
        readOut.AfterMeas = [](RecorderHeader &, bool &) { return 1; };
        if (readOut.Run() != RecorderReadOut::roStored) {
            state.SkipWithError("read-out not stored");
            return;
        }
    }
    const int count = int(state.range(0));
    const auto readOut = DevAV8617->measures;
    DevAV8617->measures.clear();
    for (int i = 0; i < count; ++i) {
        auto reading = readOut.at(i % readOut.size());
        reading.DateTime = reading.DateTime.addDays(i / readOut.size());
        DevAV8617->measures.append(reading);
    }
    double ours = 0;
    double engine = 0;
    int period = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const int peId = DevAV8617->SaveToDatabase(*DMMain->Connection);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        ours += seconds;
        if (peId <= 0)
            state.SkipWithError("store failed");

        state.PauseTiming();
        timer.restart();
        FbTransaction tr(*DMMain->Connection);
        FbQuery block(tr, QString::fromLatin1(EngineStoreSql));
        block.setParam(QStringLiteral("pa"), PatientId).setParam(QStringLiteral("n"), count);
        block.setParam(
            QStringLiteral("s"),
            QDateTime(QDate(2030, 1, 1), QTime(9, 0)).addDays(++period * (count / Readings + 1)));
        block.execute();
        tr.commit();
        engine += double(timer.nsecsElapsed()) / 1e9;
        state.ResumeTiming();
    }
    state.counters["readings"] = count;
    state.counters["engine_ms"] =
        benchmark::Counter(engine * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = engine > 0 ? ours / engine : 0;
}

} // namespace

int main(int argc, char **argv)
{
    // As the programs start.
    PinLocalTimeZone();
    QTemporaryDir home;
    const QByteArray root = home.path().toLocal8Bit();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    if (qgetenv("FIREBIRD_LOCK").isEmpty())
        qputenv("FIREBIRD_LOCK", root + "/fblock");
    const BenchOptions options = TakeBenchOptions(argc, argv, {Readings, 10 * Readings}, 5);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Dral"));
    QApplication::setApplicationName(QStringLiteral("OstrelQZ"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    AddLoadContext();
    benchmark::RegisterBenchmark("ReadOutAndStore", ReadOutAndStore)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    for (const int readings : options.Sizes)
        Repeated(benchmark::RegisterBenchmark("StorePeriod", StorePeriod)
                     ->Arg(readings)
                     ->Iterations(readings > Readings ? 10 : 30)
                     ->UseManualTime()
                     ->Unit(benchmark::kMillisecond),
                 options.Repeats);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
