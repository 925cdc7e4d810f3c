// The message-box form and the hooks: buttons, results, default and cancel buttons per flags,
// custom captions, the close box, sizing of long texts, copying, and the test hook itself.
#include "MessageBoxDialog.h"
#include "MsgBoxHook.h"
#include "ProgramSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

namespace
{

// Differs from every button result in the table, so it can stand both for an expected outcome and
// for a result nobody has set.
constexpr int kOpen = 0x7777; // the box stayed open

// One row holds the input for a box and all the outcomes expected of it. The form test and the
// hook test share the rows, which keeps the two in step.
struct ButtonCase {
    // Becomes part of the GoogleTest test name, so it must be unique and free of spaces and
    // punctuation.
    const char *Name;
    // Captions separated by a bar. When empty, the button set comes from Flags; otherwise the
    // captions win and the results are negative.
    QString ButtonCaptions;
    // The last hex digit picks the button set, the next one the icon and the third the default
    // button: 0x124 is set 4 with icon 0x20 and the second button as default.
    int Flags;
    std::vector<QString> Captions; // the shown buttons, left to right
    // Runs parallel to Captions: entry i is the result of clicking the shown button i.
    std::vector<int> Results;
    int Enter;    // result of the default button
    int Escape;   // kOpen: Escape does nothing
    int CloseBox; // kOpen: the close box does nothing
};

// Makes GoogleTest print the row's name for the parameter instead of a dump of its bytes.
void PrintTo(const ButtonCase &c, std::ostream *os)
{
    *os << c.Name;
}

const std::vector<ButtonCase> &ButtonCases()
{
    // Custom results count positions from -1, so the hidden middle of "a||c" still leaves -3 for
    // c. A fourth caption is dropped and Escape then does nothing. An undefined set (0x36) becomes
    // a plain OK box, and a third default among two buttons (0x204) falls back to the first.
    static const std::vector<ButtonCase> cases = {
        {"Ok", "", 0x00, {"&OK"}, {IDOK}, IDOK, IDOK, IDCANCEL},
        {"OkCancel", "", 0x01, {"&OK", "&Abbrechen"}, {IDOK, IDCANCEL}, IDOK, IDCANCEL, IDCANCEL},
        {"AbortRetryIgnore",
         "",
         0x02,
         {"&Abbrechen", "&Wiederholen", "&Ignorieren"},
         {IDABORT, IDRETRY, IDIGNORE},
         IDABORT,
         kOpen,
         kOpen},
        {"YesNoCancel",
         "",
         0x23,
         {"&Ja", "&Nein", "&Abbrechen"},
         {IDYES, IDNO, IDCANCEL},
         IDYES,
         IDCANCEL,
         IDCANCEL},
        {"YesNo", "", 0x24, {"&Ja", "&Nein"}, {IDYES, IDNO}, IDYES, IDNO, IDCANCEL},
        {"RetryCancel",
         "",
         0x05,
         {"&Wiederholen", "&Abbrechen"},
         {IDRETRY, IDCANCEL},
         IDRETRY,
         IDCANCEL,
         IDCANCEL},
        {"UndefinedSetIsOk", "", 0x36, {"&OK"}, {IDOK}, IDOK, IDOK, IDCANCEL},
        {"YesNoDefaultNo", "", 0x124, {"&Ja", "&Nein"}, {IDYES, IDNO}, IDNO, IDNO, IDCANCEL},
        {"YesNoCancelDefaultCancel",
         "",
         0x223,
         {"&Ja", "&Nein", "&Abbrechen"},
         {IDYES, IDNO, IDCANCEL},
         IDCANCEL,
         IDCANCEL,
         IDCANCEL},
        {"ThirdDefaultMissingFallsBack",
         "",
         0x204,
         {"&Ja", "&Nein"},
         {IDYES, IDNO},
         IDYES,
         IDNO,
         IDCANCEL},
        {"RetryIgnoreDefault",
         "",
         0x202,
         {"&Abbrechen", "&Wiederholen", "&Ignorieren"},
         {IDABORT, IDRETRY, IDIGNORE},
         IDIGNORE,
         kOpen,
         kOpen},
        {"CustomTwo", "Ja|Nein", 0x20, {"Ja", "Nein"}, {-1, -2}, -1, -2, IDCANCEL},
        {"CustomThree",
         "OK|Anderer Patient|Abbruch",
         0x30,
         {"OK", "Anderer Patient", "Abbruch"},
         {-1, -2, -3},
         -1,
         -3,
         IDCANCEL},
        {"CustomOne", "Weiter", 0x40, {"Weiter"}, {-1}, -1, -1, IDCANCEL},
        {"CustomDefaultSecond",
         "Aktualisieren|Neuer Patient|Abbrechen",
         0x120,
         {"Aktualisieren", "Neuer Patient", "Abbrechen"},
         {-1, -2, -3},
         -2,
         -3,
         IDCANCEL},
        {"CustomWinsOverFlags", "A|B", 0x04, {"A", "B"}, {-1, -2}, -1, -2, IDCANCEL},
        {"CustomMoreThanThreeNoCancel",
         "a|b|c|d",
         0,
         {"a", "b", "c"},
         {-1, -2, -3},
         -1,
         kOpen,
         IDCANCEL},
        {"CustomEmptyMiddleHidden", "a||c", 0, {"a", "c"}, {-1, -3}, -1, -3, IDCANCEL},
    };
    return cases;
}

// Shows the box without running it modally, so the caller keeps control and can click or press
// keys directly. The caller owns the box.
std::unique_ptr<MessageBoxDialog> PreparedBox(const ButtonCase &c)
{
    auto box = std::make_unique<MessageBoxDialog>();
    // After the button captions and flags come the check box caption, its initial state and the
    // MBO_ options; the empty third argument leaves the window title at its default.
    box->Prepare(QStringLiteral("Kopf"), QStringLiteral("Text"), QString(), c.ButtonCaptions,
                 c.Flags, QString(), false, 0);
    box->show();
    return box;
}

// Works only on a box that has been shown, since children of a hidden window are not visible.
// Positions count shown buttons: for "a||c" entry 1 is Button3.
std::vector<QPushButton *> ShownButtons(const MessageBoxDialog &box)
{
    std::vector<QPushButton *> shown;
    for (QPushButton *b : {box.Button1, box.Button2, box.Button3})
        if (b->isVisible())
            shown.push_back(b);
    return shown;
}

// Runs an action on a freshly prepared box; the result, or kOpen when the box stayed open.
template <typename DialogAction> int ResultAfter(const ButtonCase &c, DialogAction action)
{
    auto box = PreparedBox(c);
    // If the box closes without setting a result, the caller sees this value and not QDialog's
    // initial 0, which could pass for a real answer.
    box->setResult(kOpen);
    action(*box);
    return box->isVisible() ? kOpen : box->result();
}

class ButtonTable : public ::testing::TestWithParam<ButtonCase>
{
};

} // namespace

TEST_P(ButtonTable, CaptionsResultsDefaultAndCancel)
{
    const ButtonCase &c = GetParam();
    auto box = PreparedBox(c);
    const std::vector<QPushButton *> shown = ShownButtons(*box);
    // Has to be ASSERT, because the loop below uses the same index for both lists.
    ASSERT_EQ(shown.size(), c.Captions.size());
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i]->text(), c.Captions[i]) << "button " << i;

    // Each action needs its own box, since the click closes it. The lambda therefore looks the
    // button up again in the new box.
    for (size_t i = 0; i < c.Results.size(); ++i)
        EXPECT_EQ(ResultAfter(c, [i](MessageBoxDialog &b) { ShownButtons(b)[i]->click(); }),
                  c.Results[i])
            << "button " << i;

    // The key goes to the dialog and not to a button, so the default button set by the flags has
    // to react.
    EXPECT_EQ(ResultAfter(c, [](MessageBoxDialog &b) { QTest::keyClick(&b, Qt::Key_Return); }),
              c.Enter);
    EXPECT_EQ(ResultAfter(c, [](MessageBoxDialog &b) { QTest::keyClick(&b, Qt::Key_Escape); }),
              c.Escape);
    // Takes the same path as the window's close box. It often differs from Escape: a Yes/No box
    // gives IDNO for Escape but IDCANCEL here.
    EXPECT_EQ(ResultAfter(c, [](MessageBoxDialog &b) { b.close(); }), c.CloseBox);
}

TEST_P(ButtonTable, HookPseudoAnswersAgreeWithTheForm)
{
    const ButtonCase &c = GetParam();
    // Resolve works out the answer from captions and flags alone, without building a box. If it
    // drifted from the form, scripted tests would pass on answers users never get.
    EXPECT_EQ(MsgBoxHook::Resolve(MsgBoxHook::Enter, c.ButtonCaptions, c.Flags), c.Enter);
    // Where Escape leaves the box open there is no result to compare with.
    if (c.Escape != kOpen) {
        EXPECT_EQ(MsgBoxHook::Resolve(MsgBoxHook::Escape, c.ButtonCaptions, c.Flags), c.Escape);
    }
}

INSTANTIATE_TEST_SUITE_P(MsgBox, ButtonTable, ::testing::ValuesIn(ButtonCases()),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(MsgBoxForm, AbortRetryIgnoreHasNoCloseBox)
{
    MessageBoxDialog box;
    box.Prepare("Fehler", QString(), QString(), QString(), 0x12, QString(), false, 0);
    // The flag goes away for button set 2, whose box can be left only through a button. The Yes/No
    // box below shows that other sets keep it.
    EXPECT_FALSE(box.windowFlags() & Qt::WindowCloseButtonHint);
    MessageBoxDialog other;
    other.Prepare("Frage", QString(), QString(), QString(), 0x24, QString(), false, 0);
    EXPECT_TRUE(other.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST(MsgBoxForm, StayOnTopForSystemAndTaskModal)
{
    // The last two values are the counter-check: no flags at all and a higher bit must both leave
    // the box in the normal window order.
    for (int flags : {0x1000, 0x2000, 0x0, 0x40000}) {
        MessageBoxDialog box;
        box.Prepare("x", QString(), QString(), QString(), flags, QString(), false, 0);
        EXPECT_EQ(bool(box.windowFlags() & Qt::WindowStaysOnTopHint),
                  flags == 0x1000 || flags == 0x2000)
            << std::hex << flags;
    }
}

TEST(MsgBoxForm, CaptionIsApplicationTitleUnlessGiven)
{
    MessageBoxDialog box;
    box.Prepare("x", QString(), QString(), QString(), 0, QString(), false, 0);
    // An empty caption argument stands for the application title.
    EXPECT_EQ(box.windowTitle(), ApplicationTitle());
    MessageBoxDialog titled;
    titled.Prepare("x", QString(), QStringLiteral("Konverter"), QString(), 0, QString(), false, 0);
    EXPECT_EQ(titled.windowTitle(), "Konverter");
}

TEST(MsgBoxForm, IconByFlags)
{
    // Icons exist for 0x10 to 0x40. The value 0x50 lies past them and must show none, just like
    // 0x00.
    for (int flags : {0x00, 0x10, 0x20, 0x30, 0x40, 0x50}) {
        MessageBoxDialog box;
        box.Prepare("x", QString(), QString(), QString(), flags, QString(), false, 0);
        // The visibility check below needs a shown window.
        box.show();
        const bool hasIcon = flags >= 0x10 && flags <= 0x40;
        EXPECT_EQ(box.ImgIcon->isVisible(), hasIcon) << std::hex << flags;
    }
}

TEST(MsgBoxForm, ShortTextKeepsDesignHeightAndFitsWidthToButtons)
{
    MessageBoxDialog box;
    box.Prepare("OK?", QString(), QString(), QString(), 0x24, QString(), false, 0);
    EXPECT_EQ(box.ScrollBox->height(), 33);
    // Comes to 112 pixels. Prepare does all the sizing, so the box need not be shown to be
    // measured.
    EXPECT_EQ(box.height(), 12 + 33 + 20 + 47);
    // two buttons at 60 and 160, 90 wide: the text area reaches the second one's right edge
    EXPECT_EQ(box.ScrollBox->width(), 190);
    // The second button ends at 160 + 90 = 250, and 12 pixels of margin make 262.
    EXPECT_EQ(box.width(), 60 + 190 + 12);
}

TEST(MsgBoxForm, LongTextScrollsAndKeepsTheBox200PixelsBelowScreenHeight)
{
    // Two hundred lines need more height than the box may take, which forces the scrolling case.
    QStringList lines;
    for (int i = 1; i <= 200; ++i)
        lines << QStringLiteral("Zeile %1").arg(i);
    MessageBoxDialog box;
    box.Prepare("Kopf", lines.join("\r\n"), QString(), QString(), 0x40, QString(), false, 0);
    box.show();
    // Lets pending layout events run, so that the viewport size and scroll range are final before
    // they are measured.
    QTest::qWait(0);
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    // The limit follows the screen: at 1080 pixels the box is 880 high.
    EXPECT_EQ(box.height(), screenHeight - 200);
    EXPECT_GT(box.PaintBox->height(), box.ScrollBox->viewport()->height());
    EXPECT_GT(box.ScrollBox->verticalScrollBar()->maximum(), 0);
    // the scroll bar takes no room from the text
    EXPECT_GE(box.ScrollBox->viewport()->width(), box.PaintBox->width());
}

TEST(MsgBoxForm, WideButtonCaptionsWidenAllButtons)
{
    MessageBoxDialog box;
    box.Prepare("x", QString(), QString(), QStringLiteral("Ein sehr langer Knopftext|Nein"), 0,
                QString(), false, 0);
    const int width = box.Button1->width();
    // Shows that the long caption really exceeds the 90 pixel design width; otherwise the equal
    // widths below would prove nothing.
    EXPECT_GT(width, 90);
    EXPECT_EQ(box.Button2->width(), width);
    // Widened buttons are placed anew with a gap of 16, while the design positions 60 and 160
    // leave 10.
    EXPECT_EQ(box.Button2->x(), box.Button1->x() + width + 16);
}

TEST(MsgBoxForm, CheckBoxShownWithCaptionAndState)
{
    MessageBoxDialog box;
    box.Prepare("Datei erstellt", QString(), QString(), QString(), 0x40, QStringLiteral("Anzeigen"),
                true, 0);
    box.show();
    EXPECT_TRUE(box.PnlDsa->isVisible());
    EXPECT_EQ(box.ChkDsa->text(), "Anzeigen");
    EXPECT_TRUE(box.ChkDsa->isChecked());
    EXPECT_EQ(box.width(), 477); // design width stays with the check box
    // The same sum as for a short text plus 25 for the check box panel: 137 instead of 112.
    EXPECT_EQ(box.height(), 25 + 12 + 33 + 20 + 47);
    MessageBoxDialog plain;
    plain.Prepare("x", QString(), QString(), QString(), 0, QString(), false, 0);
    plain.show();
    EXPECT_FALSE(plain.PnlDsa->isVisible());
}

TEST(MsgBoxForm, CtrlCCopiesHeadlineEmptyLineAndBody)
{
    MessageBoxDialog box;
    // Trailing blanks and line breaks in both texts must vanish from the copy, and the inner CR LF
    // must come out as a single line feed.
    box.Prepare("Kopf  \r\n", "Erste Zeile\r\nZweite Zeile\r\n", QString(), QString(), 0, QString(),
                false, 0);
    box.show();
    // Keeps text from an earlier copy from satisfying the check.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Kopf\n\nErste Zeile\nZweite Zeile");
    EXPECT_TRUE(box.isVisible());

    MessageBoxDialog headlineOnly;
    headlineOnly.Prepare("Nur Kopf", QString(), QString(), QString(), 0, QString(), false, 0);
    // The menu action works on a box that was never shown. With no body, the copy must end after
    // the headline, without the empty separator line.
    headlineOnly.MnuCopy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Nur Kopf");
}

TEST(MsgBoxForm, UnbreakableTextKeepsTheBox200PixelsNarrowerThanTheScreen)
{
    MessageBoxDialog box;
    // One word of 2000 letters offers no place to wrap, so only the width limit can stop the box
    // from growing. On a screen 1920 pixels wide that gives 1720.
    box.Prepare(QString(2000, QLatin1Char('W')), QString(), QString(), QString(), 0, QString(),
                false, 0);
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    EXPECT_EQ(box.width(), screenWidth - 200);
}

TEST(MsgBoxForm, LightYellowBlinkingIconAndOneFlash)
{
    MessageBoxDialog box;
    // The options are single bits combined in the last argument, apart from the flags that choose
    // icon and buttons.
    box.Prepare("Achtung", QString(), QString(), QString(), 0x30, QString(), false,
                MBO_LIGHTYELLOW | MBO_BLINKICON | MBO_FLASH);
    box.show();
    EXPECT_EQ(box.palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0x80));
    EXPECT_TRUE(box.TimBlink->isActive());
    EXPECT_EQ(box.TimBlink->interval(), 500);
    EXPECT_TRUE(box.ImgIcon->isVisible());
    // Calls the timer's handler directly instead of waiting 500 ms. No event loop runs in between,
    // so each call is exactly one toggle: hidden, then visible again.
    box.TimBlinkTimer();
    EXPECT_FALSE(box.ImgIcon->isVisible());
    box.TimBlinkTimer();
    EXPECT_TRUE(box.ImgIcon->isVisible());

    MessageBoxDialog plain;
    plain.Prepare("x", QString(), QString(), QString(), 0x30, QString(), false, 0);
    EXPECT_FALSE(plain.TimBlink->isActive());
}

// ---- the real modal box through the hooks -----------------------------------------------------

class MsgBoxHooks : public ::testing::Test
{
protected:
    // The order matters: InitMisc installs the plain default and leaves MsgBoxEx empty, so running
    // it second would undo the form's hooks.
    void SetUp() override
    {
        InitMisc();
        InitFrmMsgBox();
    }
    // The hooks are globals. Clearing them keeps a later test from opening a real modal box that
    // nobody answers.
    void TearDown() override
    {
        MsgBox = nullptr;
        MsgBoxEx = nullptr;
        MsgBoxDsa = nullptr;
    }
};

TEST_F(MsgBoxHooks, YesNoQuestionEscapeGivesNo)
{
    // Must exist before the call, because MsgBox blocks until the box is closed and the test
    // cannot act in the meantime.
    ModalAnswerer answer(ModalAnswerer::PressKey(Qt::Key_Escape));
    EXPECT_EQ(MsgBox("Löschen?", 0x24, nullptr), IDNO);
    EXPECT_TRUE(answer.Answered());
}

TEST_F(MsgBoxHooks, YesNoClickYes)
{
    // The caption is given without the ampersand that marks the shortcut in "&Ja".
    ModalAnswerer answer(ModalAnswerer::ClickButton("Ja"));
    EXPECT_EQ(MsgBox("Löschen?", 0x24, nullptr), IDYES);
}

TEST_F(MsgBoxHooks, CustomCaptionsReturnNegativeResultsThroughMsgBoxEx)
{
    const struct {
        QString Click;
        int Result;
    } cases[] = {{"OK", -1}, {"Anderer Patient", -2}, {"Abbruch", -3}};
    for (const auto &c : cases) {
        // A new answerer is made for each box and goes out of scope before the next one.
        ModalAnswerer answer(ModalAnswerer::ClickButton(c.Click));
        EXPECT_EQ(
            MsgBoxEx("Patient", "Anderer Patient?", "OK|Anderer Patient|Abbruch", 0x30, nullptr),
            c.Result);
    }
    // With custom captions Escape takes the last button, here the second of two, hence -2.
    ModalAnswerer escape(ModalAnswerer::PressKey(Qt::Key_Escape));
    EXPECT_EQ(MsgBoxEx("Zeitraum löschen", "Wirklich?", "Ja|Nein", 0x20, nullptr), -2);
}

TEST_F(MsgBoxHooks, MsgBoxFormMakesResultPositive)
{
    // a box without custom buttons cannot give a negative result; the close box gives IDCANCEL
    ModalAnswerer answer([](QWidget *dialog) { dialog->close(); });
    // Escape would give IDOK on this one-button box, so only closing it can produce IDCANCEL.
    EXPECT_EQ(MsgBox("Info", 0x40, nullptr), IDCANCEL);
}

TEST_F(MsgBoxHooks, AbortRetryIgnoreIgnoresEscapeAndCloseBox)
{
    // Runs while MsgBox is blocked. Escape and close come first and must have no effect; the click
    // at the end is what lets MsgBox return.
    ModalAnswerer answer([](QWidget *dialog) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        dialog->close();
        EXPECT_TRUE(dialog->isVisible());
        ModalAnswerer::ClickButton("Wiederholen")(dialog);
    });
    EXPECT_EQ(MsgBox("Übertragung fehlgeschlagen", 0x12, nullptr), IDRETRY);
}

TEST_F(MsgBoxHooks, OwnerIsTheDialogsParent)
{
    QWidget owner;
    owner.show();
    QWidget *parentSeen = nullptr;
    // The parent has to be read while the box is open; afterwards only the stored pointer is
    // compared.
    ModalAnswerer answer([&parentSeen](QWidget *dialog) {
        parentSeen = dialog->parentWidget();
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(MsgBoxEx("Kopf", "Text", QString(), 0, &owner), IDOK);
    EXPECT_EQ(parentSeen, &owner);
}

TEST_F(MsgBoxHooks, DsaCheckBoxStateGoesInAndOut)
{
    bool checked = false;
    ModalAnswerer tick([](QWidget *dialog) {
        auto *box = qobject_cast<MessageBoxDialog *>(dialog);
        // ASSERT leaves only this lambda, not the test, so the lines after it are skipped while
        // MsgBoxDsa is still waiting.
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->ChkDsa->isChecked());
        EXPECT_EQ(box->ChkDsa->text(), "Anzeigen");
        box->ChkDsa->click();
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    // The variable is passed by reference: its value sets the check box on opening and receives
    // the final state on return, here false to true.
    EXPECT_EQ(MsgBoxDsa("Datei wurde korrekt erstellt. ", "Anzeigen", checked, 0x40, 0), IDOK);
    EXPECT_TRUE(checked);

    ModalAnswerer untick([](QWidget *dialog) {
        auto *box = qobject_cast<MessageBoxDialog *>(dialog);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->ChkDsa->isChecked());
        box->ChkDsa->click();
        // Escape counts as OK on a one-button box, and the unticked state must still be written
        // back.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(MsgBoxDsa("Datei wurde korrekt erstellt. ", "Anzeigen", checked, 0x40, 0), IDOK);
    EXPECT_FALSE(checked);
}

TEST_F(MsgBoxHooks, DefaultMsgBoxBeforeTheFormIsInstalled)
{
    // Puts the default box back over the form that SetUp installed. It must still map Escape to
    // No, but offers no MsgBoxEx.
    InitMisc();
    ModalAnswerer answer(ModalAnswerer::PressKey(Qt::Key_Escape));
    EXPECT_EQ(MsgBox("Frage?", 0x24, nullptr), IDNO);
    EXPECT_TRUE(answer.Answered());
    EXPECT_FALSE(MsgBoxEx);
}

// ---- the test hook ------------------------------------------------------------------------------

TEST(MsgBoxHook, AnswersFromScriptRecordsAndRestores)
{
    MsgBox = [](const QString &, int, QWidget *) { return 42; };
    MsgBoxEx = nullptr;
    {
        QWidget owner;
        MsgBoxHook boxes;
        // The two answers are used up in order, whichever hook function asks. The third box finds
        // the script empty and gets the default answer.
        boxes.Answer(IDNO).Answer(-2).SetDefaultAnswer(IDCANCEL);
        EXPECT_EQ(MsgBox("eins", 0x24, &owner), IDNO);
        EXPECT_EQ(MsgBoxEx("Kopf", "zwei", "Ja|Nein", 0x20, nullptr), -2);
        EXPECT_EQ(MsgBox("drei", 0x23, nullptr), IDCANCEL);
        ASSERT_EQ(boxes.Count(), 3);
        EXPECT_EQ(boxes.At(0).Kind, ShownMsgBox::Plain);
        EXPECT_EQ(boxes.At(0).Text, "eins");
        EXPECT_EQ(boxes.At(0).Flags, 0x24);
        EXPECT_EQ(boxes.At(0).Owner, &owner);
        EXPECT_EQ(boxes.At(1).Kind, ShownMsgBox::Ex);
        EXPECT_EQ(boxes.At(1).Headline, "Kopf");
        EXPECT_EQ(boxes.At(1).Text, "zwei");
        EXPECT_EQ(boxes.At(1).ButtonCaptions, "Ja|Nein");
        EXPECT_EQ(boxes.Last().Result, IDCANCEL);
        {
            // A nested hook has its own script and record. With no answer and no default set, it
            // behaves as if Enter were pressed.
            MsgBoxHook inner;
            EXPECT_EQ(MsgBox("innen", 0x124, nullptr), IDNO); // Enter: default button Nein
            EXPECT_EQ(inner.Count(), 1);
        }
        // The outer hook is active again with its default answer, and its count of 4 shows that
        // the inner box was not recorded here.
        EXPECT_EQ(MsgBox("vier", 0, nullptr), IDCANCEL);
        EXPECT_EQ(boxes.Count(), 4);
    }
    EXPECT_EQ(MsgBox("nachher", 0, nullptr), 42);
    EXPECT_FALSE(MsgBoxEx);
    // Removes the marker function, which would otherwise answer 42 in later tests.
    MsgBox = nullptr;
}

TEST(MsgBoxHook, DsaAnswerSetsCheckBox)
{
    MsgBoxHook boxes;
    boxes.AnswerDsa(IDOK, true).Answer(IDOK);
    bool checked = false;
    EXPECT_EQ(MsgBoxDsa("Datei erstellt", "Anzeigen", checked, 0x40, 0), IDOK);
    EXPECT_TRUE(checked);
    EXPECT_EQ(boxes.Last().DsaCaption, "Anzeigen");
    // Records the state passed in, not the one handed back, so it is still false although checked
    // is now true.
    EXPECT_FALSE(boxes.Last().DsaCheckedIn);
    EXPECT_EQ(MsgBoxDsa("Datei erstellt", "Anzeigen", checked, 0x40, 0), IDOK);
    EXPECT_TRUE(checked); // a plain answer leaves the check box as it was
    EXPECT_TRUE(boxes.Last().DsaCheckedIn);
}
