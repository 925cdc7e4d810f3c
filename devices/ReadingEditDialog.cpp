/*
 * Shows one stored reading with its values locked and writes back a changed remark under
 * optimistic locking. LoadData keeps the raw column values beside the ones it displays, and
 * SaveData puts them into the where clause, so the update hits the row only if none of these
 * columns has changed since. BtnOKClick drives the save and decides whether the dialog closes,
 * stays open or reloads. ExecuteMeasEdit sets MeId, loads, runs the dialog and rethrows what the
 * click handler caught. Loading and saving both need DMMain; only the constructor copes without
 * it.
 */
#include "ReadingEditDialog.h"
#include "FormBuilders.h"

#include "DataModule.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "ProgramSupport.h"
#include "StandardControls.h"
#include "TextStorageCheck.h"
#include "Translation.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace
{

const QString FormTable = QStringLiteral("FrmMeasEdit");
// The remark is written only onto the reading as it was read.
const QString UpdateSql = QStringLiteral(
    "update single_measures set remarks = :rem where (me_id = :meid)"
    " and (date_time is not distinct from :old_dt) and (sys is not distinct from :old_sys)"
    " and (dia is not distinct from :old_dia) and (pulse is not distinct from :old_pulse)"
    " and (map is not distinct from :old_map) and (remarks is not distinct from :old_rem)");
// Handed to RowWriteOutcome with the count of updated rows: a count of zero alone cannot tell a
// changed reading from a deleted one, the row's existence can.
const QString ExistsSql = QStringLiteral("select 1 from single_measures where me_id = :meid");

} // namespace

ReadingEditDialog::ReadingEditDialog(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("FrmMeasEdit"));
    setWindowTitle(QStringLiteral("Bemerkung bearbeiten"));
    setFixedSize(531, 217);

    DtpDate = new QDateEdit(this);
    DtpDate->setObjectName(QStringLiteral("DtpDate"));
    DtpTime = new QTimeEdit(this);
    DtpTime->setObjectName(QStringLiteral("DtpTime"));
    DtpTime->setDisplayFormat(QStringLiteral("HH:mm"));
    // Both pickers only display when the reading was taken, so they are locked like the fields
    // from MakeValueEdit; the remark is the one input left open.
    for (QDateTimeEdit *picker :
         {static_cast<QDateTimeEdit *>(DtpDate), static_cast<QDateTimeEdit *>(DtpTime)}) {
        picker->setReadOnly(true);
        picker->setEnabled(false);
    }
    Label1 = MakeLabel(QStringLiteral("Label1"), QStringLiteral("Datum"), this, DtpDate);
    Label2 = MakeLabel(QStringLiteral("Label2"), QStringLiteral("Zeit"), this, DtpTime);
    EdtSys = MakeValueEdit("EdtSys");
    Label3 = MakeLabel(QStringLiteral("Label3"), QStringLiteral("Sys"), this, EdtSys);
    EdtDia = MakeValueEdit("EdtDia");
    Label4 = MakeLabel(QStringLiteral("Label4"), QStringLiteral("Dia"), this, EdtDia);
    EdtPuls = MakeValueEdit("EdtPuls");
    Label5 = MakeLabel(QStringLiteral("Label5"), QStringLiteral("Puls"), this, EdtPuls);
    EdtMap = MakeValueEdit("EdtMap");
    Label6 = MakeLabel(QStringLiteral("Label6"), QStringLiteral("MAP"), this, EdtMap);
    EdtPP = MakeValueEdit("EdtPP");
    Label7 = MakeLabel(QStringLiteral("Label7"), QStringLiteral("PP"), this, EdtPP);
    MmoRemarks = new QPlainTextEdit(this);
    MmoRemarks->setObjectName(QStringLiteral("MmoRemarks"));
    MmoRemarks->setLineWrapMode(QPlainTextEdit::NoWrap);
    MmoRemarks->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of putting a tab character into the remark.
    MmoRemarks->setTabChangesFocus(true);
    Label8 = MakeLabel(QStringLiteral("Label8"), QStringLiteral("&Bemerkung"), this, MmoRemarks);
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Abbruch"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    auto *values = new QGridLayout;
    // Each pair takes one grid column, label in row 0 and control in row 1, so the order of this
    // table is the order on screen.
    const std::pair<QLabel *, QWidget *> columns[] = {
        {Label1, DtpDate}, {Label2, DtpTime}, {Label3, EdtSys}, {Label4, EdtDia},
        {Label5, EdtPuls}, {Label6, EdtMap},  {Label7, EdtPP}};
    int column = 0;
    for (const auto &[label, control] : columns) {
        values->addWidget(label, 0, column);
        values->addWidget(control, 1, column);
        ++column;
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(values);
    layout->addWidget(Label8);
    layout->addWidget(MmoRemarks, 1);
    layout->addLayout(buttons);

    connect(BtnOK, &QPushButton::clicked, this, &ReadingEditDialog::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // DMMain may be null here, in which case the translator gets no dispatcher. Apply runs after
    // all controls exist and carry their object names.
    siLang = new FormTranslator(FormTable, this, DMMain ? DMMain->siLangDispatcher : nullptr);
    siLang->Apply();
    MmoRemarks->setFocus();
}

// Builds one locked number field, owned by the dialog. SetEmptyOnZero(false) keeps a zero visible,
// which matters when LoadData finds no row.
IntEdit *ReadingEditDialog::MakeValueEdit(const char *name)
{
    auto *edit = new IntEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetEmptyOnZero(false);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setReadOnly(true);
    edit->setEnabled(false);
    return edit;
}

// Also serves as the reload after a refused save: it replaces the typed remark and the comparison
// values together, so the next SaveData is checked against the row as it is now.
void ReadingEditDialog::LoadData()
{
    FbQuery query(*DMMain->Transaction,
                  QStringLiteral("select * from single_measures where me_id = :meid"));
    query.setParam(QStringLiteral("meid"), MeId);
    query.open();
    QString remarks;
    // Cleared before the fetch, so that a reload that finds no row does not leave the previous
    // values behind for the comparison.
    m_readDateTime = m_readSys = m_readDia = m_readPulse = m_readMap = m_readRemarks = QVariant();
    if (query.next()) {
        // The raw variants keep a database NULL distinct from 0, which the int values shown in the
        // fields cannot. SaveData binds them back, and "is not distinct from" lets NULL match NULL
        // where "=" would not.
        m_readDateTime = query.value(QStringLiteral("DATE_TIME"));
        m_readSys = query.value(QStringLiteral("SYS"));
        m_readDia = query.value(QStringLiteral("DIA"));
        m_readPulse = query.value(QStringLiteral("PULSE"));
        m_readMap = query.value(QStringLiteral("MAP"));
        m_readRemarks = query.value(QStringLiteral("REMARKS"));
        const QDateTime taken = query.asDateTime(QStringLiteral("DATE_TIME"));
        const int sys = query.asInt(QStringLiteral("SYS"));
        const int dia = query.asInt(QStringLiteral("DIA"));
        DtpDate->setDate(taken.date());
        DtpTime->setTime(taken.time());
        EdtSys->SetAsInteger(sys);
        EdtDia->SetAsInteger(dia);
        EdtPuls->SetAsInteger(query.asInt(QStringLiteral("PULSE")));
        EdtMap->SetAsInteger(query.asInt(QStringLiteral("MAP")));
        // PP is calculated, not read from the row: 120 over 80 shows 40.
        EdtPP->SetAsInteger(sys - dia);
        remarks = query.asString(QStringLiteral("REMARKS"));
    } else {
        for (IntEdit *edit : {EdtSys, EdtDia, EdtPuls, EdtMap, EdtPP})
            edit->SetAsInteger(0);
    }
    query.close();
    MmoRemarks->setPlainText(remarks);
    MmoRemarks->moveCursor(QTextCursor::Start);
}

RowWrite ReadingEditDialog::SaveData()
{
    const QString text = MmoRemarks->toPlainText();
    FbTransaction transaction(*DMMain->Connection, FbIsolation::Concurrency);
    FbQuery update(transaction, UpdateSql);
    // Trimming serves only the test for emptiness: a remark of two blanks becomes NULL, while " ok
    // " is stored with its blanks.
    update.setParam(QStringLiteral("rem"), text.trimmed().isEmpty() ? QVariant() : QVariant(text))
        .setParam(QStringLiteral("meid"), MeId)
        .setParam(QStringLiteral("old_dt"), m_readDateTime)
        .setParam(QStringLiteral("old_sys"), m_readSys)
        .setParam(QStringLiteral("old_dia"), m_readDia)
        .setParam(QStringLiteral("old_pulse"), m_readPulse)
        .setParam(QStringLiteral("old_map"), m_readMap)
        .setParam(QStringLiteral("old_rem"), m_readRemarks);
    update.execute();
    // Evaluated before the commit, in the same transaction as the update.
    const RowWrite written = RowWriteOutcome(update.rowsAffected(), transaction, ExistsSql,
                                             {{QStringLiteral("meid"), MeId}});
    // Other outcomes return without a commit. The values from LoadData are not refreshed after a
    // success either, so the dialog closes then instead of saving again.
    if (written == RowWrite::Written)
        transaction.commit();
    return written;
}

void ReadingEditDialog::BtnOKClick()
{
    if (!TextStorageCheck(siLang->Dispatcher()).Accept(MmoRemarks, MmoRemarks->toPlainText(), this))
        return;
    try {
        const RowWrite written = SaveData();
        if (written == RowWrite::Written) {
            accept();
            return;
        }
        // If the user declines the reload, the old comparison values stay, so another OK is
        // refused again for as long as the row differs from them.
        if (AskAfterRefusedWrite(
                this, written,
                siLang->GetTextOrDefault(
                    QStringLiteral("IDS_0"),
                    QStringLiteral("Die Messung wurde inzwischen an einem anderen Arbeitsplatz "
                                   "geändert. Ihre Bemerkung wurde nicht gespeichert.")),
                siLang->GetTextOrDefault(
                    QStringLiteral("IDS_1"),
                    QStringLiteral("Soll die aktuelle Bemerkung geladen "
                                   "werden? Ihre Eingabe geht dabei verloren.")),
                siLang->GetTextOrDefault(
                    QStringLiteral("IDS_2"),
                    QStringLiteral("Die Messung wurde inzwischen an einem anderen Arbeitsplatz "
                                   "gelöscht. Ihre Bemerkung kann nicht gespeichert werden."))))
            LoadData();
    } catch (...) {
        // Handed on to the caller once the dialog is closed.
        SaveError = std::current_exception();
        // An exception must not travel through Qt's event loop, so it is parked and exec() is
        // ended normally. Accepted therefore does not prove that the remark was stored;
        // ExecuteMeasEdit looks at SaveError before it returns the result. A failing reload ends
        // here too.
        accept();
    }
}

int ExecuteMeasEdit(QWidget *owner, qint32 meId)
{
    ReadingEditDialog dialog(owner);
    // MeId is the key LoadData selects by, so it has to be set first. A database error while
    // loading leaves this function before the dialog is shown.
    dialog.MeId = meId;
    dialog.LoadData();
    // The remark is stored on OK, while the dialog is open.
    const int result = dialog.exec();
    if (dialog.SaveError)
        std::rethrow_exception(dialog.SaveError);
    return result;
}
