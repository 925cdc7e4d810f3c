/*
 * Answers message boxes and modal dialogs for tests in two separate ways. MsgBoxHook swaps the
 * three global box functions for lambdas that describe the call in a ShownMsgBox and pass it to
 * Record(), which picks the answer, resolves it and stores the box, so no window opens.
 * ModalAnswerer leaves the real dialog alone: its timer fires inside the dialog's own event loop,
 * runs the action once and later checks that the dialog has closed.
 */
#include "MsgBoxHook.h"

#include "MessageBoxDialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTest>

namespace
{

constexpr int kPollMsec = 10;
constexpr int kStuckCheckMsec = 200;

QString WithoutAmpersands(QString caption)
{
    return caption.remove(QLatin1Char('&'));
}

} // namespace

// ---- MsgBoxHook
// ---------------------------------------------------------------------------------

MsgBoxHook::MsgBoxHook()
    : m_prevMsgBox(MsgBox), m_prevMsgBoxEx(MsgBoxEx), m_prevMsgBoxDsa(MsgBoxDsa)
{
    // The lambdas hold this, so the hook must stay alive while they are installed. Nested hooks
    // must end in reverse order, as each puts back the functions it found.
    MsgBox = [this](const QString &text, int flags, QWidget *owner) {
        ShownMsgBox box;
        box.Kind = ShownMsgBox::Plain;
        box.Text = text;
        box.Flags = flags;
        box.Owner = owner;
        box.OwnerAtCall = owner;
        return Record(std::move(box), nullptr);
    };
    MsgBoxEx = [this](const QString &headline, const QString &text, const QString &buttonCaptions,
                      int flags, QWidget *owner) {
        ShownMsgBox box;
        box.Kind = ShownMsgBox::Ex;
        box.Headline = headline;
        box.Text = text;
        box.ButtonCaptions = buttonCaptions;
        box.Flags = flags;
        box.Owner = owner;
        box.OwnerAtCall = owner;
        return Record(std::move(box), nullptr);
    };
    MsgBoxDsa = [this](const QString &text, const QString &dsaCaption, bool &checked, int flags,
                       int options) {
        ShownMsgBox box;
        box.Kind = ShownMsgBox::Dsa;
        box.Text = text;
        box.DsaCaption = dsaCaption;
        // Read before Record() runs, which may overwrite checked through the pointer.
        box.DsaCheckedIn = checked;
        box.Flags = flags;
        box.Options = options;
        return Record(std::move(box), &checked);
    };
}

MsgBoxHook::~MsgBoxHook()
{
    MsgBox = m_prevMsgBox;
    MsgBoxEx = m_prevMsgBoxEx;
    MsgBoxDsa = m_prevMsgBoxDsa;
}

MsgBoxHook &MsgBoxHook::Answer(int result)
{
    m_answers.push_back({result, false, false});
    return *this;
}

MsgBoxHook &MsgBoxHook::AnswerDsa(int result, bool checked)
{
    m_answers.push_back({result, true, checked});
    return *this;
}

MsgBoxHook &MsgBoxHook::SetDefaultAnswer(int result)
{
    m_defaultAnswer = result;
    return *this;
}

const ShownMsgBox &MsgBoxHook::At(int index) const
{
    // A bad index throws std::out_of_range; a negative one becomes a huge size_t and throws too.
    // The reference holds only until the next box is recorded, since the vector may move its
    // elements.
    return m_shown.at(size_t(index));
}

const ShownMsgBox &MsgBoxHook::Last() const
{
    // With no box recorded, 0 - 1 wraps to the largest size and at() throws.
    return m_shown.at(m_shown.size() - 1);
}

int MsgBoxHook::Resolve(int answer, const QString &buttonCaptions, int flags)
{
    // Any other number is passed on without checking that the box has such a button.
    if (answer != Enter && answer != Escape)
        return answer;
    const MessageBoxButtonSet set = MsgBoxButtonSet(buttonCaptions, flags);
    if (answer == Enter)
        return set.Buttons[size_t(set.DefaultButton)].Result;
    if (set.CancelButton < 0) {
        ADD_FAILURE() << "Escape answered a message box that has no cancel button (flags 0x"
                      << QString::number(flags, 16).toStdString() << ")";
        return IDCANCEL;
    }
    return set.Buttons[size_t(set.CancelButton)].Result;
}

int MsgBoxHook::Record(ShownMsgBox box, bool *checked)
{
    Scripted next{m_defaultAnswer, false, false};
    // Boxes of every kind draw from the same queue. An entry from Answer(), or the default answer,
    // leaves the check box as the caller set it; an entry from AnswerDsa() taken by another kind
    // of box gives only its result.
    if (!m_answers.empty()) {
        next = m_answers.front();
        m_answers.pop_front();
    }
    if (checked && next.SetsChecked)
        *checked = next.Checked;
    box.Result = Resolve(next.Result, box.ButtonCaptions, box.Flags);
    m_shown.push_back(box);
    return box.Result;
}

// ---- ModalAnswerer
// ------------------------------------------------------------------------------

ModalAnswerer::ModalAnswerer(DialogAction action, int timeoutMsec)
    : m_action(std::move(action)), m_pollsLeft(qMax(1, timeoutMsec / kPollMsec))
{
    // The time-out is counted in timer ticks: 5000 ms gives 500 polls, and a value below 10 ms
    // still gives one.
    m_timer.setInterval(kPollMsec);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::Poll);
    m_timer.start();
}

ModalAnswerer::~ModalAnswerer()
{
    m_timer.stop();
}

void ModalAnswerer::Poll()
{
    QWidget *dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible()) {
        if (--m_pollsLeft <= 0)
            m_timer.stop();
        return;
    }
    // Stopped before the action, because an action that runs an event loop of its own would
    // otherwise let Poll() start it a second time.
    m_timer.stop();
    m_answered = true;
    m_dialog = dialog;
    m_action(dialog);
    // Counted from the return of the action, and dropped if the answerer is destroyed first.
    QTimer::singleShot(kStuckCheckMsec, this, &ModalAnswerer::CloseIfStillOpen);
}

void ModalAnswerer::CloseIfStillOpen()
{
    // m_dialog is a QPointer, so a dialog already deleted reads as null here.
    if (!m_dialog || !m_dialog->isVisible())
        return;
    ADD_FAILURE() << "the answered dialog is still open";
    if (auto *dialog = qobject_cast<QDialog *>(m_dialog.data()))
        dialog->done(kStuck);
    else
        m_dialog->hide();
}

ModalAnswerer::DialogAction ModalAnswerer::PressKey(int key, Qt::KeyboardModifiers modifiers)
{
    return [key, modifiers](QWidget *dialog) { QTest::keyClick(dialog, Qt::Key(key), modifiers); };
}

ModalAnswerer::DialogAction ModalAnswerer::ClickButton(const QString &caption)
{
    return [caption](QWidget *dialog) {
        // Searches nested children as well and clicks the first visible match. Both captions lose
        // their ampersands, so "&Nein" finds "Nein" and the other way round.
        const auto buttons = dialog->findChildren<QAbstractButton *>();
        for (QAbstractButton *button : buttons) {
            if (button->isVisible() &&
                WithoutAmpersands(button->text()) == WithoutAmpersands(caption)) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no visible button \"" << caption.toStdString() << "\" in the dialog";
    };
}
