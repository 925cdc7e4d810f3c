// The list of patients that cannot be taken over, shown before a take-over: the user either
// starts the take-over anyway or stops it to tidy the data first. The list can be printed.
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPagedPaintDevice;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace Konverter
{

class UnconvertiblePatientsDialog : public QDialog
{
    Q_OBJECT

public:
    // patients: entries of number, surname, first name and birth date separated by TAB.
    UnconvertiblePatientsDialog(QWidget *owner, const QStringList &patients);

    void FillGrid();
    // The printout of the grid's rows (columns "PatNo", "PatName", "PreName", "Birthday") on any
    // paged device: a printer or a PDF writer.
    void PrintTo(QPagedPaintDevice &device) const;

    QPlainTextEdit *MmoTop;
    QTableWidget *GrdPatients;
    QPlainTextEdit *Memo1;
    QPushButton *BtnPrint;
    QLabel *LblCount;
    QPushButton *BtnGo;
    QPushButton *BtnCancel;

public slots:
    void BtnPrintClick();

private:
    QStringList m_patients;
};

// Shows the list modally; QDialog::Accepted: take the others over anyway.
int ShowRejectedPatients(QWidget *owner, const QStringList &patients);

} // namespace Konverter
