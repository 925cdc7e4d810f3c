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

MsgBoxHook::MsgBoxHook() : FPrevMsgBox(MsgBox), FPrevMsgBoxEx(MsgBoxEx), FPrevMsgBoxDsa(MsgBoxDsa)
{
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
        box.DsaCheckedIn = checked;
        box.Flags = flags;
        box.Options = options;
        return Record(std::move(box), &checked);
    };
}

MsgBoxHook::~MsgBoxHook()
{
    MsgBox = FPrevMsgBox;
    MsgBoxEx = FPrevMsgBoxEx;
    MsgBoxDsa = FPrevMsgBoxDsa;
}

MsgBoxHook &MsgBoxHook::Answer(int result)
{
    FAnswers.push_back({result, false, false});
    return *this;
}

MsgBoxHook &MsgBoxHook::AnswerDsa(int result, bool checked)
{
    FAnswers.push_back({result, true, checked});
    return *this;
}

MsgBoxHook &MsgBoxHook::SetDefaultAnswer(int result)
{
    FDefaultAnswer = result;
    return *this;
}

const ShownMsgBox &MsgBoxHook::At(int index) const
{
    return FShown.at(size_t(index));
}

const ShownMsgBox &MsgBoxHook::Last() const
{
    return FShown.at(FShown.size() - 1);
}

int MsgBoxHook::Resolve(int answer, const QString &buttonCaptions, int flags)
{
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
    Scripted next{FDefaultAnswer, false, false};
    if (!FAnswers.empty()) {
        next = FAnswers.front();
        FAnswers.pop_front();
    }
    if (checked && next.SetsChecked)
        *checked = next.Checked;
    box.Result = Resolve(next.Result, box.ButtonCaptions, box.Flags);
    FShown.push_back(box);
    return box.Result;
}

// ---- ModalAnswerer
// ------------------------------------------------------------------------------

ModalAnswerer::ModalAnswerer(DialogAction action, int timeoutMsec)
    : FAction(std::move(action)), FPollsLeft(qMax(1, timeoutMsec / kPollMsec))
{
    FTimer.setInterval(kPollMsec);
    connect(&FTimer, &QTimer::timeout, this, &ModalAnswerer::Poll);
    FTimer.start();
}

ModalAnswerer::~ModalAnswerer()
{
    FTimer.stop();
}

void ModalAnswerer::Poll()
{
    QWidget *dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible()) {
        if (--FPollsLeft <= 0)
            FTimer.stop();
        return;
    }
    FTimer.stop();
    FAnswered = true;
    FDialog = dialog;
    FAction(dialog);
    QTimer::singleShot(kStuckCheckMsec, this, &ModalAnswerer::CloseIfStillOpen);
}

void ModalAnswerer::CloseIfStillOpen()
{
    if (!FDialog || !FDialog->isVisible())
        return;
    ADD_FAILURE() << "the answered dialog is still open";
    if (auto *dialog = qobject_cast<QDialog *>(FDialog.data()))
        dialog->done(kStuck);
    else
        FDialog->hide();
}

ModalAnswerer::DialogAction ModalAnswerer::PressKey(int key, Qt::KeyboardModifiers modifiers)
{
    return [key, modifiers](QWidget *dialog) { QTest::keyClick(dialog, Qt::Key(key), modifiers); };
}

ModalAnswerer::DialogAction ModalAnswerer::ClickButton(const QString &caption)
{
    return [caption](QWidget *dialog) {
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
