// Test helpers for message boxes, so that no test ever blocks on a dialog.
//
// 1. MsgBoxHook answers MsgBox, MsgBoxEx and MsgBoxDsa from a script and records each box.
//    It installs itself on construction and puts the previous hooks back on destruction.
//
//        MsgBoxHook boxes;                         // unscripted boxes: "Enter" (default button)
//        boxes.Answer(IDYES).Answer(-2);            // queued answers, taken in order
//        boxes.SetDefaultAnswer(IDNO);              // once the queue is empty
//        boxes.Answer(MsgBoxHook::Escape);         // what Escape would give (the cancel button)
//        boxes.AnswerDsa(IDOK, true);               // MsgBoxDsa: button and the check box left
//        ticked RunCodeUnderTest(); ASSERT_EQ(boxes.Count(), 2); EXPECT_EQ(boxes.At(0).Flags,
//        0x24); EXPECT_EQ(boxes.Last().Headline, "Zeitraum löschen");
//        EXPECT_TRUE(boxes.Last().Text.contains("..."));
//        EXPECT_EQ(boxes.Last().Owner, &frame);
//
//    Hooks nest: an inner MsgBoxHook takes over until it is destroyed.
//    The pseudo answers Enter and Escape are worked out from the box's flags and button captions
//    as the real box would: Enter gives the default button's result; Escape the cancel button's
//    (a box without one, abort/retry/ignore, cannot be escaped: the test fails, IDCANCEL returns).
//
// 2. ModalAnswerer answers the real modal dialog (MessageBoxDialog or any QDialog) that the code
// under
//    test opens with exec(): it waits for the active modal widget and runs the action on it.
//
//        ModalAnswerer answer([](QWidget *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
//        const int result = MsgBoxFormEx("Kopf", "Text", "Ja|Nein", 0x20, nullptr);
//        EXPECT_TRUE(answer.Answered());
//
//    Helpers for the action: ModalAnswerer::PressKey(Qt::Key_Return) and
//    ModalAnswerer::ClickButton("&Nein") (matches the caption with or without "&").
//    When the action leaves the dialog open, the answerer fails the test and closes the dialog
//    with ModalAnswerer::kStuck, so the test goes on instead of hanging. With no dialog within
//    the time-out, Answered() stays false.
#pragma once

#include "ProgramSupport.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <vector>

// One message box as the code under test asked for it.
struct ShownMsgBox {
    enum BoxKind { Plain, Ex, Dsa };
    BoxKind Kind = Plain;
    QString Headline;       // MsgBoxEx: the bold headline; empty otherwise
    QString Text;           // MsgBox, MsgBoxDsa: the text; MsgBoxEx: the text below the headline
    QString ButtonCaptions; // MsgBoxEx: "a|b|c" or empty
    int Flags = 0;
    QPointer<QWidget> Owner;
    QWidget *OwnerAtCall = nullptr; // the raw pointer, for comparing after the owner is gone
    QString DsaCaption;             // MsgBoxDsa: the check box's caption
    bool DsaCheckedIn = false;
    int Options = 0;
    int Result = 0; // what the hook answered
};

class MsgBoxHook
{
public:
    // Pseudo answers, resolved per box from its flags and button captions.
    static constexpr int Enter = 0x7FFF0001;
    static constexpr int Escape = 0x7FFF0002;

    MsgBoxHook();
    ~MsgBoxHook();
    MsgBoxHook(const MsgBoxHook &) = delete;
    MsgBoxHook &operator=(const MsgBoxHook &) = delete;

    MsgBoxHook &Answer(int result);
    // For MsgBoxDsa: the result and the check-box state the "user" leaves.
    MsgBoxHook &AnswerDsa(int result, bool checked);
    MsgBoxHook &SetDefaultAnswer(int result);

    int Count() const { return int(m_shown.size()); }
    const ShownMsgBox &At(int index) const;
    const ShownMsgBox &Last() const;
    const std::vector<ShownMsgBox> &Shown() const { return m_shown; }
    void Clear() { m_shown.clear(); }

    // The result a pseudo answer (Enter, Escape) gives for a box; other answers pass unchanged.
    static int Resolve(int answer, const QString &buttonCaptions, int flags);

private:
    struct Scripted {
        int Result;
        bool SetsChecked;
        bool Checked;
    };
    int Record(ShownMsgBox box, bool *checked);

    std::deque<Scripted> m_answers;
    int m_defaultAnswer = Enter;
    std::vector<ShownMsgBox> m_shown;
    MsgBoxFunc m_prevMsgBox;
    MsgBoxExFunc m_prevMsgBoxEx;
    MsgBoxDsaFunc m_prevMsgBoxDsa;
};

class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    using DialogAction = std::function<void(QWidget *dialog)>;
    static constexpr int kStuck = -9999;

    explicit ModalAnswerer(DialogAction action, int timeoutMsec = 5000);
    ~ModalAnswerer() override;

    bool Answered() const { return m_answered; }

    static DialogAction PressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    static DialogAction ClickButton(const QString &caption);

private:
    void Poll();
    void CloseIfStillOpen();

    DialogAction m_action;
    QTimer m_timer;
    int m_pollsLeft;
    bool m_answered = false;
    QPointer<QWidget> m_dialog;
};
