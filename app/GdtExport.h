// The GDT result file for the practice software (record type 6310): one ABI measurement, or one
// 24-hour or home-monitor period with its averages. This unit builds the record as bytes, reads
// what it needs from the database and writes the file; it shows no window. The main window's
// routines (MainWindowGdtExport) ask for the printout, show the messages and keep the ids.
//
//     GdtRecordContext context = ...;                 // sender id, PDF lines, user's formats
//     GdtPatientData patient;
//     ReadGdtPatientData(*DMMain->Transaction, paId, patient);
//     GdtAbiData abi;
//     ReadGdtAbiData(*DMMain->Transaction, meId, abi);
//     const QByteArray bytes = BuildGdtAbiRecord(context, patient, abi);
//     QString error;
//     if (!WriteGdtFile(target, bytes, error)) ...      // the old file is still there
//
// Every line is "length + field id (4 digits) + content + CR LF", the length counting the
// line's bytes with its CR LF. Names and the address are written in the IBM PC character set
// (code page 437), everything else in Windows-1252; the 8100 line holds the file's size.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class FbTransaction;

// A text of the caller's translation table: (identifier, German text) -> text.
using GdtTextFunc = std::function<QString(const char *id, const char *german)>;

// One line: its length field (at least 3 digits, counting the line's own bytes with CR LF), the
// field id and the content bytes.
QByteArray GdtLine(const QByteArray &field, const QByteArray &content);

// The lines of one record in order. Bytes() fills in the 8100 line with the size of the result.
class GdtRecord
{
public:
    // A content in Windows-1252.
    void Add(const char *field, const QString &content);
    // A content in code page 437 (names and address).
    void AddOem(const char *field, const QString &content);
    // A line given as its text with the field id in front ("6228    PAT: ..."), in Windows-1252
    // or, when oem, in code page 437.
    void AddText(const QString &fieldAndContent, bool oem = false);
    // The 8100 line; its content is the file's size in bytes, 5 digits.
    void AddFileLength();

    QByteArray Bytes() const;

private:
    struct Line {
        QByteArray Field;
        QByteArray Content;
        bool FileLength = false;
    };
    std::vector<Line> m_lines;
};

// The patient as the record writes it.
struct GdtPatientData {
    QString PatNo;
    QString Name;
    QString PreName;
    QString FullName;  // "name, prename" as the patient list shows it
    QDate DateOfBirth; // null when none
    QString InsuranceNo;
    QString City;
    QString Street;
    QString Sex;       // "M" or "F"
    double Size = 0;   // pa_size, cm
    double Weight = 0; // kg
};

// One ABI measurement. A limb whose systolic pressure is NULL has no value here.
struct GdtAbiData {
    QDateTime DatePre; // invalid when NULL
    std::optional<int> SysRightTop, SysLeftTop, SysRightBottom, SysLeftBottom;
    int DiaRightTop = 0, DiaLeftTop = 0;
    int PulsRightTop = 0, PulsLeftTop = 0;
    bool ArrhythmRightTop = false, ArrhythmLeftTop = false;
    double BaPwvR = 0, BaPwvL = 0, CfPwv = 0;
    double CurrentPaSize = 0; // the height at the time of the measurement
};

// Averages of a period's readings that are not excluded: total, day (or morning) and night (or
// afternoon), each systolic, diastolic, pulse, MAP and pulse pressure. No readings give 0, and the
// group is marked empty.
struct PeriodAverageValues {
    enum { Sys, Dia, Pulse, Map, PP, Count };
    std::array<double, Count> Total{};
    std::array<double, Count> Day{};
    std::array<double, Count> Night{};
    bool DayEmpty = false;
    bool NightEmpty = false;
};

// One 24-hour or home-monitor period.
struct GdtPeriodData {
    bool Recorder = true; // 24-hour layout; false: home monitor
    QDateTime StartDate, EndDate;
    // The times of day the readings were judged by (StoredPeriodStarts: also for a period stored
    // without them); only the time counts.
    QDateTime DayStart, NightStart;
    PeriodAverageValues Averages;
    std::optional<double> Mbps; // morning surge, 24-hour only; none when it cannot be worked out
};

// What the record says besides the patient and the result.
struct GdtRecordContext {
    QString SenderId;         // 8315: the practice software's id from its request
    bool WithPdf = false;     // the 6302-6305 lines
    QString PdfPath;          // 6305: the complete printout's PDF
    QString ShortDateFormat;  // the user's, as a QDate format
    QString DecimalSeparator; // the user's
    GdtTextFunc Text;         // empty: the German texts
};

// The records, complete with the 8100 line.
QByteArray BuildGdtAbiRecord(const GdtRecordContext &context, const GdtPatientData &patient,
                             const GdtAbiData &abi);
QByteArray BuildGdtPeriodRecord(const GdtRecordContext &context, const GdtPatientData &patient,
                                const GdtPeriodData &period);

// The ABI of a leg: its ankle pressure over the larger arm pressure; 0 when both arms are 0.
double LegAbi(std::optional<int> ankle, std::optional<int> armRight, std::optional<int> armLeft);
// A height or weight: at most 2 decimals, "." as point, no trailing zeros, empty for 0.
QString GdtMeasureText(double value);

// Readers; false when there is no such row (the data is left as it was then).
bool ReadGdtPatientData(FbTransaction &transaction, int paId, GdtPatientData &patient);
bool ReadGdtAbiData(FbTransaction &transaction, int meId, GdtAbiData &abi);
// The period with its averages, and the morning surge when recorder.
bool ReadGdtPeriodData(FbTransaction &transaction, int peId, bool recorder, GdtPeriodData &period);
void PeriodAverages(FbTransaction &transaction, int peId, PeriodAverageValues &averages);
// The morning surge of the period (stored procedure MBPS); none when it has none.
std::optional<double> PeriodMbps(FbTransaction &transaction, int peId);

// The file an export writes: exportFile itself, or with permanent export a file of its own in
// the same folder, named after the time: "yyyyMMdd_HHmmss.gdt".
QString GdtExportTarget(const QString &exportFile, bool permanent, const QDateTime &now);

// Called with the temporary file's name after it was written and before it becomes the target.
using GdtBeforeRename = std::function<void(const QString &tempFile)>;

// Writes the bytes to the target through a temporary file in the same folder (a name that does
// not end in ".gdt", so that the practice software never picks up a half-written file), then
// renames it over the target in one step. False with the reason in error when anything failed:
// the target is then as it was, and the temporary file is gone.
bool WriteGdtFile(const QString &target, const QByteArray &bytes, QString &error,
                  const GdtBeforeRename &beforeRename = {});
