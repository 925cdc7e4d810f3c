/*
 * Lets the user choose between printer and preview and see or change the printer a report goes to.
 * The widgets are built once in the constructor; showEvent then fills them through FormShow from
 * the ReportOutput object passed in, which holds the shared state and must outlive the dialog.
 * Setup writes its choice to that object at once, while the destination stays in the dialog until
 * OK copies it into the members read by the caller.
 */
#include "PrintOptionsDialog.h"

#include "Translation.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{

const QString FormTable = QStringLiteral("FrmRvPrintOptions");

// Lang may be null, and then there is no dispatcher; callers must be ready for nullptr.
LanguageSwitcher *DispatcherOf(const ReportOutput &system)
{
    return system.Lang ? system.Lang->Dispatcher() : nullptr;
}

} // namespace

// The order counts: the widgets and their object names must exist before the translator is applied
// to them, and the title is set last so that it stands whatever Apply does to the caption.
PrintOptionsDialog::PrintOptionsDialog(ReportOutput &system, QWidget *owner)
    : QDialog(owner), m_system(system)
{
    setObjectName(QStringLiteral("FrmRvPrintOptions"));
    BuildForm();
    siLang = new FormTranslator(FormTable, this, DispatcherOf(system));
    siLang->Apply();
    setWindowTitle(system.TitleSetup());
    // Only a default: a caller may assign another function after construction. The lambda holds
    // this, so a copy of it must not be called once the dialog is gone.
    PrinterSetup = [this](int printerIndex) { return SystemPrinterSetup(printerIndex); };
}

void PrintOptionsDialog::BuildForm()
{
    GrpSelectedPrinter = new QGroupBox(QStringLiteral("Selected Printer"), this);
    GrpSelectedPrinter->setObjectName(QStringLiteral("GrpSelectedPrinter"));
    LblSelectedPrinter = new QLabel(GrpSelectedPrinter);
    LblSelectedPrinter->setObjectName(QStringLiteral("LblSelectedPrinter"));
    LblSelectedPrinter->setMinimumWidth(260);
    auto *printerLayout = new QVBoxLayout(GrpSelectedPrinter);
    printerLayout->addWidget(LblSelectedPrinter);

    RdgDestination = new QGroupBox(QStringLiteral("Report Destination"), this);
    RdgDestination->setObjectName(QStringLiteral("RdgDestination"));
    RdbPrinter = new QRadioButton(QStringLiteral("&Printer"), RdgDestination);
    RdbPrinter->setObjectName(QStringLiteral("RdbPrinter"));
    RdbPreview = new QRadioButton(QStringLiteral("Pre&view"), RdgDestination);
    RdbPreview->setObjectName(QStringLiteral("RdbPreview"));
    auto *destinationLayout = new QVBoxLayout(RdgDestination);
    destinationLayout->addWidget(RdbPrinter);
    destinationLayout->addWidget(RdbPreview);

    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnSetup = new QPushButton(QStringLiteral("&Setup"), this);
    BtnSetup->setObjectName(QStringLiteral("BtnSetup"));
    connect(BtnOK, &QPushButton::clicked, this, &PrintOptionsDialog::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnSetup, &QPushButton::clicked, this, &PrintOptionsDialog::BtnSetupClick);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnSetup);
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GrpSelectedPrinter);
    layout->addWidget(RdgDestination);
    layout->addLayout(buttons);
    setSizeGripEnabled(false);
}

// Static, so that the message can be had without opening the dialog: a temporary translator with
// no form looks it up in the same table. Without a dispatcher the English text is returned.
QString PrintOptionsDialog::NoPrintersText(LanguageSwitcher *dispatcher)
{
    const QString fallback = QStringLiteral("No printers installed!");
    if (dispatcher)
        return FormTranslator(FormTable, nullptr, dispatcher)
            .GetTextOrDefault(QStringLiteral("IDS_0"), fallback);
    return fallback;
}

// Filling the widgets before the base class handles the event means each showing starts from the
// current state of m_system, not from that of the last showing.
void PrintOptionsDialog::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void PrintOptionsDialog::FormShow()
{
    const QVector<PrinterEntry> printers =
        m_system.Printers ? m_system.Printers() : QVector<PrinterEntry>();
    // Kept as stored, even if it is -1 or out of range; only the local index below is replaced for
    // the label.
    m_printerIndex = m_system.LastPrinter();
    if (printers.isEmpty()) {
        LblSelectedPrinter->setText(siLang->GetTextOrDefault(
            QStringLiteral("IDS_0"), QStringLiteral("No printers installed!")));
    } else {
        // -1, or a printer that is gone, means the system's default printer.
        int shown = m_printerIndex;
        // With three printers, a stored index of 5 and the second marked as default, the loop ends
        // with shown = 1. If none is marked, the first is shown.
        if (shown < 0 || shown >= printers.size()) {
            shown = 0;
            for (int i = 0; i < printers.size(); ++i)
                if (printers.at(i).IsDefault)
                    shown = i;
        }
        const PrinterEntry &printer = printers.at(shown);
        // Both values go into one arg call, which fills the markers in a single pass; a "%2"
        // inside a printer name therefore stays as it is. "Laser" at "LPT1" gives "Laser on LPT1";
        // without a location the name stands alone.
        LblSelectedPrinter->setText(printer.Location.isEmpty()
                                        ? printer.Name
                                        : siLang
                                              ->GetTextOrDefault(QStringLiteral("StrPrinterOnPort"),
                                                                 QStringLiteral("%1 on %2"))
                                              .arg(printer.Name, printer.Location));
    }
    const bool toPrinter = m_system.DefaultDest == ReportDestination::rdPrinter;
    RdbPrinter->setChecked(toPrinter);
    RdbPreview->setChecked(!toPrinter);
}

// Translates between the index used by the report system and the printer name used by Qt. An index
// outside the list leaves QPrinter on the printer it picks itself.
std::optional<int> PrintOptionsDialog::SystemPrinterSetup(int printerIndex)
{
    const QVector<PrinterEntry> printers =
        m_system.Printers ? m_system.Printers() : QVector<PrinterEntry>();
    QPrinter printer(QPrinter::HighResolution);
    if (printerIndex >= 0 && printerIndex < printers.size())
        printer.setPrinterName(printers.at(printerIndex).Name);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The way back is by exact name, and the first match wins. -1 means that the accepted printer
    // is not in the list, which FormShow shows as the default printer; nullopt above means
    // cancelled and must stay distinct from it.
    for (int i = 0; i < printers.size(); ++i)
        if (printers.at(i).Name == printer.printerName())
            return i;
    return -1;
}

void PrintOptionsDialog::BtnSetupClick()
{
    if (!PrinterSetup)
        return;
    // A cancelled setup leaves the stored printer alone. An accepted one is stored right away, so
    // a later Cancel of this dialog does not take it back.
    const std::optional<int> chosen = PrinterSetup(m_system.LastPrinter());
    if (chosen)
        m_system.SetLastPrinter(*chosen);
    FormShow();
}

void PrintOptionsDialog::BtnOKClick()
{
    // Both results are set before accept(), so that they are ready when the caller's exec()
    // returns. The index is read again because setup may have changed it since the dialog was
    // shown.
    m_destination =
        RdbPrinter->isChecked() ? ReportDestination::rdPrinter : ReportDestination::rdPreview;
    m_printerIndex = m_system.LastPrinter();
    accept();
}
