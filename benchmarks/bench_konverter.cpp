// Konverter's period road on a previous-version database, beside the engine's own insert of the
// same rows into the same tables, for a first run into a fresh destination and a second run over
// the same pair (which finds every row again and writes nothing).
//
//   build-x/benchmarks/bench_konverter [patients] [periods] [readings] [repetitions]
//
// Defaults: 1,000 patients, 1,000 periods, 100,000 readings, 3 repetitions; the size of a large
// practice is 10000 10000 1000000. The source is built by the engine before anything is timed.
// Each repetition times, on a fresh destination:
//   engine   the engine inserting the same patients, periods and readings (a loop inside the
//            engine, keys from the generators), in one transaction;
//   first    Konverter's take-over into an empty destination;
//   second   Konverter's take-over again over the same pair.
// The machine is shared: compare the ratios (engine time / Konverter time, 1 = as fast as the
// engine's own insert), measured side by side in the same repetition, by the wall clock and by
// the process's CPU time; min, median and max of the repetitions are printed.
#include "ConnectionChecks.h"
#include "ConverterDatabases.h"
#include "FbQuery.h"
#include "FbScript.h"
#include "FbTransaction.h"
#include "TakeOver.h"
#include "TempDatabase.h"
#include "TimeZone.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <vector>

namespace
{

struct Sizes {
    int Patients = 1000;
    int Periods = 1000;
    int Readings = 100000;
    int Repetitions = 3;
};

class QuietUi : public Konverter::TakeOverUi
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

// The rows of both the source and the engine's own insert: period s belongs to patient
// s mod patients, starts every other day, and holds its share of the readings, one every five
// minutes. The values follow the reading's number.
const QString Body = QStringLiteral(
    "declare p integer = 0; declare s integer = 0; declare r integer; declare n integer; "
    "declare mid integer = 0; declare t timestamp; "
    "begin "
    "  while (p < np) do begin "
    "    PATIENT "
    "    p = p + 1; "
    "  end "
    "  while (s < ns) do begin "
    "    t = dateadd(2 * (s / np) day to timestamp '2010-01-01 10:00:00'); "
    "    n = nr / ns + iif(s < mod(nr, ns), 1, 0); "
    "    PERIOD "
    "    r = 0; "
    "    while (r < n) do begin "
    "      mid = mid + 1; "
    "      READING "
    "      r = r + 1; "
    "    end "
    "    s = s + 1; "
    "  end "
    "end");

QString Block(const QString &patient, const QString &period, const QString &reading)
{
    return QStringLiteral("execute block (np integer = :np, ns integer = :ns, nr integer = :nr) "
                          "as ") +
           QString(Body)
               .replace(QStringLiteral("PATIENT"), patient)
               .replace(QStringLiteral("PERIOD"), period)
               .replace(QStringLiteral("READING"), reading);
}

void RunBlock(FbTransaction &tr, const QString &sql, const Sizes &sizes)
{
    FbQuery fill(tr, sql);
    fill.setParam(QStringLiteral("np"), sizes.Patients);
    fill.setParam(QStringLiteral("ns"), sizes.Periods);
    fill.setParam(QStringLiteral("nr"), sizes.Readings);
    fill.execute();
}

void MakeSource(const QString &path, const Sizes &sizes)
{
    FbConnectParams params = EmbeddedParams(path);
    params.forcedWrites = false;
    FbDatabase db;
    db.create(params);
    FbTransaction tr(db);
    FbScript::fromFile(QStringLiteral(OSTREL_SOURCE_DIR "/tests/fixtures/converter/vq3_schema.sql"))
        .execute(tr);
    RunBlock(tr,
             Block(QStringLiteral(
                       "insert into t_patients (patient_id, patnr, name, firstname, sex, birth, "
                       "street, city) values (:p + 1, 1000 + :p, 'Patient' || :p, 'Vorname', "
                       "'M', dateadd(:p day to timestamp '1950-01-01 00:00:00'), 'Weg 1', "
                       "'Ulm');"),
                   QStringLiteral("insert into t_seasons values (:s + 1, mod(:s, :np) + 1, :t, "
                                  "dateadd(1435 minute to :t), '3', "
                                  "timestamp '1899-12-30 07:00:00', "
                                  "timestamp '1899-12-30 22:00:00');"),
                   QStringLiteral("insert into t_measures values (:mid, :s + 1, "
                                  "dateadd(5 * :r minute to :t), 110 + mod(:r * 37, 60), "
                                  "65 + mod(:r * 23, 35), 55 + mod(:r * 13, 50), 90, "
                                  "iif(mod(:r, 50) = 7, 'Y', 'N'), null, 'N');")),
             sizes);
    tr.commit();
}

double SecondsSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// CPU seconds of the process (the embedded engine's threads included): less disturbed than the
// wall clock by other work on a shared machine.
double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Wall and CPU seconds of one timed part.
struct Timing {
    double Wall = 0;
    double Cpu = 0;
};

class Stopwatch
{
public:
    Stopwatch() : m_cpu(CpuSeconds()) { m_wall.start(); }
    Timing Elapsed() const { return {SecondsSince(m_wall), CpuSeconds() - m_cpu}; }

private:
    QElapsedTimer m_wall;
    double m_cpu;
};

// The engine inserting the same rows into a fresh destination.
Timing EngineSeconds(const Sizes &sizes)
{
    TempDatabase temp;
    FbTransaction tr(temp.db());
    const QString sql = Block(
        QStringLiteral("insert into patients (pa_id, pa_no, name, prename, sex, date_of_birth, "
                       "street, city) values (:p + 1, 1000 + :p, "
                       "'Patient' || :p, 'Vorname', 'M', dateadd(:p day to date '1950-01-01'), "
                       "'Weg 1', 'Ulm');"),
        QStringLiteral("insert into periods (pe_id, pa_id, start_date, end_date, device, "
                       "daystart, nightstart) values (:s + 1, mod(:s, :np) + "
                       "1, :t, dateadd(1435 minute to :t), '3', timestamp '1899-12-30 07:00:00', "
                       "timestamp '1899-12-30 22:00:00');"),
        QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, pulse, map, "
                       "exclude, remarks, ismanually, date_time, nightflag) values "
                       "(gen_id(gen_si_measures_id, 1), :s + 1, 110 + mod(:r * 37, 60), "
                       "65 + mod(:r * 23, 35), 55 + mod(:r * 13, 50), 90, "
                       "iif(mod(:r, 50) = 7, 1, 0), null, 0, dateadd(5 * :r minute to :t), "
                       "iif(mod(:r, 3) = 0, 1, 0));"));
    const Stopwatch watch;
    RunBlock(tr, sql, sizes);
    tr.commit();
    return watch.Elapsed();
}

// One take-over of the period road over the pair.
Timing KonverterSeconds(const QString &source, const QString &dest)
{
    Konverter::ConverterDatabases dm;
    QuietUi ui;
    Konverter::ConnectFields fields;
    fields.Source = source;
    fields.Dest = dest;
    bool failed = false;
    if (!Konverter::ConnectOstrel(
            dm, fields, [](const QString &) {}, failed))
        throw std::runtime_error("connect failed");
    Konverter::TakeOver run(dm, ui);
    const Stopwatch watch;
    if (!run.ConvertOstrel())
        throw std::runtime_error("take-over did not run");
    return watch.Elapsed();
}

qint64 ReadingsIn(const QString &dest)
{
    FbDatabase db;
    db.attach(EmbeddedParams(dest));
    FbTransaction tr(db, FbIsolation::ReadCommitted);
    return FbSelectValue(tr, QStringLiteral("select count(*) from single_measures")).toLongLong();
}

struct Spread {
    double Min, Median, Max;
};

Spread SpreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

void PrintSpread(const char *what, const std::vector<double> &values, const char *format)
{
    const Spread s = SpreadOf(values);
    std::printf("%-38s", what);
    for (double v : {s.Min, s.Median, s.Max})
        std::printf(format, v);
    std::printf("\n");
}

bool ParseSizes(int argc, char **argv, Sizes &sizes)
{
    int *const fields[] = {&sizes.Patients, &sizes.Periods, &sizes.Readings, &sizes.Repetitions};
    if (argc > 5)
        return false;
    for (int i = 1; i < argc; ++i) {
        bool ok = false;
        *fields[i - 1] = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || *fields[i - 1] < 1)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    Sizes sizes;
    if (!ParseSizes(argc, argv, sizes)) {
        std::fprintf(stderr, "usage: %s [patients] [periods] [readings] [repetitions]\n", argv[0]);
        return 2;
    }
    PinLocalTimeZone(); // as the program does
    QTemporaryDir lockDir;
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        qputenv("FIREBIRD_LOCK", lockDir.path().toLocal8Bit());
    QTemporaryDir folder;
    const QString source = QDir(folder.path()).filePath(QStringLiteral("vq3.fdb"));
    std::printf("Building the source: %d patients, %d periods, %d readings ...\n", sizes.Patients,
                sizes.Periods, sizes.Readings);
    std::fflush(stdout);
    MakeSource(source, sizes);

    std::vector<double> engine, first, second, firstRatio, secondRatio, firstCpu, secondCpu;
    for (int i = 0; i < sizes.Repetitions; ++i) {
        const Timing e = EngineSeconds(sizes);
        TempDatabase dest;
        const QString destPath = dest.path();
        dest.db().detach();
        const Timing one = KonverterSeconds(source, destPath);
        const Timing two = KonverterSeconds(source, destPath);
        if (ReadingsIn(destPath) != sizes.Readings)
            throw std::runtime_error("the destination does not hold every reading");
        engine.push_back(e.Wall);
        first.push_back(one.Wall);
        second.push_back(two.Wall);
        firstRatio.push_back(e.Wall / one.Wall);
        secondRatio.push_back(e.Wall / two.Wall);
        firstCpu.push_back(e.Cpu / one.Cpu);
        secondCpu.push_back(e.Cpu / two.Cpu);
        std::printf("repetition %d: engine %.2f s (CPU %.2f s), first run %.2f s (CPU %.2f s), "
                    "second run %.2f s (CPU %.2f s)\n",
                    i + 1, e.Wall, e.Cpu, one.Wall, one.Cpu, two.Wall, two.Cpu);
        std::fflush(stdout);
    }
    const auto rates = [&sizes](const std::vector<double> &seconds) {
        std::vector<double> perSecond;
        for (double s : seconds)
            perSecond.push_back(sizes.Readings / s);
        return perSecond;
    };
    std::vector<double> secondToFirst;
    for (size_t i = 0; i < first.size(); ++i)
        secondToFirst.push_back(second[i] / first[i]);
    std::printf("\n%-38s%12s%12s%12s\n", "", "min", "median", "max");
    PrintSpread("engine insert, readings/s", rates(engine), "%12.0f");
    PrintSpread("first run, readings/s", rates(first), "%12.0f");
    PrintSpread("second run, readings/s", rates(second), "%12.0f");
    PrintSpread("first run / engine (wall ratio)", firstRatio, "%12.3f");
    PrintSpread("second run / engine (wall ratio)", secondRatio, "%12.3f");
    PrintSpread("first run / engine (CPU ratio)", firstCpu, "%12.3f");
    PrintSpread("second run / engine (CPU ratio)", secondCpu, "%12.3f");
    PrintSpread("second run time / first run time", secondToFirst, "%12.3f");
    return 0;
}
