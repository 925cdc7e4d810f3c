// The output-options dialog of the report system: the selected printer, printer or preview, and
// the printer setup.
#pragma once

#include "ReportOutput.h"

#include <QDialog>

#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class FormTranslator;
class LanguageSwitcher;

class PrintOptionsDialog : public QDialog
{
    Q_OBJECT
public:
    // Texts come from the table "FrmRvPrintOptions" in the language of the system's data-module
    // table; the caption is the report system's setup title.
    PrintOptionsDialog(ReportOutput &system, QWidget *owner);

    // The user's choice, valid after OK.
    ReportDestination Destination() const { return m_destination; }
    int PrinterIndex() const { return m_printerIndex; }

    // The printer setup behind "&Setup": gets the index of the selected printer, returns the index
    // the user chose, nothing when cancelled. The default shows the system's print dialog.
    std::function<std::optional<int>(int printerIndex)> PrinterSetup;

    // "No printers installed!" in the active language.
    static QString NoPrintersText(LanguageSwitcher *dispatcher);

    // Components (named as in the translation table).
    QGroupBox *GrpSelectedPrinter = nullptr;
    QLabel *LblSelectedPrinter = nullptr;
    QGroupBox *RdgDestination = nullptr;
    QRadioButton *RdbPrinter = nullptr;
    QRadioButton *RdbPreview = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnCancel = nullptr;
    QPushButton *BtnSetup = nullptr;
    FormTranslator *siLang = nullptr;

public slots:
    void FormShow();
    void BtnSetupClick();
    void BtnOKClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildForm();
    std::optional<int> SystemPrinterSetup(int printerIndex);

    ReportOutput &m_system;
    ReportDestination m_destination = ReportDestination::rdPrinter;
    int m_printerIndex = -1;
};
