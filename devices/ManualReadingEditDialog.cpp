/*
 * Lets the user type in or change one manual reading and copies the input into a ManualReading
 * that belongs to the caller. ExecuteManDataEdit sets EditMode and m_item first, because LoadData
 * decides by them what the fields show, and calls SaveData once the dialog was accepted. While the
 * dialog is open, an event filter on the two pressure fields recomputes MAP and PP for display.
 * Nothing is written to the database here; the caller stores the reading later.
 */
#include "ManualReadingEditDialog.h"
#include "FormBuilders.h"

#include "DataModule.h"
#include "ManualReadings.h"
#include "ProgramSupport.h"
#include "StandardControls.h"
#include "TextStorageCheck.h"
#include "Translation.h"

#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace
{

const QString FormTable = QStringLiteral("FrmManDataEdit");

} // namespace

ManualReadingEditDialog::ManualReadingEditDialog(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    // Each label is made after its field because MakeLabel takes the field as an argument.
    setObjectName(QStringLiteral("FrmManDataEdit"));
    setWindowTitle(QStringLiteral("Manueller Eintrag"));
    setFixedSize(324, 184);

    DtpDate = new QDateEdit(this);
    DtpDate->setObjectName(QStringLiteral("DtpDate"));
    DtpDate->setCalendarPopup(true);
    Label1 = MakeLabel(QStringLiteral("Label1"), QStringLiteral("&Datum"), this, DtpDate);
    DtpTime = new QTimeEdit(this);
    DtpTime->setObjectName(QStringLiteral("DtpTime"));
    DtpTime->setDisplayFormat(QStringLiteral("HH:mm"));
    Label2 = MakeLabel(QStringLiteral("Label2"), QStringLiteral("&Zeit"), this, DtpTime);
    EdtSys = MakeValueEdit("EdtSys", false);
    Label3 = MakeLabel(QStringLiteral("Label3"), QStringLiteral("&Sys"), this, EdtSys);
    EdtDia = MakeValueEdit("EdtDia", false);
    Label4 = MakeLabel(QStringLiteral("Label4"), QStringLiteral("&Dia"), this, EdtDia);
    EdtPuls = MakeValueEdit("EdtPuls", false);
    Label5 = MakeLabel(QStringLiteral("Label5"), QStringLiteral("&Puls"), this, EdtPuls);
    EdtMap = MakeValueEdit("EdtMap", true);
    Label6 = MakeLabel(QStringLiteral("Label6"), QStringLiteral("MAP"), this, EdtMap);
    EdtPP = MakeValueEdit("EdtPP", true);
    Label7 = MakeLabel(QStringLiteral("Label7"), QStringLiteral("PP"), this, EdtPP);
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    // Enter can press OK while a pressure field still has the focus, so MAP and PP on screen may
    // be older than the pressures. The stored reading does not suffer, since SaveData does not
    // read those two fields.
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Abbruch"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    auto *when = new QGridLayout;
    when->addWidget(Label1, 0, 0);
    when->addWidget(DtpDate, 1, 0);
    when->addWidget(Label2, 0, 1);
    when->addWidget(DtpTime, 1, 1);
    auto *values = new QGridLayout;
    // Label and field of a pair share a column, the label in row 0 and the field in row 1; EdtSys
    // lands in column 0 and EdtPP in column 4.
    const std::pair<QLabel *, IntEdit *> columns[] = {
        {Label3, EdtSys}, {Label4, EdtDia}, {Label5, EdtPuls}, {Label6, EdtMap}, {Label7, EdtPP}};
    int column = 0;
    for (const auto &[label, edit] : columns) {
        values->addWidget(label, 0, column);
        values->addWidget(edit, 1, column);
        ++column;
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(when);
    layout->addLayout(values);
    layout->addStretch();
    layout->addLayout(buttons);

    setTabOrder(DtpDate, DtpTime);
    setTabOrder(DtpTime, EdtSys);
    setTabOrder(EdtSys, EdtDia);
    setTabOrder(EdtDia, EdtPuls);
    setTabOrder(EdtPuls, EdtMap);
    setTabOrder(EdtMap, EdtPP);
    setTabOrder(EdtPP, BtnOK);
    setTabOrder(BtnOK, BtnCancel);

    // Sys and Dia are the two inputs of MAP and PP; the pulse has no part in them and needs no
    // filter.
    EdtSys->installEventFilter(this);
    EdtDia->installEventFilter(this);
    connect(BtnOK, &QPushButton::clicked, this, &ManualReadingEditDialog::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Comes last, when the widgets to translate exist. Without a data module the translator gets a
    // null dispatcher.
    siLang = new FormTranslator(FormTable, this, DMMain ? DMMain->siLangDispatcher : nullptr);
    siLang->Apply();
}

// Builds one number field, owned by the dialog. EdtMap and EdtPP are read-only because they are
// derived from the other fields.
IntEdit *ManualReadingEditDialog::MakeValueEdit(const char *name, bool readOnly)
{
    auto *edit = new IntEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetEmptyOnZero(false);
    edit->SetNegativeAllowed(false);
    // Eight digits end at 99,999,999, so a value and the difference of two such values fit a
    // qint32.
    edit->setMaxLength(8);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (readOnly) {
        edit->setReadOnly(true);
        // The palette is changed in a copy and set back; the button colour as background marks the
        // field as not editable.
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        edit->setPalette(palette);
    }
    return edit;
}

void ManualReadingEditDialog::LoadData()
{
    // emChange without an item falls through to the defaults of a new reading.
    if (EditMode == emChange && m_item) {
        DtpDate->setDate(m_item->DateTime.date());
        DtpTime->setTime(m_item->DateTime.time());
        EdtSys->SetAsInteger(m_item->m_sys);
        EdtDia->SetAsInteger(m_item->m_dia);
        EdtPuls->SetAsInteger(m_item->Pulse);
        EdtMap->SetAsInteger(m_item->GetMap());
        EdtPP->SetAsInteger(m_item->GetPP());
        return;
    }
    // The picker shows whole minutes; a hidden second part would surprise in the grid.
    const QTime now = QTime::currentTime();
    DtpDate->setDate(QDate::currentDate());
    DtpTime->setTime(QTime(now.hour(), now.minute()));
    for (IntEdit *edit : {EdtSys, EdtDia, EdtPuls, EdtMap, EdtPP})
        edit->SetAsInteger(0);
}

// Runs when either pressure field loses the focus. Sys 120 and Dia 80 give MAP 93 and PP 40; with
// Dia above Sys, PP turns negative.
void ManualReadingEditDialog::EdtDiaExit()
{
    const qint32 sys = EdtSys->AsInteger();
    const qint32 dia = EdtDia->AsInteger();
    EdtMap->SetAsInteger(MeanArterialPressure(sys, dia));
    EdtPP->SetAsInteger(sys - dia);
}

// Must run while the dialog object still exists, since it reads the widgets. MAP and PP are not
// copied: ManualReading computes them from m_sys and m_dia.
void ManualReadingEditDialog::SaveData()
{
    if (!m_item)
        return;
    m_item->DateTime = QDateTime(DtpDate->date(), DtpTime->time());
    m_item->m_sys = EdtSys->AsInteger();
    m_item->m_dia = EdtDia->AsInteger();
    m_item->Pulse = EdtPuls->AsInteger();
    m_item->Remarks = Remark();
}

// Both the check on OK and SaveData take the text from here, so what is checked is what gets
// stored.
QString ManualReadingEditDialog::Remark() const
{
    return siLang->GetTextOrDefault(QStringLiteral("IDS_0"), QStringLiteral("Manueller Eintrag"));
}

void ManualReadingEditDialog::BtnOKClick()
{
    // The remark comes from the translation table, in a language the database may not hold.
    if (!TextStorageCheck(siLang->Dispatcher()).Accept(nullptr, Remark(), this))
        return;
    accept();
}

// The event is passed on after the calculation, so the field still handles its own loss of focus.
bool ManualReadingEditDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && (watched == EdtSys || watched == EdtDia))
        EdtDiaExit();
    return QDialog::eventFilter(watched, event);
}

// The item is untouched until the dialog was accepted, so after Cancel it still holds its former
// values.
int ExecuteManDataEdit(QWidget *owner, quint8 editMode, ManualReading &item)
{
    ManualReadingEditDialog dialog(owner);
    dialog.EditMode = editMode;
    dialog.m_item = &item;
    dialog.LoadData();
    const int result = dialog.exec();
    if (result == QDialog::Accepted)
        dialog.SaveData();
    return result;
}
