// Shared rig of the 24-hour page tests: the data module on a fresh embedded database with a few
// patients, the page frame AmbulatoryPage, the simulated recorder on a pseudo-terminal as the
// configured serial port, a test clock that drives the simulator (pauses cost nothing), the
// message-box hook and a script that answers the modal dialogs one after the other.
#pragma once

#include "AmbulatoryPage.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "FtdiDriver.h"
#include "MsgBoxHook.h"
#include "ProgramSupport.h"
#include "PtyPair.h"
#include "RecorderDevice.h"
#include "RecordingLogger.h"
#include "SettingsStores.h"
#include "SimAV8617.h"
#include "SimTicks.h"
#include "test_statistics_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

// Patients of the rig.
constexpr int PatientMax = 1234;       // "Mustermann, Max", born 14 July 1961
constexpr int PatientNoBirth = 77;     // "Ohnedatum, Eva", no date of birth
constexpr int PatientEarlyBirth = 500; // "Frueh, Otto", born 9 April 1900 (counts as none)

// Upper-case hex, zero-padded to the width.
inline QByteArray HexText(qint64 value, int width)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(width, '0').right(width);
}

// The recorder's program as its payload: display on, the patient id (10 digits with the new
// command set, 2 with the old), the mode (0 standard, 1 sleep button), day start at dayStart,
// night start at nightStart, intervals 15 and 30 minutes, night end 7.
inline QByteArray RecorderProgram(bool newSet, qint64 patientId, int mode = 0, int dayStart = 7,
                                  int nightStart = 22)
{
    return "01" + HexText(patientId, newSet ? 10 : 2) + HexText(mode + 1, 2) + "0F" +
           HexText(dayStart, 2) + "0F" + HexText(nightStart, 2) + "1E" + "07" + QByteArray(16, '0');
}

// Answers the modal dialogs that open, one scripted step per dialog, in order. A dialog without
// a step fails the test and is closed, so that no test hangs.
class DialogScript : public QObject
{
public:
    using Step = std::function<void(QWidget *dialog)>;

    DialogScript()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &DialogScript::Poll);
        m_timer.start();
    }

    DialogScript &Then(Step step)
    {
        m_steps.push_back(std::move(step));
        return *this;
    }
    int Answered() const { return m_answered; }
    int Left() const { return int(m_steps.size()); }

private:
    void Poll()
    {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible() || dialog == m_current)
            return;
        m_current = dialog;
        if (m_steps.empty()) {
            ADD_FAILURE() << "unexpected dialog " << dialog->metaObject()->className();
            if (auto *box = qobject_cast<QDialog *>(dialog))
                box->reject();
            return;
        }
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        ++m_answered;
        step(dialog);
    }

    QTimer m_timer;
    std::deque<Step> m_steps;
    QPointer<QWidget> m_current;
    int m_answered = 0;
};

// What the database holds for one reading.
struct StoredRow {
    int Sys, Dia, Pulse, Map, Ihb, Exclude, Night;
    QString Remarks;
    QDateTime Time;
};

class PageRig
{
public:
    // seed writes the test's own rows before the shared queries open.
    explicit PageRig(bool oldCommandSet = false, int selectedPatient = PatientMax,
                     const std::function<void(TestRows &rows)> &seed = {})
    {
        EXPECT_TRUE(Dm.Start());
        AddPatient(PatientMax, QStringLiteral("1234"), QStringLiteral("Mustermann"),
                   QStringLiteral("Max"), QDateTime(QDate(1961, 7, 14), QTime(0, 0)));
        AddPatient(PatientNoBirth, QStringLiteral("77"), QStringLiteral("Ohnedatum"),
                   QStringLiteral("Eva"), QDateTime());
        AddPatient(PatientEarlyBirth, QStringLiteral("500"), QStringLiteral("Frueh"),
                   QStringLiteral("Otto"), QDateTime(QDate(1900, 4, 9), QTime(0, 0)));
        ConfigurePort(Pty.SlavePath(), 0, oldCommandSet);
        Sim.SettingsNew = RecorderProgram(true, PatientMax);
        Sim.SettingsOld = RecorderProgram(false, 0x2A);
        if (seed)
            seed(Dm.Rows);
        Dm.OpenQueries(selectedPatient);
        Frame = std::make_unique<AmbulatoryPage>();
        Fra8617EditHandle = Frame.get();
        UseSimulatedClock();
    }

    ~PageRig()
    {
        Frame.reset();
        EXPECT_EQ(WaitCount, 0) << "wait cursor left on";
    }

    PageRig(const PageRig &) = delete;
    PageRig &operator=(const PageRig &) = delete;

    static void ConfigurePort(const QString &port, int autoUsb, bool oldCommandSet)
    {
        RegSettings->WriteString(QStringLiteral("Interface\r8617Port\r"), port);
        RegSettings->WriteInteger(QStringLiteral("Interface\r8617AutoUSB\r"), autoUsb);
        RegSettings->WriteInteger(QStringLiteral("Interface\r8617OldCommandSet\r"),
                                  oldCommandSet ? 1 : 0);
    }

    // The recorder object's channel runs on the test clock, which drives the simulator.
    void UseSimulatedClock()
    {
        DevAV8617->m_logger = std::make_unique<RecordingLogger>();
        DevAV8617->Channel->SetTickSource(Ticks);
        Ticks->Drive(Sim);
    }

    void AddPatient(int paId, const QString &number, const QString &name, const QString &prename,
                    const QDateTime &birth)
    {
        FbTransaction tr(Dm.Db.db());
        FbQuery q(tr, QStringLiteral("insert into patients (pa_id, pa_no, name, prename, "
                                     "date_of_birth) values (:id, :no, :name, :pre, :dob)"));
        q.setParam(QStringLiteral("id"), paId).setParam(QStringLiteral("no"), number);
        q.setParam(QStringLiteral("name"), name).setParam(QStringLiteral("pre"), prename);
        q.setParam(QStringLiteral("dob"), birth.isValid() ? QVariant(birth) : QVariant());
        q.execute();
        tr.commit();
    }

    // ---- reading the database back ----
    int Count(const QString &sql, const QVariantMap &params = QVariantMap())
    {
        FbTransaction tr(*DMMain->Connection);
        FbQuery q(tr, sql);
        for (auto it = params.begin(); it != params.end(); ++it)
            q.setParam(it.key(), it.value());
        q.open();
        return q.next() ? q.value(0).toInt() : -1;
    }
    int PeriodCount() { return Count(QStringLiteral("select count(*) from periods")); }
    // The only period of the database; -1 when there is not exactly one.
    int OnlyPeriod()
    {
        return PeriodCount() == 1 ? Count(QStringLiteral("select pe_id from periods")) : -1;
    }
    QVector<StoredRow> Readings(int peId)
    {
        FbTransaction tr(*DMMain->Connection);
        FbQuery q(tr, QStringLiteral("select sys, dia, pulse, map, ihb, exclude, nightflag, "
                                     "remarks, date_time from single_measures where pe_id = :pe "
                                     "order by me_id"));
        q.setParam(QStringLiteral("pe"), peId);
        q.open();
        QVector<StoredRow> rows;
        while (q.next())
            rows.push_back(
                {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                 q.value(4).toInt(), q.value(5).toInt(), q.value(6).toInt(),
                 q.value(7).isNull() ? QString() : q.value(7).toString(), q.value(8).toDateTime()});
        return rows;
    }
    QVariant PeriodValue(int peId, const QString &column)
    {
        FbTransaction tr(*DMMain->Connection);
        FbQuery q(tr, QStringLiteral("select ") + column +
                          QStringLiteral(" from periods where pe_id = :pe"));
        q.setParam(QStringLiteral("pe"), peId);
        q.open();
        return q.next() ? q.value(0) : QVariant();
    }

    // The recorder's channel is closed and the driver library released.
    bool LinkReleased() const
    {
        return DevAV8617 && DevAV8617->Channel && !DevAV8617->Channel->Connected() && !FtdiLoaded();
    }

    TestDataModule Dm;
    MsgBoxHook Boxes;
    PtyPair Pty;
    SimAV8617 Sim{Pty};
    std::shared_ptr<SimTicks> Ticks = std::make_shared<SimTicks>();
    DialogScript Dialogs;
    std::unique_ptr<AmbulatoryPage> Frame;
};
