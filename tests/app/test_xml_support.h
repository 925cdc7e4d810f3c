// Shared data of the patient XML tests: an ABI patient and a patient with periods as rows of a
// test database, the hand-written files the export must match, and a dump of a patient's rows
// without their keys, so that an import can be compared with what was exported.
#pragma once

#include "FbDatabase.h"
#include "FbQuery.h"
#include "FbTransaction.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

// Seeds a test database with two fixed patients, reads and writes files as raw bytes, runs xmllint
// on a document and turns a patient's rows into text lines. The Add helpers put their statements
// through XmlExec, which commits each one, so the dump and count helpers see the rows in
// transactions of their own. Parent rows go in before the rows that name their ids, and callers
// have to keep that order. DumpPatient walks the same tree from the patient number downwards and
// leaves the ids out, so two databases that numbered their rows differently can still give equal
// dumps.
inline void XmlExec(FbDatabase &db, const QString &sql, const QVariantMap &params = {})
{
    FbTransaction tr(db);
    FbQuery q(tr, sql);
    // Keys are the parameter names without the colon: "name" fills :name in the statement.
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.setParam(it.key(), it.value());
    q.execute();
    tr.commit();
}

// The texts carry no offset, so Qt takes them as local time. A malformed text gives an invalid
// QDateTime and no error here.
inline QDateTime At(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Patient 7, "1001", Müller, with measurements 11 (two profiles, one pulse-wave sample) and 12
// (mostly empty), and a remark with a line break and the characters XML escapes.
inline void AddAbiPatient(FbDatabase &db)
{
    // The street holds an ampersand too, so escaping is needed in a short column as well as in the
    // remark.
    XmlExec(db,
            QStringLiteral("insert into patients (pa_id, pa_no, name, prename, sex, date_of_birth, "
                           "insurance_no, pa_size, weight, street, plz, city, remarks) values (7, "
                           "'1001', :name, 'Anna', 'W', '1950-02-03', 'A123', 172.5, 68.25, "
                           "'Hauptstr. 1 & 2', '12345', :city, :rem)"),
            {{QStringLiteral("name"), QStringLiteral("Müller")},
             {QStringLiteral("city"), QStringLiteral("Köln")},
             {QStringLiteral("rem"), QStringLiteral("Erste Zeile\r\nZweite <Zeile> & \"mehr\"")}});
    // Only the right arm names an arrhythmia and an oscillation factor; columns not listed, such
    // as those of the left arm, keep what the table gives them by default. The time has 40
    // seconds, so a form cut to minutes would differ.
    XmlExec(db,
            QStringLiteral(
                "insert into measures (me_id, pa_id, date_pre, sys_left_top, dia_left_top, "
                "puls_left_top, mad_left_top, sys_right_top, dia_right_top, puls_right_top, "
                "arrhythm_right_top, osz_factor_right_top, mad_right_top, sys_left_bottom, "
                "dia_left_bottom, sys_right_bottom, dia_right_bottom, bapwv_r, bapwv_l, cfpwv, "
                "current_pa_size, remarks) values (11, 7, :d, 120, 80, 70, 93, 125, 82, 71, 1, "
                "0.95, 96, 140, 85, 138, 84, 12.3456, 11.5, 8, 172.5, 'Ruhe 10 min')"),
            {{QStringLiteral("d"), At("2024-03-05T08:15:40")}});
    // Its date is later than that of measurement 11, which puts it second in the dump's order by
    // date_pre.
    XmlExec(db,
            QStringLiteral("insert into measures (me_id, pa_id, date_pre, sys_left_top) values "
                           "(12, 7, :d, 110)"),
            {{QStringLiteral("d"), At("2024-04-01T14:05:00")}});
    // Profile 22 (AR) is inserted before 21 (AL), against the order of both key and position. A
    // reader relying on insertion order would therefore give AR first, while the dump sorts by pos
    // and gives AL first.
    XmlExec(db, QStringLiteral("insert into osz_profiles (pr_id, me_id, pos, pl, pt, pr) values "
                               "(22, 11, 'AR', 4, 0.25, 90)"));
    XmlExec(db, QStringLiteral("insert into osz_profiles (pr_id, me_id, pos, pl, pt, pr) values "
                               "(21, 11, 'AL', 3, 0.125, 88)"));
    XmlExec(db, QStringLiteral("insert into pwts (pwt_id, me_id, pos, pa, pl, pt) values "
                               "(31, 11, 'AR', 1, 2, 0.1)"));
}

// The patient id 8 is fixed in the statement, so the row of AddPeriodPatient has to exist first.
// The two day limits are variants so that an empty QVariant can stand for a period without them.
inline void AddPeriod(FbDatabase &db, int peId, const char *device, const char *start,
                      const char *end, const QVariant &dayStart, const QVariant &nightStart)
{
    XmlExec(db,
            QStringLiteral("insert into periods (pe_id, pa_id, start_date, end_date, device, "
                           "daystart, nightstart) values (:pe, 8, :s, :e, :dev, :ds, :ns)"),
            {{QStringLiteral("pe"), peId},
             {QStringLiteral("s"), At(start)},
             {QStringLiteral("e"), At(end)},
             {QStringLiteral("dev"), QString::fromLatin1(device)},
             {QStringLiteral("ds"), dayStart},
             {QStringLiteral("ns"), nightStart}});
}

// The values text is pasted into the statement and must hold exactly eight SQL literals, in the
// order sys, dia, pulse, map, ihb, exclude, ismanually, nightflag. This lets a caller write null
// for a single column, as reading 54 does for the pulse.
inline void AddReading(FbDatabase &db, int meId, int peId, const char *when, const QString &values,
                       const QVariant &remark = QVariant())
{
    XmlExec(db,
            QStringLiteral("insert into single_measures (me_id, pe_id, date_time, sys, dia, pulse, "
                           "map, ihb, exclude, ismanually, nightflag, remarks) values (:me, :pe, "
                           ":dt, ") +
                values + QStringLiteral(", :rem)"),
            {{QStringLiteral("me"), meId},
             {QStringLiteral("pe"), peId},
             {QStringLiteral("dt"), At(when)},
             {QStringLiteral("rem"), remark}});
}

// Patient 8, "1002", Schulz, without birth date: periods 41 and 42 of the 24-hour recorder
// (device "3"), 43 of a home monitor ("C") and 44 of the older recorder model ("2").
inline void AddPeriodPatient(FbDatabase &db)
{
    XmlExec(db, QStringLiteral("insert into patients (pa_id, pa_no, name, sex, weight) values (8, "
                               "'1002', 'Schulz', 'M', 81.3)"));
    // The day limits are full date-times sharing the date 1899-12-30; only 07:00 and 22:00 differ.
    AddPeriod(db, 41, "3", "2024-05-01T10:00:00", "2024-05-02T09:30:00", At("1899-12-30T07:00:00"),
              At("1899-12-30T22:00:00"));
    AddPeriod(db, 42, "3", "2024-06-10T08:00:00", "2024-06-10T20:00:00", QVariant(), QVariant());
    AddPeriod(db, 43, "C", "2024-07-01T08:00:00", "2024-07-03T08:00:00", QVariant(), QVariant());
    AddPeriod(db, 44, "2", "2023-01-01T08:00:00", "2023-01-02T08:00:00", QVariant(), QVariant());
    // Readings 51 and 52 lie exactly on the start and end of period 41, so a range check that
    // leaves out either limit loses one. Reading 52 also sets all four flags, where 51 sets none.
    AddReading(db, 51, 41, "2024-05-01T10:00:00", QStringLiteral("130, 85, 72, 100, 0, 0, 0, 0"));
    AddReading(db, 52, 41, "2024-05-02T09:30:00", QStringLiteral("118, 70, 60, 86, 1, 1, 1, 1"),
               QStringLiteral("Kaffee & Kuchen"));
    // The later reading goes in first and has the higher id; sorted by date_time, 53 comes before
    // 54.
    AddReading(db, 54, 42, "2024-06-10T20:00:00", QStringLiteral("121, 79, null, 93, 0, 0, 0, 0"));
    AddReading(db, 53, 42, "2024-06-10T08:00:45", QStringLiteral("125, 80, 66, 95, 0, 0, 0, 0"));
    AddReading(db, 55, 43, "2024-07-01T08:00:00", QStringLiteral("140, 90, 80, 107, 0, 0, 1, 0"));
    AddReading(db, 56, 44, "2023-01-01T08:00:00", QStringLiteral("150, 95, 85, 113, 0, 0, 0, 0"));
}

inline QByteArray XmlFixture(const char *name)
{
    QFile file(QStringLiteral(OSTREL_FIXTURE_DIR "/xml/") + QString::fromLatin1(name));
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failed open the test goes on with an empty array.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

inline QByteArray ReadFileBytes(const QString &path)
{
    QFile file(path);
    // The message takes the place of the content, so a comparison with expected bytes fails and
    // shows the path.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("(cannot read ") + path.toUtf8() + ")";
    return file.readAll();
}

inline void WriteFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // ASSERT leaves only this function; the caller carries on after a failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Runs xmllint with the arguments on the document; its output, or "(failed: ...)" when it
// complains.
inline QByteArray Xmllint(const QStringList &arguments, const QByteArray &document)
{
    // The directory is deleted when this object goes out of scope, so the document exists just
    // until xmllint's output has been returned.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.xml"));
    WriteFileBytes(path, document);
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), arguments + QStringList{path});
    // False after 60 seconds, and also when the program could not be started at all.
    if (!lint.waitForFinished(60000))
        return "(failed: xmllint did not run)";
    if (lint.exitCode() != 0)
        return "(failed: " + lint.readAllStandardError() + ")";
    return lint.readAllStandardOutput();
}

// The rows of the patient with that number and of everything below it, without keys, in a
// fixed order: what an import must have stored.
inline QStringList DumpPatient(FbDatabase &db, const QString &patientNo)
{
    FbTransaction tr(db, FbIsolation::ReadCommitted);
    QStringList dump;
    // Runs one select with the key bound to :k, adds a line per row to the dump and returns the
    // first column of each row, which the caller uses as keys for the level below. That is why
    // each select names its key before the star.
    const auto rows = [&](const QString &sql, const QVariant &key, const QStringList &skip) {
        FbQuery q(tr, sql);
        q.setParam(QStringLiteral("k"), key);
        q.open();
        QList<QVariant> keys;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.fieldCount(); ++i) {
                // Compared by name and case-sensitively, hence the upper-case names, the form
                // Firebird gives unquoted columns. The key occurs twice in each row, in front and
                // within the star, and both are dropped.
                if (skip.contains(q.fieldName(i)))
                    continue;
                // NULL is spelled out so that it differs from an empty text, and date-times are
                // written in ISO form, independent of the locale.
                const QVariant v = q.value(i);
                cells << q.fieldName(i) + QLatin1Char('=') +
                             (v.isNull() ? QStringLiteral("NULL")
                              : v.metaType().id() == QMetaType::QDateTime
                                  ? v.toDateTime().toString(Qt::ISODate)
                                  : v.toString());
            }
            dump << cells.join(QLatin1Char('|'));
            keys << q.value(0);
        }
        return keys;
    };
    const QStringList ids = {QStringLiteral("PA_ID"),  QStringLiteral("ME_ID"),
                             QStringLiteral("PE_ID"),  QStringLiteral("PR_ID"),
                             QStringLiteral("PWT_ID"), QStringLiteral("PRID_MIGRATED")};
    const QList<QVariant> patients =
        rows(QStringLiteral("select pa_id, p.* from patients p where pa_no = :k"), patientNo, ids);
    // An unknown number gives no keys and so an empty dump. Patient 7 gives six lines: the
    // patient, measurements 11 and 12, profiles AL and AR of 11, and its pulse-wave row.
    for (const QVariant &paId : patients) {
        const QList<QVariant> measures = rows(
            QStringLiteral("select me_id, m.* from measures m where pa_id = :k order by date_pre"),
            paId, ids);
        for (const QVariant &meId : measures) {
            rows(QStringLiteral("select pr_id, o.* from osz_profiles o where me_id = :k order by "
                                "pos, pl"),
                 meId, ids);
            rows(QStringLiteral("select pwt_id, w.* from pwts w where me_id = :k order by pos, pl"),
                 meId, ids);
        }
        // For patient 8 the periods come as 44, 41, 42, 43, since 44 starts in 2023; their
        // readings follow after all four period lines, in the same order of periods.
        const QList<QVariant> periods = rows(
            QStringLiteral(
                "select pe_id, e.* from periods e where pa_id = :k order by start_date, device"),
            paId, ids);
        for (const QVariant &peId : periods)
            rows(QStringLiteral("select me_id, s.* from single_measures s where pe_id = :k order "
                                "by date_time"),
                 peId, ids);
    }
    return dump;
}

inline int CountRows(FbDatabase &db, const char *table)
{
    FbTransaction tr(db, FbIsolation::ReadCommitted);
    // A table name cannot be a parameter, so it is joined to the text.
    return FbSelectValue(tr, QStringLiteral("select count(*) from ") + QLatin1String(table))
        .toInt();
}

// Every row of the tables an import writes.
inline int AllRows(FbDatabase &db)
{
    int total = 0;
    // With both patients added the sum is 2 + 2 + 2 + 1 + 4 + 6 = 17.
    for (const char *table :
         {"patients", "measures", "osz_profiles", "pwts", "periods", "single_measures"})
        total += CountRows(db, table);
    return total;
}
