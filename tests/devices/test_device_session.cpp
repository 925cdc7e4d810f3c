// The device session: transfers on a worker thread while the GUI thread serves its event loop,
// cancels at the next wait on the line, boxes shown on the GUI thread, input swallowed during the
// wait, and the program's end that finishes running transfers.

#include "DeviceSession.h"
#include "ProgramSupport.h"
#include "SerialPort.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <stdexcept>

namespace
{

// Waits on the channel's clock in small steps until the session is cancelled.
void WaitOnTheLineForever(ByteChannel &channel)
{
    for (;;)
        channel.Ticks().Sleep(5);
}

// Real time passes on the worker, so that the GUI thread's loop has time to run.
void BusyFor(ByteChannel &channel, int milliseconds)
{
    for (int slept = 0; slept < milliseconds; slept += 10)
        channel.Ticks().Sleep(10);
}

// A message-box hook that answers and tells on which thread each box was shown.
class ThreadRecordingBoxes
{
public:
    explicit ThreadRecordingBoxes(int answer) : m_previous(MsgBox)
    {
        MsgBox = [this, answer](const QString &, int, QWidget *) {
            ++Shown;
            ShownOnGuiThread = QThread::currentThread() == qApp->thread();
            return answer;
        };
    }
    ~ThreadRecordingBoxes() { MsgBox = m_previous; }

    std::atomic<int> Shown{0};
    std::atomic<bool> ShownOnGuiThread{false};

private:
    MsgBoxFunc m_previous;
};

} // namespace

TEST(DeviceSession, TheGuiThreadServesItsEventsWhileTheTransferRuns)
{
    SerialPort channel;
    DeviceSession session;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    QThread *transferThread = nullptr;

    const bool ended = session.RunOnChannel(channel, [&] {
        transferThread = QThread::currentThread();
        BusyFor(channel, 300);
    });

    EXPECT_TRUE(ended);
    EXPECT_NE(transferThread, qApp->thread());
    EXPECT_GT(ticks, 0) << "the GUI thread's timer did not tick during the transfer";
    EXPECT_FALSE(session.Running());
}

TEST(DeviceSession, WhatEndedTheTransferIsRaisedOnTheGuiThread)
{
    SerialPort channel;
    DeviceSession session;
    EXPECT_THROW(session.RunOnChannel(
                     channel, [] { throw SerialPortError(QStringLiteral("ComPort: gone")); }),
                 SerialPortError);
    EXPECT_THROW(session.RunOnChannel(channel, [] { throw std::runtime_error("decode"); }),
                 std::runtime_error);
    // The session serves the next transfer.
    EXPECT_TRUE(session.RunOnChannel(channel, [] {}));
}

TEST(DeviceSession, CancelEndsTheTransferAtItsNextWaitAndGivesTheClockBack)
{
    SerialPort channel;
    const std::shared_ptr<TickSource> clock = channel.ChannelTicks();
    DeviceSession session;
    QTimer::singleShot(30, &session, &DeviceSession::Cancel);

    EXPECT_FALSE(session.RunOnChannel(channel, [&] { WaitOnTheLineForever(channel); }));

    EXPECT_TRUE(session.CancelRequested());
    EXPECT_EQ(channel.ChannelTicks(), clock);
    // A new transfer starts uncancelled.
    EXPECT_TRUE(session.RunOnChannel(channel, [] {}));
    EXPECT_FALSE(session.CancelRequested());
}

TEST(DeviceSession, BoxesTheTransferAsksForAreShownOnTheGuiThread)
{
    ThreadRecordingBoxes boxes(IDYES);
    SerialPort channel;
    DeviceSession session;
    int answer = 0;

    EXPECT_TRUE(session.RunOnChannel(
        channel, [&] { answer = MsgBox(QStringLiteral("Gerät trennen?"), MB_YESNO, nullptr); }));

    EXPECT_EQ(answer, IDYES);
    EXPECT_EQ(boxes.Shown, 1);
    EXPECT_TRUE(boxes.ShownOnGuiThread);
}

TEST(DeviceSession, AClickDuringTheWaitStartsNothingButTheTransfersOwnWindowTakesInput)
{
    QWidget window;
    auto *other = new QPushButton(QStringLiteral("Daten übertragen..."), &window);
    QPushButton cancelWindow(QStringLiteral("Abbrechen"));
    window.show();
    cancelWindow.show();
    int otherClicks = 0;
    QObject::connect(other, &QPushButton::clicked, [&] { ++otherClicks; });

    SerialPort channel;
    DeviceSession session;
    QObject::connect(&cancelWindow, &QPushButton::clicked, &session, &DeviceSession::Cancel);
    QTimer::singleShot(20, other, [other] { QTest::mouseClick(other, Qt::LeftButton); });
    QTimer::singleShot(60, &cancelWindow,
                       [&cancelWindow] { QTest::mouseClick(&cancelWindow, Qt::LeftButton); });

    ASSERT_TRUE(session.Start([&](DeviceSession &worker) {
        SessionTicks ticks(worker, channel);
        WaitOnTheLineForever(channel);
    }));
    EXPECT_FALSE(session.Await(&cancelWindow)); // ended by the click on the cancel window
    QCoreApplication::processEvents();

    EXPECT_EQ(otherClicks, 0) << "the click during the wait reached the page";
}

TEST(DeviceSession, TheProgramsEndCancelsWhatMayBeCancelledAndWaitsForTheRest)
{
    SerialPort readLine;
    SerialPort programLine;
    QObject window;
    auto *readOut = new DeviceSession(&window);
    auto *programming = new DeviceSession(&window);
    programming->SetCancellable(false);
    std::atomic<bool> programmed{false};

    ASSERT_TRUE(readOut->Start([&](DeviceSession &session) {
        SessionTicks ticks(session, readLine);
        WaitOnTheLineForever(readLine);
    }));
    ASSERT_TRUE(programming->Start([&](DeviceSession &session) {
        SessionTicks ticks(session, programLine);
        BusyFor(programLine, 100);
        programmed = true;
    }));

    FinishDeviceSessions(&window);

    EXPECT_FALSE(readOut->Running());
    EXPECT_FALSE(programming->Running());
    EXPECT_TRUE(programmed);
    EXPECT_FALSE(readOut->Await());
    EXPECT_TRUE(programming->Await());
}

TEST(DeviceSession, TheProgramsEndDoesNotHangOnABoxTheTransferAsksFor)
{
    ThreadRecordingBoxes boxes(IDYES);
    QObject window;
    auto *session = new DeviceSession(&window);
    session->SetCancellable(false);
    std::atomic<int> answer{0};
    std::atomic<bool> asking{false};
    ASSERT_TRUE(session->Start([&](DeviceSession &) {
        asking = true;
        answer = MsgBox(QStringLiteral("Bitte trennen Sie alle weiteren Geräte."), MB_OK, nullptr);
    }));
    while (!asking)
        QThread::msleep(1);

    // The GUI thread ends the program without returning to its loop.
    FinishDeviceSessions(&window);
    QCoreApplication::processEvents();

    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_EQ(boxes.Shown, 0) << "a box was shown after the transfer had given up on it";
}
