// The 24-hour profile report of a full recorder period (288 readings, one every 5 minutes) written
// as a PDF file through the real report road: statistics queries, chart pictures, layout and PDF
// writer. build-x/benchmarks/bench_print8617
#include "MsgBoxHook.h"
#include "PlatTimeZone.h"
#include "Unt8617Print.h"
#include "UntFra8617Edit.h"
#include "UntFra8617ProfileMap.h"
#include "UntFra8617ProfilePP.h"
#include "UntFra8617ProfileSysDia.h"
#include "UntFra8617Statistics.h"
#include "test_statistics_support.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineSeries>
#include <QStandardPaths>

#include <cmath>

namespace
{

void BM_ProfileReportToPdf(benchmark::State &state)
{
    TTestDataModule dm;
    if (!dm.Start()) {
        state.SkipWithError("data module did not start");
        return;
    }
    QTemporaryDir folder;
    dm.Rows.Patient(1, QStringLiteral("4711"), QStringLiteral("Musterfrau"));
    const QDateTime start(QDate(2024, 5, 3), QTime(10, 0));
    dm.Rows.Period(1, 1, start, start.addSecs(287 * 300));
    QVector<TTestReading> readings;
    auto *sys = new QLineSeries;
    for (int i = 0; i < 288; ++i) {
        const QDateTime time = start.addSecs(i * 300);
        const int night = time.time().hour() >= 22 || time.time().hour() < 7 ? 1 : 0;
        const int wave = int(12 * std::sin(i / 20.0));
        readings.push_back({time, 130 + wave - 15 * night, 82 + wave / 2 - 10 * night,
                            70 + wave / 3, 98 + wave / 2 - 12 * night, night, i % 50 == 0});
        sys->append(double(time.toMSecsSinceEpoch()), readings.last().Sys);
    }
    dm.Rows.Readings(1, 1, readings);
    dm.Rows.Setting(QStringLiteral("PDFPATH"), folder.path());
    dm.Rows.Setting(QStringLiteral("DEST_PRINTER"), QStringLiteral("NO"));
    dm.Rows.Setting(QStringLiteral("DEST_PDF"), QStringLiteral("YES"));
    dm.OpenQueries(1, 1);

    TMsgBoxHook boxes;
    TFra8617ProfileSysDia sysDia;
    TFra8617ProfileMap map;
    TFra8617ProfilePP pp;
    TFra8617Statistics statistics;
    Fra8617ProfileSysDia = &sysDia;
    Fra8617ProfileMap = &map;
    Fra8617ProfilePP = &pp;
    Fra8617Statistics = &statistics;
    sysDia.CrtSysDia->chart()->addSeries(sys);
    auto frame = std::make_unique<TFra8617Edit>();
    T8617Printer *printer = Attach8617Printing(*frame);

    for (auto _ : state) {
        frame->wmPrintProfile(0, &sysDia);
        if (!printer->LastResult().PdfWritten)
            state.SkipWithError("no PDF written");
    }
    frame.reset();
}
BENCHMARK(BM_ProfileReportToPdf)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char **argv)
{
    // As the programs start.
    PinLocalTimeZone();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
