// A full recorder memory (288 readings of the new command set) downloaded from the simulated
// recorder, which sends at the real rate of a 9600-baud line with 8 data bits and 2 stop bits.
// Reports the download's time against the wire time of its bytes.
#include "PtyPair.h"
#include "RecorderDevice.h"
#include "SerialPort.h"
#include "SimAV8617.h"
#include "TimeZone.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

namespace
{

class SilentLogger : public Logger
{
public:
    void WriteLine(const QString &, int) override {}
};

void FullMemoryDownload(benchmark::State &state)
{
    constexpr int Readings = 288;
    PtyPair pty;
    SimAV8617 sim(pty);
    for (int i = 0; i < Readings; ++i)
        sim.ReadingsNew.append(SimAV8617::ReadingNew(125, 80, 65, 0, 0, 0, 2024, 3, 15 + i / 96,
                                                     (i / 4) % 24, (i % 4) * 15));
    sim.SetLineRate(9600, 11);
    sim.Start();

    RecorderDevice device(std::make_unique<SilentLogger>());
    auto port = std::make_unique<SerialPort>();
    port->OpenPort(pty.SlavePath(), 9600, 8, 0, 2);
    device.Channel = std::move(port);

    const qint64 characters = AV8617Wire::AnswerLength(Readings * AV8617Wire::ReadingLengthNew);
    const double wireMs = double(characters) * 11 * 1000 / 9600;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        device.ReadMeasurementsNew();
        const double elapsedMs = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsedMs / 1000);
        if (device.measures.size() != Readings)
            state.SkipWithError("download incomplete");
        state.counters["wire_ms"] = wireMs;
        state.counters["read_ms"] = elapsedMs;
        state.counters["ratio"] = elapsedMs / wireMs;
    }
    sim.Stop();
}

} // namespace

BENCHMARK(FullMemoryDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    // As the programs start.
    PinLocalTimeZone();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
