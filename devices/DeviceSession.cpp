/*
 * Runs a device transfer on a worker thread while the GUI thread keeps handling events, and brings
 * its outcome back. Start creates the thread, RunJob runs the job and keeps what it throws, and
 * the thread's finished signal leads to EndJob, which emits Finished and so ends the loop in
 * Await. A cancel only sets a flag, which the job meets in a wait on the wrapped tick source, in a
 * box request or in ThrowIfCancelled. m_thread and m_done have no lock: Start, Await, Wait and
 * EndJob belong on the session's own thread.
 */
#include "DeviceSession.h"

#include "ProgramSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>
#include <QWidget>

#include <utility>

namespace
{

// The session whose job runs on this thread; message boxes asked for here go to the GUI thread
// through it.
thread_local DeviceSession *SessionOfThisThread = nullptr;

// How long a worker waits for the GUI thread before it looks at the cancel again.
constexpr unsigned long GuiCallPollMs = 20;

bool OnGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    // Without an application object there is no thread to hand over to, so the caller counts as
    // the GUI thread and calls run directly.
    return !app || QThread::currentThread() == app->thread();
}

QWidget *ActiveModalWidget()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance())
               ? QApplication::activeModalWidget()
               : nullptr;
}

// While sessions run, the message-box hooks show what a worker asks for on the GUI thread. The
// first session to start puts the routing in, the last to end takes it out.
class MsgBoxRouting
{
public:
    static void Acquire()
    {
        // Only the step from 0 to 1 saves the hooks. Saving again for a second session would store
        // the routing itself as the original.
        if (FUsers++ > 0)
            return;
        FMsgBox = MsgBox;
        FMsgBoxEx = MsgBoxEx;
        // An empty hook stays empty, so callers that test it before use still find no box.
        if (FMsgBox)
            MsgBox = [box = FMsgBox](const QString &text, int flags, QWidget *owner) {
                DeviceSession *session = SessionOfThisThread;
                if (!session)
                    return box(text, flags, owner);
                // Everything is captured by copy, because the queued call can outlive the worker's
                // wait for it.
                return session->CallOnGuiThread([=] { return box(text, flags, owner); });
            };
        if (FMsgBoxEx)
            MsgBoxEx = [box = FMsgBoxEx](const QString &headline, const QString &text,
                                         const QString &buttons, int flags, QWidget *owner) {
                DeviceSession *session = SessionOfThisThread;
                if (!session)
                    return box(headline, text, buttons, flags, owner);
                return session->CallOnGuiThread(
                    [=] { return box(headline, text, buttons, flags, owner); });
            };
    }

    static void Release()
    {
        if (FUsers == 0 || --FUsers > 0)
            return;
        MsgBox = FMsgBox;
        MsgBoxEx = FMsgBoxEx;
        FMsgBox = nullptr;
        FMsgBoxEx = nullptr;
    }

private:
    static inline int FUsers = 0;
    static inline MsgBoxFunc FMsgBox;
    static inline MsgBoxExFunc FMsgBoxEx;
};

// Swallows keys, clicks and wheel turns while a transfer is awaited, so that a click during the
// wait starts nothing (neither now nor after the wait). A box opened during the wait (the
// transfer asks the user something) takes input as usual.
class UserInputSwallower : public QObject
{
public:
    // The dialog already open at the start is remembered, since the wait may have been started
    // from it; otherwise it would count as a box opened during the wait.
    explicit UserInputSwallower(QWidget *inputWindow)
        : m_modalAtStart(ActiveModalWidget()), m_inputWindow(inputWindow)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~UserInputSwallower() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Paints, timers and other events pass on, so the windows keep redrawing during the wait.
        if (!IsUserInput(event->type()))
            return false;
        if (Within(m_inputWindow, watched))
            return false;
        QWidget *modal = ActiveModalWidget();
        if (modal && modal != m_modalAtStart)
            return !Within(modal, watched);
        return true;
    }

private:
    static bool IsUserInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
        }
    }

    static bool Within(const QWidget *window, QObject *watched)
    {
        const auto *widget = qobject_cast<QWidget *>(watched);
        return window && widget && (widget == window || window->isAncestorOf(widget));
    }

    // Guarded pointers: a window destroyed during the wait reads as null, for which Within answers
    // false.
    QPointer<QWidget> m_modalAtStart;
    QPointer<QWidget> m_inputWindow;
};

// The check wrapped around the channel's clock by SessionTicks.
class CancellableTicks : public TickSource
{
public:
    CancellableTicks(DeviceSession &session, std::shared_ptr<TickSource> ticks)
        : m_session(session), m_ticks(std::move(ticks))
    {
    }
    qint64 TickCount() override { return m_ticks->TickCount(); }
    // The check before the sleep keeps a cancelled job from starting another wait; the one after
    // it catches a cancel made meanwhile. The sleep itself is not cut short. TickCount does not
    // check, so a loop that only reads the clock must call ThrowIfCancelled itself.
    void Sleep(int milliseconds) override
    {
        m_session.ThrowIfCancelled();
        m_ticks->Sleep(milliseconds);
        m_session.ThrowIfCancelled();
    }

private:
    DeviceSession &m_session;
    std::shared_ptr<TickSource> m_ticks;
};

} // namespace

// ---- DeviceCancelledError
// ---------------------------------------------------------------------------

DeviceCancelledError::DeviceCancelledError()
    : ChannelError(QStringLiteral("Die Übertragung wurde abgebrochen."))
{
}

// ---- DeviceSession -----------------------------------------------------------------------------

struct DeviceSession::GuiCall {
    // Guards the fields below. Worker and queued call share ownership of the state, so it lives
    // until the later of the two lets go.
    QMutex Mutex;
    QWaitCondition Done;
    bool Finished = false;
    // Set by a worker that gave up; a queued call that has not begun then shows nothing.
    bool Abandoned = false;
    int Result = IDCANCEL;
};

DeviceSession::DeviceSession(QObject *parent) : QObject(parent) {}

DeviceSession::~DeviceSession()
{
    // A QThread must not be deleted while it runs. Wait also goes through EndJob, which gives back
    // this session's use of the message-box routing.
    if (Running()) {
        Cancel();
        Wait();
    }
    delete m_thread;
}

bool DeviceSession::Start(Job job)
{
    if (Running())
        return false;
    // The ended thread object is kept until the next Start or the destructor, because EndJob and
    // Running still look at it.
    delete m_thread;
    m_job = std::move(job);
    m_error = nullptr;
    m_cancel = false;
    m_abandonGuiCalls = false;
    m_done = false;
    m_thread = QThread::create([this] { RunJob(); });
    // The signal is raised on the worker; queuing it makes EndJob run on the session's thread.
    connect(m_thread, &QThread::finished, this, &DeviceSession::EndJob, Qt::QueuedConnection);
    // Before the thread starts, so that even a box asked for by the job's first statement is
    // routed.
    MsgBoxRouting::Acquire();
    m_thread->start();
    return true;
}

void DeviceSession::RunJob()
{
    SessionOfThisThread = this;
    try {
        m_job(*this);
    } catch (...) {
        // An exception leaving the thread function would end the program. It is kept here, and
        // Await raises it again on the waiting thread.
        m_error = std::current_exception();
    }
    SessionOfThisThread = nullptr;
}

void DeviceSession::EndJob()
{
    // Also called directly by Wait, so the queued call may arrive a second time or after a new
    // Start. The first case is stopped by m_done, the second by the new thread still running.
    if (m_done || !m_thread || !m_thread->isFinished())
        return;
    m_thread->wait();
    // Set before Finished is emitted, so that Running is already false for its receivers.
    m_done = true;
    m_job = nullptr;
    MsgBoxRouting::Release();
    emit Finished();
}

bool DeviceSession::Running() const
{
    return m_thread && !m_done;
}

bool DeviceSession::Await(QWidget *inputWindow)
{
    if (Running()) {
        QEventLoop loop;
        // A job that ends before the loop starts is not missed: its EndJob call stays queued until
        // the loop takes it.
        connect(this, &DeviceSession::Finished, &loop, &QEventLoop::quit);
        UserInputSwallower swallower(inputWindow);
        if (Running())
            loop.exec();
        // The loop also ends when the program quits: the job must not outlive the wait.
        if (Running()) {
            Cancel();
            Wait();
        }
    }
    // Tested before the error, so the DeviceCancelledError of a cancelled job is not raised here.
    // A job that still completed after the cancel gives false too.
    if (m_cancel)
        return false;
    if (m_error)
        std::rethrow_exception(m_error);
    return true;
}

bool DeviceSession::Run(Job job)
{
    // False therefore means either that another job was running or that this one was cancelled.
    if (!Start(std::move(job)))
        return false;
    return Await();
}

bool DeviceSession::RunOnChannel(ByteChannel &channel, std::function<void()> transfer)
{
    // Capturing the channel by reference is sound because Run returns only after the job has
    // ended. The ticks object lives on the worker's stack, so the channel gets its own clock back
    // even when the transfer throws.
    return Run([&channel, transfer = std::move(transfer)](DeviceSession &session) {
        SessionTicks ticks(session, channel);
        transfer();
    });
}

void DeviceSession::Cancel()
{
    m_cancel = true;
}

void DeviceSession::ThrowIfCancelled() const
{
    if (m_cancel)
        throw DeviceCancelledError();
}

void DeviceSession::Wait()
{
    if (!m_thread)
        return;
    // Must come before the wait: this thread is about to block and can show no box, so a worker
    // waiting for one would never end. With the flag set it gives up at its next poll.
    m_abandonGuiCalls = true;
    m_thread->wait();
    // The queued EndJob cannot arrive while this thread is blocked, so it is run here.
    EndJob();
}

int DeviceSession::CallOnGuiThread(const std::function<int()> &call)
{
    if (OnGuiThread())
        return call();
    auto state = std::make_shared<GuiCall>();
    // The function is copied into the queued call. It must not refer to the worker's locals, since
    // a cancelled worker returns while the call may still be pending or running.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state, call] {
            {
                QMutexLocker lock(&state->Mutex);
                if (state->Abandoned)
                    return;
            }
            // Runs without the lock: a box can stay open for long, and the worker needs the mutex
            // to notice a cancel meanwhile.
            const int result = call();
            QMutexLocker lock(&state->Mutex);
            state->Result = result;
            state->Finished = true;
            state->Done.wakeAll();
        },
        Qt::QueuedConnection);
    QMutexLocker lock(&state->Mutex);
    while (!state->Finished) {
        if (m_cancel || m_abandonGuiCalls) {
            state->Abandoned = true;
            return IDCANCEL;
        }
        // Cancel does not wake this condition, hence the time limit: a cancel is noticed after
        // about 20 ms. An answer that has already arrived is returned even then, as Finished is
        // tested first.
        state->Done.wait(&state->Mutex, GuiCallPollMs);
    }
    return state->Result;
}

void DeviceSession::ReportProgress(int value, const QString &text)
{
    emit Progress(value, text);
}

// ---- helpers ------------------------------------------------------------------------------------

void PostToGuiThread(std::function<void()> call)
{
    if (OnGuiThread()) {
        call();
        return;
    }
    // The function runs after this call has returned, so it must own what it uses.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

SessionTicks::SessionTicks(DeviceSession &session, ByteChannel &channel)
    : m_channel(channel), m_original(channel.ChannelTicks())
{
    // Wraps the source saved above, so time still comes from the original clock. Nested objects on
    // one channel must end in reverse order.
    m_channel.SetTickSource(std::make_shared<CancellableTicks>(session, m_original));
}

SessionTicks::~SessionTicks()
{
    m_channel.SetTickSource(m_original);
}

void FinishDeviceSessions(QObject *root)
{
    if (!root)
        return;
    const QList<DeviceSession *> sessions = root->findChildren<DeviceSession *>();
    for (DeviceSession *session : sessions) {
        if (!session->Running())
            continue;
        // A session that is not cancellable runs to its end, but Wait still has its boxes answered
        // with IDCANCEL.
        if (session->Cancellable())
            session->Cancel();
        session->Wait();
    }
}
