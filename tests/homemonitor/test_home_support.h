// Shared helpers of the home-monitor page tests: home readings with their arrhythmia flag, and a
// stand-in for the home page controller (FraVelunEditHandle) that records the messages it gets.
#pragma once

#include "../ambulatory/test_statistics_support.h"

#include <functional>

// One home reading as the tests write it.
struct HomeTestReading {
    QDateTime Time;
    int Sys = 0;
    int Dia = 0;
    int Pulse = 0;
    int Map = 0;
    int Afternoon = 0;
    int Exclude = 0;
    int Ihb = 0;
};

// Writes the readings with the keys firstMeId, firstMeId + 1, ... in one committed transaction.
inline void WriteHomeReadings(FbDatabase &db, int peId, int firstMeId,
                              const QVector<HomeTestReading> &readings)
{
    FbTransaction tr(db);
    FbQuery q(tr, QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, pulse, map, "
                                 "date_time, nightflag, exclude, ihb) values (:me, :pe, :sys, "
                                 ":dia, :pulse, :map, :dt, :nf, :ex, :ihb)"));
    int meId = firstMeId;
    for (const HomeTestReading &r : readings) {
        q.setParam(QStringLiteral("me"), meId++).setParam(QStringLiteral("pe"), peId);
        q.setParam(QStringLiteral("sys"), r.Sys).setParam(QStringLiteral("dia"), r.Dia);
        q.setParam(QStringLiteral("pulse"), r.Pulse).setParam(QStringLiteral("map"), r.Map);
        q.setParam(QStringLiteral("dt"), r.Time).setParam(QStringLiteral("nf"), r.Afternoon);
        q.setParam(QStringLiteral("ex"), r.Exclude).setParam(QStringLiteral("ihb"), r.Ihb);
        q.execute();
    }
    tr.commit();
}

// Stands in for the home page controller and records the messages; OnMessage runs as each one
// arrives (to look at state the sender set before posting).
class HomeMessageReceiver : public QWidget
{
public:
    HomeMessageReceiver() { FraVelunEditHandle = this; }
    ~HomeMessageReceiver() override
    {
        if (FraVelunEditHandle == this)
            FraVelunEditHandle.clear();
    }

    const QVector<ReceivedMessage> &Messages()
    {
        QCoreApplication::sendPostedEvents(this);
        return m_messages;
    }

    std::function<void(const ReceivedMessage &)> OnMessage;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() >= QEvent::User && event->type() <= QEvent::MaxUser) {
            const auto *message = static_cast<AppEvent *>(event);
            const ReceivedMessage received{event->type(), message->WParam, message->LParam.data()};
            m_messages.push_back(received);
            if (OnMessage)
                OnMessage(received);
            return true;
        }
        return QWidget::event(event);
    }

private:
    QVector<ReceivedMessage> m_messages;
};
