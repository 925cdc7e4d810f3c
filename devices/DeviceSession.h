// One transfer with a device, run on a worker thread so that the window stays alive while the
// line is busy.
//
// The protocol object works on the worker; it never touches a widget. What it has to show goes
// to the GUI thread: message boxes through the MsgBox hooks (the session routes them there while
// it runs), status texts and progress through PostToGuiThread and the Progress signal. The page
// that started the transfer waits for it in Await(), which keeps the event loop running (paints,
// timers, boxes the transfer asks for) and swallows the user's input meanwhile, so that nothing
// else starts on the device and the patient or period of the transfer cannot change.
//
//     DeviceSession session(page);
//     // Waits on the line become cancellable; raises what the transfer raised, false when
//     // cancelled.
//     if (!session.RunOnChannel(*device.FChannel, [&] { device.ReadMeasurementsNew(); }))
//         return;
//
// A session is a child of the window it belongs to: closing the program finds the running ones
// with FinishDeviceSessions and cancels them (or lets them end) before the database is closed.
#pragma once

#include "ByteChannel.h"
#include "TickSource.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class QThread;
class QWidget;

// Raised inside a job at its next wait after the session was cancelled.
class DeviceCancelledError : public ChannelError
{
public:
    DeviceCancelledError();
};

class DeviceSession : public QObject
{
    Q_OBJECT

public:
    using Job = std::function<void(DeviceSession &session)>;

    explicit DeviceSession(QObject *parent = nullptr);
    // Cancels a job still running and waits for its thread.
    ~DeviceSession() override;

    // Starts the job on a worker thread; false (and nothing started) while a job runs.
    bool Start(Job job);
    // GUI thread: waits for the job with the event loop running and user input swallowed, but
    // for the input of inputWindow (the transfer's own window with its cancel button) and of
    // boxes the job opens. True when the job ended normally; false when the session was
    // cancelled; raises the exception that ended the job otherwise.
    bool Await(QWidget *inputWindow = nullptr);
    // Start and Await in one.
    bool Run(Job job);
    // Run for a transfer on the channel, whose waits are then cancellable (SessionTicks).
    bool RunOnChannel(ByteChannel &channel, std::function<void()> transfer);

    // Asks the job to stop at its next wait on the line. Any thread.
    void Cancel();
    // Whether a cancel was asked for since the last Start.
    bool CancelRequested() const { return m_cancel.load(); }
    // Raises DeviceCancelledError when a cancel was asked for (for jobs that loop on their own).
    void ThrowIfCancelled() const;
    bool Running() const;
    // Blocks until the job has ended (program end). Boxes the job still asks for are answered
    // IDCANCEL instead of being shown.
    void Wait();

    // Worker side: calls the function on the GUI thread and returns its result. Gives up with
    // IDCANCEL when the session is cancelled or the program ends before the GUI thread took it.
    // Called on the GUI thread, it calls at once.
    int CallOnGuiThread(const std::function<int()> &call);
    // Worker side: the progress signal, delivered to receivers on their threads.
    void ReportProgress(int value, const QString &text);

    // Only while the session stops for the program's end: cancel it, or let it end.
    bool Cancellable() const { return m_cancellable; }
    void SetCancellable(bool cancellable) { m_cancellable = cancellable; }

signals:
    void Progress(int value, const QString &text);
    // The job has ended (normally, cancelled or by an exception); queued to the GUI thread.
    void Finished();

private:
    struct GuiCall;
    void RunJob();
    // GUI thread, once the worker has ended: Finished for the waiters.
    void EndJob();

    Job m_job;
    QThread *m_thread = nullptr;
    std::exception_ptr m_error;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_abandonGuiCalls{false};
    bool m_cancellable = true;
    bool m_done = true; // no job, or the last one has ended and Finished was emitted
};

// Posts the function to the GUI thread without waiting; runs it at once on the GUI thread.
void PostToGuiThread(std::function<void()> call);

// Makes every wait on the channel's clock a point where the session's cancel takes effect, for
// the life of the object: the channel's tick source is wrapped and put back afterwards.
class SessionTicks
{
public:
    SessionTicks(DeviceSession &session, ByteChannel &channel);
    ~SessionTicks();
    SessionTicks(const SessionTicks &) = delete;
    SessionTicks &operator=(const SessionTicks &) = delete;

private:
    ByteChannel &m_channel;
    std::shared_ptr<TickSource> m_original;
};

// Ends the device sessions running under root before the program closes its database: the
// cancellable ones are cancelled, and each is waited for.
void FinishDeviceSessions(QObject *root);
