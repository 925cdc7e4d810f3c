// The entry dialog of one manual reading: what it shows for a new and for a stored reading, MAP
// and PP on leaving the pressure fields, what OK writes into the node, and Cancel.
#include "test_manual_support.h"

#include "ManualReadingEditDialog.h"
#include "ManualReadings.h"
#include "MsgBoxHook.h"
#include "StandardControls.h"
#include "Translation.h"

#include <QApplication>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

namespace
{

// The entry dialogs need the data module only for the translation of their texts.
class ManualEdit : public ManualDbTest
{
protected:
    // The stored reading 200 as the list holds it.
    static void FillStored(ManualReading &node)
    {
        // The node is filled in memory and no row is read. The odd 30 seconds show whether the
        // time field keeps seconds that its display format hides.
        node.MeId = 200;
        node.DateTime = QDateTime(QDate(2024, 5, 14), QTime(21, 45, 30));
        node.m_sys = 142;
        node.m_dia = 91;
        node.Pulse = 77;
        node.Remarks = QStringLiteral("vom Patienten notiert");
    }

    // Shows the dialog as the active window, so that the focus really moves between fields.
    static void ShowActive(QDialog &dialog)
    {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        // A failed assertion ends only this helper; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }

    // Setting the focus first makes the previous field lose it, which is what triggers the
    // calculation of MAP and PP. Selecting everything lets the typed text replace the old value
    // instead of adding to it.
    static void Type(IntEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
};

} // namespace

TEST_F(ManualEdit, LeavingDiaShowsMapAndPulsePressure)
{
    ManualReading node;
    ManualReadingEditDialog dialog;
    dialog.m_item = &node;
    dialog.LoadData();
    ShowActive(dialog);

    Type(dialog.EdtSys, QStringLiteral("120"));
    Type(dialog.EdtDia, QStringLiteral("80"));
    EXPECT_EQ(dialog.EdtMap->text(), QStringLiteral("40")); // computed on leaving Sys, Dia 0
    // Sys lost the focus while Dia was still 0, so PP is 120 - 0 and MAP a third of it. Typing 80
    // into Dia changes neither until that field is left too.
    EXPECT_EQ(dialog.EdtPP->text(), QStringLiteral("120"));
    QTest::keyClick(dialog.EdtDia, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.EdtPuls);
    // 80 + (120 - 80) / 3 = 93.33, shown as 93.
    EXPECT_EQ(dialog.EdtMap->text(), QStringLiteral("93"));
    EXPECT_EQ(dialog.EdtPP->text(), QStringLiteral("40"));
}

TEST_F(ManualEdit, LeavingSysAfterAChangeUpdatesMapAndPulsePressure)
{
    ManualReading node;
    FillStored(node);
    ManualReadingEditDialog dialog;
    dialog.EditMode = ManualReadingEditDialog::emChange;
    dialog.m_item = &node;
    dialog.LoadData();
    ShowActive(dialog);

    Type(dialog.EdtSys, QStringLiteral("151"));
    // Goes straight from Sys to the pulse, so Dia is never entered and leaving Sys alone must
    // update both values.
    dialog.EdtPuls->setFocus();
    // The pulse pressure is 151 - 91 = 60, and a third of it is 20.
    EXPECT_EQ(dialog.EdtMap->AsInteger(), 91 + 20);
    EXPECT_EQ(dialog.EdtPP->AsInteger(), 60);
}

TEST_F(ManualEdit, NewReadingStartsNowWithZeros)
{
    ManualReading node;
    ManualReadingEditDialog dialog;
    dialog.m_item = &node;
    // The clock is read before and after loading, because the dialog takes the current time
    // somewhere in between.
    const QDateTime before = QDateTime::currentDateTime();
    dialog.LoadData();
    const QDateTime after = QDateTime::currentDateTime();

    const QDateTime shown(dialog.DtpDate->date(), dialog.DtpTime->time());
    EXPECT_EQ(dialog.DtpTime->time().second(), 0);
    EXPECT_EQ(dialog.DtpTime->time().msec(), 0);
    EXPECT_GE(shown.secsTo(before), 0);
    // The dialog cuts the time to the full minute: 10:15:42 is shown as 10:15:00, 42 seconds back.
    // The difference stays below 60, and the extra second allows for the time spent loading.
    EXPECT_LT(shown.secsTo(after), 60 + 1);
    for (IntEdit *edit :
         {dialog.EdtSys, dialog.EdtDia, dialog.EdtPuls, dialog.EdtMap, dialog.EdtPP})
        EXPECT_EQ(edit->text(), QStringLiteral("0")) << edit->objectName().toStdString();
    EXPECT_EQ(dialog.DtpTime->displayFormat(), QStringLiteral("HH:mm"));
    EXPECT_TRUE(dialog.EdtMap->isReadOnly());
    EXPECT_TRUE(dialog.EdtPP->isReadOnly());
    EXPECT_FALSE(dialog.EdtSys->isReadOnly());
}

TEST_F(ManualEdit, StoredReadingIsShownWithMapAndPulsePressure)
{
    ManualReading node;
    FillStored(node);
    ManualReadingEditDialog dialog;
    dialog.EditMode = ManualReadingEditDialog::emChange;
    dialog.m_item = &node;
    dialog.LoadData();
    EXPECT_EQ(dialog.DtpDate->date(), QDate(2024, 5, 14));
    // The 30 seconds survive loading, unlike the current time of a new reading, which is cut to
    // the minute.
    EXPECT_EQ(dialog.DtpTime->time(), QTime(21, 45, 30));
    EXPECT_EQ(dialog.EdtSys->AsInteger(), 142);
    EXPECT_EQ(dialog.EdtDia->AsInteger(), 91);
    EXPECT_EQ(dialog.EdtPuls->AsInteger(), 77);
    // Loading calculates the values itself, without any field being left: PP is 142 - 91 = 51 and
    // MAP 91 + 51 / 3 = 108.
    EXPECT_EQ(dialog.EdtMap->AsInteger(), 108);
    EXPECT_EQ(dialog.EdtPP->AsInteger(), 51);
}

TEST_F(ManualEdit, OkWritesDateTimeValuesAndTheManualRemark)
{
    ManualReading node;
    FillStored(node);
    ModalAnswerer answer([](QWidget *widget) {
        auto *dialog = qobject_cast<ManualReadingEditDialog *>(widget);
        ASSERT_NE(dialog, nullptr);
        dialog->DtpDate->setDate(QDate(2024, 5, 15));
        dialog->DtpTime->setTime(QTime(6, 5));
        dialog->EdtSys->SetAsInteger(118);
        dialog->EdtDia->SetAsInteger(79);
        dialog->EdtPuls->SetAsInteger(58);
        QTest::keyClick(dialog, Qt::Key_Return); // OK is the default button
    });
    EXPECT_EQ(ExecuteManDataEdit(nullptr, ManualReadingEditDialog::emChange, node),
              QDialog::Accepted);
    EXPECT_TRUE(answer.Answered());
    // The id must not change, as it ties the node to its stored reading.
    EXPECT_EQ(node.MeId, 200);
    EXPECT_EQ(node.DateTime, QDateTime(QDate(2024, 5, 15), QTime(6, 5)));
    EXPECT_EQ(node.m_sys, 118);
    EXPECT_EQ(node.m_dia, 79);
    EXPECT_EQ(node.Pulse, 58);
    // The patient's note from FillStored is overwritten, even though the dialog was opened for a
    // change.
    EXPECT_EQ(node.Remarks, QStringLiteral("Manueller Eintrag"));
}

TEST_F(ManualEdit, RemarkIsTakenInTheActiveLanguage)
{
    DMMain->siLangDispatcher->SetActiveLanguage(langEnglish);
    ManualReading node;
    ModalAnswerer answer([](QWidget *widget) {
        EXPECT_EQ(widget->windowTitle(), QStringLiteral("Manual Data"));
        // ClickButton returns an action, which is called at once on the dialog in hand.
        ModalAnswerer::ClickButton(QStringLiteral("OK"))(widget);
    });
    EXPECT_EQ(ExecuteManDataEdit(nullptr, ManualReadingEditDialog::emNew, node), QDialog::Accepted);
    EXPECT_EQ(node.Remarks, QStringLiteral("Manual Data"));
}

TEST_F(ManualEdit, RemarkWithCharactersTheDatabaseCannotHoldIsRefused)
{
    // A translation of the remark that the database's Latin-1 character set cannot hold.
    TranslationTable table = TranslationTable::LoadResource(QStringLiteral("FrmManDataEdit"));
    // "ş" is not part of Latin-1. Replacing the German text is enough to bring it into the remark,
    // because OK takes the remark from the translation.
    table.SetText(QStringLiteral("IDS_0"), langGerman, QStringLiteral("Manuel giriş"));
    DMMain->siLangDispatcher->SetTable(QStringLiteral("FrmManDataEdit"), table);
    ManualReading node;
    FillStored(node);
    ModalAnswerer answer([](QWidget *widget) {
        auto *dialog = qobject_cast<ManualReadingEditDialog *>(widget);
        ASSERT_NE(dialog, nullptr);
        dialog->EdtSys->SetAsInteger(118);
        // Hooked inside the action, so it is active when OK shows the refusal.
        MsgBoxHook boxes;
        dialog->BtnOK->click();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().Text,
                  QStringLiteral("Folgende Zeichen können nicht gespeichert werden: ş"));
        EXPECT_EQ(boxes.Last().Flags, 0x30);
        // After the refusal the dialog stays open with the entered value, so nothing typed is
        // lost.
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->EdtSys->AsInteger(), 118);
        // The refused OK does not close the dialog, so it is closed here to let ExecuteManDataEdit
        // return.
        dialog->reject();
    });
    EXPECT_EQ(ExecuteManDataEdit(nullptr, ManualReadingEditDialog::emChange, node),
              QDialog::Rejected);
    EXPECT_TRUE(answer.Answered());
    ManualReading original;
    FillStored(original);
    // The typed 118 must not reach the node: the remark is checked before any value is written.
    EXPECT_EQ(node.m_sys, original.m_sys);
    EXPECT_EQ(node.Remarks, original.Remarks);
}

// Edits live in the fields until OK, so Escape leaves the node equal to a freshly filled one.
TEST_F(ManualEdit, CancelLeavesTheReadingAsItWas)
{
    ManualReading node;
    FillStored(node);
    ModalAnswerer answer([](QWidget *widget) {
        auto *dialog = qobject_cast<ManualReadingEditDialog *>(widget);
        ASSERT_NE(dialog, nullptr);
        dialog->EdtSys->SetAsInteger(99);
        dialog->DtpDate->setDate(QDate(2020, 1, 1));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(ExecuteManDataEdit(nullptr, ManualReadingEditDialog::emChange, node),
              QDialog::Rejected);
    ManualReading original;
    FillStored(original);
    EXPECT_EQ(node.DateTime, original.DateTime);
    EXPECT_EQ(node.m_sys, original.m_sys);
    EXPECT_EQ(node.Remarks, original.Remarks);
}

TEST_F(ManualEdit, ValueFieldsTakeAtMostEightDigitsAndNoSign)
{
    ManualReading node;
    ManualReadingEditDialog dialog;
    dialog.m_item = &node;
    dialog.LoadData();
    ShowActive(dialog);
    Type(dialog.EdtPuls, QStringLiteral("-1234567890"));
    // The minus sign is ignored and takes up none of the eight places; the digits 9 and 0 no
    // longer fit.
    EXPECT_EQ(dialog.EdtPuls->text(), QStringLiteral("12345678"));
}
