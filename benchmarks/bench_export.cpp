// The exports of a large patient: 200 periods of 288 readings to a workbook (reading the
// database, building and writing the file), and as many ABI measurements (57,600) to a CSV
// table. Each run reports beside the time how far its peak resident memory rose above the
// resident size it started from (the process's high-water mark, reset before the run):
// build-x/benchmarks/bench_export
#include "FbQuery.h"
#include "FbTransaction.h"
#include "QelExcel.h"
#include "TempDatabase.h"
#include "UntExport.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace
{

constexpr int PeriodCount = 200;
constexpr int ReadingsPerPeriod = 288;
constexpr int PatientId = 1;

// The periods and readings made by the engine's own loop, so that the set-up takes seconds.
void FillPatient(FbDatabase &db)
{
    FbTransaction tr(db);
    FbQuery(tr, "insert into patients (pa_id, pa_no, name, prename) values (1, '00123', "
                "'Bench', 'Export')")
        .execute();
    FbQuery fill(tr, QStringLiteral(
                         "execute block (periods integer = :periods, readings integer = :readings) "
                         "as declare p integer = 0; declare r integer; declare t timestamp; "
                         "begin "
                         "  while (p < periods) do begin "
                         "    t = dateadd(p * 2 day to timestamp '2020-01-01 08:00:00'); "
                         "    insert into periods (pe_id, pa_id, start_date, end_date, device, "
                         "      daystart, nightstart) values (:p + 1, 1, :t, dateadd(1 day to :t), "
                         "      '3', timestamp '1899-12-30 06:00:00', "
                         "      timestamp '1899-12-30 22:00:00'); "
                         "    r = 0; "
                         "    while (r < readings) do begin "
                         "      insert into single_measures (me_id, pe_id, sys, dia, pulse, map, "
                         "        ihb, exclude, ismanually, date_time, nightflag) values "
                         "        (:p * 1000 + :r + 1, :p + 1, 110 + mod(:r * 37, 60), "
                         "        65 + mod(:r * 23, 35), 55 + mod(:r * 13, 50), 90, 0, 0, 0, "
                         "        dateadd(:r * 5 minute to :t), 0); "
                         "      r = r + 1; "
                         "    end "
                         "    p = p + 1; "
                         "  end "
                         "end"));
    fill.setParam(QStringLiteral("periods"), PeriodCount)
        .setParam(QStringLiteral("readings"), ReadingsPerPeriod);
    fill.execute();
    FbQuery measures(
        tr, QStringLiteral(
                "execute block (n integer = :n) as declare i integer = 0; begin "
                "  while (i < n) do begin "
                "    insert into measures (me_id, pa_id, date_pre, sys_left_top, dia_left_top, "
                "      puls_left_top, arrhythm_left_top, sys_right_top, dia_right_top, "
                "      puls_right_top, arrhythm_right_top, sys_left_bottom, sys_right_bottom) "
                "      values (:i + 1, 1, dateadd(:i minute to timestamp '2020-01-01 08:00:00'), "
                "      120, 80, 70, 0, 125, 82, 71, 0, 130, 127); "
                "    i = i + 1; "
                "  end "
                "end"));
    measures.setParam(QStringLiteral("n"), PeriodCount * ReadingsPerPeriod).execute();
    tr.commit();
}

TempDatabase &Database()
{
    static std::unique_ptr<TempDatabase> database = [] {
        auto made = std::make_unique<TempDatabase>();
        FillPatient(made->db());
        return made;
    }();
    return *database;
}

// Resets the process's peak resident memory (Linux 4.0 and later).
void ResetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A memory figure of /proc/self/status ("VmHWM:" the peak since the last reset, "VmRSS:" the
// current resident size), in MiB.
double MemoryMiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray name(field);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Resets the peak and returns the resident size the export starts from.
double StartMemoryRun()
{
    ResetPeakMemory();
    return MemoryMiB("VmRSS:");
}

// What the export added at its peak, in MiB.
double PeakGrowthMiB(double start)
{
    return MemoryMiB("VmHWM:") - start;
}

void BM_PeriodsWorkbook(benchmark::State &state)
{
    TempDatabase &temp = Database();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("periods.xlsx"));
    double peak = 0;
    for (auto _ : state) {
        const double start = StartMemoryRun();
        FbTransaction tr(temp.db(), FbIsolation::ReadCommitted);
        TExcelWrapper excel;
        excel.FQuitOnClose = true;
        WritePeriodsWorkbook(excel, tr, {PatientId, "Bench, Export", "00123"}, true);
        excel.SaveAs(file);
        peak = std::max(peak, PeakGrowthMiB(start));
    }
    state.counters["peak_growth_MiB"] = peak;
    state.counters["file_MiB"] = double(QFileInfo(file).size()) / (1024.0 * 1024.0);
    state.counters["rows"] = 2 + PeriodCount * (3 + ReadingsPerPeriod);
}
BENCHMARK(BM_PeriodsWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);

// The database's share: the same periods and readings fetched without a workbook.
void BM_PeriodsFetchOnly(benchmark::State &state)
{
    TempDatabase &temp = Database();
    for (auto _ : state) {
        FbTransaction tr(temp.db(), FbIsolation::ReadCommitted);
        FbQuery periods(tr, QStringLiteral("select * from periods where (pa_id = :paid) and "
                                           "(device = '3') order by start_date"));
        FbQuery readings(
            tr, QStringLiteral("select * from single_measures where pe_id = :peid order by "
                               "date_time"));
        periods.setParam(QStringLiteral("paid"), PatientId).open();
        qint64 values = 0;
        while (periods.next()) {
            readings.setParam(QStringLiteral("peid"), periods.value(QStringLiteral("PE_ID")))
                .open();
            while (readings.next())
                values += readings.fieldCount();
        }
        benchmark::DoNotOptimize(values);
    }
}
BENCHMARK(BM_PeriodsFetchOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MeasuresCsv(benchmark::State &state)
{
    TempDatabase &temp = Database();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("measures.csv"));
    double peak = 0;
    for (auto _ : state) {
        const double start = StartMemoryRun();
        FbTransaction tr(temp.db(), FbIsolation::ReadCommitted);
        WriteMeasuresTable(tr, PatientId, file, QLatin1Char(','));
        peak = std::max(peak, PeakGrowthMiB(start));
    }
    state.counters["peak_growth_MiB"] = peak;
    state.counters["file_MiB"] = double(QFileInfo(file).size()) / (1024.0 * 1024.0);
    state.counters["rows"] = PeriodCount * ReadingsPerPeriod;
}
BENCHMARK(BM_MeasuresCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
