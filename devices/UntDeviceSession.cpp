/*
 * Runs a device transfer on a worker thread while the GUI thread waits in a nested event loop that
 * swallows user input. Start launches the job, EndJob closes it on the session's own thread, and
 * Await turns the outcome into true, false after a cancel, or the job's own exception. Cancelling
 * is cooperative: Cancel sets a flag, and the tick source that TSessionTicks puts on the channel
 * throws at the next Sleep. Message boxes the job asks for travel through CallOnGuiThread to the
 * GUI thread, and the worker blocks there until it has an answer or gives up.
 */
#include "UntDeviceSession.h"

#include "QelMisc.h"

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
thread_local TDeviceSession *SessionOfThisThread = nullptr;

// How long a worker waits for the GUI thread before it looks at the cancel again.
constexpr unsigned long GuiCallPollMs = 20;

bool OnGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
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
class TMsgBoxRouting
{
public:
    static void Acquire()
    {
        // The old count decides: the first session sees 0 and installs the hooks, a second one
        // sees 1 and only counts. The counter has no lock, so Start and EndJob have to run on the
        // same thread for all sessions.
        if (FUsers++ > 0)
            return;
        FMsgBox = MsgBox;
        FMsgBoxEx = MsgBoxEx;
        if (FMsgBox)
            MsgBox = [box = FMsgBox](const QString &text, int flags, QWidget *owner) {
                TDeviceSession *session = SessionOfThisThread;
                if (!session)
                    return box(text, flags, owner);
                return session->CallOnGuiThread([=] { return box(text, flags, owner); });
            };
        if (FMsgBoxEx)
            MsgBoxEx = [box = FMsgBoxEx](const QString &headline, const QString &text,
                                         const QString &buttons, int flags, QWidget *owner) {
                TDeviceSession *session = SessionOfThisThread;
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
    static inline TMsgBoxFunc FMsgBox;
    static inline TMsgBoxExFunc FMsgBoxEx;
};

// Swallows keys, clicks and wheel turns while a transfer is awaited, so that a click during the
// wait starts nothing (neither now nor after the wait). A box opened during the wait (the
// transfer asks the user something) takes input as usual.
class TUserInputSwallower : public QObject
{
public:
    explicit TUserInputSwallower(QWidget *inputWindow)
        : FModalAtStart(ActiveModalWidget()), FInputWindow(inputWindow)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TUserInputSwallower() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!IsUserInput(event->type()))
            return false;
        if (Within(FInputWindow, watched))
            return false;
        QWidget *modal = ActiveModalWidget();
        // A dialog that was already modal when the wait began is not taken for a box the transfer
        // opened, so its input is swallowed too.
        if (modal && modal != FModalAtStart)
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

    QPointer<QWidget> FModalAtStart;
    QPointer<QWidget> FInputWindow;
};

// The check wrapped around the channel's clock by TSessionTicks.
class TCancellableTicks : public TTickSource
{
public:
    TCancellableTicks(TDeviceSession &session, std::shared_ptr<TTickSource> ticks)
        : FSession(session), FTicks(std::move(ticks))
    {
    }
    qint64 TickCount() override { return FTicks->TickCount(); }
    void Sleep(int milliseconds) override
    {
        // Checking on both sides catches a cancel made before the pause and one made during it.
        // Code that runs without sleeping notices nothing until its next Sleep.
        FSession.ThrowIfCancelled();
        FTicks->Sleep(milliseconds);
        FSession.ThrowIfCancelled();
    }

private:
    TDeviceSession &FSession;
    std::shared_ptr<TTickSource> FTicks;
};

} // namespace

// ---- EDeviceCancelled ---------------------------------------------------------------------------

EDeviceCancelled::EDeviceCancelled()
    : EChannelError(QStringLiteral("Die Übertragung wurde abgebrochen."))
{
}

// ---- TDeviceSession -----------------------------------------------------------------------------

struct TDeviceSession::TGuiCall {
    QMutex Mutex;
    QWaitCondition Done;
    bool Finished = false;
    bool Abandoned = false;
    int Result = IDCANCEL;
};

TDeviceSession::TDeviceSession(QObject *parent) : QObject(parent) {}

TDeviceSession::~TDeviceSession()
{
    // Destroying a QThread that still runs is fatal in Qt, so this blocks until the job has ended,
    // and Finished is still emitted on the way.
    if (Running()) {
        Cancel();
        Wait();
    }
    delete FThread;
}

bool TDeviceSession::Start(TJob job)
{
    if (Running())
        return false;
    delete FThread;
    FJob = std::move(job);
    FError = nullptr;
    FCancel = false;
    FAbandonGuiCalls = false;
    FDone = false;
    FThread = QThread::create([this] { RunJob(); });
    connect(FThread, &QThread::finished, this, &TDeviceSession::EndJob, Qt::QueuedConnection);
    // The routing has to be in place before the thread starts, or the job's first message box
    // could open on the worker.
    TMsgBoxRouting::Acquire();
    FThread->start();
    return true;
}

void TDeviceSession::RunJob()
{
    SessionOfThisThread = this;
    try {
        FJob(*this);
    } catch (...) {
        // An exception leaving the thread function would end the program; it is kept for Await to
        // rethrow on the waiting thread.
        FError = std::current_exception();
    }
    SessionOfThisThread = nullptr;
}

void TDeviceSession::EndJob()
{
    // Wait calls this method directly, so the queued finished signal can still arrive afterwards,
    // even after a new Start. FDone stops it in the first case; in the second it does nothing
    // while the new thread is unfinished.
    if (FDone || !FThread || !FThread->isFinished())
        return;
    FThread->wait();
    // Set before Finished is emitted, so a slot of that signal sees Running() as false and can
    // start the next job.
    FDone = true;
    FJob = nullptr;
    TMsgBoxRouting::Release();
    emit Finished();
}

bool TDeviceSession::Running() const
{
    return FThread && !FDone;
}

bool TDeviceSession::Await(QWidget *inputWindow)
{
    if (Running()) {
        QEventLoop loop;
        connect(this, &TDeviceSession::Finished, &loop, &QEventLoop::quit);
        TUserInputSwallower swallower(inputWindow);
        if (Running())
            loop.exec();
        // The loop also ends when the program quits: the job must not outlive the wait.
        if (Running()) {
            Cancel();
            Wait();
        }
    }
    // The cancel is looked at first because a cancelled job usually leaves EDeviceCancelled in
    // FError, which is not to be rethrown. Any other error, or a success, after a cancel gives
    // false as well.
    if (FCancel)
        return false;
    if (FError)
        std::rethrow_exception(FError);
    return true;
}

bool TDeviceSession::Run(TJob job)
{
    // False here means the session was busy, and the caller cannot tell it from a cancelled
    // transfer.
    if (!Start(std::move(job)))
        return false;
    return Await();
}

bool TDeviceSession::RunOnChannel(TChannel &channel, std::function<void()> transfer)
{
    return Run([&channel, transfer = std::move(transfer)](TDeviceSession &session) {
        // Lives inside the job, so the channel's own tick source is back before Await returns,
        // also when transfer throws.
        TSessionTicks ticks(session, channel);
        transfer();
    });
}

void TDeviceSession::Cancel()
{
    FCancel = true;
}

void TDeviceSession::ThrowIfCancelled() const
{
    if (FCancel)
        throw EDeviceCancelled();
}

void TDeviceSession::Wait()
{
    if (!FThread)
        return;
    // While this thread blocks below it cannot serve queued calls, and a worker waiting in
    // CallOnGuiThread would wait for it forever. The flag makes that worker return IDCANCEL within
    // about 20 ms.
    FAbandonGuiCalls = true;
    FThread->wait();
    EndJob();
}

int TDeviceSession::CallOnGuiThread(const std::function<int()> &call)
{
    if (OnGuiThread())
        return call();
    auto state = std::make_shared<TGuiCall>();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state, call] {
            {
                // The lock is dropped before the call runs: a box may stay open for minutes, and
                // the worker needs the mutex to wake up and look at the cancel.
                QMutexLocker lock(&state->Mutex);
                if (state->Abandoned)
                    return;
            }
            const int result = call();
            QMutexLocker lock(&state->Mutex);
            state->Result = result;
            state->Finished = true;
            state->Done.wakeAll();
        },
        Qt::QueuedConnection);
    QMutexLocker lock(&state->Mutex);
    while (!state->Finished) {
        if (FCancel || FAbandonGuiCalls) {
            // If the box is already open it stays open, and its answer lands in the shared state
            // without a reader.
            state->Abandoned = true;
            return IDCANCEL;
        }
        state->Done.wait(&state->Mutex, GuiCallPollMs);
    }
    return state->Result;
}

void TDeviceSession::ReportProgress(int value, const QString &text)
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
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

TSessionTicks::TSessionTicks(TDeviceSession &session, TChannel &channel)
    : FChannel(channel), FOriginal(channel.TickSource())
{
    FChannel.SetTickSource(std::make_shared<TCancellableTicks>(session, FOriginal));
}

TSessionTicks::~TSessionTicks()
{
    FChannel.SetTickSource(FOriginal);
}

void FinishDeviceSessions(QObject *root)
{
    if (!root)
        return;
    const QList<TDeviceSession *> sessions = root->findChildren<TDeviceSession *>();
    for (TDeviceSession *session : sessions) {
        if (!session->Running())
            continue;
        // A session that is not cancellable runs to its natural end, so this function can block as
        // long as the transfer takes; boxes the job asks for get IDCANCEL meanwhile.
        if (session->Cancellable())
            session->Cancel();
        session->Wait();
    }
}
