// The patient dialog PatientDialog and the work behind it: checking what was typed, storing a new
// or changed patient and deleting one. The work is in free functions on the database layer, so
// that it runs without a window; the dialog only moves texts between its edits and them.
//
//     int newPaId = 0;
//     if (ExecutePatientDialog(this, pmNew, newPaId) == QDialog::Accepted)
//         DMMain->QryPatients->Locate("PA_ID", newPaId);
//
// Patients made here get a number with the suffix "-B": the dialog proposes the next free number
// (NextFreePatientNo), the user may type another one after a Ctrl+click into the number field,
// and "-B" is appended when the patient is stored. The sort key PA_NO_SORT (the number padded
// with "0" to ten characters by the table's trigger) decides whether a number is taken, so "7"
// and "007" are the same number.
#pragma once

#include "RowWriteBack.h"
#include "TextStorageCheck.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>

class FbDatabase;
class FbError;
class FbTransaction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class GridQuery;
class DecimalEdit;
class FormTranslator;

// The dialog's mode.
enum PatientMode : int { pmNew = 0, pmEdit = 1 };

// What the dialog's edits hold, as typed.
struct PatientInput {
    QString Name;
    QString PreName;
    QString Birthday; // text in the user's short date format
    int SexIndex = 0; // 0 male ("M"), 1 female ("F")
    QString Street;
    QString City;
    std::optional<double> Size;   // cm; empty edit: none
    std::optional<double> Weight; // kg; empty edit: none
    QString PatNo;                // new: without "-B"; edit: the stored number, suffix included
    QString InsuranceNo;
    QString Remarks;
};

// The columns of one patient row as they are written (an invalid QVariant is NULL).
struct StoredPatientRecord {
    QVariant PaNo;
    QVariant Name;
    QVariant PreName;
    QVariant Sex;
    QVariant DateOfBirth;
    QVariant InsuranceNo;
    QVariant PaSize;
    QVariant Weight;
    QVariant Street;
    QVariant City;
    QVariant Remarks;
};

// The edit a refused input belongs to.
enum class PatientField {
    Name,
    PatNo,
    Birthday,
    Size,
    PreName,
    Street,
    City,
    InsuranceNo,
    Remarks
};

// One refusal of ValidatePatient: the edit to focus and the message (warning icon).
struct PatientProblem {
    PatientField Field;
    QString Text;
    bool OwnedByDialog = false; // the message box is owned by the dialog (the size check)
};

// Texts of the dialog's messages in the active language.
struct PatientTexts {
    QString NameMissing = QStringLiteral("Bitte geben Sie den Patientennamen ein.");
    QString PatNoMissing = QStringLiteral("Die Patienten-Nr. muss > 0 sein.");
    QString PatNoTakenBefore = QStringLiteral("Die Patientennummer ");
    QString PatNoTakenAfter = QStringLiteral(" ist bereits vorhanden.");
    QString NoDate = QStringLiteral(" ist kein gültiges Datum.");
    QString SizeBefore = QStringLiteral("Die Patientengröße ");
    QString SizeAfter = QStringLiteral(" cm ist ungültig.");
    QString ChangedMeanwhile =
        QStringLiteral("Die Daten des Patienten wurden inzwischen an einem anderen Arbeitsplatz "
                       "geändert. Ihre Änderungen wurden nicht gespeichert.");
    QString ReloadQuestion = QStringLiteral(
        "Sollen die aktuellen Daten geladen werden? Ihre Eingaben gehen dabei verloren.");
    QString DeletedMeanwhile =
        QStringLiteral("Der Patient wurde inzwischen an einem anderen Arbeitsplatz gelöscht. Ihre "
                       "Änderungen können nicht gespeichert werden.");
    // The message for a text the database cannot hold.
    TextStorageCheck Storage;

    // The texts of the dialog's translation table (German without one).
    static PatientTexts FromLanguage(const FormTranslator *lang);
};

// The picture in which the birth date is shown and typed: the user's short date format, or, when
// that has month or day names ("d MMM yyyy"), "dd.MM.yyyy" with day, month and year in its order.
QString BirthdayDateFormat();

// The date of a text in BirthdayDateFormat (day and month may have one digit); an invalid QDate
// when the text is no such date.
QDate ParseShortDate(const QString &text);

// The sort key a new number gets: padded with "0" on the left to 8 characters, then "-B".
QString PatientNoBSortKey(const QString &number);

// Whether a patient with the sort key exists (bound parameter, on the given transaction).
bool PatientNoSortKeyExists(FbTransaction &transaction, const QString &sortKey);

// The checks of the dialog in their order: name, number, characters the database cannot hold
// (each text), (new patients) number taken, birth date, size. A missing name or number ends the
// checks; the others are all reported.
// numberTaken answers whether a sort key exists already.
QVector<PatientProblem> CheckPatient(const PatientInput &input, PatientMode mode,
                                     const std::function<bool(const QString &)> &numberTaken,
                                     const PatientTexts &texts = PatientTexts());

// The row as it is stored: first name and remarks NULL when blank, sex "M"/"F", the birth date
// NULL when it is empty or no date, size and weight NULL below 1, the number of a new patient
// with "-B" appended; everything else as typed.
StoredPatientRecord PatientRecord(const PatientInput &input, PatientMode mode);

// The edited columns of a patient row, taken by name from a row (NAME, PRENAME, ...) as stored.
StoredPatientRecord PatientRecordFromRow(const std::function<QVariant(const QString &)> &field);
// The patient's edited columns as they are stored now; nothing when there is no such patient.
std::optional<StoredPatientRecord> ReadPatient(FbTransaction &transaction, int paId);

// Writes the changed patient in a concurrency transaction of its own (PLZ stays), but only when
// the row still holds the values read (compared NULL-safe): another workstation's change in
// between is never overwritten. Changed or Vanished when the row was changed or deleted in
// between (nothing written). Rolled back and rethrown (FbError) on failure.
RowWrite UpdatePatient(FbDatabase &database, int paId, const StoredPatientRecord &read,
                       const StoredPatientRecord &record);
// Stores a new patient under a PA_ID from SP_GEN_PATIENTS_ID in the shared transaction and
// commits its work, keeping the transaction's context; on failure the uncommitted work of the
// shared transaction is rolled back and the error rethrown. Returns the new PA_ID.
int InsertPatient(FbTransaction &shared, const StoredPatientRecord &record);
// Deletes the patient in a concurrency transaction of its own; the database deletes the
// patient's ABI measurements, periods and readings with it. False when there was no such patient
// (deleted on another workstation in between). Rolled back and rethrown on failure.
bool DeletePatient(FbDatabase &database, int paId);

// The text ShowDbError shows for an error of the patient writes above. Firebird 3 reports a row
// that another user's unfinished transaction holds as an update conflict (deadlock, update
// conflict, concurrent transaction) instead of a lock conflict; as these writes start their own
// transaction right before they run, such a conflict is that case and gets the lock-conflict text.
QString PatientDbErrorText(const FbError &error);
void ShowPatientDbError(const FbError &error);

// The next free number for a new patient, without leading zeros (the data module's walk over
// the "-B" numbers); empty when none is free, after telling the user.
QString NextFreePatientNo(QWidget *owner);

// The patient dialog.
class PatientDialog : public QDialog
{
    Q_OBJECT

public:
    // Edits the current row of the data module's QryPatients (mode 1) or makes a new patient
    // (mode 0).
    explicit PatientDialog(PatientMode mode, QWidget *owner = nullptr);
    ~PatientDialog() override;

    // ---- components, in the order of the form ----
    QGroupBox *GrpPersonal;
    QLabel *LblName;
    QLineEdit *EdtName;
    QLabel *LblPreName;
    QLineEdit *EdtPreName;
    QLabel *LblBirthday;
    QLineEdit *EdtBirthday;
    QLabel *LblDateFormat;
    QGroupBox *GrpSex;
    QRadioButton *RdbMale;
    QRadioButton *RdbFemale;
    QGroupBox *GrpAddress;
    QLabel *LblStreet;
    QLineEdit *EdtStreet;
    QLabel *LblCity;
    QLineEdit *EdtCity;
    QGroupBox *GrpMeasures;
    QLabel *LblSize;
    DecimalEdit *EdtSize;
    QLabel *LblSizeUnit;
    QLabel *LblWeight;
    DecimalEdit *EdtWeight;
    QLabel *LblWeightUnit;
    QGroupBox *GrpOther;
    QLabel *LblPatNo;
    QLineEdit *EdtPatNo;
    QLabel *LblInsuranceNo;
    QLineEdit *EdtInsuranceNo;
    QLabel *LblRemarks;
    QPlainTextEdit *MmoRemarks;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
    FormTranslator *siLang;

    PatientMode Mode() const { return m_mode; }
    // The PA_ID of the patient stored by the last successful insert; 0 otherwise.
    int NewPaId() const { return m_newPaId; }

    // Fills the edits: a new patient gets the next free number, an edited one the current row,
    // whose values are kept as read for the save.
    void LoadPatient();
    // Fills the edits with the edited patient as it is stored now (after another workstation
    // changed it); the user's input is dropped. False, after telling the user, when the patient
    // is gone.
    bool ReloadPatient();
    // The edits as typed.
    PatientInput Input() const;
    // Checks the edits (CheckPatient); each refusal focuses its edit and shows its message.
    bool ValidatePatient();
    // Stores the patient; a database error is shown (ShowDbError) after the work was rolled
    // back. False when nothing was stored. A changed patient is stored only while its row holds
    // what the dialog read: when another workstation changed it in between, the user is told and
    // asked whether to load it as it is now; when it was deleted, the user is told. The edits
    // keep the input unless the user chose to load the row.
    bool SavePatient();
    // Whether the last save was refused because the row was changed or deleted in between.
    bool SaveRefused() const { return m_saveRefused; }

    // Whether the number field takes typing (after a Ctrl+click).
    bool PatNoUnlocked() const;

public slots:
    void BtnOKClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateComponents();
    void EdtPatNoMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void SetPatNoLocked(bool locked);
    QWidget *FieldWidget(PatientField field) const;
    void ShowRecord(const StoredPatientRecord &record);
    void ReportRefusedWrite(RowWrite written);

    PatientMode m_mode;
    GridQuery *m_patients;
    int m_newPaId = 0;
    int m_paId = 0;             // the edited patient
    StoredPatientRecord m_read; // its columns as the edits were filled from them
    bool m_saveRefused = false;
};

// Shows the dialog modally in the mode; on OK the patient is stored (a changed one before the
// dialog closes, so that a refused save keeps the dialog open). newPaId gets the PA_ID of an
// inserted patient (0 otherwise). Returns the dialog's result (QDialog::Accepted on OK).
int ExecutePatientDialog(QWidget *owner, PatientMode mode, int &newPaId);
