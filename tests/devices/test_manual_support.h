// Shared ground of the tests of the manual entries, the remark dialog and the interval limits: a
// fresh embedded database per test with the data module started on it (local mode, private
// stores and lock folder), and helpers that write and read the rows the dialogs work on.
#pragma once

#include "DataModule.h"
#include "DmEnvironment.h"
#include "FbDatabase.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "ProgramSupport.h"
#include "SettingsStores.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <ostream>

// Readable texts in the failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

class ManualDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Env.StartLocal(Temp.path());
        ASSERT_NE(DMMain, nullptr);
        ASSERT_FALSE(StartupFailed);
    }

    void Exec(const QString &sql, const QVariantMap &params = QVariantMap())
    {
        FbTransaction tr(Temp.db());
        FbQuery q(tr, sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            q.setParam(it.key(), it.value());
        q.execute();
        tr.commit();
    }

    QVariant Value(const QString &sql, const QVariantMap &params = QVariantMap())
    {
        FbTransaction tr(Temp.db());
        return FbSelectValue(tr, sql, params);
    }

    // A time of day as the periods' start columns hold it.
    static QDateTime TimeStamp(const QTime &time) { return QDateTime(QDate(1899, 12, 30), time); }

    void AddPatient(int paId)
    {
        Exec(QStringLiteral("insert into patients (pa_id, pa_no, name, prename) values "
                            "(:id, :no, 'Muster', 'Max')"),
             {{QStringLiteral("id"), paId}, {QStringLiteral("no"), QString::number(paId)}});
    }

    void AddPeriod(int peId, int paId, const QString &device, const QDateTime &start,
                   const QDateTime &end, const QTime &dayStart, const QTime &nightStart)
    {
        Exec(QStringLiteral("insert into periods (pe_id, pa_id, start_date, end_date, device, "
                            "daystart, nightstart) values (:pe, :pa, :sd, :ed, :dev, :ds, :ns)"),
             {{QStringLiteral("pe"), peId},
              {QStringLiteral("pa"), paId},
              {QStringLiteral("sd"), start},
              {QStringLiteral("ed"), end},
              {QStringLiteral("dev"), device},
              {QStringLiteral("ds"), TimeStamp(dayStart)},
              {QStringLiteral("ns"), TimeStamp(nightStart)}});
    }

    void AddReading(int meId, int peId, const QDateTime &at, int sys, int dia, int pulse,
                    int manual = 1, int exclude = 0, int ihb = 0, int nightFlag = 0,
                    const QVariant &remarks = QVariant())
    {
        Exec(QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, pulse, map, "
                            "ihb, exclude, remarks, ismanually, date_time, nightflag) values "
                            "(:me, :pe, :sys, :dia, :pulse, :map, :ihb, :excl, :rem, :im, :dt, "
                            ":nf)"),
             {{QStringLiteral("me"), meId},
              {QStringLiteral("pe"), peId},
              {QStringLiteral("sys"), sys},
              {QStringLiteral("dia"), dia},
              {QStringLiteral("pulse"), pulse},
              {QStringLiteral("map"), dia + qRound((sys - dia) / 3.0)},
              {QStringLiteral("ihb"), ihb},
              {QStringLiteral("excl"), exclude},
              {QStringLiteral("rem"), remarks},
              {QStringLiteral("im"), manual},
              {QStringLiteral("dt"), at},
              {QStringLiteral("nf"), nightFlag}});
    }

    // Every column of one reading; empty when there is no such row.
    QVariantMap Reading(int meId)
    {
        FbTransaction tr(Temp.db());
        FbQuery q(tr, QStringLiteral("select * from single_measures where me_id = :me"));
        q.setParam(QStringLiteral("me"), meId);
        q.open();
        QVariantMap row;
        if (q.next())
            for (int i = 0; i < q.fieldCount(); ++i)
                row.insert(q.fieldName(i), q.value(i));
        return row;
    }

    // Every row of a table as text, in key order: for comparing a table before and after.
    QStringList Snapshot(const QString &table, const QString &key)
    {
        FbTransaction tr(Temp.db());
        FbQuery q(tr, QStringLiteral("select * from %1 order by %2").arg(table, key));
        q.open();
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.fieldCount(); ++i) {
                const QVariant v = q.value(i);
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            }
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    QStringList AllRows()
    {
        return Snapshot(QStringLiteral("single_measures"), QStringLiteral("me_id")) +
               Snapshot(QStringLiteral("periods"), QStringLiteral("pe_id"));
    }

    TempDatabase Temp;
    DmEnvironment Env;
};
