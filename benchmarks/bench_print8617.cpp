// The 24-hour profile report of a recorder period (288 readings, one every 5 minutes, unless the
// sizes say otherwise: the readings of the day) written as a PDF file through the real report
// road: statistics queries, chart pictures, layout and PDF writer. Beside it, in the same run, the
// bare figure: a QPdfWriter writing one A4 page with a line of text to a file. Min, median and max
// of the repetitions.
//
//     build-x/benchmarks/bench_print8617 --sizes=96,288 --repeats=5
#include "AmbulatoryMapProfileView.h"
#include "AmbulatoryPage.h"
#include "AmbulatoryPrinter.h"
#include "AmbulatoryPulsePressureProfileView.h"
#include "AmbulatoryStatisticsTab.h"
#include "AmbulatorySysDiaProfileView.h"
#include "BenchOptions.h"
#include "MsgBoxHook.h"
#include "TimeZone.h"
#include "test_statistics_support.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileInfo>
#include <QLineSeries>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>

#include <cmath>

namespace
{

void BM_ProfileReportToPdf(benchmark::State &state)
{
    TestDataModule dm;
    if (!dm.Start()) {
        state.SkipWithError("data module did not start");
        return;
    }
    QTemporaryDir folder;
    dm.Rows.Patient(1, QStringLiteral("4711"), QStringLiteral("Musterfrau"));
    const QDateTime start(QDate(2024, 5, 3), QTime(10, 0));
    const int count = int(state.range(0));
    const int interval = 24 * 3600 / count;
    dm.Rows.Period(1, 1, start, start.addSecs(qint64(count - 1) * interval));
    QVector<TestReading> readings;
    auto *sys = new QLineSeries;
    for (int i = 0; i < count; ++i) {
        const QDateTime time = start.addSecs(qint64(i) * interval);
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

    MsgBoxHook boxes;
    AmbulatorySysDiaProfileView sysDia;
    AmbulatoryMapProfileView map;
    AmbulatoryPulsePressureProfileView pp;
    AmbulatoryStatisticsTab statistics;
    Fra8617ProfileSysDia = &sysDia;
    Fra8617ProfileMap = &map;
    Fra8617ProfilePP = &pp;
    Fra8617Statistics = &statistics;
    sysDia.CrtSysDia->chart()->addSeries(sys);
    auto frame = std::make_unique<AmbulatoryPage>();
    AmbulatoryPrinter *printer = Attach8617Printing(*frame);

    for (auto _ : state) {
        frame->wmPrintProfile(0, &sysDia);
        if (!printer->LastResult().PdfWritten)
            state.SkipWithError("no PDF written");
    }
    frame.reset();
    state.counters["readings"] = count;
}

// The bare figure: one A4 page with a line of text written by QPdfWriter to a file.
void BM_BarePdfPage(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("bare.pdf"));
    for (auto _ : state) {
        QPdfWriter writer(file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(300);
        QPainter painter(&writer);
        painter.drawText(QPointF(200, 200), QStringLiteral("24h-Blutdruckmessung"));
        painter.end();
    }
    if (QFileInfo(file).size() == 0)
        state.SkipWithError("no PDF written");
}

void Register(const BenchOptions &options)
{
    for (const int readings : options.Sizes) {
        Repeated(benchmark::RegisterBenchmark("BM_BarePdfPage", BM_BarePdfPage)
                     ->Unit(benchmark::kMillisecond)
                     ->Iterations(10),
                 options.Repeats);
        Repeated(benchmark::RegisterBenchmark("BM_ProfileReportToPdf", BM_ProfileReportToPdf)
                     ->Arg(readings)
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    const BenchOptions options = TakeBenchOptions(argc, argv, {288}, 5);
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv, options, Register);
}
