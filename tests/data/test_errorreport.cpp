// Errors reported to the user: ReportException picks the box per kind of error (database texts,
// channel message, what() as UTF-8, a fixed text for anything else); ReportErrors runs a handler
// and goes on; the application object reports what escapes an event handler and the event loop
// keeps running.
#include "ByteChannel.h"
#include "DbErrorTexts.h"
#include "ErrorReport.h"
#include "FbError.h"
#include "MsgBoxHook.h"
#include "OstrelApplication.h"
#include "ProgramSupport.h"
#include "SerialPort.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <stdexcept>
#include <vector>

namespace
{

// The same object is thrown and used to work out the expected text, so the two sides cannot drift
// apart.
const FbError LockConflict(QStringLiteral("lock conflict on no wait transaction"),
                           FbCode::LockConflict);

// The exceptions the program meets, each with the box it must give.
struct ErrorCase {
    const char *Name;
    // Throws when called, so one row can serve a direct call, a handler and a timer slot.
    std::function<void()> Throw;
    QString Text;
    int Flags;
    bool HasOwner; // the box is over the owner passed in
};

// Built on each call, so DbErrorText runs during a test and not during static initialisation. The
// database row is the only one with a warning icon and no owner; the thrown int stands for
// whatever does not derive from std::exception.
std::vector<ErrorCase> ErrorCases()
{
    return {
        {"database", [] { throw LockConflict; }, DbErrorText(LockConflict), MB_ICONWARNING, false},
        {"channel", [] { throw ChannelError(QStringLiteral("Port geschlossen")); },
         QStringLiteral("Port geschlossen"), MB_ICONERROR, true},
        {"serial port", [] { throw SerialPortError(QStringLiteral("Gerät antwortet nicht")); },
         QStringLiteral("Gerät antwortet nicht"), MB_ICONERROR, true},
        {"standard, UTF-8",
         [] { throw std::runtime_error(QStringLiteral("Größe ungültig").toStdString()); },
         QStringLiteral("Größe ungültig"), MB_ICONERROR, true},
        {"logic error", [] { throw std::logic_error("no transaction"); },
         QStringLiteral("no transaction"), MB_ICONERROR, true},
        {"no std::exception", [] { throw 42; }, QStringLiteral("Unbekannter Fehler."), MB_ICONERROR,
         true},
    };
}

// The returned pointer keeps the exception alive after the catch block has ended. It is null when
// raise returns normally.
std::exception_ptr Caught(const std::function<void()> &raise)
{
    try {
        raise();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Receives a custom event and throws from its handler.
class ThrowingReceiver : public QObject
{
public:
    static QEvent::Type EventType()
    {
        // Registered once and then reused, so the posting side and the comparison in event() see
        // the same number.
        static const int type = QEvent::registerEventType();
        return QEvent::Type(type);
    }

    std::function<void()> Raise;
    int Handled = 0;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != EventType())
            return QObject::event(event);
        // Counted before Raise, so a handler that throws still shows as reached; the return of
        // true below happens only when Raise comes back normally.
        ++Handled;
        Raise();
        return true;
    }
};

} // namespace

TEST(ReportException, BoxPerKindOfError)
{
    QWidget owner;
    for (const ErrorCase &c : ErrorCases()) {
        SCOPED_TRACE(c.Name);
        // A new hook for each row starts the count at zero, so exactly one box per error can be
        // checked.
        MsgBoxHook boxes;
        ReportException(Caught(c.Throw), &owner);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().Text, c.Text);
        EXPECT_EQ(boxes.Last().Flags, c.Flags);
        EXPECT_EQ(boxes.Last().OwnerAtCall, c.HasOwner ? &owner : nullptr);
    }
}

TEST(ReportException, StdExceptionOverloadGivesTheSameBox)
{
    QWidget owner;
    for (const ErrorCase &c : ErrorCases()) {
        SCOPED_TRACE(c.Name);
        MsgBoxHook boxes;
        try {
            c.Throw();
        } catch (const std::exception &error) {
            // The error arrives as a std::exception reference, so the overload has to find the
            // real kind behind it to choose text and icon.
            ReportException(error, &owner);
        } catch (...) {
            continue; // only the exception_ptr overload takes these
        }
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().Text, c.Text);
        EXPECT_EQ(boxes.Last().Flags, c.Flags);
    }
}

TEST(ReportException, TextOfEachKind)
{
    // For a database error this is the plain message, whereas the box shows the text from
    // DbErrorText.
    EXPECT_EQ(ExceptionText(LockConflict), LockConflict.message());
    EXPECT_EQ(ExceptionText(ChannelError(QStringLiteral("Übertragung"))),
              QStringLiteral("Übertragung"));
    // The bytes C3 A4 are the UTF-8 form of "ä"; read as Latin-1 they would give two characters.
    EXPECT_EQ(ExceptionText(std::runtime_error("\xC3\xA4rger")), QStringLiteral("ärger"));
    EXPECT_EQ(ExceptionText(Caught([] { throw 1.5; })), QStringLiteral("Unbekannter Fehler."));
    EXPECT_EQ(ExceptionText(std::exception_ptr()), QString());
}

TEST(ReportException, NullExceptionShowsNothing)
{
    MsgBoxHook boxes;
    ReportException(std::exception_ptr(), nullptr);
    EXPECT_EQ(boxes.Count(), 0);
}

TEST(ReportErrors, RunsTheHandlerAndReportsWhatItThrows)
{
    MsgBoxHook boxes;
    int runs = 0;
    // True means the handler finished without throwing; no box appears in that case.
    EXPECT_TRUE(ReportErrors(nullptr, [&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(boxes.Count(), 0);

    QWidget owner;
    for (const ErrorCase &c : ErrorCases()) {
        SCOPED_TRACE(c.Name);
        // One hook serves all rows here, so it must be emptied or the count would grow from row to
        // row.
        boxes.Clear();
        EXPECT_FALSE(ReportErrors(&owner, c.Throw));
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().Text, c.Text);
        EXPECT_EQ(boxes.Last().Flags, c.Flags);
    }
}

// ---- the application object -------------------------------------------------------------------

TEST(OstrelApplication, TestProgramsRunOnIt)
{
    // The tests below depend on this: the reports come from the application object, and a plain
    // QApplication would not catch what a handler throws.
    EXPECT_NE(dynamic_cast<OstrelApplication *>(QCoreApplication::instance()), nullptr);
}

TEST(OstrelApplication, ExceptionInATimerSlotIsReportedAndTheLoopGoesOn)
{
    for (const ErrorCase &c : ErrorCases()) {
        SCOPED_TRACE(c.Name);
        MsgBoxHook boxes;
        QEventLoop loop;
        bool later = false;
        QTimer::singleShot(0, &loop, c.Throw);
        // Sets the flag and ends the loop after the failing slot; if the exception left exec(),
        // neither would happen.
        QTimer::singleShot(0, &loop, [&] {
            later = true;
            loop.quit();
        });
        loop.exec();
        EXPECT_TRUE(later);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().Text, c.Text);
        EXPECT_EQ(boxes.Last().Flags, c.Flags);
        // The application object passes no owner, so this is null even for rows whose HasOwner is
        // true.
        EXPECT_EQ(boxes.Last().OwnerAtCall, nullptr);
    }
}

TEST(OstrelApplication, ExceptionInASlotOfAClickedButtonIsReported)
{
    MsgBoxHook boxes;
    QPushButton button(QStringLiteral("Lesen"));
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, &button, [&] {
        // Only the first click throws, so the second one shows whether the button still works.
        if (++clicks == 1)
            throw std::runtime_error("Schnittstelle belegt");
    });
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("Schnittstelle belegt"));
    EXPECT_EQ(boxes.Last().Flags, MB_ICONERROR);

    // The button is not left half pressed: the next click arrives and passes.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(boxes.Count(), 1);
}

TEST(OstrelApplication, ExceptionInAnEventHandlerIsReported)
{
    MsgBoxHook boxes;
    ThrowingReceiver receiver;
    receiver.Raise = [] { throw LockConflict; };

    // A posted event: delivered by the event loop, which then goes on to the next one.
    QEventLoop loop;
    // A posted event belongs to Qt and must come from the heap; the event sent below stays with
    // the caller and can live on the stack.
    QCoreApplication::postEvent(&receiver, new QEvent(ThrowingReceiver::EventType()));
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(receiver.Handled, 1);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, DbErrorText(LockConflict));
    EXPECT_EQ(boxes.Last().Flags, MB_ICONWARNING);

    // A sent event: the sender learns that it was not handled and carries on.
    receiver.Raise = [] { throw 7; };
    QEvent sent(ThrowingReceiver::EventType());
    EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &sent));
    EXPECT_EQ(receiver.Handled, 2);
    // The hook still holds the first box, so the second error brings the count to two.
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("Unbekannter Fehler."));
    EXPECT_EQ(boxes.Last().Flags, MB_ICONERROR);
}

TEST(OstrelApplication, AHandlerThatSendsGoesOnAfterTheReceiversError)
{
    MsgBoxHook boxes;
    ThrowingReceiver inner;
    inner.Raise = [] { throw std::runtime_error("innen"); };
    ThrowingReceiver outer;
    bool outerFinished = false;
    outer.Raise = [&] {
        QEvent sent(ThrowingReceiver::EventType());
        // The inner error is caught at the inner delivery, so this call returns and the next line
        // runs. Were it caught only at the outer delivery, outerFinished would stay false and the
        // outer send would return false.
        QCoreApplication::sendEvent(&inner, &sent);
        outerFinished = true;
    };
    QEvent event(ThrowingReceiver::EventType());
    EXPECT_TRUE(QCoreApplication::sendEvent(&outer, &event));
    EXPECT_TRUE(outerFinished);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("innen"));
}

TEST(OstrelApplication, AFailingReportDoesNotEndTheProgram)
{
    MsgBoxHook boxes;
    const MsgBoxFunc answering = MsgBox;
    // The box itself fails while the first error is being reported, so a second exception arises
    // inside the reporting code; it must not leave sendEvent either.
    MsgBox = [](const QString &, int, QWidget *) -> int { throw std::runtime_error("box"); };
    ThrowingReceiver receiver;
    receiver.Raise = [] { throw std::runtime_error("Fehler"); };
    QEvent event(ThrowingReceiver::EventType());
    EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &event));
    // Put back before the hook goes out of scope, so that the failing function does not reach
    // later tests.
    MsgBox = answering;
    EXPECT_EQ(receiver.Handled, 1);
}
