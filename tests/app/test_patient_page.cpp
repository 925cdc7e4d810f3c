// The patient page offscreen: the grid on QryPatients with its orderings and the user's layout,
// the keys of the grid, the name search and the actions new, edit, delete and reset.
#include "test_patient_support.h"

#include "GridQuery.h"
#include "GridTextCheck.h"
#include "MsgBoxHook.h"
#include "PatientDialog.h"
#include "PatientListPage.h"
#include "Translation.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <functional>
#include <vector>

namespace
{

// Each test starts on a visible page over the data module's own patient query, with three known
// patients. Two of the names differ only in "ss" and "ß", so a search that folds them into one
// shows up. Patient 2 alone has a period with a reading, which lets a test see dependent rows
// follow the selection or disappear with the patient.
class PatientPage : public PatientDbTest
{
protected:
    void SetUp() override
    {
        PatientDbTest::SetUp();
        AddPatientRow(Db(), 1, QStringLiteral("1"), QStringLiteral("Weiss"), QStringLiteral("Udo"));
        AddPatientRow(Db(), 2, QStringLiteral("2"), QStringLiteral("Weiß"), QStringLiteral("Eva"),
                      QStringLiteral("F"));
        AddPatientRow(Db(), 3, QStringLiteral("3"), QStringLiteral("Adler"), QStringLiteral("Max"));
        // The rows above got their ids by hand, which leaves the generator untouched. Set to 3,
        // its next value is 4, the id the insert test expects.
        ExecSql(Db(), QStringLiteral("set generator gen_patients_id to 3"));
        ExecSql(Db(), QStringLiteral("insert into periods (pe_id, pa_id, start_date, end_date, "
                                     "device) values (20, 2, '2024-03-01 08:00', "
                                     "'2024-03-02 08:00', '3')"));
        ExecSql(Db(), QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, "
                                     "date_time) values (200, 20, 120, 80, '2024-03-01 08:00')"));
        // The queries open once the rows are in, and the page is built on the open queries, so the
        // list is filled from the start.
        Dm->OpenQueries();
        Page = std::make_unique<PatientListPage>();
        Page->resize(900, 500);
        Page->show();
    }

    void TearDown() override
    {
        // The grid works on the query's model and selection model, so the page goes before the
        // base fixture takes anything down.
        Page.reset();
        PatientDbTest::TearDown();
    }

    GridQuery &Patients() { return *Dm->QryPatients; }
    // Reads the current record of the query, not the grid's selection, so a test that calls it
    // checks that the two move together.
    int Current() { return Patients().AsInteger(QStringLiteral("PA_ID")); }
    QHeaderView *Titles() { return Page->GrdPatients->horizontalHeader(); }
    // Gives the logical section of a field. The query renumbers its columns when the user moves
    // one, so look the section up again after a move and don't keep the number.
    int Section(const char *field) { return Patients().FieldColumn(QString::fromLatin1(field)); }

    std::unique_ptr<PatientListPage> Page;
};

} // namespace

TEST_F(PatientPage, GridShowsThePatientsWithTheirColumns)
{
    QTableView *grid = Page->GrdPatients;
    ASSERT_EQ(grid->model(), &Patients());
    // The grid shares the selection model of the query. This is what makes a selected row the
    // current record, and a located record the selected row.
    EXPECT_EQ(grid->selectionModel(), Patients().SelectionModel());
    EXPECT_EQ(grid->model()->rowCount(), 3);
    QStringList titles;
    for (int column = 0; column < 5; ++column)
        titles << grid->model()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(titles, QStringList({QStringLiteral("Pat.-Nr."), QStringLiteral("Name"),
                                   QStringLiteral("Vorname"), QStringLiteral("Geburtsdatum"),
                                   QStringLiteral("PLZ / Ort")}));
    EXPECT_EQ(Titles()->sectionSize(Section("NAME")), 100);
    EXPECT_GE(Titles()->sectionSize(Section("DATE_OF_BIRTH")), 80);
    EXPECT_EQ(Titles()->sectionSize(Section("CITY")), 120);
    // The ampersand marks the shortcut letter, and the label hands the focus to its buddy, the
    // search field.
    EXPECT_EQ(Page->LblSearch->text(), QStringLiteral("&Suchen:"));
    EXPECT_EQ(Page->LblSearch->buddy(), Page->EdtPatName);
    EXPECT_EQ(Page->BtnNewPatient->text(), QStringLiteral("&Neu..."));
    EXPECT_EQ(Page->BtnExport->text(), QStringLiteral("E&xport/Import"));
    // The page itself is shown in SetUp, so a false here comes from the button being hidden and
    // not from an invisible parent.
    EXPECT_FALSE(Page->BtnPrintCpl->isVisible());
    const QList<QAction *> menu = Page->MnuPatients->actions();
    // The separator counts as an action too: five entries are four commands. The size is asserted
    // because the entries are then read by index.
    ASSERT_EQ(menu.size(), 5);
    EXPECT_EQ(menu[0], Page->ActNewPatient);
    EXPECT_EQ(menu[1], Page->ActEditPatient);
    EXPECT_EQ(menu[2], Page->ActDeletePatient);
    EXPECT_TRUE(menu[3]->isSeparator());
    EXPECT_EQ(menu[4]->text(), QStringLiteral("Spaltenanordnung zurücksetzen"));

    // A click on the grid's row moves the patient.
    grid->setCurrentIndex(grid->model()->index(2, 1));
    // Rows count from zero, so row 2 in the initial order by number is patient 3.
    EXPECT_EQ(Current(), 3);
}

TEST_F(PatientPage, ColumnTitlesAreWholeInGermanAndEnglish)
{
    const struct {
        int Language;
        QString BirthDate;
    } cases[] = {{langGerman, QStringLiteral("Geburtsdatum")},
                 {langEnglish, QStringLiteral("Date of birth")}};
    for (const auto &c : cases) {
        // The order matters. The old page lets go of the query first, then the language changes,
        // and only then are the columns set up with their titles. The new page comes last and
        // finds the finished query.
        Page.reset();
        Dm->siLangDispatcher->SetActiveLanguage(c.Language);
        Dm->SetupQryPatients();
        Patients().Open();
        Page = std::make_unique<PatientListPage>();
        Page->resize(1024, 500);
        Page->show();
        // Pending show and layout events have to run first, or the sections would be measured
        // before they have their final sizes.
        QCoreApplication::processEvents();
        EXPECT_EQ(Patients().headerData(Section("DATE_OF_BIRTH"), Qt::Horizontal).toString(),
                  c.BirthDate);
        // An empty list means that no text is cut. The language number tells in a failure which
        // case it was.
        EXPECT_EQ(CutGridTexts(*Page->GrdPatients, 0), QStringList()) << c.Language;
        // Ordered by the birth date, its title keeps room beside the arrow.
        QTest::mouseClick(
            Titles()->viewport(), Qt::LeftButton, Qt::NoModifier,
            QPoint(Titles()->sectionViewportPosition(Section("DATE_OF_BIRTH")) + 5, 5));
        // Asserted, because without the arrow on this column the next check would only repeat the
        // one before the click.
        ASSERT_EQ(Titles()->sortIndicatorSection(), Section("DATE_OF_BIRTH"));
        EXPECT_EQ(CutGridTexts(*Page->GrdPatients, 0), QStringList()) << c.Language;
    }
    // The other tests compare German texts, so the language goes back.
    Dm->siLangDispatcher->SetActiveLanguage(langGerman);
}

TEST_F(PatientPage, TitleClickOrdersAscendingThenDescending)
{
    // The ordering is one signed number: 2 is by name ascending and -2 the same ordering
    // descending. A second click on the same title only changes the sign.
    const int name = Section("NAME");
    QTest::mouseClick(Titles()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(Titles()->sectionViewportPosition(name) + 10, 5));
    EXPECT_EQ(Patients().OrderingItemNo(), 2);
    // Ascending, Adler comes before both spellings of Weiss and stands in row 0. Descending, the
    // same record is the last of three, row 2.
    EXPECT_EQ(Patients().Value(0, QStringLiteral("NAME")).toString(), QStringLiteral("Adler"));
    EXPECT_EQ(Titles()->sortIndicatorSection(), Section("NAME"));
    EXPECT_EQ(Titles()->sortIndicatorOrder(), Qt::AscendingOrder);

    QTest::mouseClick(Titles()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(Titles()->sectionViewportPosition(Section("NAME")) + 10, 5));
    EXPECT_EQ(Patients().OrderingItemNo(), -2);
    EXPECT_EQ(Patients().Value(2, QStringLiteral("NAME")).toString(), QStringLiteral("Adler"));
    EXPECT_EQ(Titles()->sortIndicatorOrder(), Qt::DescendingOrder);

    // The number column has no ordering of its own: its title changes nothing.
    QTest::mouseClick(Titles()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(Titles()->sectionViewportPosition(Section("PA_NO")) + 10, 5));
    EXPECT_EQ(Patients().OrderingItemNo(), -2);
    // A clickable Qt header moves its arrow to the clicked section by itself, so the arrow has to
    // be back on the column that really orders the rows.
    EXPECT_EQ(Titles()->sortIndicatorSection(), Section("NAME"));
}

TEST_F(PatientPage, UserLayoutSurvivesNewRowsAndReachesTheStoredTexts)
{
    // 173 differs from the default of 100, so the width can be recognised later as the user's.
    Titles()->resizeSection(Section("NAME"), 173);
    // moveSection takes visual positions and not logical ones, hence the conversion.
    const int fromVisual = Titles()->visualIndex(Section("CITY"));
    Titles()->moveSection(fromVisual, 1); // the city right after the number
    QCoreApplication::processEvents();    // the query takes the move when the header is done
    // The query has taken the new order over into its own column numbers. CITY is now column 1 of
    // the model, and logical and visual index agree again, where a bare header move would leave
    // CITY its old logical number.
    EXPECT_EQ(Patients().ColumnField(1), QStringLiteral("CITY"));
    EXPECT_EQ(Titles()->logicalIndex(1), 1);
    EXPECT_EQ(Titles()->sectionSize(Section("NAME")), 173);
    // These two texts are the form in which the layout is stored: "field=width" pairs, and the
    // field names in their shown order separated by semicolons.
    EXPECT_TRUE(Patients().FieldsDisplayWidthText().contains(QStringLiteral("NAME=173")));
    EXPECT_TRUE(Patients().FieldsIndexText().startsWith(QStringLiteral("PA_NO;CITY;NAME")))
        << Patients().FieldsIndexText().toStdString();

    // A refresh reads the rows again and must not set the header back to its defaults.
    Patients().Refresh();
    EXPECT_EQ(Titles()->sectionSize(Section("NAME")), 173);
    QStringList shown;
    // Goes from the visual position through the logical index to the field, so it checks what the
    // user sees, whether the header or the query holds the order.
    for (int visual = 0; visual < 3; ++visual)
        shown << Patients().ColumnField(Titles()->logicalIndex(visual));
    EXPECT_EQ(shown, QStringList({QStringLiteral("PA_NO"), QStringLiteral("CITY"),
                                  QStringLiteral("NAME")}));

    // Reset: the default widths and column order, ordered by number.
    Patients().SetOrderingItemNo(2);
    Page->ActResetOrder->trigger();
    EXPECT_EQ(Patients().OrderingItemNo(), 0);
    EXPECT_EQ(Titles()->sectionSize(Section("NAME")), 100);
    EXPECT_TRUE(Patients().FieldsIndexText().startsWith(QStringLiteral("PA_NO;NAME;PRENAME")));
    EXPECT_EQ(Patients().ColumnField(Titles()->logicalIndex(1)), QStringLiteral("NAME"));
    // The reset must keep the rows: all three are still listed, and patient 1 is on top again.
    EXPECT_EQ(Patients().RecordCount(), 3);
    EXPECT_EQ(Patients().Value(0, QStringLiteral("PA_ID")).toInt(), 1);
}

TEST_F(PatientPage, StoredLayoutKeepsTheColumnTitles)
{
    // What the main window stores at its close and the data module reads back at the next
    // start: a width for every shown column.
    Patients().TakeGridLayout(Page->GrdPatients);
    // The text is taken before the query is closed and its settings are cleared, so the widths
    // after reopening can come from this text alone.
    const QString stored = Patients().FieldsDisplayWidthText();
    Patients().Close();
    Patients().ClearDisplaySettings();
    // The columns are set up before the stored widths are applied, and the query opens last. The
    // page stays attached all the while, so its header has to recover from the closed query.
    Dm->SetupQryPatients();
    Patients().SetFieldsDisplayWidthText(stored);
    Patients().Open();
    QCoreApplication::processEvents();

    EXPECT_TRUE(Titles()->isVisible());
    // Both the wanted and the actual height must hold a line of text. A header can count as
    // visible and still be too flat to show its titles.
    EXPECT_GE(Titles()->sizeHint().height(), Titles()->fontMetrics().height());
    EXPECT_GE(Titles()->height(), Titles()->fontMetrics().height());
    EXPECT_EQ(Titles()->model()->headerData(Section("NAME"), Qt::Horizontal).toString(),
              QStringLiteral("Name"));
    EXPECT_EQ(Titles()->sectionSize(Section("NAME")), 100);
}

TEST_F(PatientPage, SearchMovesToTheFirstMatchingName)
{
    Page->EdtPatName->setFocus();
    // Each typed key ends in a release, which starts a search. After "wei" the first match by
    // number is Weiss, patient 1; the "ß" then moves on to patient 2, because it is not treated as
    // "ss".
    QTest::keyClicks(Page->EdtPatName, QStringLiteral("weiß"));
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(Page->GrdPatients->currentIndex().row(), Patients().CurrentRow());
    // Periods follow the patient.
    EXPECT_EQ(Dm->Qry8617Periods->RecordCount(), 1);

    Page->EdtPatName->clear();
    QTest::keyClicks(Page->EdtPatName, QStringLiteral("ad"));
    EXPECT_EQ(Current(), 3);
    QTest::keyClicks(Page->EdtPatName, QStringLiteral("x"));
    EXPECT_EQ(Current(), 3); // nothing matches "ADX": no move

    // With Shift, Ctrl or Alt held at the key's release nothing is searched; releasing the
    // modifier key itself then searches.
    Page->EdtPatName->setText(QStringLiteral("weiss"));
    // Sends a bare key release with a modifier state of the test's choice. The text was set by
    // code without any key, so no search has run for "weiss" yet and the current patient is still
    // Adler.
    const auto release = [this](int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(Page->EdtPatName, &event);
    };
    release(Qt::Key_S, Qt::ShiftModifier);
    release(Qt::Key_S, Qt::ControlModifier);
    release(Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(Current(), 3);
    // (A modifier key's event carries the state before it; Qt reports the state after it.)
    release(Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(Current(), 1);
}

TEST_F(PatientPage, DeleteKeyAsksAndDeletesThePatientWithTheirData)
{
    ASSERT_TRUE(Patients().Locate(QStringLiteral("PA_ID"), 2));
    MsgBoxHook boxes;
    // The answer has to be ready before the key is sent, because the question is asked and
    // answered inside keyClick.
    boxes.Answer(IDNO);
    QTest::keyClick(Page->GrdPatients, Qt::Key_Delete);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Flags, 0x124);
    EXPECT_EQ(boxes.Last().Text,
              QStringLiteral("Soll die Patientin Weiß, Eva wirklich gelöscht werden? "));
    // With the flags of this question, Enter means No, so a hasty Enter deletes nothing.
    EXPECT_EQ(MsgBoxHook::Resolve(MsgBoxHook::Enter, QString(), boxes.Last().Flags), IDNO);
    EXPECT_EQ(Patients().RecordCount(), 3);

    // With a modifier held the key does nothing.
    QTest::keyClick(Page->GrdPatients, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(boxes.Count(), 1);

    boxes.Answer(IDYES);
    QTest::keyClick(Page->GrdPatients, Qt::Key_Delete);
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(Patients().RecordCount(), 2);
    EXPECT_FALSE(Patients().Locate(QStringLiteral("PA_ID"), 2));
    // The tables are counted as a whole: their only rows belonged to patient 2, so anything above
    // zero would be an orphan.
    EXPECT_EQ(ReadValue(Db(), QStringLiteral("select count(*) from periods")).toInt(), 0);
    EXPECT_EQ(ReadValue(Db(), QStringLiteral("select count(*) from single_measures")).toInt(), 0);

    // A disabled action is not run by its key.
    Page->ActDeletePatient->setEnabled(false);
    QTest::keyClick(Page->GrdPatients, Qt::Key_Delete);
    // The count stays at two, so not even the question appeared.
    EXPECT_EQ(boxes.Count(), 2);
}

TEST_F(PatientPage, DeletingAPatientHeldByAnotherUserShowsTheLockConflict)
{
    ASSERT_TRUE(Patients().Locate(QStringLiteral("PA_ID"), 1));
    // A second connection plays the other user. Its update is neither committed nor rolled back,
    // so the row stays locked while the page tries to delete it.
    FbDatabase other;
    other.attach(Temp.params());
    FbTransaction holding(other);
    FbQuery lock(holding, QStringLiteral("update patients set city = 'X' where pa_id = 1"));
    lock.execute();

    MsgBoxHook boxes;
    boxes.Answer(IDYES);
    Page->ActDeletePatient->trigger();
    // Two boxes: the question, answered with Yes, and then the message about the conflict.
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.At(0).Text,
              QStringLiteral("Soll der Patient Weiss, Udo wirklich gelöscht werden? "));
    EXPECT_EQ(boxes.At(1).Flags, 0x30);
    EXPECT_EQ(boxes.At(1).Text,
              QStringLiteral("\r\nZugriffskonflikt. \r\nEin anderer Benutzer hat Änderungen an "
                             "diesem Datensatz vorgenommen und diese noch nicht abgeschlossen."));
    holding.rollback();
    EXPECT_EQ(Patients().RecordCount(), 3);
    // The failed delete leaves the list complete and standing on the same patient.
    EXPECT_EQ(Current(), 1);
}

// Another workstation deletes the patient this list still shows. Deleting it here tells the user
// that it is gone already; closing the patient dialog that found it gone: either way the list
// lets go of the patient.
TEST_F(PatientPage, PatientDeletedElsewhereIsToldAndLeavesTheList)
{
    // Act receives the hook because the delete has a question to answer first. The dialog case has
    // none and ignores it.
    struct Case {
        const char *Name;
        std::function<void(MsgBoxHook &boxes)> Act;
        QString Message;
    };
    const std::vector<Case> cases = {
        {"delete",
         [this](MsgBoxHook &boxes) {
             boxes.Answer(IDYES);
             Page->ActDeletePatient->trigger();
         },
         "Der Patient wurde inzwischen an einem anderen Arbeitsplatz gelöscht."},
        {"patient dialog",
         [this](MsgBoxHook &) {
             // Has to exist before the action is triggered: the trigger runs the modal dialog and
             // returns only after it is closed.
             ModalAnswerer answer([](QWidget *shown) {
                 auto *dialog = qobject_cast<PatientDialog *>(shown);
                 ASSERT_NE(dialog, nullptr);
                 dialog->EdtCity->setText(QStringLiteral("Ulm"));
                 dialog->BtnOK->click(); // refused: the patient is gone
                 // The refused OK leaves the dialog open, so Cancel is needed to get back from the
                 // trigger.
                 dialog->BtnCancel->click();
             });
             Page->ActEditPatient->trigger();
             EXPECT_TRUE(answer.Answered());
         },
         "Der Patient wurde inzwischen an einem anderen Arbeitsplatz gelöscht. Ihre Änderungen "
         "können nicht gespeichert werden."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The round before has deleted patient 9, so each round creates it again, and the refresh
        // brings it into the list.
        AddPatientRow(Db(), 9, QStringLiteral("9"), QStringLiteral("Zeller"));
        Patients().Refresh();
        ASSERT_TRUE(Patients().Locate(QStringLiteral("PA_ID"), 9));
        const int rows = Patients().RecordCount();
        // Deleted behind the page's back and without a refresh, so the list still shows the row:
        // four rows here, three after the action.
        ExecSql(Db(), QStringLiteral("delete from patients where pa_id = 9"));
        MsgBoxHook boxes;
        c.Act(boxes);
        // The delete case shows its question before the message, so only the last box is compared.
        ASSERT_GE(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().Text, c.Message);
        EXPECT_EQ(boxes.Last().Flags, 0x30);
        EXPECT_EQ(Patients().RecordCount(), rows - 1);
        EXPECT_FALSE(Patients().Locate(QStringLiteral("PA_ID"), 9));
    }
}

TEST_F(PatientPage, InsertKeyMakesANewPatientAndStandsOnIt)
{
    QSignalSpy inserted(Page.get(), &PatientListPage::PatientInserted);
    ModalAnswerer answer([](QWidget *shown) {
        auto *dialog = qobject_cast<PatientDialog *>(shown);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Mode(), pmNew);
        EXPECT_EQ(dialog->EdtPatNo->text(), QStringLiteral("2")); // after 1; 2-B is free
        // The proposed number is left alone. It is stored as "2-B", beside the fixture's patient
        // with the plain number "2".
        dialog->EdtName->setText(QStringLiteral("Zander"));
        dialog->BtnOK->click();
    });
    QTest::keyClick(Page->GrdPatients, Qt::Key_Insert);
    EXPECT_TRUE(answer.Answered());
    ASSERT_EQ(inserted.count(), 1);
    // The first argument of the signal carries the id of the new patient.
    const int newPaId = inserted.at(0).at(0).toInt();
    EXPECT_EQ(newPaId, 4);
    EXPECT_EQ(Patients().RecordCount(), 4);
    EXPECT_EQ(Current(), newPaId);
    EXPECT_EQ(Patients().AsString(QStringLiteral("PA_NO")), QStringLiteral("2-B"));
    // The database fills this column, so the list must have read the new row back instead of
    // copying the dialog's fields.
    EXPECT_EQ(Patients().AsString(QStringLiteral("NAME_UPPER")), QStringLiteral("ZANDER"));

    // Cancelled: nothing happens.
    ModalAnswerer cancel(ModalAnswerer::ClickButton(QStringLiteral("Abbruch")));
    Page->BtnNewPatient->click();
    EXPECT_TRUE(cancel.Answered());
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(Patients().RecordCount(), 4);
}

TEST_F(PatientPage, EnterKeyEditsTheSelectedPatient)
{
    ASSERT_TRUE(Patients().Locate(QStringLiteral("PA_ID"), 3));
    QSignalSpy edited(Page.get(), &PatientListPage::PatientEdited);
    ModalAnswerer answer([](QWidget *shown) {
        auto *dialog = qobject_cast<PatientDialog *>(shown);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Mode(), pmEdit);
        EXPECT_EQ(dialog->EdtName->text(), QStringLiteral("Adler"));
        dialog->EdtName->setText(QStringLiteral("Adlerberg"));
        dialog->BtnOK->click();
    });
    QTest::keyClick(Page->GrdPatients, Qt::Key_Return);
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(Current(), 3);
    EXPECT_EQ(Patients().AsString(QStringLiteral("NAME")), QStringLiteral("Adlerberg"));
    // The full name is put together from both names. Its new value shows that the whole row was
    // read again and not just the edited field.
    EXPECT_EQ(Patients().AsString(QStringLiteral("FULLNAME")), QStringLiteral("Adlerberg, Max"));
}

TEST_F(PatientPage, TheMainWindowsActionsCanDriveThePage)
{
    // Declared before the page, so both actions are destroyed after it.
    QAction edit(QStringLiteral("Ä&ndern..."));
    QAction remove(QStringLiteral("&Löschen..."));
    PatientListPage page(nullptr, &edit, &remove);
    EXPECT_EQ(page.ActEditPatient, &edit);
    EXPECT_EQ(page.ActDeletePatient, &remove);
    remove.setEnabled(false);
    // The button follows the enabled state of the action it was given, in both directions.
    EXPECT_FALSE(page.BtnDeletePatient->isEnabled());
    remove.setEnabled(true);
    EXPECT_TRUE(page.BtnDeletePatient->isEnabled());

    MsgBoxHook boxes;
    boxes.Answer(IDNO);
    // The outside action must also lead to the page's own delete: one click gives one question,
    // and No keeps the patient.
    page.BtnDeletePatient->click();
    EXPECT_EQ(boxes.Count(), 1);
}
