// The texts of the ABI remark and template dialogs: what the database cannot hold is refused
// when OK is pressed, with the characters named and nothing stored; the Windows code page's
// characters pass.
#include "abi_list_support.h"

#include "RemarkTemplateDialog.h"
#include "RemarksDialog.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace
{

const QString NotStorable = QStringLiteral("Folgende Zeichen können nicht gespeichert werden: ");

// Fixture with one patient and one measure whose remark is "alt". Refused input is checked against
// these rows, so a test that finds another remark there knows that something was written.
class RemarkTexts : public AbiListTest
{
protected:
    void SetUp() override
    {
        StartDataModule();
        // A fatal assertion in StartDataModule only leaves that function, so SetUp has to stop
        // here itself or the inserts would run without their database.
        if (HasFatalFailure())
            return;
        Exec("insert into patients (pa_id, pa_no, name) values (7, '7', 'Muster')");
        Exec("insert into measures (me_id, pa_id, date_pre, remarks) values "
             "(1, 7, '2026-03-01 10:30', 'alt')");
    }

    QVariant Value(const QString &sql)
    {
        FbTransaction tr(Temp.db());
        return FbSelectValue(tr, sql);
    }
};

} // namespace

TEST_F(RemarkTexts, RemarkTheDatabaseCannotHoldIsRefusedOnOk)
{
    // Refused lists the offending characters in the order of the text. In "Kontrolle Łódź 王" the ó
    // is missing from the list because the Windows code page has it, which leaves "Łź王" with the
    // blank before the last one as typed.
    const struct {
        const char *Name;
        QString Text;
        QString Refused; // empty: accepted
    } cases[] = {
        {"polish and chinese", QStringLiteral("Kontrolle Łódź 王"), QStringLiteral("Łź王")},
        {"turkish", QStringLiteral("Ağrı"), QStringLiteral("ğı")},
        {"windows code page", QStringLiteral("Kontrolle 5 € – „ok“\nŠimek"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Boxes.Clear();
        RemarksDialog dialog(DMMain, 1);
        dialog.show();
        dialog.MemRemarks->setPlainText(c.Text);
        // Moves the focus off the memo, so that finding it there after the refusal shows that the
        // dialog put it back.
        dialog.BtnOk->setFocus();
        dialog.BtnOk->click();
        if (c.Refused.isEmpty()) {
            EXPECT_EQ(Boxes.Count(), 0);
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.Remarks, c.Text);
            continue;
        }
        // Fatal, because Last() below needs a box to read.
        ASSERT_EQ(Boxes.Count(), 1);
        EXPECT_EQ(Boxes.Last().Text, NotStorable + c.Refused);
        EXPECT_EQ(Boxes.Last().Flags, 0x30);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.focusWidget(), dialog.MemRemarks);
    }
    // This holds even though the last case was accepted: the dialog hands the new text over in
    // Remarks and leaves the row alone.
    EXPECT_EQ(Value("select remarks from measures").toString(), QStringLiteral("alt"));
}

TEST_F(RemarkTexts, TemplateNameAndContentTheDatabaseCannotHoldAreRefused)
{
    // Each case spoils just one of the two fields, and InName tells which one must get the focus.
    const struct {
        const char *Name;
        QString TemplateName, Content;
        QString Refused;
        bool InName;
    } cases[] = {
        {"name", QStringLiteral("Łódź"), QStringLiteral("ok"), QStringLiteral("Łź"), true},
        {"content", QStringLiteral("Kontrolle"), QStringLiteral("王"), QStringLiteral("王"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Boxes.Clear();
        RemarkTemplateDialog dialog(DMMain, false, true, c.Content, 0);
        dialog.show();
        dialog.EdtTemplateName->setText(c.TemplateName);
        dialog.accept();
        ASSERT_EQ(Boxes.Count(), 1);
        EXPECT_EQ(Boxes.Last().Text, NotStorable + c.Refused);
        EXPECT_TRUE(dialog.isVisible());
        // The cast gives both branches of the conditional a common pointer type.
        EXPECT_EQ(dialog.focusWidget(),
                  c.InName ? static_cast<QWidget *>(dialog.EdtTemplateName) : dialog.MemContent);
    }
    // Must come before the accepted template below, which adds a row. The empty table also lets
    // the last query do without a where clause.
    EXPECT_EQ(Value("select count(*) from rem_templates").toInt(), 0);

    // The name holds what its column does; the Windows code page's characters are stored.
    RemarkTemplateDialog dialog(DMMain, false, false, QStringLiteral("5 € „ok“"), 0);
    EXPECT_EQ(dialog.EdtTemplateName->maxLength(), 100);
    dialog.EdtTemplateName->setText(QStringLiteral("Šimek – Œuvre"));
    dialog.accept();
    // In SQL, joining with null yields null, so this matches only if both columns were stored.
    EXPECT_EQ(Value("select te_name || '|' || te_content from rem_templates").toString(),
              QStringLiteral("Šimek – Œuvre|5 € „ok“"));
}
