// The exports of a large patient: 200 periods of 288 readings (unless the sizes give another
// number of periods) to a workbook (reading the database, building and writing the file), and as
// many ABI measurements (57,600) to a CSV table. Each run reports beside the time how far its peak
// resident memory rose above the resident size it started from (the process's high-water mark,
// reset before the run). Beside them, in the same run, the bare figures: the same periods and
// readings fetched without a workbook, and the workbook library writing the same cells from memory
// (values read before the timed part). Min, median and max of the repetitions.
//
//     build-x/benchmarks/bench_export --sizes=20,200 --repeats=3
#include "BenchOptions.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "PatientExport.h"
#include "TempDatabase.h"
#include "XlsxWorkbook.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <map>
#include <memory>
#include <vector>

namespace
{

constexpr int ReadingsPerPeriod = 288;
constexpr int PatientId = 1;

// The periods and readings made by the engine's own loop, so that the set-up takes seconds.
void FillPatient(FbDatabase &db, int periodCount)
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
    fill.setParam(QStringLiteral("periods"), periodCount)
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
    measures.setParam(QStringLiteral("n"), periodCount * ReadingsPerPeriod).execute();
    tr.commit();
}

// The patient's database with that many periods (the benchmark's first argument).
TempDatabase &Database(const benchmark::State &state)
{
    static std::map<int, std::unique_ptr<TempDatabase>> databases;
    const int periods = int(state.range(0));
    std::unique_ptr<TempDatabase> &database = databases[periods];
    if (!database) {
        databases.clear(); // one size at a time
        auto made = std::make_unique<TempDatabase>();
        FillPatient(made->db(), periods);
        return *(databases[periods] = std::move(made));
    }
    return *database;
}

// Resets the process's peak resident memory (Linux 4.0 and later).
void ResetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A memory figure of /proc/self/status in MiB.
double MemoryMiB(const char *field)
{
    return ProcessMemoryKiB(field) / 1024.0;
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
    TempDatabase &temp = Database(state);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("periods.xlsx"));
    double peak = 0;
    for (auto _ : state) {
        const double start = StartMemoryRun();
        FbTransaction tr(temp.db(), FbIsolation::ReadCommitted);
        XlsxWorkbook excel;
        excel.QuitOnClose = true;
        WritePeriodsWorkbook(excel, tr, {PatientId, "Bench, Export", "00123"}, true);
        excel.SaveAs(file);
        peak = std::max(peak, PeakGrowthMiB(start));
    }
    state.counters["peak_growth_MiB"] = peak;
    state.counters["file_MiB"] = double(QFileInfo(file).size()) / (1024.0 * 1024.0);
    state.counters["rows"] = double(2 + state.range(0) * (3 + ReadingsPerPeriod));
}

// The database's share: the same periods and readings fetched without a workbook.
void BM_PeriodsFetchOnly(benchmark::State &state)
{
    TempDatabase &temp = Database(state);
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

// The rows of the periods' workbook as values: per period a title row, its values, the readings'
// title row and one row per reading, without the keys the export leaves out.
std::vector<std::vector<QVariant>> WorkbookRows(TempDatabase &temp)
{
    std::vector<std::vector<QVariant>> rows;
    FbTransaction tr(temp.db(), FbIsolation::ReadCommitted);
    FbQuery periods(tr, QStringLiteral("select * from periods where (pa_id = :paid) and "
                                       "(device = '3') order by start_date"));
    FbQuery readings(tr, QStringLiteral("select * from single_measures where pe_id = :peid "
                                        "order by date_time"));
    const auto kept = [](const FbQuery &query, const QStringList &left) {
        std::vector<int> fields;
        for (int i = 0; i < query.fieldCount(); ++i)
            if (!left.contains(query.fieldName(i)))
                fields.push_back(i);
        return fields;
    };
    const auto titles = [](const FbQuery &query, const std::vector<int> &fields) {
        std::vector<QVariant> row;
        for (int i : fields)
            row.push_back(query.fieldName(i));
        return row;
    };
    const auto values = [](const FbQuery &query, const std::vector<int> &fields) {
        std::vector<QVariant> row;
        for (int i : fields)
            row.push_back(query.value(i));
        return row;
    };
    rows.push_back({QStringLiteral("Patient"), QStringLiteral("Bench, Export")});
    rows.push_back({QStringLiteral("Pat.-Nr."), QStringLiteral("00123")});
    periods.setParam(QStringLiteral("paid"), PatientId).open();
    while (periods.next()) {
        const std::vector<int> periodFields = kept(periods, {"PE_ID", "PA_ID"});
        rows.push_back(titles(periods, periodFields));
        rows.push_back(values(periods, periodFields));
        readings.setParam(QStringLiteral("peid"), periods.value(QStringLiteral("PE_ID"))).open();
        std::vector<int> readingFields = kept(readings, {"ME_ID", "PE_ID"});
        rows.push_back(titles(readings, readingFields));
        while (readings.next())
            rows.push_back(values(readings, readingFields));
    }
    return rows;
}

// The bare figure: the workbook library alone writing those cells (numbers, date-times with a
// date format, texts) in its constant-memory mode, as the export's writer runs it.
void BM_BareWorkbook(benchmark::State &state)
{
    const std::vector<std::vector<QVariant>> rows = WorkbookRows(Database(state));
    QTemporaryDir dir;
    const QByteArray file = dir.filePath(QStringLiteral("bare.xlsx")).toLocal8Bit();
    qint64 cells = 0;
    for (auto _ : state) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook *workbook = workbook_new_opt(file.constData(), &options);
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
        lxw_format *dateFormat = workbook_add_format(workbook);
        format_set_num_format(dateFormat, "dd.mm.yyyy hh:mm");
        cells = 0;
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t c = 0; c < rows[r].size(); ++c) {
                const QVariant &value = rows[r][c];
                const auto row = lxw_row_t(r);
                const auto col = lxw_col_t(c);
                ++cells;
                switch (value.typeId()) {
                case QMetaType::Int:
                case QMetaType::LongLong:
                case QMetaType::Double:
                    worksheet_write_number(sheet, row, col, value.toDouble(), nullptr);
                    break;
                case QMetaType::QDateTime: {
                    const QDateTime when = value.toDateTime();
                    lxw_datetime at{when.date().year(),   when.date().month(),
                                    when.date().day(),    when.time().hour(),
                                    when.time().minute(), double(when.time().second())};
                    worksheet_write_datetime(sheet, row, col, &at, dateFormat);
                    break;
                }
                default:
                    if (value.isNull())
                        worksheet_write_blank(sheet, row, col, nullptr);
                    else
                        worksheet_write_string(sheet, row, col,
                                               value.toString().toUtf8().constData(), nullptr);
                }
            }
        }
        if (workbook_close(workbook) != LXW_NO_ERROR)
            state.SkipWithError("the workbook was not written");
    }
    state.counters["cells"] = double(cells);
    state.counters["rows"] = double(rows.size());
}

void BM_MeasuresCsv(benchmark::State &state)
{
    TempDatabase &temp = Database(state);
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
    state.counters["rows"] = double(state.range(0) * ReadingsPerPeriod);
}

void Register(const BenchOptions &options)
{
    for (const int periods : options.Sizes)
        for (const auto &bench : {std::make_pair("BM_PeriodsWorkbook", BM_PeriodsWorkbook),
                                  std::make_pair("BM_PeriodsFetchOnly", BM_PeriodsFetchOnly),
                                  std::make_pair("BM_BareWorkbook", BM_BareWorkbook),
                                  std::make_pair("BM_MeasuresCsv", BM_MeasuresCsv)})
            Repeated(benchmark::RegisterBenchmark(bench.first, bench.second)
                         ->Arg(periods)
                         ->Unit(benchmark::kMillisecond)
                         ->Iterations(3),
                     options.Repeats);
}

} // namespace

int main(int argc, char **argv)
{
    const BenchOptions options = TakeBenchOptions(argc, argv, {200}, 3);
    return RunBenchmarks(argc, argv, options, Register);
}
