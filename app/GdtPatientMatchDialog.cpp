/*
 * Shows the database patient in disabled widgets and turns the user's button press into a modal
 * result. The constructor fills every field once from dbPatient; gdtPatient is never displayed
 * here, only kept for the overwrite question. While exec() runs, the buttons lead to BtnKeepClick,
 * BtnOverrideClick or a cancel lambda, which end the dialog through done(), the override only
 * after a confirmed question. ExecuteShowDBPatient wraps the whole sequence and narrows the result
 * to three values, leaving any writing to its caller.
 */
#include "GdtPatientMatchDialog.h"

#include "OverwritePatientDialog.h"
#include "PatientDialog.h"
#include "ProgramSupport.h"
#include "StandardControls.h"
#include "Translation.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{

// The object name has to be plain Latin-1, as it goes through fromLatin1. Being disabled as well
// as read-only, the edit takes no focus and drops out of the tab order.
QLineEdit *ShownEdit(const char *name, const QString &text, QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    edit->setEnabled(false);
    return edit;
}

DecimalEdit *ShownDecimal(const char *name, double value, QWidget *parent)
{
    auto *edit = new DecimalEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // The format is set before the value, so SetAsFloat meets an edit that is already configured.
    // The comma is fixed here and does not follow the user's locale.
    edit->SetDecimals(1);
    edit->SetDecSep(QLatin1Char(','));
    edit->SetTrailingZeros(true);
    edit->SetEmptyOnZero(true);
    edit->SetAsFloat(value);
    edit->setReadOnly(true);
    edit->setEnabled(false);
    return edit;
}

QGroupBox *Group(const QString &title, QWidget *parent)
{
    return new QGroupBox(title, parent);
}

// An edit with its unit or format hint beside it.
QWidget *WithHint(QWidget *edit, const QString &hint, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The edit was created as a child of the dialog; from here on the row owns it, and the row
    // belongs to parent, so all of it is deleted with the dialog.
    edit->setParent(row);
    // Stretch 1 gives the edit all the spare width, while the hint label keeps its natural size.
    layout->addWidget(edit, 1);
    layout->addWidget(new QLabel(hint, row));
    return row;
}

} // namespace

// Both patients are copied, so the caller's objects need not outlive the constructor. AskOverwrite
// starts as the real question and can be replaced any time before the override button is clicked.
GdtPatientMatchDialog::GdtPatientMatchDialog(QWidget *owner, const GdtRequestPatient &dbPatient,
                                             const GdtRequestPatient &gdtPatient)
    : QDialog(owner), AskOverwrite(ExecuteAskOverwrite), m_dbPatient(dbPatient),
      m_gdtPatient(gdtPatient)
{
    setObjectName(QStringLiteral("FrmShowDBPatient"));
    // Without a data module the translator gets a null dispatcher, so the dialog can be
    // constructed before DMMain exists.
    siLang = new FormTranslator(QStringLiteral("FrmShowDBPatient"), this,
                                DMMain ? DMMain->siLangDispatcher : nullptr);
    setWindowTitle(QStringLiteral("Soll dieser Patient ausgewählt werden?"));

    // A birth date that is not valid leaves the field empty.
    const QDate birth = GdtBirthDate(dbPatient);
    EdtName = ShownEdit("EdtName", dbPatient.Name, this);
    EdtPreName = ShownEdit("EdtPreName", dbPatient.PreName, this);
    EdtBirthday = ShownEdit(
        "EdtBirthday",
        birth.isValid() ? QLocale().toString(birth, BirthdayDateFormat()) : QString(), this);
    // The radio buttons need this common parent to exclude each other. Sex 0 checks RbtMale and
    // any other value checks RbtFemale, so an unset value other than 0 also appears as female.
    auto *sex = Group(QString(), this);
    sex->setObjectName(QStringLiteral("GrpSex"));
    RbtMale = new QRadioButton(QStringLiteral("Männlich"), sex);
    RbtFemale = new QRadioButton(QStringLiteral("Weiblich"), sex);
    (dbPatient.Sex == 0 ? RbtMale : RbtFemale)->setChecked(true);
    // Disabling the group disables both radio buttons with it; they need no call of their own.
    sex->setEnabled(false);
    auto *sexLayout = new QHBoxLayout(sex);
    sexLayout->addWidget(RbtMale);
    sexLayout->addWidget(RbtFemale);

    auto *personal = Group(QStringLiteral("Persönliche Daten"), this);
    auto *personalLayout = new QFormLayout(personal);
    personalLayout->addRow(QStringLiteral("Name"), EdtName);
    personalLayout->addRow(QStringLiteral("Vorname"), EdtPreName);
    personalLayout->addRow(QStringLiteral("Geburtsdatum"),
                           WithHint(EdtBirthday, QStringLiteral("TT.MM.JJJJ"), personal));
    // Added without a label, the group spans both columns of the form.
    personalLayout->addRow(sex);

    EdtPatNo = ShownEdit("EdtPatNo", dbPatient.PatNo, this);
    EdtInsuranceNo = ShownEdit("EdtInsuranceNo", dbPatient.InsuranceNo, this);
    auto *other = Group(QStringLiteral("Sonstiges"), this);
    auto *otherLayout = new QFormLayout(other);
    otherLayout->addRow(QStringLiteral("Patienten-Nr."), EdtPatNo);
    otherLayout->addRow(QStringLiteral("Versicherten-Nr."), EdtInsuranceNo);

    EdtStreet = ShownEdit("EdtStreet", dbPatient.Street, this);
    EdtCity = ShownEdit("EdtCity", dbPatient.City, this);
    auto *address = Group(QStringLiteral("Adresse"), this);
    auto *addressLayout = new QFormLayout(address);
    addressLayout->addRow(QStringLiteral("Straße"), EdtStreet);
    addressLayout->addRow(QStringLiteral("PLZ / Ort"), EdtCity);

    EdtSize = ShownDecimal("EdtSize", dbPatient.Size, this);
    EdtWeight = ShownDecimal("EdtWeight", dbPatient.Weight, this);
    auto *measures = Group(QStringLiteral("Maße"), this);
    auto *measuresLayout = new QFormLayout(measures);
    measuresLayout->addRow(QStringLiteral("Größe"),
                           WithHint(EdtSize, QStringLiteral("cm"), measures));
    measuresLayout->addRow(QStringLiteral("Gewicht"),
                           WithHint(EdtWeight, QStringLiteral("kg"), measures));

    MmoRemarks = new QPlainTextEdit(dbPatient.Remarks, this);
    MmoRemarks->setObjectName(QStringLiteral("MmoRemarks"));
    MmoRemarks->setReadOnly(true);
    MmoRemarks->setEnabled(false);

    BtnKeep = new QPushButton(QStringLiteral("Ja, diesen Patienten auswählen"), this);
    BtnKeep->setObjectName(QStringLiteral("BtnKeep"));
    BtnOverride =
        new QPushButton(QStringLiteral("Nein, Patientendaten aus Praxis-EDV verwenden"), this);
    BtnOverride->setObjectName(QStringLiteral("BtnOverride"));
    BtnCancel = new QPushButton(QStringLiteral("Abbruch"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // Enter chooses the database patient unchanged, the choice that overwrites nothing.
    BtnKeep->setDefault(true);
    connect(BtnKeep, &QPushButton::clicked, this, [this] { BtnKeepClick(); });
    connect(BtnOverride, &QPushButton::clicked, this, [this] { BtnOverrideClick(); });
    // Cancel closes with IDCANCEL (2) and not through reject(), which would give 0;
    // ExecuteShowDBPatient reports both as IDCANCEL.
    connect(BtnCancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });

    // The nested layouts are created without a parent; addLayout hands each one to the layout that
    // contains it, and the last belongs to the dialog.
    auto *columns = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(personal);
    left->addWidget(other);
    auto *right = new QVBoxLayout;
    right->addWidget(address);
    right->addWidget(measures);
    columns->addLayout(left);
    columns->addLayout(right);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnKeep);
    buttons->addWidget(BtnOverride);
    buttons->addStretch(1);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(new QLabel(QStringLiteral("Bemerkungen"), this));
    layout->addWidget(MmoRemarks);
    layout->addLayout(buttons);
    // Runs last, once all widgets exist with their German texts and object names; a widget added
    // after this call would miss it.
    siLang->Apply();
}

void GdtPatientMatchDialog::BtnKeepClick()
{
    done(ShowDBPatientKeep);
}

// Any answer but IDYES leaves the dialog open, so the user can still keep the patient or cancel.
// An empty AskOverwrite counts as a refusal, and testing it first avoids the exception that
// calling an empty std::function throws.
void GdtPatientMatchDialog::BtnOverrideClick()
{
    if (AskOverwrite && AskOverwrite(this, m_dbPatient, m_gdtPatient) == IDYES)
        done(ShowDBPatientOverride);
}

int ExecuteShowDBPatient(QWidget *owner, const GdtRequestPatient &dbPatient,
                         const GdtRequestPatient &gdtPatient)
{
    // The dialog lives on the stack, so it is destroyed on return even though it has an owner. For
    // example, -2 from BtnKeepClick passes through unchanged, while 0 after Escape becomes 2.
    GdtPatientMatchDialog dialog(owner, dbPatient, gdtPatient);
    const int result = dialog.exec();
    // Closing the window is a cancel; exec() gives 0 (rejected) then.
    return result == ShowDBPatientKeep || result == ShowDBPatientOverride ? result : IDCANCEL;
}
