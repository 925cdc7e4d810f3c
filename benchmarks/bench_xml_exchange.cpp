// Patient XML export and import of one patient with periods of 288 readings, each road beside
// its nearest bare anchor measured in the same repetition, so that a change of the machine's load
// moves both. The databases are made with forced writes on, as users run them.
//
// - BM_XmlImport: the import of the exported file (read on a worker thread while the patient is
//   stored on this one, committed) beside
//   - the engine's insert of the same rows (the patient, its periods and readings) through the
//     database layer: one prepared statement per table, one execute per row, in one
//     transaction, committed (engine_ms; ratio = engine / import, the import's share of the
//     engine's insert rate),
//   - the engine's own loop inserting rows of the same values inside the engine (loop_ms;
//     loop_ratio = loop / import), the floor of any insert from outside,
//   - Qt's stream reader alone reading the same file (reader_ms; reader_x = import / reader).
// - BM_XmlImportWholeTree: the same import with the tree read completely before it is stored (the
//   way taken for files whose elements come in another order), with the same anchors.
// - BM_XmlReadTree: the file read into the tree alone, beside Qt's reader alone (reader_x).
// - BM_XmlExport: the file written while it is read from the database, beside fetching the same
//   rows through the database layer (fetch_ms, the mean of a fetch before and one after the
//   export; ratio = export / fetch) and beside Qt's stream writer writing the same elements
//   from memory into a file (writer_ms; writer_x = export / writer).
//
// Sizes are numbers of readings, rounded up to whole periods of 288. Each benchmark runs once
// per repetition; the minimum, median and maximum of the repetitions are reported, the load
// average at the start of the run in the context block.
//
//     build-x/benchmarks/bench_xml_exchange --sizes=1000,10000,100000 --repeats=5
#include "BenchOptions.h"
#include "FbDatabase.h"
#include "FbQuery.h"
#include "FbSchema.h"
#include "FbTransaction.h"
#include "PatientXmlExport.h"
#include "PatientXmlImport.h"
#include "SafeFileWriter.h"
#include "TempDatabase.h"
#include "TimeZone.h"
#include "XmlTree.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace
{

constexpr int ReadingsPerPeriod = 288;

int PeriodsFor(int readings)
{
    return std::max(1, (readings + ReadingsPerPeriod - 1) / ReadingsPerPeriod);
}

// Periods of 288 readings every 5 minutes, one a day, values varying with the index; the same
// rows for the patient exported and for the engine's own loop.
const char *const FillSql =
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

void InsertPatient(FbTransaction &tr)
{
    FbQuery(tr, "insert into patients (pa_id, pa_no, name, pa_size) values (1, '4711', "
                "'M\u00fcller', 170)")
        .execute();
}

// The engine's own loop: the periods and readings of the patient, in the transaction.
void Fill(FbTransaction &tr, int periods)
{
    FbQuery fill(tr, FillSql);
    fill.setParam("pa", 1).setParam("periods", periods).setParam("readings", ReadingsPerPeriod);
    fill.execute();
}

// An empty database of the current schema with forced writes on, made once; each import gets a
// copy of its file, which keeps the setting.
class ForcedWritesTemplate
{
public:
    ForcedWritesTemplate()
    {
        FbConnectParams params = EmbeddedParams(m_folder.filePath(QStringLiteral("empty.fdb")));
        params.forcedWrites = true;
        FbDatabase db;
        CreateSchema42Database(db, params);
        m_path = params.database;
    }

    // A copy of the empty database, attached; the folder goes with the object.
    struct DatabaseCopy {
        QTemporaryDir Folder;
        FbDatabase Db;
    };
    std::unique_ptr<DatabaseCopy> Copy() const
    {
        auto copy = std::make_unique<DatabaseCopy>();
        const QString path = copy->Folder.filePath(QStringLiteral("target.fdb"));
        if (!QFile::copy(m_path, path))
            throw std::runtime_error("the empty database could not be copied");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        copy->Db.attach(EmbeddedParams(path));
        return copy;
    }

private:
    QTemporaryDir m_folder;
    QString m_path;
};

const ForcedWritesTemplate &EmptyDatabase()
{
    static const ForcedWritesTemplate empty;
    return empty;
}

// The rows of one period as the engine's insert takes them, read from the filled database.
struct PeriodRows {
    std::array<QVariant, 5> Period; // start, end, device, day start, night start
    std::vector<std::array<QVariant, 10>> Readings;
};

const char *const EnginePeriodSql =
    "insert into periods (pe_id, pa_id, start_date, end_date, device, daystart, nightstart) "
    "values (gen_id(gen_periods_id, 1), :pa_id, :sd, :ed, :dev, :ds, :ns) returning pe_id";
const char *const EngineReadingSql =
    "insert into single_measures (me_id, pe_id, sys, dia, pulse, map, ihb, exclude, remarks, "
    "ismanually, date_time, nightflag) values (gen_id(gen_si_measures_id, 1), :pe_id, :sys, "
    ":dia, :pulse, :map, :ihb, :excl, :rem, :im, :dt, :nf)";

std::vector<PeriodRows> ReadRows(FbDatabase &db)
{
    FbTransaction tr(db, FbIsolation::ReadCommitted);
    FbQuery periods(tr, "select pe_id, start_date, end_date, device, daystart, nightstart from "
                        "periods where pa_id = 1 order by start_date");
    FbQuery readings(tr, "select sys, dia, pulse, map, ihb, exclude, remarks, ismanually, "
                         "date_time, nightflag from single_measures where pe_id = :pe "
                         "order by date_time");
    std::vector<PeriodRows> rows;
    periods.open();
    while (periods.next()) {
        PeriodRows period;
        for (int i = 0; i < 5; ++i)
            period.Period[size_t(i)] = periods.value(i + 1);
        readings.setParam("pe", periods.value(0)).open();
        while (readings.next()) {
            std::array<QVariant, 10> reading;
            for (int i = 0; i < 10; ++i)
                reading[size_t(i)] = readings.value(i);
            period.Readings.push_back(reading);
        }
        rows.push_back(std::move(period));
    }
    return rows;
}

// The engine's insert of the rows through the database layer: prepared statements, one execute
// per row, parameters set by position, one transaction.
void InsertRows(FbDatabase &db, const std::vector<PeriodRows> &rows)
{
    FbTransaction tr(db);
    InsertPatient(tr);
    FbQuery period(tr, EnginePeriodSql);
    FbQuery reading(tr, EngineReadingSql);
    period.prepare();
    reading.prepare();
    for (const PeriodRows &rowsOfPeriod : rows) {
        period.setParamAt(0, 1);
        for (int i = 0; i < 5; ++i)
            period.setParamAt(i + 1, rowsOfPeriod.Period[size_t(i)]);
        period.execute();
        const QVariant peId = period.value(0);
        for (const auto &values : rowsOfPeriod.Readings) {
            reading.setParamAt(0, peId);
            for (int i = 0; i < 10; ++i)
                reading.setParamAt(i + 1, values[size_t(i)]);
            reading.execute();
        }
    }
    tr.commit();
}

// The exported patient's database, its rows and its file, of one size; one size is kept at a
// time.
struct SizeData {
    std::unique_ptr<TempDatabase> Database;
    std::vector<PeriodRows> Rows;
    QByteArray File;
};

SizeData &DataFor(int periods)
{
    static std::map<int, SizeData> data;
    auto found = data.find(periods);
    if (found != data.end())
        return found->second;
    data.clear();
    SizeData &made = data[periods];
    made.Database = std::make_unique<TempDatabase>();
    {
        FbTransaction tr(made.Database->db());
        InsertPatient(tr);
        Fill(tr, periods);
        tr.commit();
    }
    made.Rows = ReadRows(made.Database->db());
    FbTransaction tr(made.Database->db(), FbIsolation::ReadCommitted);
    made.File = PatientXml(tr, 1, XmlFileKind::Recorder);
    return made;
}

class NoQuestions : public XmlImportQuestions
{
public:
    XmlImportChoice AskExisting(const QString &, const PatData &) override
    {
        return XmlImportChoice::Update;
    }
    QString NextPatientNoB() override { return QString(); }
};

double Seconds(const std::function<void()> &run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return double(timer.nsecsElapsed()) / 1e9;
}

// Qt's stream reader alone over the file's bytes, every token read and nothing kept: the floor of
// any reading of the file.
void ReadWithQtAlone(const QByteArray &file, benchmark::State &state)
{
    QXmlStreamReader reader(file);
    qsizetype tokens = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        ++tokens;
    }
    if (reader.hasError())
        state.SkipWithError("not well-formed");
    benchmark::DoNotOptimize(tokens);
}

void SetCommonCounters(benchmark::State &state, int periods, const QByteArray &file)
{
    state.counters["readings"] = double(periods) * ReadingsPerPeriod;
    state.counters["file_mb"] = double(file.size()) / 1e6;
}

// ---- import -------------------------------------------------------------------------------------

void RunImport(benchmark::State &state, bool streamed)
{
    const int periods = int(state.range(0));
    const SizeData &data = DataFor(periods);
    const QByteArray file = data.File;
    double importing = 0, engine = 0, loop = 0, reader = 0;
    for (auto _ : state) {
        {
            const auto target = EmptyDatabase().Copy();
            NoQuestions questions;
            XmlPatientImport importer(target->Db, questions);
            bool imported = false;
            importing = Seconds([&] {
                if (streamed) {
                    imported = importer.ImportXmlDocument(file, XmlRootName(XmlFileKind::Recorder));
                } else {
                    XmlTree tree(QByteArray(), xeUtf8);
                    tree.LoadFromBytes(file);
                    imported = importer.ImportXmlPatient(tree);
                }
            });
            if (!imported)
                state.SkipWithError("import refused");
        }
        // The engine's inserts store the patient's row too, in the same transaction, on a
        // database as new as the import's.
        {
            const auto target = EmptyDatabase().Copy();
            engine = Seconds([&] { InsertRows(target->Db, data.Rows); });
        }
        {
            const auto target = EmptyDatabase().Copy();
            loop = Seconds([&] {
                FbTransaction tr(target->Db);
                InsertPatient(tr);
                Fill(tr, periods);
                tr.commit();
            });
        }
        reader = Seconds([&] { ReadWithQtAlone(file, state); });
        state.SetIterationTime(importing);
    }
    SetCommonCounters(state, periods, file);
    state.counters["engine_ms"] = engine * 1e3;
    state.counters["ratio"] = engine / importing;
    state.counters["loop_ms"] = loop * 1e3;
    state.counters["loop_ratio"] = loop / importing;
    state.counters["reader_ms"] = reader * 1e3;
    state.counters["reader_x"] = importing / reader;
}

void BM_XmlImport(benchmark::State &state)
{
    RunImport(state, true);
}

void BM_XmlImportWholeTree(benchmark::State &state)
{
    RunImport(state, false);
}

void BM_XmlReadTree(benchmark::State &state)
{
    const int periods = int(state.range(0));
    const QByteArray file = DataFor(periods).File;
    double read = 0, reader = 0;
    for (auto _ : state) {
        read = Seconds([&] {
            XmlTree tree(QByteArray(), xeUtf8);
            tree.LoadFromBytes(file);
            benchmark::DoNotOptimize(tree.root);
        });
        reader = Seconds([&] { ReadWithQtAlone(file, state); });
        state.SetIterationTime(read);
    }
    SetCommonCounters(state, periods, file);
    state.counters["reader_ms"] = reader * 1e3;
    state.counters["reader_x"] = read / reader;
}

// ---- export -------------------------------------------------------------------------------------

// The rows the export reads, fetched through the database layer with every value taken.
void FetchRows(FbDatabase &db)
{
    FbTransaction tr(db, FbIsolation::ReadCommitted);
    FbQuery patient(tr, QStringLiteral("select * from patients where pa_id = :paid"));
    FbQuery periods(tr, QStringLiteral("select * from periods where (pa_id = :paid) and "
                                       "(device = '3') order by start_date"));
    FbQuery readings(tr, QStringLiteral("select * from single_measures where pe_id = :peid "
                                        "order by date_time"));
    qsizetype values = 0;
    const auto take = [&values](const FbQuery &q) {
        for (int i = 0; i < q.fieldCount(); ++i)
            values += q.value(i).isValid() ? 1 : 0;
    };
    patient.setParam(QStringLiteral("paid"), 1).open();
    while (patient.next())
        take(patient);
    periods.setParam(QStringLiteral("paid"), 1).open();
    while (periods.next()) {
        take(periods);
        readings.setParam(QStringLiteral("peid"), periods.value(QStringLiteral("PE_ID"))).open();
        while (readings.next())
            take(readings);
    }
    benchmark::DoNotOptimize(values);
}

// The elements of the file as they come, for Qt's writer: a start tag with its attributes, a
// text, an end tag.
struct XmlEvent {
    enum EventKind { Start, Text, End } Kind;
    QString Name;
    QXmlStreamAttributes Attributes;
};

std::vector<XmlEvent> EventsOf(const QByteArray &file)
{
    std::vector<XmlEvent> events;
    QXmlStreamReader reader(file);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            events.push_back(
                {XmlEvent::Start, reader.qualifiedName().toString(), reader.attributes()});
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isWhitespace())
                events.push_back({XmlEvent::Text, reader.text().toString(), {}});
            break;
        case QXmlStreamReader::EndElement:
            events.push_back({XmlEvent::End, QString(), {}});
            break;
        default:
            break;
        }
    }
    return events;
}

// Qt's stream writer alone: the same elements, indented, into a file written as the export
// writes its file.
void WriteWithQtAlone(const std::vector<XmlEvent> &events, const QString &fileName,
                      benchmark::State &state)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&buffer);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    for (const XmlEvent &event : events) {
        switch (event.Kind) {
        case XmlEvent::Start:
            writer.writeStartElement(event.Name);
            writer.writeAttributes(event.Attributes);
            break;
        case XmlEvent::Text:
            writer.writeCharacters(event.Name);
            break;
        case XmlEvent::End:
            writer.writeEndElement();
            break;
        }
    }
    writer.writeEndDocument();
    if (!WriteFileSafely(fileName, bytes))
        state.SkipWithError("the file was not written");
}

void BM_XmlExport(benchmark::State &state)
{
    const int periods = int(state.range(0));
    SizeData &data = DataFor(periods);
    const std::vector<XmlEvent> events = EventsOf(data.File);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("8617_4711.xml"));
    const QString bare = dir.filePath(QStringLiteral("bare.xml"));
    double exported = 0, fetch = 0, writer = 0;
    for (auto _ : state) {
        // The fetch before and after the export: whichever runs first in a repetition runs
        // slower, so the anchor is the mean of both.
        const double before = Seconds([&] { FetchRows(data.Database->db()); });
        exported = Seconds([&] {
            FbTransaction tr(data.Database->db(), FbIsolation::ReadCommitted);
            WritePatientXmlFile(file, tr, 1, XmlFileKind::Recorder);
        });
        fetch = (before + Seconds([&] { FetchRows(data.Database->db()); })) / 2;
        writer = Seconds([&] { WriteWithQtAlone(events, bare, state); });
        state.SetIterationTime(exported);
    }
    SetCommonCounters(state, periods, data.File);
    state.counters["fetch_ms"] = fetch * 1e3;
    state.counters["ratio"] = exported / fetch;
    state.counters["writer_ms"] = writer * 1e3;
    state.counters["writer_x"] = exported / writer;
}

// ---- registration -------------------------------------------------------------------------------

void Register(const BenchOptions &options)
{
    const std::vector<std::pair<const char *, void (*)(benchmark::State &)>> benchmarks = {
        {"BM_XmlImport", BM_XmlImport},
        {"BM_XmlImportWholeTree", BM_XmlImportWholeTree},
        {"BM_XmlReadTree", BM_XmlReadTree},
        {"BM_XmlExport", BM_XmlExport}};
    for (const int size : options.Sizes) {
        for (const auto &[name, function] : benchmarks) {
            Repeated(benchmark::RegisterBenchmark(name, function)
                         ->Arg(PeriodsFor(size))
                         ->ArgName("periods")
                         ->Iterations(1)
                         ->UseManualTime()
                         ->Unit(benchmark::kMillisecond),
                     options.Repeats);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The periods of the larger sizes cover every hour of most of a year; a local time in the
    // hour skipped in spring does not come back from the database layer as a time, so the rows
    // are made and read in UTC unless a zone is named.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", "UTC");
    PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    // The embedded engine's lock files go into a folder of this run.
    QTemporaryDir lockDir;
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        qputenv("FIREBIRD_LOCK", lockDir.path().toLocal8Bit());
    const BenchOptions options = TakeBenchOptions(argc, argv, {1000, 10000, 100000}, 5);
    return RunBenchmarks(argc, argv, options, Register);
}
