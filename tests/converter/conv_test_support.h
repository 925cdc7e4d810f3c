// Helpers of the converter's tests: source databases made by the fixture script
// (tests/fixtures/converter/make_source.sh, isql and the embedded engine), a destination of the
// current schema with the patients the fixtures are written against, and a window stand-in that
// records what a take-over shows.
#pragma once

#include "ConnectionChecks.h"
#include "ConverterDatabases.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "TakeOver.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <ostream>
#include <stdexcept>

// Texts in failure messages as text.
[[maybe_unused]] static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
[[maybe_unused]] static void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << "{\n";
    for (const QString &text : list)
        *os << "  \"" << text.toStdString() << "\"\n";
    *os << "}";
}

namespace ConvTest
{

// A source database of the kind (see make_source.sh), made once per test program and copied to
// folder for each test.
inline QString SourceCopy(const QString &kind, const QString &folder)
{
    static QTemporaryDir cache;
    static QMap<QString, QString> made;
    if (!made.contains(kind)) {
        const QString path = cache.filePath(kind + QStringLiteral(".fdb"));
        QProcess script;
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral(OSTREL_FIXTURE_DIR "/converter/make_source.sh"), kind, path});
        if (!script.waitForFinished(120000) || script.exitCode() != 0)
            throw std::runtime_error("make_source.sh " + kind.toStdString() +
                                     " failed: " + script.readAll().toStdString());
        made.insert(kind, path);
    }
    const QString copy = QDir(folder).filePath(kind + QStringLiteral("-src.fdb"));
    QFile::remove(copy);
    if (!QFile::copy(made.value(kind), copy))
        throw std::runtime_error("cannot copy the source database");
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    return copy;
}

// Rows of the destination the fixtures expect: "MÜLLER Hans" and "MÜLLER Anna" (the two
// roads' "Müller"), the numbers 101 and 501 taken by others, a complete "Null", "Klein Karl"
// with an incomplete "Klein", and "7-B" as the highest "-B" number so far.
inline void SeedDestination(FbDatabase &db)
{
    FbTransaction tr(db);
    const char *const rows[] = {
        "insert into patients (pa_id, pa_no, name, prename, sex, date_of_birth) values "
        "(1, '900', 'MÜLLER', 'Hans', 'M', '1950-01-01')",
        "insert into patients (pa_id, pa_no, name, prename, sex, date_of_birth) values "
        "(2, '101', 'Fremd', 'Xaver', 'M', '1980-01-01')",
        "insert into patients (pa_id, pa_no, name, prename, sex, date_of_birth) values "
        "(3, '902', 'Null', 'Voll', 'M', '1970-01-01')",
        "insert into patients (pa_id, pa_no, name, prename, sex, date_of_birth) values "
        "(4, '903', 'Klein', 'Karl', 'M', '1970-02-02')",
        "insert into patients (pa_id, pa_no, name) values (5, '904', 'Klein')",
        "insert into patients (pa_id, pa_no, name, prename, sex, date_of_birth) values "
        "(6, '501', 'Andere', 'Yvonne', 'F', '1981-01-01')",
        "insert into patients (pa_id, pa_no, name, prename, sex, date_of_birth) values "
        "(7, '905', 'MÜLLER', 'Anna', 'F', '1950-02-03')",
        "insert into patients (pa_id, pa_no, name, prename) values (8, '7-B', 'Bee', 'Bea')",
    };
    for (const char *sql : rows)
        FbQuery(tr, QString::fromUtf8(sql)).execute();
    tr.executeImmediate(QStringLiteral("set generator gen_patients_id to 100"));
    tr.commit();
}

// What a take-over showed, and the answers it gets.
class RecordingUi : public Konverter::TakeOverUi
{
public:
    QStringList Lines;
    QStringList Statuses;
    QStringList Warnings;
    QList<QStringList> Shown; // every list of rejected patients shown
    bool GoOn = true;         // the answer to the list
    int ProgressMax = -1;
    int Progress = -1;
    int Pauses = 0;
    int FailAtPause = 0; // > 0: the pause of that number throws

    void Log(const QString &line) override { Lines << line; }
    void SetStatus(const QString &text) override { Statuses << text; }
    void SetProgressMax(int maximum) override { ProgressMax = maximum; }
    void SetProgress(int position) override { Progress = position; }
    void ProcessMessages() override
    {
        if (++Pauses == FailAtPause)
            throw std::runtime_error("injected failure");
    }
    bool ConfirmRejected(const QStringList &patients) override
    {
        Shown << patients;
        return GoOn;
    }
    void Warn(const QString &headline, const QString &text) override
    {
        Warnings << headline + QLatin1Char('|') + text;
    }
    int CountStarting(const QString &prefix) const
    {
        int n = 0;
        for (const QString &line : Lines)
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

// One value of the destination, read in a transaction of its own.
inline QVariant Value(FbDatabase &db, const QString &sql)
{
    FbTransaction tr(db, FbIsolation::ReadCommitted);
    return FbSelectValue(tr, sql);
}

inline qint64 Count(FbDatabase &db, const QString &table)
{
    return Value(db, QStringLiteral("select count(*) from ") + table).toLongLong();
}

// Rows of a select as texts "a|b|c", in its order.
inline QStringList Rows(FbDatabase &db, const QString &sql)
{
    FbTransaction tr(db, FbIsolation::ReadCommitted);
    FbQuery q(tr, sql);
    q.open();
    QStringList rows;
    while (q.next()) {
        QStringList fields;
        for (int i = 0; i < q.fieldCount(); ++i) {
            const QVariant v = q.value(i);
            fields << (v.isNull() ? QStringLiteral("<null>") : Konverter::DbValueText(v));
        }
        rows << fields.join(QLatin1Char('|'));
    }
    return rows;
}

// Runs statements (DDL included) on a database of its own attachment, each committed.
inline void Execute(const QString &path, const QStringList &statements)
{
    FbDatabase db;
    db.attach(EmbeddedParams(path));
    for (const QString &sql : statements) {
        FbTransaction tr(db);
        FbQuery(tr, sql).execute();
        tr.commit();
    }
}

// Every column of the rows a take-over writes, in key order: what a second run over an
// unchanged pair must leave exactly as it is.
inline QStringList FullSnapshot(FbDatabase &db)
{
    QStringList all;
    for (const char *table :
         {"patients", "measures", "osz_profiles", "rem_templates", "periods", "single_measures"})
        all << Rows(db, QStringLiteral("select * from %1 order by 1").arg(QLatin1String(table)));
    return all;
}

// The ids and counts that a second run must leave as they are.
inline QStringList Snapshot(FbDatabase &db)
{
    QStringList all;
    all << Rows(db, QStringLiteral("select pa_id, pa_no, name from patients order by pa_id"));
    all << Rows(db, QStringLiteral("select me_id, pa_id, date_pre from measures order by me_id"));
    all << Rows(db, QStringLiteral("select pr_id, me_id, pos from osz_profiles order by pr_id"));
    all << Rows(db, QStringLiteral("select te_id, te_name from rem_templates order by te_id"));
    all << Rows(db, QStringLiteral("select pe_id, pa_id, device from periods order by pe_id"));
    all << Rows(
        db, QStringLiteral("select me_id, pe_id, date_time from single_measures order by me_id"));
    return all;
}

// A source of the kind and a seeded destination in a folder of the test's own, with the
// converter's module connected to both by the page's check.
class ConvFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SeedDestination(Dest.db());
        DestPath = Dest.path();
    }

    Konverter::ConnectFields Fields(const QString &source) const
    {
        Konverter::ConnectFields fields;
        fields.Local = true;
        fields.Source = source;
        fields.Dest = DestPath;
        return fields;
    }

    // Connects the page of the kind's road; false (and the log in CheckLog) when refused. The
    // statements run on the source copy first.
    bool Connect(const QString &kind, const QStringList &sourceChanges = QStringList())
    {
        SourcePath = SourceCopy(kind, Dest.folder());
        Execute(SourcePath, sourceChanges);
        const auto log = [this](const QString &line) { CheckLog << line; };
        return kind == QLatin1String("vq3")
                   ? Konverter::ConnectOstrel(DM, Fields(SourcePath), log, Failed)
                   : Konverter::ConnectAbi(DM, Fields(SourcePath), log, Failed);
    }

    // A fresh module and run connected again to the same pair (a second run of the program).
    void Reconnect(const QString &kind)
    {
        Run.reset();
        DMAgain.reset(new Konverter::ConverterDatabases);
        const auto log = [this](const QString &line) { CheckLog << line; };
        const bool ok = kind == QLatin1String("vq3")
                            ? Konverter::ConnectOstrel(*DMAgain, Fields(SourcePath), log, Failed)
                            : Konverter::ConnectAbi(*DMAgain, Fields(SourcePath), log, Failed);
        ASSERT_TRUE(ok) << CheckLog.join(QLatin1Char('\n')).toStdString();
        Run.reset(new Konverter::TakeOver(*DMAgain, Ui));
    }

    Konverter::TakeOver &MakeTakeOver()
    {
        if (!Run)
            Run.reset(new Konverter::TakeOver(DM, Ui));
        return *Run;
    }

    TempDatabase Dest;
    QString DestPath;
    QString SourcePath;
    Konverter::ConverterDatabases DM;
    std::unique_ptr<Konverter::ConverterDatabases> DMAgain;
    RecordingUi Ui;
    std::unique_ptr<Konverter::TakeOver> Run;
    QStringList CheckLog;
    bool Failed = false;
};

} // namespace ConvTest
