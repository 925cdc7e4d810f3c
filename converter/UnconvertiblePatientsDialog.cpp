/*
 * Shows the user a modal list of patients that will be left out of a take-over and returns the
 * choice to go on or stop. The TAB-separated entries pass from the constructor into the table
 * through FillGrid, and printing reads them back from the table rather than from the list. The
 * constructor leaves the table without rows, so FillGrid has to run before the dialog is shown or
 * printed; ShowRejectedPatients keeps that order.
 */
#include "UnconvertiblePatientsDialog.h"

#include "StringUtils.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPagedPaintDevice>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

namespace Konverter
{

namespace
{

// Builds a frameless, read-only text block that belongs to parent. Its height is capped at one
// line spacing more than the number of lines: the three entries of MmoTop, the empty first one
// included, give at most four line spacings.
QPlainTextEdit *NoteBox(QWidget *parent, const QString &name, const QStringList &lines)
{
    auto *box = new QPlainTextEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setFrameShape(QFrame::NoFrame);
    box->setPlainText(lines.join(QLatin1Char('\n')));
    box->setMaximumHeight(box->fontMetrics().lineSpacing() * (int(lines.size()) + 1));
    return box;
}

} // namespace

UnconvertiblePatientsDialog::UnconvertiblePatientsDialog(QWidget *owner,
                                                         const QStringList &patients)
    : QDialog(owner), m_patients(patients)
{
    setObjectName(QStringLiteral("FrmPatientList"));
    setWindowTitle(QStringLiteral("Liste der nicht übernehmbaren Patienten"));
    MmoTop = NoteBox(this, QStringLiteral("MmoTop"),
                     {QString(),
                      QStringLiteral("Bitte beachten Sie, dass nur Patienten übernommen werden, "
                                     "bei denen Name, Vorname und Geburtsdatum vorhanden "),
                      QStringLiteral("und identisch sind. Folgende Patienten werden daher nicht "
                                     "übernommen:")});
    GrdPatients = new QTableWidget(0, 4, this);
    GrdPatients->setObjectName(QStringLiteral("GrdPatients"));
    GrdPatients->setHorizontalHeaderLabels({QStringLiteral("Nr."), QStringLiteral("Name"),
                                            QStringLiteral("Vorname"),
                                            QStringLiteral("Geburtsdatum")});
    GrdPatients->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrdPatients->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GrdPatients->verticalHeader()->hide();
    // In pixels; together 510, which fits into the initial dialog width of 600 set below.
    const int widths[] = {80, 200, 150, 80};
    for (int c = 0; c < 4; ++c)
        GrdPatients->setColumnWidth(c, widths[c]);
    Memo1 = NoteBox(this, QStringLiteral("Memo1"),
                    {QString(),
                     QStringLiteral("Wählen Sie <Abbruch>, wenn Sie die Daten zunächst pflegen "
                                    "und die Übernahme zu einem späteren Zeitpunkt "),
                     QStringLiteral("durchführen wollen.")});
    BtnPrint = new QPushButton(QStringLiteral("Drucken..."), this);
    BtnPrint->setObjectName(QStringLiteral("BtnPrint"));
    LblCount = new QLabel(this);
    LblCount->setObjectName(QStringLiteral("LblCount"));
    BtnGo = new QPushButton(QStringLiteral("Datenübernahme dennoch starten"), this);
    BtnGo->setObjectName(QStringLiteral("BtnGo"));
    BtnCancel = new QPushButton(QStringLiteral("Abbruch"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setDefault(false);
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter could press one
    // that the user did not choose. With this off, Enter triggers neither the start nor the
    // cancellation by that route; BtnPrint keeps the setting.
    BtnGo->setAutoDefault(false);
    BtnCancel->setAutoDefault(false);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(BtnPrint);
    // The stretch gives the label all the spare width, which keeps BtnPrint at the left and the
    // two deciding buttons at the right.
    bottom->addWidget(LblCount, 1);
    bottom->addWidget(BtnGo);
    bottom->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(MmoTop);
    layout->addWidget(GrdPatients, 1);
    layout->addWidget(Memo1);
    layout->addLayout(bottom);
    resize(600, 450);

    connect(BtnPrint, &QPushButton::clicked, this, &UnconvertiblePatientsDialog::BtnPrintClick);
    connect(BtnGo, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject); // Escape as well
}

void UnconvertiblePatientsDialog::FillGrid()
{
    LblCount->setText(QStringLiteral("Anzahl: ") + QString::number(m_patients.size()));
    GrdPatients->setUpdatesEnabled(false);
    // The rows must exist before the cells are set, because QTableWidget does not take an item for
    // a row outside its range. An empty list gives no rows and the count 0.
    GrdPatients->setRowCount(int(m_patients.size()));
    for (int row = 0; row < m_patients.size(); ++row)
        for (int column = 0; column < 4; ++column)
            GrdPatients->setItem(row, column,
                                 new QTableWidgetItem(GetField(m_patients.at(row),
                                                               QStringLiteral("\t"), column + 1)));
    GrdPatients->setUpdatesEnabled(true);
}

// Prints what the table holds at the moment, so without FillGrid only the heading and the column
// titles come out. Any paged device will do, not just a printer.
void UnconvertiblePatientsDialog::PrintTo(QPagedPaintDevice &device) const
{
    QString html = QStringLiteral("<h3>%1</h3><table border=\"1\" cellspacing=\"0\" "
                                  "cellpadding=\"3\"><tr><th>PatNo</th><th>PatName</th>"
                                  "<th>PreName</th><th>Birthday</th></tr>")
                       .arg(windowTitle().toHtmlEscaped());
    for (int row = 0; row < GrdPatients->rowCount(); ++row) {
        html += QStringLiteral("<tr>");
        for (int column = 0; column < 4; ++column) {
            const QTableWidgetItem *item = GrdPatients->item(row, column);
            // Escaping keeps characters such as "<" or "&" in a name from being read as markup. A
            // cell without an item prints empty, so the row keeps its four columns.
            html += QStringLiteral("<td>") + (item ? item->text().toHtmlEscaped() : QString()) +
                    QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    QTextDocument document;
    document.setHtml(html);
    document.print(&device);
}

void UnconvertiblePatientsDialog::BtnPrintClick()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        PrintTo(printer);
}

// Blocks until the user decides. Returns QDialog::Accepted (1) for BtnGo and QDialog::Rejected (0)
// for BtnCancel, Escape or closing the window, so only an explicit click on BtnGo means going on.
int ShowRejectedPatients(QWidget *owner, const QStringList &patients)
{
    UnconvertiblePatientsDialog list(owner, patients);
    list.FillGrid();
    return list.exec();
}

} // namespace Konverter
