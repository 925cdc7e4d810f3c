// Shared helpers of the 24-hour page tests: a data module on a fresh embedded database of its own
// (local mode, private stores and lock folder), rows written straight into that database, and a
// small widget that stands in for the page controller and records the messages it receives.
#pragma once

#include "AppEvents.h"
#include "DataModule.h"
#include "DmEnvironment.h"
#include "FbDatabase.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "ProgramSupport.h"
#include "SettingsStores.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QVector>
#include <QWidget>

#include <memory>

// One reading as the tests write it.
struct TestReading {
    QDateTime Time;
    int Sys = 0;
    int Dia = 0;
    int Pulse = 0;
    int Map = 0;
    int Night = 0;
    int Exclude = 0;
};

// Writes rows with explicit keys in a transaction of its own per call, committed at once.
class TestRows
{
public:
    explicit TestRows(FbDatabase &db) : m_db(db) {}

    void Patient(int paId, const QString &number, const QString &name,
                 const QString &prename = QStringLiteral("Eva"))
    {
        FbTransaction tr(m_db);
        FbQuery q(tr, QStringLiteral("insert into patients (pa_id, pa_no, name, prename) "
                                     "values (:id, :no, :name, :pre)"));
        q.setParam(QStringLiteral("id"), paId).setParam(QStringLiteral("no"), number);
        q.setParam(QStringLiteral("name"), name).setParam(QStringLiteral("pre"), prename);
        q.execute();
        tr.commit();
    }

    void Period(int peId, int paId, const QDateTime &start, const QDateTime &end,
                const QString &device = QStringLiteral("3"), const QTime &dayStart = QTime(7, 0),
                const QTime &nightStart = QTime(22, 0))
    {
        FbTransaction tr(m_db);
        FbQuery q(tr, QStringLiteral("insert into periods (pe_id, pa_id, start_date, end_date, "
                                     "device, daystart, nightstart) values (:pe, :pa, :s, :e, "
                                     ":dev, :ds, :ns)"));
        q.setParam(QStringLiteral("pe"), peId).setParam(QStringLiteral("pa"), paId);
        q.setParam(QStringLiteral("s"), start).setParam(QStringLiteral("e"), end);
        q.setParam(QStringLiteral("dev"), device);
        q.setParam(QStringLiteral("ds"), QDateTime(QDate(1899, 12, 30), dayStart));
        q.setParam(QStringLiteral("ns"), QDateTime(QDate(1899, 12, 30), nightStart));
        q.execute();
        tr.commit();
    }

    // Readings get the keys firstMeId, firstMeId + 1, ... in list order.
    void Readings(int peId, int firstMeId, const QVector<TestReading> &readings)
    {
        FbTransaction tr(m_db);
        FbQuery q(tr, QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, pulse, "
                                     "map, date_time, nightflag, exclude) values (:me, :pe, :sys, "
                                     ":dia, :pulse, :map, :dt, :nf, :ex)"));
        int meId = firstMeId;
        for (const TestReading &r : readings) {
            q.setParam(QStringLiteral("me"), meId++).setParam(QStringLiteral("pe"), peId);
            q.setParam(QStringLiteral("sys"), r.Sys).setParam(QStringLiteral("dia"), r.Dia);
            q.setParam(QStringLiteral("pulse"), r.Pulse).setParam(QStringLiteral("map"), r.Map);
            q.setParam(QStringLiteral("dt"), r.Time).setParam(QStringLiteral("nf"), r.Night);
            q.setParam(QStringLiteral("ex"), r.Exclude);
            q.execute();
        }
        tr.commit();
    }

    void Setting(const QString &name, const QString &content)
    {
        FbTransaction tr(m_db);
        FbQuery q(tr, QStringLiteral("update or insert into settings (name, content) values "
                                     "(:n, :c)"));
        q.setParam(QStringLiteral("n"), name).setParam(QStringLiteral("c"), content).execute();
        tr.commit();
    }

private:
    FbDatabase &m_db;
};

// The data module on a database of its own, made as the program makes it; the shared queries are
// opened by OpenQueries() once the test has written its rows.
class TestDataModule
{
public:
    // Starts the module on the test's database; false when the start-up failed.
    bool Start()
    {
        m_env.StartLocal(Db.path());
        return DMMain && !StartupFailed && DMMain->Connected();
    }

    // Opens the shared queries and moves the patients' query to the patient and the periods'
    // query to the period (0: leave them on their first rows).
    void OpenQueries(int paId = 0, int peId = 0)
    {
        DMMain->OpenQueries();
        if (paId)
            DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), paId);
        if (peId)
            DMMain->Qry8617Periods->Locate(QStringLiteral("PE_ID"), peId);
    }

    TempDatabase Db;
    TestRows Rows{Db.db()};

private:
    DmEnvironment m_env; // after the database: the module goes first
};

// One message the stand-in controller received.
struct ReceivedMessage {
    QEvent::Type Type;
    qintptr WParam;
    QObject *LParam;
};

// Stands in for the page controller (Fra8617EditHandle) and records the messages.
class MessageReceiver : public QWidget
{
public:
    MessageReceiver() { Fra8617EditHandle = this; }
    ~MessageReceiver() override
    {
        if (Fra8617EditHandle == this)
            Fra8617EditHandle.clear();
    }

    // The posted messages delivered so far (the event queue is run first).
    const QVector<ReceivedMessage> &Messages()
    {
        QCoreApplication::sendPostedEvents(this);
        return m_messages;
    }
    void Clear()
    {
        QCoreApplication::sendPostedEvents(this);
        m_messages.clear();
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() >= QEvent::User && event->type() <= QEvent::MaxUser) {
            const auto *message = static_cast<AppEvent *>(event);
            m_messages.push_back({event->type(), message->WParam, message->LParam.data()});
            return true;
        }
        return QWidget::event(event);
    }

private:
    QVector<ReceivedMessage> m_messages;
};
