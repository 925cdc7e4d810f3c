// The remark dialog of one single measurement on a real database: what it shows, how the remark
// is stored (blank as NULL, anything else exactly as typed), and Cancel.
#include "test_manual_support.h"

#include "FbError.h"
#include "MsgBoxHook.h"
#include "ReadingEditDialog.h"
#include "StandardControls.h"

#include <QDateEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTimeEdit>

#include <cctype>
#include <string>

namespace
{

// Reading 100 (with a remark) and 101 (without) of period 10.
class MeasEdit : public ManualDbTest
{
protected:
    // Builds on the started data module of the base class, then adds patient, period and readings
    // in the order in which their keys refer to each other.
    void SetUp() override
    {
        ManualDbTest::SetUp();
        AddPatient(1);
        const QDateTime start(QDate(2024, 5, 14), QTime(8, 0));
        AddPeriod(10, 1, QStringLiteral("3"), start, start.addSecs(3600), QTime(6, 0),
                  QTime(22, 0));
        AddReading(100, 10, QDateTime(QDate(2024, 5, 14), QTime(8, 17, 40)), 150, 95, 81, 0, 0, 1,
                   0, QStringLiteral("Arrhythmie\nzweite Zeile"));
        // AddReading has stored 95 + 18.33, rounded to 113. The 99 cannot come from that formula,
        // so it tells a stored MAP from a recomputed one.
        Exec(QStringLiteral("update single_measures set map = 99 where me_id = 100"));
        // Passes no remark, so the column is NULL. The tests use this reading to see that a save
        // leaves other rows alone.
        AddReading(101, 10, start.addSecs(3600), 120, 80, 60, 0);
    }

    // Reads in a fresh transaction. A missing row gives an invalid value, which isNull() reports
    // just like a NULL remark, so a test that may delete the row has to count the rows as well.
    QVariant Remark(int meId) { return Reading(meId).value(QStringLiteral("REMARKS")); }

    // Opens the dialog for the reading, types the remark and presses OK.
    int StoreRemark(int meId, const QString &remark)
    {
        // Must be in place before ExecuteMeasEdit, which returns only when the dialog has closed.
        // The remark is captured by value for the later call.
        ModalAnswerer answer([remark](QWidget *widget) {
            auto *dialog = qobject_cast<ReadingEditDialog *>(widget);
            ASSERT_NE(dialog, nullptr);
            dialog->MmoRemarks->setPlainText(remark);
            dialog->BtnOK->click();
        });
        const int result = ExecuteMeasEdit(nullptr, meId);
        // Without this check, a dialog that never opened would go unnoticed by a caller that
        // ignores the result.
        EXPECT_TRUE(answer.Answered());
        return result;
    }
};

// Stored is a QVariant rather than a text, so that a case can tell NULL from an empty remark.
struct RemarkCase {
    const char *Name;
    QString Typed;
    QVariant Stored; // invalid: NULL
};

// GoogleTest takes no blanks in test names, so "two lines" becomes "two_lines". The labels must
// stay distinct after the replacement.
std::string RemarkCaseName(const ::testing::TestParamInfo<RemarkCase> &info)
{
    std::string name = info.param.Name;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

} // namespace

// LoadData fills the controls for the reading in MeId, so MeId has to be set first. The dialog
// need not be shown for this.
TEST_F(MeasEdit, ShowsTheReadingAsStored)
{
    ReadingEditDialog dialog;
    dialog.MeId = 100;
    dialog.LoadData();
    EXPECT_EQ(dialog.DtpDate->date(), QDate(2024, 5, 14));
    EXPECT_EQ(dialog.DtpTime->time().hour(), 8);
    EXPECT_EQ(dialog.DtpTime->time().minute(), 17);
    EXPECT_EQ(dialog.EdtSys->AsInteger(), 150);
    EXPECT_EQ(dialog.EdtDia->AsInteger(), 95);
    EXPECT_EQ(dialog.EdtPuls->AsInteger(), 81);
    EXPECT_EQ(dialog.EdtMap->AsInteger(), 99); // the stored value, not recomputed
    // The rows are written without a pulse pressure, so the dialog derives it: 150 - 95 = 55.
    EXPECT_EQ(dialog.EdtPP->AsInteger(), 55);
    EXPECT_EQ(dialog.MmoRemarks->toPlainText(), QStringLiteral("Arrhythmie\nzweite Zeile"));
    // The cursor stands at the start with nothing selected, so the first key typed does not
    // replace the stored remark.
    EXPECT_EQ(dialog.MmoRemarks->textCursor().position(), 0);
    EXPECT_FALSE(dialog.MmoRemarks->textCursor().hasSelection());
    EXPECT_EQ(dialog.MmoRemarks->lineWrapMode(), QPlainTextEdit::NoWrap);
    // Everything but the remark is for display only; the object name tells which control failed.
    for (QWidget *control : std::initializer_list<QWidget *>{
             dialog.DtpDate, dialog.DtpTime, dialog.EdtSys, dialog.EdtDia, dialog.EdtPuls,
             dialog.EdtMap, dialog.EdtPP})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_FALSE(dialog.MmoRemarks->isReadOnly());
}

// No row has the key 999. Loading must not fail, and the fields are compared as text so that a
// blank one does not pass for zero.
TEST_F(MeasEdit, MissingReadingShowsZerosAndNoRemark)
{
    ReadingEditDialog dialog;
    dialog.MeId = 999;
    dialog.LoadData();
    for (IntEdit *edit :
         {dialog.EdtSys, dialog.EdtDia, dialog.EdtPuls, dialog.EdtMap, dialog.EdtPP})
        EXPECT_EQ(edit->text(), QStringLiteral("0")) << edit->objectName().toStdString();
    EXPECT_TRUE(dialog.MmoRemarks->toPlainText().isEmpty());
}

// MeasEdit already brings the GoogleTest base class, so only the parameter interface is added.
class MeasEditRemarks : public MeasEdit, public ::testing::WithParamInterface<RemarkCase>
{
};

// Reading 100 starts with a remark, so even the cases that expect NULL need a real write to pass.
TEST_P(MeasEditRemarks, StoresTheRemark)
{
    const RemarkCase &c = GetParam();
    EXPECT_EQ(StoreRemark(100, c.Typed), QDialog::Accepted);
    const QVariant stored = Remark(100);
    if (c.Stored.isValid())
        EXPECT_EQ(stored.toString(), c.Stored.toString());
    else
        EXPECT_TRUE(stored.isNull()) << stored.toString().toStdString();
    // The other reading keeps its (missing) remark.
    EXPECT_TRUE(Remark(101).isNull());
}

// A remark of nothing but blanks and line breaks becomes NULL. As soon as there is other text, it
// is stored exactly as typed, with the blanks around it.
INSTANTIATE_TEST_SUITE_P(
    Remarks, MeasEditRemarks,
    ::testing::Values(RemarkCase{"cleared", QString(), QVariant()},
                      RemarkCase{"blanks only", QStringLiteral("    "), QVariant()},
                      RemarkCase{"blank lines", QStringLiteral(" \n  \n"), QVariant()},
                      RemarkCase{"text kept untrimmed", QStringLiteral("  nach dem Essen  "),
                                 QStringLiteral("  nach dem Essen  ")},
                      RemarkCase{"two lines", QStringLiteral("Schwindel\nMedikament vergessen"),
                                 QStringLiteral("Schwindel\nMedikament vergessen")},
                      RemarkCase{"umlauts", QStringLiteral("Übelkeit, müde"),
                                 QStringLiteral("Übelkeit, müde")}),
    RemarkCaseName);

TEST_F(MeasEdit, OnlyTheRemarkChanges)
{
    const QVariantMap before = Reading(100);
    EXPECT_EQ(StoreRemark(100, QStringLiteral("neu")), QDialog::Accepted);
    QVariantMap after = Reading(100);
    // take() returns the remark and removes it from the map, so the comparison below covers all
    // the other columns. It includes the MAP of 99, which a recomputing save would turn into 113.
    EXPECT_EQ(after.take(QStringLiteral("REMARKS")).toString(), QStringLiteral("neu"));
    QVariantMap expected = before;
    expected.remove(QStringLiteral("REMARKS"));
    EXPECT_EQ(after, expected);
}

// The remark is emptied before Escape is pressed, so a dialog that saved on closing would be
// caught. Comparing all rows shows that neither readings nor periods were touched.
TEST_F(MeasEdit, CancelChangesNothing)
{
    const QStringList before = AllRows();
    ModalAnswerer answer([](QWidget *widget) {
        auto *dialog = qobject_cast<ReadingEditDialog *>(widget);
        ASSERT_NE(dialog, nullptr);
        dialog->MmoRemarks->setPlainText(QString());
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(ExecuteMeasEdit(nullptr, 100), QDialog::Rejected);
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(AllRows(), before);
}

TEST_F(MeasEdit, CharactersTheDatabaseCannotHoldAreRefusedAndNothingIsStored)
{
    // Refused lists the characters the message must name, in the order they occur in the typed
    // text.
    struct Case {
        QString Typed;
        QString Refused;
    };
    // In the second text ğ, ı and the emoji are refused, while Ü and the line break are not. The
    // emoji takes two QChars in a QString and must be reported as one whole character, which is
    // why the expected text is built with fromUcs4.
    const Case cases[] = {
        {QStringLiteral("Ayşe anrufen"), QStringLiteral("ş")},
        {QStringLiteral("Ağrı\nÜbelkeit \U0001F600"),
         QStringLiteral("ğı") + QString::fromUcs4(U"\U0001F600")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Typed.toStdString());
        ReadingEditDialog dialog;
        dialog.MeId = 100;
        dialog.LoadData();
        dialog.show();
        dialog.MmoRemarks->setPlainText(c.Typed);
        // Created before the click so that it catches the message box. Each pass has its own hook,
        // so the count starts at zero again.
        MsgBoxHook boxes;
        dialog.BtnOK->click();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().Text,
                  QStringLiteral("Folgende Zeichen können nicht gespeichert werden: ") + c.Refused);
        EXPECT_EQ(boxes.Last().Flags, 0x30);
        EXPECT_EQ(boxes.Last().OwnerAtCall, &dialog);
        // After the refusal the dialog stays open with the input untouched, so the user can
        // correct the text instead of typing it again.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.MmoRemarks->toPlainText(), c.Typed);
        EXPECT_EQ(Remark(100).toString(), QStringLiteral("Arrhythmie\nzweite Zeile"));
        dialog.reject();
    }
}

// ---- two workstations on one reading ------------------------------------------------------------
// The dialog runs on the data module's connection; the test's own attachment to the same file is
// the other workstation.

struct OtherReadingChange {
    // One change made by the other workstation and the state it leaves behind. For a deleted
    // reading Remark has no meaning and is not compared.
    const char *What;
    QString Sql;     // run by the other workstation while the dialog is open
    bool Deleted;    // the reading is gone afterwards
    QVariant Remark; // the remark the other workstation leaves (invalid: NULL)
};

TEST_F(MeasEdit, SaveAfterAnotherWorkstationsChangeIsRefusedAndKeepsTheInput)
{
    const QString changed =
        QStringLiteral("Die Messung wurde inzwischen an einem anderen Arbeitsplatz geändert. Ihre "
                       "Bemerkung wurde nicht gespeichert.\r\n\r\nSoll die aktuelle Bemerkung "
                       "geladen werden? Ihre Eingabe geht dabei verloren.");
    const QString deleted =
        QStringLiteral("Die Messung wurde inzwischen an einem anderen Arbeitsplatz gelöscht. Ihre "
                       "Bemerkung kann nicht gespeichert werden.");
    // In the third case only the systolic value changes and the remark stays as it was. The save
    // is refused all the same, so the check covers more of the reading than its remark.
    const OtherReadingChange cases[] = {
        {"remark changed",
         QStringLiteral("update single_measures set remarks = 'Husten' where me_id = 100"), false,
         QStringLiteral("Husten")},
        {"remark cleared",
         QStringLiteral("update single_measures set remarks = null where me_id = 100"), false,
         QVariant()},
        {"value corrected",
         QStringLiteral("update single_measures set sys = 151 where me_id = 100"), false,
         QStringLiteral("Arrhythmie\nzweite Zeile")},
        {"reading deleted", QStringLiteral("delete from single_measures where me_id = 100"), true,
         QVariant()},
    };
    for (const OtherReadingChange &c : cases) {
        SCOPED_TRACE(c.What);
        // Each pass changes or deletes the reading, so it is created anew. The delete comes first
        // because the key may still be in use, and it does no harm when the row is already gone.
        Exec(QStringLiteral("delete from single_measures where me_id = 100"));
        AddReading(100, 10, QDateTime(QDate(2024, 5, 14), QTime(8, 17, 40)), 150, 95, 81, 0, 0, 1,
                   0, QStringLiteral("Arrhythmie\nzweite Zeile"));
        ReadingEditDialog dialog;
        dialog.MeId = 100;
        // The order matters: the dialog loads the old state, and only then does the other
        // workstation commit its change.
        dialog.LoadData();
        dialog.show();
        Exec(c.Sql);

        dialog.MmoRemarks->setPlainText(QStringLiteral("nach dem Essen"));
        MsgBoxHook boxes;
        // Answering No keeps the typed text in the dialog; the test with IDYES below covers the
        // reload.
        boxes.Answer(IDNO);
        dialog.BtnOK->click();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().Text, c.Deleted ? deleted : changed);
        EXPECT_EQ(boxes.Last().Flags, c.Deleted ? 0x30 : 0x134);
        EXPECT_EQ(boxes.Last().OwnerAtCall, &dialog);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.MmoRemarks->toPlainText(), QStringLiteral("nach dem Essen"));
        // Counts the row because a refused save must neither bring back a deleted reading nor
        // remove an existing one.
        EXPECT_EQ(
            Value(QStringLiteral("select count(*) from single_measures where me_id = 100")).toInt(),
            c.Deleted ? 0 : 1);
        if (!c.Deleted) {
            EXPECT_EQ(Remark(100), c.Remark);
        }
        dialog.reject();
    }
}

// Answering Yes replaces the typed text with the other workstation's remark and leaves the dialog
// open. The reload also renews the state the save compares against, so the next OK goes through.
TEST_F(MeasEdit, ReloadShowsTheCurrentRemarkAndTheNextSaveStoresTheNewOne)
{
    ReadingEditDialog dialog;
    dialog.MeId = 100;
    dialog.LoadData();
    dialog.show();
    Exec(QStringLiteral("update single_measures set remarks = 'Husten' where me_id = 100"));

    dialog.MmoRemarks->setPlainText(QStringLiteral("nach dem Essen"));
    MsgBoxHook boxes;
    boxes.Answer(IDYES);
    dialog.BtnOK->click();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.MmoRemarks->toPlainText(), QStringLiteral("Husten"));

    dialog.MmoRemarks->setPlainText(QStringLiteral("Husten, nach dem Essen"));
    dialog.BtnOK->click();
    // Still one box: the second save asked nothing.
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(Remark(100).toString(), QStringLiteral("Husten, nach dem Essen"));
}

TEST_F(MeasEdit, DatabaseErrorOfTheSaveReachesTheCallerAfterTheDialogClosed)
{
    // The other workstation's unfinished change holds the reading.
    FbTransaction holding(Temp.db(), FbIsolation::Concurrency);
    // Stays uncommitted while the dialog saves, so the save meets a locked row rather than a
    // finished change.
    FbQuery hold(holding, QStringLiteral("update single_measures set map = 98 where me_id = 100"));
    hold.execute();

    ModalAnswerer answer([](QWidget *widget) {
        auto *dialog = qobject_cast<ReadingEditDialog *>(widget);
        ASSERT_NE(dialog, nullptr);
        dialog->MmoRemarks->setPlainText(QStringLiteral("neu"));
        dialog->BtnOK->click();
    });
    MsgBoxHook boxes;
    // The error is raised during the click on OK but has to come out of ExecuteMeasEdit, once the
    // dialog is closed. No message box may appear on the way, as reporting is left to the caller.
    EXPECT_THROW(ExecuteMeasEdit(nullptr, 100), FbError);
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(boxes.Count(), 0);
    // Drops the held change before the remark is read; the text typed in the dialog must not have
    // been stored.
    holding.rollback();
    EXPECT_EQ(Remark(100).toString(), QStringLiteral("Arrhythmie\nzweite Zeile"));
}
