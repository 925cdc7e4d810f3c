// The manual-entry dialog on a real database: its grid and actions, adding, changing and deleting
// readings, the refused deletion of a period's last reading, the keys, and OK and Cancel.
#include "test_manual_support.h"

#include "GridQuery.h"
#include "ManualReadingEditDialog.h"
#include "ManualReadings.h"
#include "ManualReadingsDialog.h"
#include "MsgBoxHook.h"
#include "StandardControls.h"
#include "Translation.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

namespace
{

// Drives the manual-readings dialog against periods and readings that SetUp writes for each test.
// Adding, changing and deleting first alter the grid, ManList and the ids in Deleted; the tables
// follow on SaveData, or on OK when the dialog runs through ExecuteManData. Tests therefore check
// the form, save, and then query the rows. A ModalAnswerer or MsgBoxHook has to exist before the
// action that opens a window, because that action does not return until the window is answered.
// Times are offsets from this base date, made by At.
const QDate Day(2024, 5, 14);
// The day counts from Day, so At(1, 7, 0) is 15 May 2024, 07:00.
QDateTime At(int day, int hour, int minute)
{
    return QDateTime(Day.addDays(day), QTime(hour, minute));
}

// Uses the default locale and the grid's own format, so the expected text follows the locale the
// test runs under.
QString ShortDate(const QDateTime &at)
{
    return QLocale().toString(at.date(), GridQuery::ShortDateFormat());
}

QString ShortTime(const QDateTime &at)
{
    return QLocale().toString(at.time(), GridQuery::ShortTimeFormat());
}

// Fills the entry dialog with a reading and presses OK.
ModalAnswerer::DialogAction Enter(const QDateTime &at, int sys, int dia, int pulse)
{
    // Captures by value because the action runs after Enter has returned and its parameters are
    // gone.
    return [=](QWidget *widget) {
        auto *dialog = qobject_cast<ManualReadingEditDialog *>(widget);
        ASSERT_NE(dialog, nullptr);
        dialog->DtpDate->setDate(at.date());
        dialog->DtpTime->setTime(at.time());
        dialog->EdtSys->SetAsInteger(sys);
        dialog->EdtDia->SetAsInteger(dia);
        dialog->EdtPuls->SetAsInteger(pulse);
        dialog->BtnOK->click();
    };
}

// Fails when any dialog shows and closes it, so that a test never hangs on one.
ModalAnswerer::DialogAction Unexpected()
{
    return [](QWidget *dialog) {
        ADD_FAILURE() << "unexpected dialog " << dialog->objectName().toStdString();
        QTest::keyClick(dialog, Qt::Key_Escape);
    };
}

// 24-hour period 10 (day 06:00, night 22:00) with device readings 100 (start) and 101 (end) and
// the manual readings 200 and 201; home period 20 with its only reading, the manual 300.
class ManualDialog : public ManualDbTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the calls below write into the database it provides.
        ManualDbTest::SetUp();
        AddPatient(1);
        AddPeriod(10, 1, QStringLiteral("3"), At(0, 8, 0), At(1, 7, 0), QTime(6, 0), QTime(22, 0));
        // The argument after the pulse marks the source: 0 for a device reading, 1 for a manual
        // one.
        AddReading(100, 10, At(0, 8, 0), 130, 85, 70, 0);
        AddReading(101, 10, At(1, 7, 0), 125, 82, 66, 0);
        AddReading(200, 10, At(0, 12, 0), 140, 90, 75, 1, 0, 0, 0,
                   QStringLiteral("Manueller Eintrag"));
        AddReading(201, 10, At(0, 18, 30), 135, 87, 71, 1, 0, 0, 0, QStringLiteral("notiert"));
        // Start and end are the same moment because the period has a single reading.
        AddPeriod(20, 1, QStringLiteral("C"), At(2, 9, 0), At(2, 9, 0), QTime(0, 0), QTime(12, 0));
        AddReading(300, 20, At(2, 9, 0), 150, 95, 80, 1);
        // Period 30 holds device readings only, which gives the tests an empty grid for a period
        // that is not empty itself.
        AddPeriod(30, 1, QStringLiteral("3"), At(3, 8, 0), At(3, 9, 0), QTime(6, 0), QTime(22, 0));
        AddReading(400, 30, At(3, 8, 0), 120, 80, 60, 0);
        AddReading(401, 30, At(3, 9, 0), 120, 80, 60, 0);
    }

    // Builds the dialog without running it modally, so a test can trigger actions and call
    // SaveData directly. PeId and ManList must be set before LoadData, which fills the grid from
    // them.
    std::unique_ptr<ManualReadingsDialog> Open(int peId)
    {
        auto form = std::make_unique<ManualReadingsDialog>();
        form->PeId = peId;
        form->ManList = std::make_unique<ManualReadingList>(peId);
        form->LoadData();
        return form;
    }

    // Reads the display text, so numbers are compared as the strings the user sees.
    QString Cell(const ManualReadingsDialog &form, int row, int column)
    {
        return form.ManDataModel->index(row, column).data().toString();
    }

    // Moves the view's current row, which is the row that the change and delete actions work on.
    void Focus(ManualReadingsDialog &form, int row)
    {
        form.GrdManData->setCurrentIndex(form.ManDataModel->index(row, 0));
    }
};

} // namespace

TEST_F(ManualDialog, PeriodWithoutManualReadingsDisablesChangeAndDelete)
{
    auto form = Open(30);
    EXPECT_EQ(form->ManDataModel->rowCount(), 0);
    EXPECT_TRUE(form->ActNew->isEnabled());
    EXPECT_FALSE(form->ActEdit->isEnabled());
    EXPECT_FALSE(form->ActDelete->isEnabled());
    EXPECT_TRUE(form->BtnNew->isEnabled());
    EXPECT_FALSE(form->BtnEdit->isEnabled());
    EXPECT_FALSE(form->BtnDelete->isEnabled());

    // Neither the keys nor the buttons reach a reading that is not there.
    MsgBoxHook boxes;
    // The guard is in place before the keys and clicks, so a dialog opened by mistake is reported
    // and closed instead of blocking the test.
    ModalAnswerer guard(Unexpected(), 300);
    QTest::keyClick(form->GrdManData, Qt::Key_Delete);
    QTest::keyClick(form->GrdManData, Qt::Key_Return);
    form->BtnEdit->click();
    form->BtnDelete->click();
    // Runs the event loop briefly, so that a dialog opened with a delay would still be caught.
    QTest::qWait(50);
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_FALSE(guard.Answered());
}

TEST_F(ManualDialog, GridListsTheManualReadingsWithTheFirstFocused)
{
    auto form = Open(10);
    ASSERT_EQ(form->ManDataModel->rowCount(), 2);
    EXPECT_EQ(Cell(*form, 0, ManualReadingsModel::ColDate), ShortDate(At(0, 12, 0)));
    EXPECT_EQ(Cell(*form, 0, ManualReadingsModel::ColTime), ShortTime(At(0, 12, 0)));
    EXPECT_EQ(Cell(*form, 0, ManualReadingsModel::ColSys), QStringLiteral("140"));
    EXPECT_EQ(Cell(*form, 0, ManualReadingsModel::ColDia), QStringLiteral("90"));
    EXPECT_EQ(Cell(*form, 0, ManualReadingsModel::ColPuls), QStringLiteral("75"));
    // MAP is the diastolic value plus a third of the pulse pressure, rounded: 90 + 50 / 3 =
    // 106.67, shown as 107.
    EXPECT_EQ(Cell(*form, 0, ManualReadingsModel::ColMap), QStringLiteral("107"));
    EXPECT_EQ(Cell(*form, 0, ManualReadingsModel::ColPP), QStringLiteral("50"));
    EXPECT_EQ(Cell(*form, 0, ManualReadingsModel::ColRem), QStringLiteral("Manueller Eintrag"));
    EXPECT_EQ(Cell(*form, 0, ManualReadingsModel::ColMeID), QStringLiteral("200"));
    EXPECT_EQ(Cell(*form, 1, ManualReadingsModel::ColRem), QStringLiteral("notiert"));
    EXPECT_EQ(
        form->ManDataModel->headerData(ManualReadingsModel::ColRem, Qt::Horizontal).toString(),
        QStringLiteral("Bemerkungen"));
    EXPECT_TRUE(form->GrdManData->isColumnHidden(ManualReadingsModel::ColMeID));
    EXPECT_TRUE(form->GrdManData->isColumnHidden(ManualReadingsModel::ColObject));
    EXPECT_FALSE(form->ManDataModel->flags(form->ManDataModel->index(0, 0)) & Qt::ItemIsEditable);

    EXPECT_EQ(form->GrdManData->currentIndex().row(), 0);
    // The same object is expected, not an equal copy: grid row 0 stands for list item 0.
    EXPECT_EQ(form->FocusedNode(), form->ManList->Item(0));
    EXPECT_TRUE(form->ActEdit->isEnabled());
    EXPECT_TRUE(form->ActDelete->isEnabled());
    EXPECT_TRUE(form->BtnEdit->isEnabled());
}

TEST_F(ManualDialog, NewReadingIsAppendedFocusedAndStoredOnSave)
{
    auto form = Open(10);
    {
        // The answerer lives only in this block, so it is gone before the later steps.
        ModalAnswerer answer(Enter(At(0, 23, 15), 120, 80, 66));
        form->ActNew->trigger();
        EXPECT_TRUE(answer.Answered());
    }
    ASSERT_EQ(form->ManDataModel->rowCount(), 3);
    EXPECT_EQ(form->ManList->Count(), 3);
    EXPECT_EQ(form->GrdManData->currentIndex().row(), 2);
    // 80 + 40 / 3 = 93.33, rounded down to 93.
    EXPECT_EQ(Cell(*form, 2, ManualReadingsModel::ColMap), QStringLiteral("93"));
    EXPECT_EQ(Cell(*form, 2, ManualReadingsModel::ColPP), QStringLiteral("40"));
    EXPECT_EQ(Cell(*form, 2, ManualReadingsModel::ColRem), QStringLiteral("Manueller Eintrag"));
    // An id of 0 marks a reading that has no row in the database yet.
    EXPECT_EQ(Cell(*form, 2, ManualReadingsModel::ColMeID), QStringLiteral("0"));

    form->SaveData();
    // Read after SaveData, because saving gives the new reading its id; before that it is 0 and
    // would find no row.
    const int meId = form->ManList->Item(2)->MeId;
    const QVariantMap row = Reading(meId);
    ASSERT_FALSE(row.isEmpty());
    EXPECT_EQ(row.value(QStringLiteral("DATE_TIME")).toDateTime(), At(0, 23, 15));
    EXPECT_EQ(row.value(QStringLiteral("MAP")).toInt(), 93);
    EXPECT_EQ(row.value(QStringLiteral("ISMANUALLY")).toInt(), 1);
    // 23:15 lies after the period's night start at 22:00, so the reading counts as a night value.
    EXPECT_EQ(row.value(QStringLiteral("NIGHTFLAG")).toInt(), 1);
    EXPECT_EQ(row.value(QStringLiteral("REMARKS")).toString(), QStringLiteral("Manueller Eintrag"));
}

TEST_F(ManualDialog, CancelledNewReadingLeavesGridAndListAlone)
{
    auto form = Open(10);
    ModalAnswerer answer(ModalAnswerer::PressKey(Qt::Key_Escape));
    form->ActNew->trigger();
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(form->ManDataModel->rowCount(), 2);
    EXPECT_EQ(form->ManList->Count(), 2);
    // The focus stays on the first row, since no row was added to move it to.
    EXPECT_EQ(form->GrdManData->currentIndex().row(), 0);
}

TEST_F(ManualDialog, ChangedReadingShowsNewValuesAndGetsTheManualRemark)
{
    auto form = Open(10);
    // The second row is chosen so that a change applied to the first row by mistake would show.
    Focus(*form, 1); // 201, remark "notiert"
    {
        ModalAnswerer answer([](QWidget *widget) {
            auto *dialog = qobject_cast<ManualReadingEditDialog *>(widget);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->EditMode, ManualReadingEditDialog::emChange);
            EXPECT_EQ(dialog->EdtSys->AsInteger(), 135);
            dialog->EdtSys->SetAsInteger(160);
            dialog->BtnOK->click();
        });
        form->ActEdit->trigger();
        EXPECT_TRUE(answer.Answered());
    }
    EXPECT_EQ(form->ManDataModel->rowCount(), 2);
    EXPECT_EQ(Cell(*form, 1, ManualReadingsModel::ColSys), QStringLiteral("160"));
    // Confirming a change replaces the earlier remark "notiert" with the standard one.
    EXPECT_EQ(Cell(*form, 1, ManualReadingsModel::ColRem), QStringLiteral("Manueller Eintrag"));

    form->SaveData();
    const QVariantMap row = Reading(201);
    EXPECT_EQ(row.value(QStringLiteral("SYS")).toInt(), 160);
    // The pulse pressure is 160 - 87 = 73, a third of it is 24.33, and the rounded sum is 111.
    EXPECT_EQ(row.value(QStringLiteral("MAP")).toInt(), 87 + 24);
    EXPECT_EQ(row.value(QStringLiteral("REMARKS")).toString(), QStringLiteral("Manueller Eintrag"));
}

// A reading that was never saved has no id to delete, so it just leaves the grid and the list, and
// Deleted stays empty.
TEST_F(ManualDialog, DeletingAReadingThatWasNeverSavedTouchesNoRow)
{
    const QStringList before = AllRows();
    auto form = Open(10);
    {
        ModalAnswerer answer(Enter(At(0, 14, 0), 118, 76, 62));
        form->ActNew->trigger();
    }
    // The new row has the focus after being added, so the deletion below applies to it.
    ASSERT_EQ(form->GrdManData->currentIndex().row(), 2);
    MsgBoxHook boxes;
    // -1 stands for the first button, "Ja", and -2 for the second, "Nein".
    boxes.Answer(-1);
    form->ActDelete->trigger();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(form->ManDataModel->rowCount(), 2);
    EXPECT_EQ(form->ManList->Count(), 2);
    EXPECT_TRUE(form->Deleted.isEmpty());

    form->SaveData();
    EXPECT_EQ(AllRows(), before);
}

TEST_F(ManualDialog, DeletionAsksAndRemovesTheStoredReadingOnSave)
{
    auto form = Open(10);
    MsgBoxHook boxes;
    // The answers are used up in order: the first question is declined, the second accepted.
    boxes.Answer(-2).Answer(-1);

    form->ActDelete->trigger(); // "Nein"
    ASSERT_EQ(boxes.Count(), 1);
    const ShownMsgBox &box = boxes.At(0);
    EXPECT_EQ(box.Kind, ShownMsgBox::Ex);
    EXPECT_EQ(box.Headline, QStringLiteral("Manuelle Einträge löschen"));
    EXPECT_EQ(box.Text, QStringLiteral("Wollen Sie wirklich diesen manuellen Eintrag löschen: ") +
                            ShortDate(At(0, 12, 0)) + QStringLiteral(" - ") +
                            ShortTime(At(0, 12, 0)) + QStringLiteral("?"));
    EXPECT_EQ(box.ButtonCaptions, QStringLiteral("Ja|Nein"));
    EXPECT_EQ(box.Flags, 32);
    EXPECT_EQ(box.OwnerAtCall, form.get());
    EXPECT_EQ(form->ManDataModel->rowCount(), 2);
    EXPECT_TRUE(form->Deleted.isEmpty());

    form->ActDelete->trigger(); // "Ja"
    EXPECT_EQ(form->ManDataModel->rowCount(), 1);
    // Deleted only collects the ids; the rows themselves go when SaveData runs.
    EXPECT_EQ(form->Deleted, QVector<qint32>{200});
    EXPECT_EQ(Cell(*form, 0, ManualReadingsModel::ColMeID), QStringLiteral("201"));
    EXPECT_FALSE(Reading(200).isEmpty()); // nothing written before OK

    form->SaveData();
    EXPECT_TRUE(Reading(200).isEmpty());
    EXPECT_FALSE(Reading(201).isEmpty());
    EXPECT_FALSE(Reading(100).isEmpty());
}

// The rule concerns the period, not the grid: 100 and 101 remain as device readings, so both
// manual ones may go.
TEST_F(ManualDialog, LastManualReadingMayGoWhileDeviceReadingsRemain)
{
    auto form = Open(10);
    MsgBoxHook boxes;
    boxes.SetDefaultAnswer(-1);
    form->ActDelete->trigger();
    // Needs no new Focus call, because the remaining row is current after the first deletion.
    form->ActDelete->trigger();
    EXPECT_EQ(form->ManDataModel->rowCount(), 0);
    EXPECT_FALSE(form->ActDelete->isEnabled());
    form->SaveData();
    EXPECT_EQ(
        Value(QStringLiteral("select count(*) from single_measures where pe_id = 10")).toInt(), 2);
}

// Reading 300 is the only one in period 20. The single box is the plain refusal, so no question
// comes before it, although the hook would have answered "Ja".
TEST_F(ManualDialog, DeletingThePeriodsLastReadingIsRefused)
{
    auto form = Open(20);
    MsgBoxHook boxes;
    boxes.SetDefaultAnswer(-1);
    form->ActDelete->trigger();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Kind, ShownMsgBox::Plain);
    EXPECT_EQ(boxes.Last().Flags, 0x30);
    EXPECT_TRUE(boxes.Last().Text.contains(QStringLiteral("letzte Messung des Zeitraums")))
        << boxes.Last().Text.toStdString();
    EXPECT_EQ(form->ManDataModel->rowCount(), 1);
    EXPECT_TRUE(form->Deleted.isEmpty());
}

// Unsaved changes count when the dialog decides whether a reading is the last. With 300 and the
// new reading there are two, so 300 may go; after that one is left and its deletion is refused.
TEST_F(ManualDialog, ReplacingThePeriodsLastReadingKeepsOneAndSaves)
{
    auto form = Open(20);
    {
        ModalAnswerer answer(Enter(At(2, 10, 30), 128, 84, 70));
        form->ActNew->trigger();
    }
    MsgBoxHook boxes;
    boxes.SetDefaultAnswer(-1);
    // Adding moved the focus to the new row 1, so it is set back to the stored reading.
    Focus(*form, 0);
    form->ActDelete->trigger(); // the stored 300 goes: the new reading stays
    ASSERT_EQ(form->ManDataModel->rowCount(), 1);
    EXPECT_EQ(form->Deleted, QVector<qint32>{300});

    // Row 0 is now the new reading, as the stored one has left the grid.
    Focus(*form, 0);
    form->ActDelete->trigger(); // the new one would leave the period empty
    EXPECT_EQ(form->ManDataModel->rowCount(), 1);
    EXPECT_EQ(boxes.Last().Kind, ShownMsgBox::Plain);

    form->SaveData();
    EXPECT_TRUE(Reading(300).isEmpty());
    // The period is fitted to its only reading, so both start and end move from 09:00 to 10:30.
    EXPECT_EQ(Value(QStringLiteral("select start_date from periods where pe_id = 20")).toDateTime(),
              At(2, 10, 30));
    EXPECT_EQ(Value(QStringLiteral("select end_date from periods where pe_id = 20")).toDateTime(),
              At(2, 10, 30));
}

TEST_F(ManualDialog, KeysOfTheGrid)
{
    auto form = Open(10);
    // Row 1 rather than the initial row 0 shows that Return opens the focused reading.
    Focus(*form, 1);
    {
        ModalAnswerer answer([&form](QWidget *widget) {
            auto *dialog = qobject_cast<ManualReadingEditDialog *>(widget);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->EditMode, ManualReadingEditDialog::emChange);
            // Compares pointers: the entry dialog works on the list's own node.
            EXPECT_EQ(dialog->m_item, form->ManList->Item(1));
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QTest::keyClick(form->GrdManData, Qt::Key_Return);
        EXPECT_TRUE(answer.Answered());
    }
    {
        ModalAnswerer answer([](QWidget *widget) {
            auto *dialog = qobject_cast<ManualReadingEditDialog *>(widget);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->EditMode, ManualReadingEditDialog::emNew);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QTest::keyClick(form->GrdManData, Qt::Key_Insert);
        EXPECT_TRUE(answer.Answered());
    }
    MsgBoxHook boxes;
    // Declining the question keeps both rows, so the last check can tell the key that asks from an
    // actual deletion.
    boxes.SetDefaultAnswer(-2);
    {
        ModalAnswerer guard(Unexpected(), 300);
        // The grid's keys work only without modifiers. Shift+Delete, Ctrl+Insert and Alt+Return
        // must open neither a dialog nor a question.
        QTest::keyClick(form->GrdManData, Qt::Key_Delete, Qt::ShiftModifier);
        QTest::keyClick(form->GrdManData, Qt::Key_Insert, Qt::ControlModifier);
        QTest::keyClick(form->GrdManData, Qt::Key_Return, Qt::AltModifier);
        QTest::qWait(50);
        EXPECT_FALSE(guard.Answered());
    }
    EXPECT_EQ(boxes.Count(), 0);
    QTest::keyClick(form->GrdManData, Qt::Key_Delete);
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(form->ManDataModel->rowCount(), 2);
}

TEST_F(ManualDialog, DoubleClickChangesTheReading)
{
    auto form = Open(10);
    form->show();
    // Mouse positions come from the laid-out view, so the window has to be on screen before the
    // cell's rectangle is used.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QRect cell = form->GrdManData->visualRect(form->ManDataModel->index(1, 0));
    ModalAnswerer answer([&form](QWidget *widget) {
        auto *dialog = qobject_cast<ManualReadingEditDialog *>(widget);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->m_item, form->ManList->Item(1));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    ASSERT_TRUE(cell.isValid());
    // The single click makes row 1 current, as the first half of a real double click does; the
    // double click then opens its entry dialog.
    QTest::mouseClick(form->GrdManData->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(form->GrdManData->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_TRUE(answer.Answered());
}

TEST_F(ManualDialog, CancelDiscardsEveryChangeIncludingDeletions)
{
    const QStringList before = AllRows();
    MsgBoxHook boxes;
    boxes.SetDefaultAnswer(-1);
    // ExecuteManData blocks until the dialog closes, so everything done inside the dialog is
    // packed into this action, set up beforehand.
    ModalAnswerer answer([](QWidget *widget) {
        auto *form = qobject_cast<ManualReadingsDialog *>(widget);
        ASSERT_NE(form, nullptr);
        form->ActDelete->trigger();
        {
            // A second answerer serves the entry dialog that opens on top of the one being
            // handled.
            ModalAnswerer entry(Enter(At(0, 5, 0), 110, 70, 60));
            form->ActNew->trigger();
            EXPECT_TRUE(entry.Answered());
        }
        // Two readings, less the deleted one, plus the new one.
        EXPECT_EQ(form->ManDataModel->rowCount(), 2);
        QTest::keyClick(form, Qt::Key_Escape);
    });
    EXPECT_EQ(ExecuteManData(nullptr, 10), QDialog::Rejected);
    EXPECT_TRUE(answer.Answered());
    // The one box is the deletion question; Escape asks nothing about the unsaved changes.
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(AllRows(), before);
}

// 06:30 is earlier than the period's start at 08:00, so the start moves to it. The end stays at
// 07:00 on the next day, which is still the latest reading.
TEST_F(ManualDialog, EarlierManualReadingMovesThePeriodsStartAfterOK)
{
    ModalAnswerer answer([](QWidget *widget) {
        auto *form = qobject_cast<ManualReadingsDialog *>(widget);
        ASSERT_NE(form, nullptr);
        {
            ModalAnswerer entry(Enter(At(0, 6, 30), 122, 78, 64));
            form->ActNew->trigger();
        }
        form->BtnOK->click();
    });
    EXPECT_EQ(ExecuteManData(nullptr, 10), QDialog::Accepted);
    EXPECT_EQ(Value(QStringLiteral("select start_date from periods where pe_id = 10")).toDateTime(),
              At(0, 6, 30));
    EXPECT_EQ(Value(QStringLiteral("select end_date from periods where pe_id = 10")).toDateTime(),
              At(1, 7, 0));
    // Makes sure that the new start belongs to a stored manual reading and not just to a changed
    // period row.
    EXPECT_EQ(Value(QStringLiteral("select count(*) from single_measures where pe_id = 10 and "
                                   "ismanually = 1 and date_time = :at"),
                    {{QStringLiteral("at"), At(0, 6, 30)}})
                  .toInt(),
              1);
}

TEST_F(ManualDialog, TextsFollowTheActiveLanguage)
{
    // The language is switched before the dialog is created, so its title, buttons and headers are
    // built in English.
    DMMain->siLangDispatcher->SetActiveLanguage(langEnglish);
    auto form = Open(10);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Manual Data"));
    EXPECT_EQ(form->BtnNew->text(), QStringLiteral("&New..."));
    EXPECT_EQ(
        form->ManDataModel->headerData(ManualReadingsModel::ColDate, Qt::Horizontal).toString(),
        QStringLiteral("Date"));
    MsgBoxHook boxes;
    // "No" is enough here, since only the texts of the question matter.
    boxes.Answer(-2);
    form->ActDelete->trigger();
    EXPECT_EQ(boxes.Last().Headline, QStringLiteral("Delete manual data"));
    EXPECT_EQ(boxes.Last().ButtonCaptions, QStringLiteral("Yes|No"));
}
