// Two workstations on one patient: the data module's connection with the patient dialog, and a
// second attachment to the same database file that saves or deletes the patient while the dialog
// is open. A save must never write back values the other workstation changed in between.
#include "test_patient_support.h"

#include "GridQuery.h"
#include "MsgBoxHook.h"
#include "PatientDialog.h"
#include "StandardControls.h"
#include "Translation.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>

namespace
{

// The tests compare this with the box text character for character, the \r\n breaks included, so a
// new wording in the dialog has to be repeated here.
const QString ChangedText =
    QStringLiteral("Die Daten des Patienten wurden inzwischen an einem anderen Arbeitsplatz "
                   "geändert. Ihre Änderungen wurden nicht gespeichert.\r\n\r\nSollen die "
                   "aktuellen Daten geladen werden? Ihre Eingaben gehen dabei verloren.");
const QString DeletedText =
    QStringLiteral("Der Patient wurde inzwischen an einem anderen Arbeitsplatz gelöscht. Ihre "
                   "Änderungen können nicht gespeichert werden.");
// The second button is the default, and in a Yes/No box that is No: pressing Enter keeps the typed
// input instead of throwing it away for the reload.
constexpr int ChangedFlags = MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2;

// Each test gets two attachments to one database: Db() on the side of the data module and the
// dialog, Other as the second workstation. Patient 7 is the record both sides work on, and it is
// already the current row of QryPatients when a test begins.
class PatientTwoWorkstations : public PatientDbTest
{
protected:
    // The order matters: the base class sets up the database and data module first, the rows go in
    // before the queries are opened, and only then can Locate find patient 7 and make it the row
    // an edit dialog loads.
    void SetUp() override
    {
        PatientDbTest::SetUp();
        // The first name and the date of birth stay null, so that a change from null to a value
        // can be tried. The post code stands in plz as well as in city, which lets the tests show
        // that a save of city leaves plz alone.
        ExecSql(Db(), QStringLiteral("insert into patients (pa_id, pa_no, name, prename, sex, "
                                     "street, plz, city, pa_size, weight, remarks) values (7, "
                                     "'42-B', 'Weiß', null, 'F', 'Hauptstr. 1', '89073', "
                                     "'89073 Ulm', 172.5, 68.25, 'Allergie')"));
        AddPatientRow(Db(), 8, QStringLiteral("43-B"), QStringLiteral("Zander"));
        Other.attach(Temp.params());
        Dm->OpenQueries();
        ASSERT_TRUE(Dm->QryPatients->Locate(QStringLiteral("PA_ID"), 7));
    }

    // The column name is pasted into the statement because SQL takes no parameter in that place;
    // pass literals only. A null column and a deleted row both come back as an invalid QVariant,
    // so a test that must tell them apart needs PatientCount or another column.
    QVariant Column(int paId, const char *column)
    {
        return ReadValue(
            Db(),
            QStringLiteral("select %1 from patients where pa_id = :id").arg(QLatin1String(column)),
            {{QStringLiteral("id"), paId}});
    }

    // The other workstation loads patient 7, changes the record and saves it.
    RowWrite OtherSaves(const std::function<void(StoredPatientRecord &)> &change)
    {
        StoredPatientRecord read;
        {
            // The block ends the reading transaction before UpdatePatient writes through the same
            // attachment.
            FbTransaction transaction(Other, FbIsolation::ReadCommitted);
            read = ReadPatient(transaction, 7).value();
        }
        // Two copies are needed: read stays as it was loaded and is what UpdatePatient holds
        // against the stored row, while record carries the new values.
        StoredPatientRecord record = read;
        change(record);
        return UpdatePatient(Other, 7, read, record);
    }

    int PatientCount()
    {
        return ReadValue(Db(), QStringLiteral("select count(*) from patients")).toInt();
    }

    // As a member of the derived fixture it is destroyed before the members of PatientDbTest.
    FbDatabase Other;
};

// What the other workstation changes while this one has the dialog open.
struct OtherChange {
    // Change may touch several columns, but only the one named in Column is compared with
    // Expected: the first case changes city and weight and checks city. An invalid Expected stands
    // for null.
    const char *What;
    std::function<void(StoredPatientRecord &)> Change;
    const char *Column;
    QVariant Expected;
};

} // namespace

// The same conflict is played through for one kind of change after another, because each kind
// could slip through the comparison of old and stored values in its own way.
TEST_F(PatientTwoWorkstations, SaveAfterAnotherWorkstationsChangeIsRefusedAndKeepsTheInput)
{
    // The kinds covered are plain text, null to value, value to null, a text blob, a date, a
    // floating-point number and a difference in upper and lower case only. In the first name case
    // both workstations edit the same field, in the others different ones.
    const OtherChange cases[] = {
        {"city and weight",
         [](StoredPatientRecord &r) {
             r.City = QStringLiteral("10115 Berlin");
             r.Weight = 70.5;
         },
         "city", QStringLiteral("10115 Berlin")},
        {"first name from empty", [](StoredPatientRecord &r) { r.PreName = QStringLiteral("Eva"); },
         "prename", QStringLiteral("Eva")},
        {"remarks (text blob)",
         [](StoredPatientRecord &r) { r.Remarks = QStringLiteral("Allergie!"); }, "remarks",
         QStringLiteral("Allergie!")},
        {"remarks cleared", [](StoredPatientRecord &r) { r.Remarks = QVariant(); }, "remarks",
         QVariant()},
        {"birth date set", [](StoredPatientRecord &r) { r.DateOfBirth = QDate(1950, 7, 4); },
         "date_of_birth", QDate(1950, 7, 4)},
        {"size", [](StoredPatientRecord &r) { r.PaSize = 172.25; }, "pa_size", 172.25},
        {"only the case of the name",
         [](StoredPatientRecord &r) { r.Name = QStringLiteral("WEIß"); }, "name",
         QStringLiteral("WEIß")},
        {"number", [](StoredPatientRecord &r) { r.PaNo = QStringLiteral("44-B"); }, "pa_no",
         QStringLiteral("44-B")},
    };
    for (const OtherChange &c : cases) {
        SCOPED_TRACE(c.What);
        // The previous case left its change in the row, so every column that some case changes is
        // put back here. A new case on a further column needs that column added to this statement.
        ExecSql(Db(), QStringLiteral("update patients set pa_no = '42-B', name = 'Weiß', "
                                     "prename = null, date_of_birth = null, pa_size = 172.5, "
                                     "city = '89073 Ulm', weight = 68.25, remarks = 'Allergie' "
                                     "where pa_id = 7"));
        // The reset went past the open query, so it has to be read again before the dialog loads
        // its patient.
        Dm->QryPatients->Refresh();
        PatientDialog dialog(pmEdit);
        dialog.LoadPatient();
        dialog.show();

        // This must come after LoadPatient: the dialog then holds the old values, and its save
        // meets a row that has moved on.
        ASSERT_EQ(OtherSaves(c.Change), RowWrite::Written);
        dialog.EdtPreName->setText(QStringLiteral("Erika"));
        MsgBoxHook boxes;
        // No means keep the input and do not reload, which is why the city field below still shows
        // the old 89073 Ulm.
        boxes.Answer(IDNO);
        dialog.BtnOK->click();

        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().Text, ChangedText);
        EXPECT_EQ(boxes.Last().Flags, ChangedFlags);
        EXPECT_EQ(boxes.Last().OwnerAtCall, &dialog);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(dialog.SaveRefused());
        // The input stays as typed, and the other workstation's values stay in the database.
        EXPECT_EQ(dialog.EdtPreName->text(), QStringLiteral("Erika"));
        EXPECT_EQ(dialog.EdtCity->text(), QStringLiteral("89073 Ulm"));
        EXPECT_EQ(Column(7, c.Column), c.Expected);
        // In the first name case the column rightly holds the other side's "Eva". In the rest it
        // must still be null, which proves that "Erika" was not written even though nobody else
        // had touched that column.
        if (QLatin1String(c.Column) != QLatin1String("prename")) {
            EXPECT_FALSE(Column(7, "prename").isValid());
        }
        dialog.reject();
    }
}

// Yes must do more than refill the fields. The reload also has to renew the values the next save
// is compared with, or the second OK would end in the same conflict again.
TEST_F(PatientTwoWorkstations, ReloadShowsTheOtherWorkstationsValuesAndTheNextSaveKeepsThem)
{
    PatientDialog dialog(pmEdit);
    dialog.LoadPatient();
    dialog.show();
    ASSERT_EQ(OtherSaves([](StoredPatientRecord &r) {
                  r.City = QStringLiteral("10115 Berlin");
                  r.Weight = 70.5;
              }),
              RowWrite::Written);

    dialog.EdtPreName->setText(QStringLiteral("Erika"));
    MsgBoxHook boxes;
    boxes.Answer(IDYES);
    dialog.BtnOK->click();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, ChangedText);
    EXPECT_TRUE(dialog.isVisible());
    // Loaded as stored now: the other workstation's values, the typed first name gone.
    EXPECT_EQ(dialog.EdtCity->text(), QStringLiteral("10115 Berlin"));
    EXPECT_DOUBLE_EQ(dialog.EdtWeight->AsFloat(), 70.5);
    // The first name is null in the database, so the reload empties the field instead of leaving
    // "Erika" standing.
    EXPECT_TRUE(dialog.EdtPreName->text().isEmpty());

    dialog.EdtPreName->setText(QStringLiteral("Erika"));
    // From here Count covers the second save alone.
    boxes.Clear();
    dialog.BtnOK->click();
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(Column(7, "prename").toString(), QStringLiteral("Erika"));
    EXPECT_EQ(Column(7, "city").toString(), QStringLiteral("10115 Berlin"));
    EXPECT_DOUBLE_EQ(Column(7, "weight").toDouble(), 70.5);
    EXPECT_EQ(Column(7, "plz").toString(), QStringLiteral("89073"));
}

TEST_F(PatientTwoWorkstations, SaveOfAPatientDeletedMeanwhileIsReportedAndInsertsNothing)
{
    PatientDialog dialog(pmEdit);
    dialog.LoadPatient();
    dialog.show();
    DeletePatient(Other, 7);
    // Counted after the delete, so it is 1, patient 8 alone. An update that turned into an insert
    // would make it 2.
    const int count = PatientCount();

    dialog.EdtName->setText(QStringLiteral("Weiß-Berg"));
    MsgBoxHook boxes;
    dialog.BtnOK->click();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, DeletedText);
    // The warning icon alone, without Yes/No: there is no current record left to load, so nothing
    // is asked.
    EXPECT_EQ(boxes.Last().Flags, int(MB_ICONWARNING));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.EdtName->text(), QStringLiteral("Weiß-Berg"));
    EXPECT_EQ(PatientCount(), count);
    EXPECT_FALSE(Column(7, "name").isValid());
    // The search by the new name would also find a row stored under another id.
    EXPECT_EQ(ReadValue(Db(), QStringLiteral("select count(*) from patients where name = "
                                             "'Weiß-Berg'"))
                  .toInt(),
              0);
}

TEST_F(PatientTwoWorkstations, OtherWorkstationsSaveWithoutAChangeLetsThisSaveThrough)
{
    PatientDialog dialog(pmEdit);
    dialog.LoadPatient();
    dialog.show();
    // The empty change writes back what was read and still counts as Written. What decides a
    // conflict is whether values differ, not whether the row was written in the meantime.
    ASSERT_EQ(OtherSaves([](StoredPatientRecord &) {}), RowWrite::Written);
    // A change of a column the dialog neither shows nor writes is no conflict either.
    ExecSql(Other, QStringLiteral("update patients set plz = '10115' where pa_id = 7"));

    dialog.EdtPreName->setText(QStringLiteral("Erika"));
    MsgBoxHook boxes;
    dialog.BtnOK->click();
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Column(7, "prename").toString(), QStringLiteral("Erika"));
    // Had the save written plz as it was when the dialog opened, 89073 would be back.
    EXPECT_EQ(Column(7, "plz").toString(), QStringLiteral("10115"));
}

// Here the store functions are called without the dialog. One stale record is used twice: first
// the row exists with another city, which gives Changed, then it is gone, which gives Vanished.
TEST_F(PatientTwoWorkstations, StoreRefusesAStaleRecordAndTellsChangedFromDeleted)
{
    FbTransaction reading(Db(), FbIsolation::ReadCommitted);
    const StoredPatientRecord read = ReadPatient(reading, 7).value();
    reading.commit();
    StoredPatientRecord mine = read;
    mine.PreName = QStringLiteral("Erika");

    ASSERT_EQ(OtherSaves([](StoredPatientRecord &r) { r.City = QStringLiteral("10115 Berlin"); }),
              RowWrite::Written);
    EXPECT_EQ(UpdatePatient(Db(), 7, read, mine), RowWrite::Changed);
    EXPECT_EQ(Column(7, "city").toString(), QStringLiteral("10115 Berlin"));
    // The record is refused as a whole. The first name did not clash with anything, yet it is not
    // stored either.
    EXPECT_FALSE(Column(7, "prename").isValid());

    DeletePatient(Other, 7);
    EXPECT_EQ(UpdatePatient(Db(), 7, read, mine), RowWrite::Vanished);
    EXPECT_FALSE(Column(7, "name").isValid());
}

TEST_F(PatientTwoWorkstations, ModalDialogStoresTheChangeOnOkWithoutAConflict)
{
    // The answerer has to exist before ExecutePatientDialog is called, since that call returns
    // only when the dialog has been closed.
    ModalAnswerer answer([](QWidget *shown) {
        auto *dialog = qobject_cast<PatientDialog *>(shown);
        ASSERT_NE(dialog, nullptr);
        dialog->EdtCity->setText(QStringLiteral("89075 Ulm"));
        dialog->BtnOK->click();
    });
    MsgBoxHook boxes;
    // Starting at -1 shows that the call itself sets the 0, which means that no patient was added.
    int newPaId = -1;
    EXPECT_EQ(ExecutePatientDialog(nullptr, pmEdit, newPaId), int(QDialog::Accepted));
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(newPaId, 0);
    EXPECT_EQ(Column(7, "city").toString(), QStringLiteral("89075 Ulm"));
    EXPECT_EQ(PatientCount(), 2);
}

TEST_F(PatientTwoWorkstations, EnglishTexts)
{
    // The language is set before the dialog is built and loaded.
    Dm->siLangDispatcher->SetActiveLanguage(langEnglish);
    PatientDialog dialog(pmEdit);
    dialog.LoadPatient();
    ASSERT_EQ(OtherSaves([](StoredPatientRecord &r) { r.City = QStringLiteral("10115 Berlin"); }),
              RowWrite::Written);
    MsgBoxHook boxes;
    boxes.Answer(IDNO);
    dialog.BtnOK->click();
    // After No the dialog still holds its stale record. Deleting the patient now makes the second
    // OK report the deletion instead of the change, so one dialog yields both texts.
    DeletePatient(Other, 7);
    dialog.BtnOK->click();
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.At(0).Text,
              QStringLiteral("The patient's data were changed on another workstation in the "
                             "meantime. Your changes were not saved.\r\n\r\nLoad the current "
                             "data? Your input will be lost."));
    EXPECT_EQ(boxes.At(1).Text, QStringLiteral("The patient was deleted on another workstation "
                                               "in the meantime. Your changes cannot be saved."));
}
