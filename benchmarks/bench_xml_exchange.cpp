// Patient XML export and import of a patient with 200 periods of 288 readings each (57,600
// readings): the export of the file, and its import (reading the tree and storing the patient in
// one transaction) beside the engine's own loop inserting as many periods and readings into a
// database of the same state. Counters: readings_per_s (the import), engine_readings_per_s and
// ratio (import / engine); file_mb for the export.
#include "FbQuery.h"
#include "FbTransaction.h"
#include "PlatTimeZone.h"
#include "QelXmlBaum.h"
#include "TempDatabase.h"
#include "UntXmlExport.h"
#include "UntXmlImport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <memory>

namespace
{

constexpr int kPeriods = 200;
constexpr int kReadings = 288;

// Periods of 288 readings every 5 minutes, one a day, values varying with the index; the same
// rows for the patient exported and for the engine's own loop.
const char *const kFillSql =
    "execute block (pa integer = :pa, periods integer = :periods, readings integer = :readings) "
    "as declare p integer = 0; declare i integer; declare pe integer; declare s timestamp; "
    "declare t timestamp; declare sys integer; declare dia integer; "
    "begin "
    "  while (p < periods) do begin "
    "    s = dateadd(p day to timestamp '2024-01-01 10:00:00'); "
    "    pe = gen_id(gen_periods_id, 1); "
    "    insert into periods (pe_id, pa_id, start_date, end_date, device, daystart, nightstart) "
    "      values (:pe, :pa, :s, dateadd(300 * (:readings - 1) second to :s), '3', "
    "      timestamp '1899-12-30 06:00:00', timestamp '1899-12-30 22:00:00'); "
    "    i = 0; "
    "    while (i < readings) do begin "
    "      t = dateadd(300 * i second to s); "
    "      sys = 110 + mod(i * 37, 60); "
    "      dia = 65 + mod(i * 23, 35); "
    "      insert into single_measures (me_id, pe_id, sys, dia, pulse, map, ihb, exclude, "
    "        ismanually, date_time, nightflag) values (gen_id(gen_si_measures_id, 1), :pe, :sys, "
    "        :dia, 55 + mod(:i * 13, 50), (:sys + 2 * :dia) / 3, 0, iif(mod(:i, 50) = 7, 1, 0), 0, "
    "        :t, iif(extract(hour from :t) >= 22 or extract(hour from :t) < 6, 1, 0)); "
    "      i = i + 1; "
    "    end "
    "    p = p + 1; "
    "  end "
    "end";

// A database with the patient (PA_ID 1, number "4711") and, when filled, its periods; empty
// without the patient.
std::unique_ptr<TempDatabase> PatientDatabase(bool withPatient, bool filled)
{
    auto temp = std::make_unique<TempDatabase>();
    if (!withPatient)
        return temp;
    FbTransaction tr(temp->db());
    FbQuery(tr, "insert into patients (pa_id, pa_no, name, pa_size) values (1, '4711', "
                "'M\u00fcller', 170)")
        .execute();
    if (filled) {
        FbQuery fill(tr, kFillSql);
        fill.setParam("pa", 1).setParam("periods", kPeriods).setParam("readings", kReadings);
        fill.execute();
    }
    tr.commit();
    return temp;
}

QByteArray ExportedFile()
{
    static const QByteArray file = [] {
        const auto temp = PatientDatabase(true, true);
        FbTransaction tr(temp->db(), FbIsolation::ReadCommitted);
        return PatientXml(tr, 1, TXmlFileKind::Recorder);
    }();
    return file;
}

class TNoQuestions : public TXmlImportQuestions
{
public:
    TXmlImportChoice AskExisting(const QString &, const TPatData &) override
    {
        return TXmlImportChoice::Cancel;
    }
    QString NextPatientNoB() override { return QString(); }
};

double SecondsSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

void BM_XmlExportPeriods(benchmark::State &state)
{
    const auto temp = PatientDatabase(true, true);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("8617_4711.xml"));
    qint64 bytes = 0;
    for (auto _ : state) {
        FbTransaction tr(temp->db(), FbIsolation::ReadCommitted);
        const QByteArray content = PatientXml(tr, 1, TXmlFileKind::Recorder);
        WriteXmlFile(file, content);
        bytes = content.size();
    }
    state.counters["file_mb"] = double(bytes) / 1e6;
    state.counters["readings_per_s"] = benchmark::Counter(
        double(kPeriods) * kReadings * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_XmlExportPeriods)->Iterations(3)->Unit(benchmark::kMillisecond);

// The file read into a tree alone, the first step of an import.
void BM_XmlReadTree(benchmark::State &state)
{
    const QByteArray file = ExportedFile();
    for (auto _ : state) {
        TXmlBaum tree(QByteArray(), xeWin1252);
        tree.LoadFromBytes(file);
        benchmark::DoNotOptimize(tree.FRoot);
    }
    state.counters["readings_per_s"] = benchmark::Counter(
        double(kPeriods) * kReadings * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_XmlReadTree)->Iterations(3)->Unit(benchmark::kMillisecond);

// Qt's stream reader alone over the same file, every token read and nothing kept: the floor of
// any reading of the file.
void BM_XmlQtReaderAlone(benchmark::State &state)
{
    const QByteArray file = ExportedFile();
    for (auto _ : state) {
        QXmlStreamReader reader;
        reader.addData(QString::fromLatin1(file));
        qsizetype tokens = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            ++tokens;
        }
        if (reader.hasError())
            state.SkipWithError("not well-formed");
        benchmark::DoNotOptimize(tokens);
    }
    state.counters["readings_per_s"] = benchmark::Counter(
        double(kPeriods) * kReadings * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_XmlQtReaderAlone)->Iterations(3)->Unit(benchmark::kMillisecond);

// The timed part of an import: the file's bytes read into the tree on a worker while the patient
// is stored, and committed; with argument 0 the tree is read completely first and then stored
// (the way taken for files in another order). The engine's loop inserts the same rows in one
// transaction, committed.
void BM_XmlImportPeriods(benchmark::State &state)
{
    const bool streamed = state.range(0) != 0;
    const QByteArray file = ExportedFile();
    double ours = 0, engine = 0;
    for (auto _ : state) {
        {
            const auto target = PatientDatabase(false, false);
            QElapsedTimer timer;
            timer.start();
            TNoQuestions questions;
            TXmlPatientImport import(target->db(), questions);
            bool imported = false;
            if (streamed) {
                imported = import.ImportXmlDocument(file, XmlRootName(TXmlFileKind::Recorder));
            } else {
                TXmlBaum tree(QByteArray(), xeWin1252);
                tree.LoadFromBytes(file);
                imported = import.ImportXmlPatient(tree);
            }
            if (!imported)
                state.SkipWithError("import refused");
            const double seconds = SecondsSince(timer);
            state.SetIterationTime(seconds);
            ours += seconds;
        }
        {
            const auto target = PatientDatabase(true, false);
            QElapsedTimer timer;
            timer.start();
            FbTransaction tr(target->db());
            FbQuery fill(tr, kFillSql);
            fill.setParam("pa", 1).setParam("periods", kPeriods).setParam("readings", kReadings);
            fill.execute();
            tr.commit();
            engine += SecondsSince(timer);
        }
    }
    const double readings = double(kPeriods) * kReadings * double(state.iterations());
    state.counters["readings_per_s"] = readings / ours;
    state.counters["engine_readings_per_s"] = readings / engine;
    state.counters["ratio"] = engine / ours;
    state.counters["file_mb"] = double(file.size()) / 1e6;
}
BENCHMARK(BM_XmlImportPeriods)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // As the programs start.
    PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    // The embedded engine's lock files go into a folder of this run.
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
