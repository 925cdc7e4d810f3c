// The patient dialog offscreen: the proposed number and its lock, the validation messages in
// their order, loading and saving a patient, and the modal road through ExecutePatientDialog.
#include "test_patient_support.h"

#include "GridQuery.h"
#include "MsgBoxHook.h"
#include "PatientDialog.h"
#include "StandardControls.h"
#include "Translation.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace
{

// The patients table starts empty here. A test that needs rows adds them before Dm->OpenQueries(),
// so that the queries see them when they open.
class PatientDialogTest : public PatientDbTest
{
protected:
    // Reads the table itself, not the dialog or its query, so the checks see what was really
    // stored. Null gives an invalid QVariant.
    QVariant Column(int paId, const char *column)
    {
        return ReadValue(
            Db(),
            QStringLiteral("select %1 from patients where pa_id = :id").arg(QLatin1String(column)),
            {{QStringLiteral("id"), paId}});
    }
};

} // namespace

// The lock concerns typing only: setText from code gets past it, and other tests here rely on that
// to fill in a number without unlocking the field.
TEST_F(PatientDialogTest, NewPatientGetsTheNextNumberInALockedField)
{
    AddPatientRow(Db(), 1, QStringLiteral("1-B"), QStringLiteral("Adler"));
    AddPatientRow(Db(), 2, QStringLiteral("2-B"), QStringLiteral("Berg"));
    Dm->OpenQueries();
    PatientDialog dialog(pmNew);
    dialog.LoadPatient();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Patient hinzufügen"));
    EXPECT_EQ(dialog.LblDateFormat->text(), QStringLiteral("DD.MM.YYYY"));
    // With 1-B and 2-B taken, the proposal is 3, shown without the suffix that is added on saving.
    EXPECT_EQ(dialog.EdtPatNo->text(), QStringLiteral("3"));
    EXPECT_TRUE(dialog.EdtBirthday->text().isEmpty());
    EXPECT_TRUE(dialog.RdbMale->isChecked());
    // Eight characters plus the two of "-B" make the ten that a stored number may have.
    EXPECT_EQ(dialog.EdtPatNo->maxLength(), 8);
    EXPECT_EQ(dialog.EdtBirthday->maxLength(), 10);
    EXPECT_EQ(dialog.EdtSize->maxLength(), 12);
    EXPECT_EQ(dialog.EdtWeight->maxLength(), 12);
    EXPECT_EQ(dialog.LblName->buddy(), dialog.EdtName);

    dialog.show();
    EXPECT_FALSE(dialog.PatNoUnlocked());
    // The key press must have no effect; an open field would now show the 9.
    QTest::keyClicks(dialog.EdtPatNo, QStringLiteral("9"));
    EXPECT_EQ(dialog.EdtPatNo->text(), QStringLiteral("3"));
    // A plain click and a Ctrl+right click leave the field locked; Ctrl+left click opens it.
    QTest::mouseClick(dialog.EdtPatNo, Qt::LeftButton);
    QTest::mouseClick(dialog.EdtPatNo, Qt::RightButton, Qt::ControlModifier);
    EXPECT_FALSE(dialog.PatNoUnlocked());
    // The colour is taken while the field is still locked. Only the difference after unlocking is
    // checked, so the colours themselves may change freely.
    const QColor locked = dialog.EdtPatNo->palette().color(QPalette::Base);
    QTest::mouseClick(dialog.EdtPatNo, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(dialog.PatNoUnlocked());
    EXPECT_NE(dialog.EdtPatNo->palette().color(QPalette::Base), locked);
    // Without the selection the typed digits would be added to the proposed 3 instead of replacing
    // it.
    dialog.EdtPatNo->selectAll();
    QTest::keyClicks(dialog.EdtPatNo, QStringLiteral("77"));
    EXPECT_EQ(dialog.EdtPatNo->text(), QStringLiteral("77"));
}

// One dialog goes through four rounds of OK. Wrong values are left standing from one round to the
// next, which shows which checks end the validation and which let it go on.
TEST_F(PatientDialogTest, ValidationMessagesComeInTheirOrderAndKeepTheDialogOpen)
{
    AddPatientRow(Db(), 1, QStringLiteral("42-B"), QStringLiteral("Adler"));
    Dm->OpenQueries();
    PatientDialog dialog(pmNew);
    dialog.LoadPatient();
    dialog.show();

    MsgBoxHook boxes;
    dialog.EdtName->setText(QStringLiteral("Berg"));
    // Typed as 42 but stored as 42-B: the check for a taken number has to allow for the suffix.
    dialog.EdtPatNo->setText(QStringLiteral("42"));
    dialog.EdtBirthday->setText(QStringLiteral("30.02.1950"));
    dialog.EdtSize->setText(QStringLiteral("9,5"));
    // A taken number, an impossible date and a wrong size do not stop one another: a single click
    // reports all three, in this order.
    dialog.BtnOK->click();

    ASSERT_EQ(boxes.Count(), 3);
    EXPECT_EQ(boxes.At(0).Text, QStringLiteral("Die Patientennummer 42 ist bereits vorhanden."));
    EXPECT_EQ(boxes.At(1).Text, QStringLiteral("30.02.1950 ist kein gültiges Datum."));
    EXPECT_EQ(boxes.At(2).Text, QStringLiteral("Die Patientengröße 9,5 cm ist ungültig."));
    for (const ShownMsgBox &box : boxes.Shown())
        EXPECT_EQ(box.Flags, 0x30);
    EXPECT_EQ(boxes.At(0).OwnerAtCall, nullptr);
    EXPECT_EQ(boxes.At(2).OwnerAtCall, &dialog);
    // The focus ends up on the field reported last, not on the first wrong one.
    EXPECT_EQ(dialog.focusWidget(), dialog.EdtSize);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    boxes.Clear();
    // A name of blanks counts as empty. Number, date and size are still wrong, yet only one box
    // comes: a missing name ends the validation before the other checks.
    dialog.EdtName->setText(QStringLiteral("  "));
    dialog.BtnOK->click();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("Bitte geben Sie den Patientennamen ein."));
    EXPECT_EQ(dialog.focusWidget(), dialog.EdtName);

    boxes.Clear();
    dialog.EdtName->setText(QStringLiteral("Berg"));
    // An empty number stops the validation too, unlike a taken one: the wrong date and size that
    // are still in their fields go unreported this time.
    dialog.EdtPatNo->clear();
    dialog.BtnOK->click();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("Die Patienten-Nr. muss > 0 sein."));
    EXPECT_EQ(dialog.focusWidget(), dialog.EdtPatNo);

    boxes.Clear();
    dialog.EdtPatNo->setText(QStringLiteral("43"));
    // Day and month are accepted without leading zeros.
    dialog.EdtBirthday->setText(QStringLiteral("1.3.1950"));
    dialog.EdtSize->setText(QStringLiteral("175"));
    dialog.BtnOK->click();
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

// Each refusal names the characters concerned and sets the focus on their field, so the user can
// find and replace them.
TEST_F(PatientDialogTest, CharactersTheDatabaseCannotHoldAreRefusedAndNothingIsStored)
{
    Dm->OpenQueries();
    // A pointer to member picks the field, because each case builds its own dialog and no edit
    // exists yet when the table is written.
    struct Case {
        QLineEdit *PatientDialog::*Edit;
        QString Text;
        QString Refused;
    };
    // Refused lists each character once, in the order of its first appearance: "Łódź Łódź" gives
    // "Łź", while ó passes. Ç and Ø pass as well. The emoji takes two QChars in a QString and
    // still has to be reported as one character.
    const Case cases[] = {
        {&PatientDialog::EdtPreName, QStringLiteral("Ayşe"), QStringLiteral("ş")},
        {&PatientDialog::EdtName, QStringLiteral("Çakır-Øğuz"), QStringLiteral("ığ")},
        {&PatientDialog::EdtCity, QStringLiteral("Łódź Łódź"), QStringLiteral("Łź")},
        {&PatientDialog::EdtStreet, QStringLiteral("Straße 1 \U0001F600"),
         QString::fromUcs4(U"\U0001F600")},
    };
    for (const Case &c : cases) {
        PatientDialog dialog(pmNew);
        dialog.LoadPatient();
        dialog.show();
        // Name and first name get valid values first, and the case then overwrites its own field,
        // so exactly one field is wrong and exactly one box may come.
        dialog.EdtName->setText(QStringLiteral("Yilmaz"));
        dialog.EdtPreName->setText(QStringLiteral("Ayse"));
        (dialog.*c.Edit)->setText(c.Text);
        MsgBoxHook boxes;
        dialog.BtnOK->click();
        ASSERT_EQ(boxes.Count(), 1) << c.Text.toStdString();
        EXPECT_EQ(boxes.Last().Text,
                  QStringLiteral("Folgende Zeichen können nicht gespeichert werden: ") + c.Refused);
        EXPECT_EQ(boxes.Last().Flags, 0x30);
        EXPECT_EQ(dialog.focusWidget(), dialog.*c.Edit);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }

    // The remarks too; the road through ExecutePatientDialog stores nothing.
    ModalAnswerer answer([](QWidget *shown) {
        auto *dialog = qobject_cast<PatientDialog *>(shown);
        ASSERT_NE(dialog, nullptr);
        dialog->EdtName->setText(QStringLiteral("Demir"));
        dialog->EdtPreName->setText(QStringLiteral("Ayşe"));
        dialog->MmoRemarks->setPlainText(QStringLiteral("Ağrı"));
        MsgBoxHook boxes;
        dialog->BtnOK->click();
        // First name and remarks are reported in a box each; the name Demir passes.
        EXPECT_EQ(boxes.Count(), 2);
        EXPECT_TRUE(dialog->isVisible());
        // The refused OK left the dialog open, so it has to be closed here or ExecutePatientDialog
        // would never return.
        dialog->reject();
    });
    int newPaId = -1;
    EXPECT_EQ(ExecutePatientDialog(nullptr, pmNew, newPaId), int(QDialog::Rejected));
    EXPECT_TRUE(answer.Answered());
    // This covers the dialogs of the loop as well: none of them may have left a row.
    EXPECT_EQ(ReadValue(Db(), QStringLiteral("select count(*) from patients")).toInt(), 0);
}

TEST_F(PatientDialogTest, EditsHoldWhatTheirColumnsHold)
{
    // A patient whose texts fill their columns: a number of ten characters with its "-B".
    const QString name(60, QLatin1Char('n'));
    // The lengths are those of the columns, so one character lost on loading or saving would show.
    const QString street(60, QLatin1Char('s'));
    const QString city(60, QLatin1Char('c'));
    const QString insurance(30, QLatin1Char('7'));
    // The parameter :n is used twice, so name and first name get the same 60 characters. The date
    // of birth is left null and loads as an empty field.
    ExecSql(Db(),
            QStringLiteral("insert into patients (pa_id, pa_no, name, prename, street, city, "
                           "insurance_no) values (7, '12345678-B', :n, :n, :s, :c, :i)"),
            {{QStringLiteral("n"), name},
             {QStringLiteral("s"), street},
             {QStringLiteral("c"), city},
             {QStringLiteral("i"), insurance}});
    Dm->OpenQueries();
    ASSERT_TRUE(Dm->QryPatients->Locate(QStringLiteral("PA_ID"), 7));

    PatientDialog dialog(pmEdit);
    dialog.LoadPatient();
    const struct {
        QLineEdit *Edit;
        int MaxLength;
        QString Loaded;
    } edits[] = {
        {dialog.EdtName, 60, name},
        {dialog.EdtPreName, 60, name},
        {dialog.EdtStreet, 60, street},
        {dialog.EdtCity, 60, city},
        {dialog.EdtInsuranceNo, 30, insurance},
        {dialog.EdtPatNo, 10, QStringLiteral("12345678-B")},
        {dialog.EdtBirthday, 10, QString()},
    };
    dialog.show();
    // The loop below types into the number field too, and a locked field would ignore the keys.
    QTest::mouseClick(dialog.EdtPatNo, Qt::LeftButton, Qt::ControlModifier); // unlocked
    for (const auto &e : edits) {
        SCOPED_TRACE(e.Edit->objectName().toStdString());
        EXPECT_EQ(e.Edit->maxLength(), e.MaxLength);
        EXPECT_EQ(e.Edit->text(), e.Loaded);
        // Typing goes no further than the column.
        e.Edit->clear();
        // Five keys more than fit: 65 for a 60-character field, of which 60 must arrive. Typing is
        // used because it goes through the same road as the user's input.
        QTest::keyClicks(e.Edit, QString(e.MaxLength + 5, QLatin1Char('1')));
        EXPECT_EQ(e.Edit->text().size(), e.MaxLength);
        // The loaded text is put back, since the save below must find each field as it was loaded.
        e.Edit->setText(e.Loaded);
    }

    // Saved back as loaded: the number keeps its last characters.
    MsgBoxHook boxes;
    // Called directly and in the order the save needs, validation first. A ten-character number
    // must pass although a new patient's field takes only eight.
    ASSERT_TRUE(dialog.ValidatePatient());
    ASSERT_TRUE(dialog.SavePatient());
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(Column(7, "pa_no").toString(), QStringLiteral("12345678-B"));
    EXPECT_EQ(Column(7, "name").toString(), name);
    EXPECT_EQ(Column(7, "insurance_no").toString(), insurance);

    // A new patient's number is typed without its "-B".
    PatientDialog added(pmNew);
    added.LoadPatient();
    EXPECT_EQ(added.EdtPatNo->maxLength(), 8);
    EXPECT_EQ(added.EdtName->maxLength(), 60);
}

// The counterpart to the refused characters: dashes, low quotes, Š, Œ, €, … and ‰ lie outside
// Latin-1 but inside Windows-1252, so they must survive the way to the database and back, in the
// remarks as well as in the plain columns.
TEST_F(PatientDialogTest, WindowsCharactersAreStoredAndReadBack)
{
    Dm->OpenQueries();
    ModalAnswerer answer([](QWidget *shown) {
        auto *dialog = qobject_cast<PatientDialog *>(shown);
        ASSERT_NE(dialog, nullptr);
        dialog->EdtName->setText(QStringLiteral("Šimek – „Jörg“"));
        dialog->EdtCity->setText(QStringLiteral("Œuvre €"));
        dialog->MmoRemarks->setPlainText(QStringLiteral("5 € … ‰"));
        dialog->BtnOK->click();
    });
    int newPaId = -1;
    MsgBoxHook boxes;
    EXPECT_EQ(ExecutePatientDialog(nullptr, pmNew, newPaId), int(QDialog::Accepted));
    EXPECT_EQ(boxes.Count(), 0);
    ASSERT_GT(newPaId, 0);
    EXPECT_EQ(Column(newPaId, "name").toString(), QStringLiteral("Šimek – „Jörg“"));
    EXPECT_EQ(Column(newPaId, "city").toString(), QStringLiteral("Œuvre €"));
    EXPECT_EQ(Column(newPaId, "remarks").toString(), QStringLiteral("5 € … ‰"));
}

TEST_F(PatientDialogTest, EditLoadsTheCurrentRowAndSavesItBack)
{
    ExecSql(Db(),
            QStringLiteral("insert into patients (pa_id, pa_no, name, prename, sex, date_of_birth, "
                           "street, plz, city, insurance_no, pa_size, weight, remarks) values (7, "
                           "'42-B', 'Weiß', 'Eva', 'F', '1950-07-04', 'Hauptstr. 1', '89073', "
                           "'89073 Ulm', 'K123', 172.5, 68.25, 'Allergie')"));
    // This patient is there for the end of the test, where its number 43-B is taken.
    AddPatientRow(Db(), 8, QStringLiteral("43-B"), QStringLiteral("Zander"));
    Dm->OpenQueries();
    // An edit dialog loads the current row of QryPatients, so the patient is chosen here.
    ASSERT_TRUE(Dm->QryPatients->Locate(QStringLiteral("PA_ID"), 7));

    PatientDialog dialog(pmEdit);
    dialog.LoadPatient();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Patient ändern"));
    EXPECT_EQ(dialog.EdtName->text(), QStringLiteral("Weiß"));
    EXPECT_EQ(dialog.EdtPreName->text(), QStringLiteral("Eva"));
    EXPECT_EQ(dialog.EdtBirthday->text(), QStringLiteral("04.07.1950"));
    EXPECT_TRUE(dialog.RdbFemale->isChecked());
    EXPECT_EQ(dialog.EdtStreet->text(), QStringLiteral("Hauptstr. 1"));
    EXPECT_EQ(dialog.EdtCity->text(), QStringLiteral("89073 Ulm"));
    EXPECT_DOUBLE_EQ(dialog.EdtSize->AsFloat(), 172.5);
    EXPECT_DOUBLE_EQ(dialog.EdtWeight->AsFloat(), 68.25);
    EXPECT_EQ(dialog.EdtPatNo->text(), QStringLiteral("42-B")); // in full, suffix included
    EXPECT_FALSE(dialog.PatNoUnlocked());
    EXPECT_EQ(dialog.EdtInsuranceNo->text(), QStringLiteral("K123"));
    EXPECT_EQ(dialog.MmoRemarks->toPlainText(), QStringLiteral("Allergie"));

    dialog.EdtName->setText(QStringLiteral("Weiß-Berg"));
    // A weight of 0,5 is accepted without a message but stored as null, as the check below shows.
    dialog.EdtWeight->setText(QStringLiteral("0,5"));
    // Cleared remarks become null, not an empty text.
    dialog.MmoRemarks->clear();
    dialog.RdbMale->setChecked(true);
    MsgBoxHook boxes;
    ASSERT_TRUE(dialog.ValidatePatient()); // no number check for a patient that has one
    ASSERT_TRUE(dialog.SavePatient());
    EXPECT_EQ(boxes.Count(), 0);
    // Zero because an edit creates no patient; only a new one yields an id.
    EXPECT_EQ(dialog.NewPaId(), 0);
    EXPECT_EQ(Column(7, "name").toString(), QStringLiteral("Weiß-Berg"));
    EXPECT_EQ(Column(7, "pa_no").toString(), QStringLiteral("42-B"));
    EXPECT_EQ(Column(7, "sex").toString(), QStringLiteral("M"));
    EXPECT_FALSE(Column(7, "weight").isValid());
    EXPECT_FALSE(Column(7, "remarks").isValid());
    // The dialog saves city but not plz, so the old post code has to stay.
    EXPECT_EQ(Column(7, "plz").toString(), QStringLiteral("89073"));
    EXPECT_EQ(Column(7, "date_of_birth").toDate(), QDate(1950, 7, 4));

    // A number that another patient has is refused by the database after the dialog closed.
    dialog.EdtPatNo->setText(QStringLiteral("43-B"));
    // SavePatient is called without ValidatePatient, so the clash comes up only in the database.
    // It is reported in a box and as false, not as an exception that reaches the caller.
    EXPECT_FALSE(dialog.SavePatient());
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Flags, 0x30);
    // Only the fixed part is compared; the message may carry further details.
    EXPECT_TRUE(
        boxes.Last().Text.contains(QStringLiteral("Datensatz konnte nicht eingefügt werden")))
        << boxes.Last().Text.toStdString();
    EXPECT_EQ(Column(7, "pa_no").toString(), QStringLiteral("42-B"));
}

TEST_F(PatientDialogTest, ExecuteStoresANewPatientOnOk)
{
    Dm->OpenQueries();
    ModalAnswerer answer([](QWidget *shown) {
        auto *dialog = qobject_cast<PatientDialog *>(shown);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->EdtPatNo->text(), QStringLiteral("1"));
        dialog->EdtName->setText(QStringLiteral("Neumann"));
        // A first name of blanks is no error, unlike a name of blanks; it is stored as null.
        dialog->EdtPreName->setText(QStringLiteral("   "));
        dialog->EdtWeight->setText(QStringLiteral("0,5"));
        dialog->RdbFemale->setChecked(true);
        dialog->BtnOK->click();
    });
    int newPaId = -1;
    EXPECT_EQ(ExecutePatientDialog(nullptr, pmNew, newPaId), int(QDialog::Accepted));
    EXPECT_TRUE(answer.Answered());
    ASSERT_GT(newPaId, 0);
    EXPECT_EQ(Column(newPaId, "pa_no").toString(), QStringLiteral("1-B"));
    // The sort column pads the number to eight digits, so that text order equals number order: 2
    // comes before 10.
    EXPECT_EQ(Column(newPaId, "pa_no_sort").toString(), QStringLiteral("00000001-B"));
    EXPECT_EQ(Column(newPaId, "name").toString(), QStringLiteral("Neumann"));
    EXPECT_FALSE(Column(newPaId, "prename").isValid());
    EXPECT_FALSE(Column(newPaId, "weight").isValid());
    EXPECT_EQ(Column(newPaId, "sex").toString(), QStringLiteral("F"));

    // The button is found by its German caption, so this part depends on the language being
    // German.
    ModalAnswerer cancel(ModalAnswerer::ClickButton(QStringLiteral("Abbruch")));
    int none = -1;
    EXPECT_EQ(ExecutePatientDialog(nullptr, pmNew, none), int(QDialog::Rejected));
    // Cancelling sets the id to 0 instead of leaving the -1 it came with.
    EXPECT_EQ(none, 0);
    EXPECT_EQ(ReadValue(Db(), QStringLiteral("select count(*) from patients")).toInt(), 1);
}

TEST_F(PatientDialogTest, EnglishTexts)
{
    Dm->siLangDispatcher->SetActiveLanguage(langEnglish);
    Dm->OpenQueries();
    PatientDialog dialog(pmNew);
    dialog.LoadPatient();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add patient"));
    // The & marks the shortcut letter and is part of the text that text() returns, so it must be
    // in the expected strings.
    EXPECT_EQ(dialog.LblName->text(), QStringLiteral("&Name"));
    EXPECT_EQ(dialog.RdbFemale->text(), QStringLiteral("Fe&male"));
    EXPECT_EQ(dialog.BtnCancel->text(), QStringLiteral("Cancel"));
    MsgBoxHook boxes;
    // The number is already proposed and the name is empty, so the missing name is the one message
    // to come.
    dialog.BtnOK->click();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("Please enter the patient's name."));
}
