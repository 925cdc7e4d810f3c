// The patient's data for other programs: the ABI measurements or the periods with their readings
// as a workbook, and the ABI measurements as a comma- or tab-separated table. Window-free: the
// main window chooses the file, shows the progress and the messages (MainWindow).
//
// Workbook cells keep their types: numeric columns are numbers, date-times are dates with a
// format, the patient number and other texts are texts, NULL leaves the cell empty.
#pragma once

#include <QChar>
#include <QString>

#include <functional>

class FbTransaction;
class XlsxWorkbook;

struct PatientExport {
    int PaId = 0;
    QString FullName;
    QString PaNo;
};

// Told before each measurement or period is written: its number (from 1) and their count. May
// throw to stop the export.
using ExportProgress = std::function<void(int current, int total)>;

// The ankle value divided by the larger arm value; 0 when both arm values are 0.
double AbiRatio(double ankle, double leftArm, double rightArm);

// The grey of the header cells (0xRRGGBB).
constexpr int ExportHeaderColor = 0xC0C0C0;

// A new workbook of 3 sheets; on the first: row 1 "PATIENT", "PATIENT NO.", the measurement
// columns and "ABI LEFT", "ABI RIGHT"; row 2 the patient's name and number; one row per ABI
// measurement of the patient from row 2 on, in order of date.
void WriteAbiWorkbook(XlsxWorkbook &excel, FbTransaction &transaction, const PatientExport &patient,
                      const ExportProgress &progress = {});

// A new workbook of 3 sheets; on the first: "PATIENT", "PATIENT NO." (grey) over the patient's
// name and number, then per period a grey header row and the period's row, a grey header row of
// its readings and one row per reading, without empty rows. recorder: the 24-hour recorder's
// periods (device "3"); else every other kind (the home monitors and the older recorder).
void WritePeriodsWorkbook(XlsxWorkbook &excel, FbTransaction &transaction,
                          const PatientExport &patient, bool recorder,
                          const ExportProgress &progress = {});

// The patient's ABI measurements as a table with a header line, fields separated by the
// separator (',' or '\t'), lines ended by CR LF, in ASCII. The file is replaced only when the
// table was written completely. Throws on database and file errors.
void WriteMeasuresTable(FbTransaction &transaction, int paId, const QString &fileName,
                        QChar separator);

// One field of the table as text: numbers in the C locale (decimal point), date-times as
// dd.MM.yyyy hh:mm:ss, NULL empty; a field holding the separator, a quote, CR or LF is quoted
// with its quotes doubled.
QString TableField(const QVariant &value, QChar separator);
