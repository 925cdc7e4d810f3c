// The one check of texts before they are stored (TextStorageCheck.h): a table of characters and
// texts as typed into dialogs and as taken from files, the messages in the program's language,
// and the dialog's way of telling (focus and warning box).
#include "MsgBoxHook.h"
#include "TextStorageCheck.h"
#include "Translation.h"

#include <gtest/gtest.h>

#include <QLineEdit>

namespace
{

// Tests TextStorageCheck from three sides: Problem for texts typed into dialogs, FileProblem for
// texts taken from files, and Accept, which ties the check to an edit and its dialog. The first
// two return the message itself, so their tables compare whole sentences, with an empty one for an
// acceptable text. Accept returns a bool and is judged by its side effects, the message box and
// the focus. The German prefix here is shared by the tests that expect a list of refused
// characters after it.
const QString NotStorable = QStringLiteral("Folgende Zeichen können nicht gespeichert werden: ");

} // namespace

TEST(TextStorageCheck, TypedTexts)
{
    const TextStorageCheck check;
    const struct {
        const char *Name;
        QString Text;
        // 0 sets no limit: the 16 characters of the first row pass with it.
        int MaxLength;
        // The label as the dialog shows it. The message is expected to drop a single & and to turn
        // && into one, so "Str&aße && Nr." becomes "Straße & Nr.".
        QString Field;
        // Where two rules are broken the characters win: "Łódź" with a limit of 2 reports Ł and ź,
        // not its length of 4.
        QString Problem;
    } cases[] = {
        {"latin-1", QStringLiteral("Müller-Weiß, Ærø"), 0, {}, {}},
        {"windows code page", QStringLiteral("5 € – „gut“ Šimek Œuvre …"), 0, {}, {}},
        {"empty", QString(), 60, QStringLiteral("&Name"), {}},
        {"line breaks and tabs typed into a memo", QStringLiteral("a\r\nb\tc\n"), 0, {}, {}},
        {"polish and chinese",
         QStringLiteral("Kontrolle Łódź 王"),
         0,
         {},
         NotStorable + QStringLiteral("Łź王")},
        {"each character once", QStringLiteral("şşŞ"), 0, {}, NotStorable + QStringLiteral("şŞ")},
        {"outside the BMP",
         QString::fromUcs4(U"ok \U0001F600"),
         0,
         {},
         NotStorable + QString::fromUcs4(U"\U0001F600")},
        {"characters before length", QStringLiteral("Łódź"), 2, QStringLiteral("&Ort"),
         NotStorable + QStringLiteral("Łź")},
        {"as long as the column", QString(60, QLatin1Char('x')), 60, QStringLiteral("&Name"), {}},
        {"longer than the column", QString(61, QLatin1Char('x')), 60, QStringLiteral("&Name"),
         QStringLiteral("Das Feld \"Name\" darf höchstens 60 Zeichen enthalten.")},
        {"accelerators of the label", QStringLiteral("abc"), 2, QStringLiteral("Str&aße && Nr."),
         QStringLiteral("Das Feld \"Straße & Nr.\" darf höchstens 2 Zeichen enthalten.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(check.Problem(c.Text, c.MaxLength, c.Field), c.Problem);
    }
}

TEST(TextStorageCheck, TextsFromFiles)
{
    const TextStorageCheck check;
    // Names the field but not the offending code, unlike the message for unstorable characters,
    // which lists them.
    const QString control = QStringLiteral("Das Feld \"3101\" enthält Steuerzeichen.");
    const struct {
        const char *Name;
        QString Text;
        int MaxLength;
        // Lets carriage return, line feed and tab through. U+0001, U+0081 and U+0085 are still
        // refused with it set.
        bool SeveralLines;
        QString Problem;
    } cases[] = {
        {"a name", QStringLiteral("Jörg „Jo“ Šimek"), 60, false, {}},
        {"NUL", QStringLiteral("Ab") + QChar(0) + QStringLiteral("cd"), 60, false, control},
        {"tab in one line", QStringLiteral("a\tb"), 60, false, control},
        {"line feed in one line", QStringLiteral("a\nb"), 60, false, control},
        {"escape",
         QStringLiteral("a\x1B"
                        "b"),
         60, false, control},
        {"delete", QStringLiteral("a\x7F"), 60, false, control},
        {"C1 code", QStringLiteral("a\u0085"), 0, true, control},
        {"unassigned byte of the code page", QStringLiteral("a\u0081"), 0, true, control},
        {"line breaks and tabs of a remark", QStringLiteral("a\r\nb\tc\nd\re"), 0, true, {}},
        {"other control in a remark", QStringLiteral("a\r\n\x01"), 0, true, control},
        {"character of the IBM PC set", QStringLiteral("\u0393amma"), 60, false,
         QStringLiteral("Das Feld \"3101\" enthält Zeichen, die nicht gespeichert werden "
                        "können: \u0393")},
        {"too long", QString(61, QLatin1Char('x')), 60, false,
         QStringLiteral("Das Feld \"3101\" darf höchstens 60 Zeichen enthalten.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(check.FileProblem(c.Text, c.MaxLength, QStringLiteral("3101"), c.SeveralLines),
                  c.Problem);
    }
}

TEST(TextStorageCheck, MessagesInTheProgramsLanguage)
{
    LanguageSwitcher dispatcher;
    const TextStorageCheck check(&dispatcher);
    EXPECT_EQ(check.Problem(QStringLiteral("Ł")), NotStorable + QStringLiteral("Ł"));
    // The same check object has to answer in English from here on, so the language must be taken
    // at each call and not once at construction.
    dispatcher.SetActiveLanguage(langEnglish);
    EXPECT_EQ(check.Problem(QStringLiteral("Ł")),
              QStringLiteral("The following characters cannot be stored: Ł"));
    EXPECT_EQ(check.Problem(QStringLiteral("abc"), 2, QStringLiteral("&Name")),
              QStringLiteral("The field \"Name\" holds at most 2 characters."));
    EXPECT_EQ(check.FileProblem(QStringLiteral("\x01"), 1, QStringLiteral("pa_name")),
              QStringLiteral("The field \"pa_name\" holds control characters."));
}

TEST(TextStorageCheck, ADialogFocusesTheEditAndWarns)
{
    QWidget dialog;
    auto *first = new QLineEdit(&dialog);
    auto *edit = new QLineEdit(&dialog);
    dialog.show();
    // The focus starts on the other edit, so the focus test below can pass only if Accept moved
    // it.
    first->setFocus();
    const TextStorageCheck check;
    MsgBoxHook boxes;
    EXPECT_FALSE(check.Accept(edit, QStringLiteral("Łaźnia"), &dialog));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, NotStorable + QStringLiteral("Łź"));
    EXPECT_EQ(boxes.Last().Flags, 0x30);
    EXPECT_EQ(boxes.Last().Owner, &dialog);
    // focusWidget() names the child that last asked for the focus, so this holds even if the
    // window is not active.
    EXPECT_EQ(dialog.focusWidget(), edit);

    // Without this the box of the refused text would still be counted below.
    boxes.Clear();
    EXPECT_TRUE(check.Accept(edit, QStringLiteral("Müller €"), &dialog));
    EXPECT_EQ(boxes.Count(), 0);
}
