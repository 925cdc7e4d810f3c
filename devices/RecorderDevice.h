// The AV-8617 24-hour recorder: its line protocol (command frames, data frames, checksums and
// acknowledgements), the header record of its program and the readings it stores.
#pragma once

#include "ByteChannel.h"
#include "FbError.h"
#include "PeriodStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>

class FbDatabase;
class QComboBox;
class QWidget;

// The recorder's program as it travels between the device, the dialogs and the period store.
struct RecorderHeader {
    qint32 Display = 0;       // show each reading on the recorder's display (0/1)
    qint32 PatientId = 0;     // -1 in the copy handed back after a failed read
    qint32 Mode = 0;          // 0 standard periods, 1 sleep button, 2 programmable periods
    qint32 SleepInterval = 0; // minutes between readings after the sleep button was pressed
    qint32 DayStartHour = 0;
    qint32 DayInterval = 0; // minutes
    qint32 NightStartHour = 0;
    qint32 NightInterval = 0; // minutes
    qint32 NightEndHour = 0;
    std::array<qint32, 8> Reserved{};
    qint32 DayStartMin = 0;   // not on the wire: set by the program
    qint32 NightStartMin = 0; // not on the wire: set by the program

    bool operator==(const RecorderHeader &other) const;
    bool operator!=(const RecorderHeader &other) const { return !(*this == other); }
};

// One stored reading. Flags bit 0: started by hand; bit 3: taken while the sleep button was on.
struct RecorderReading {
    qint32 Sys = 0;
    qint32 Dia = 0;
    qint32 Pulse = 0;
    qint32 Error = 0; // 0 = valid reading
    qint32 Flags = 0;
    qint32 Ihb = 0;
    QDateTime DateTime;
    qint32 Extra = 0;
};

// Raised when an accepted answer carries a date or time that does not exist.
class RecorderFrameError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The byte level of the recorder's line protocol, free of any channel so that it can be checked
// on its own. Positions in the comments are 1-based, as on the wire.
namespace AV8617Wire
{

constexpr char SOH = 0x01;
constexpr char STX = 0x02;
constexpr char ACK = 0x06;
constexpr char NAK = 0x0F; // the recorder's "rejected" byte

// Command numbers (the two decimal digits after "CPC").
enum Command : int {
    CmdReadMeasurementsOld = 10,
    CmdReadSettingsOld = 11,
    CmdClearMemory = 12,
    CmdReadClock = 13,
    CmdReadSettingsNew = 16,
    CmdReadMeasurementsNew = 17,
    CmdReadMaxPressure = 19,
    CmdWriteSettingsOld = 30,
    CmdSetClock = 31,
    CmdWriteSettingsNew = 32,
    CmdWriteMaxPressure = 33,
    CmdWriteCappedMaxPressure = 34,
};

// Low byte of the sum of the bytes.
quint8 Checksum(const QByteArray &bytes);
// STX "CPC" nn and the checksum of the five characters after STX.
QByteArray CommandFrame(int command);
// STX "DPC" LLLL "0" payload and the checksum of everything after STX.
QByteArray DataFrame(const QByteArray &payload);
// What the program sends back after a read: accepted or rejected.
QByteArray Acknowledgement();
QByteArray NegativeAcknowledgement();

// Upper-case hex digits, zero-padded to the width (the low bits of the value only).
QByteArray Hex(qint64 value, int width);
// The characters at 1-based position pos, count long, read as hex digits of either case;
// 0 when they are not a hex number. A field of more than 16 digits keeps its low 64 bits.
qint64 HexField(const QByteArray &answer, int pos, int count);

// Length of an answer to a read command with a payload of L characters.
constexpr int AnswerLength(int payloadLength)
{
    return payloadLength + 16;
}
constexpr int SettingsAnswerLengthOld = 50;
constexpr int SettingsAnswerLengthNew = 58;
constexpr int ClockAnswerLength = 26;
constexpr int MaxPressureAnswerLength = 26;
constexpr int ReadingLengthOld = 22;
constexpr int ReadingLengthNew = 30;

// The recorder keeps at most a day of readings at its shortest interval of five minutes. A
// download of a full memory in the new set carries the longest payload; its wire time fits the
// 10 s allowed for a whole download.
constexpr int LargestMemoryReadings = 288;
constexpr int LargestPayloadLength = LargestMemoryReadings * ReadingLengthNew;
// Positions 1-15 of a download: prefix, STX, "DPC", L and "0".
constexpr int DownloadHeadLength = 15;

enum class AnswerCheck { WrongLength, Rejected, Accepted };

AnswerCheck CheckSettingsAnswer(const QByteArray &answer, bool newSet);
AnswerCheck CheckClockAnswer(const QByteArray &answer);
AnswerCheck CheckMaxPressureAnswer(const QByteArray &answer);
// Prefix, L against the length and the checksum of a download.
bool CheckMeasurementsAnswer(const QByteArray &answer, bool newSet);
// The payload length L of a download from its head (the first 14 characters are looked at),
// before anything waits for L: -1 when the prefix is not one of the set's, L is not four hex
// digits, or L is larger than the largest memory.
int DownloadPayloadLength(const QByteArray &head, bool newSet);

// Fields of accepted answers. DecodeClock and DecodeMeasurements raise RecorderFrameError for a
// date or time that does not exist.
RecorderHeader DecodeSettings(const QByteArray &answer, bool newSet);
QDateTime DecodeClock(const QByteArray &answer);
int DecodeMaxPressure(const QByteArray &answer);
QVector<RecorderReading> DecodeMeasurements(const QByteArray &answer, bool newSet);

// Payloads of the data frames the program sends.
QByteArray SettingsPayload(const RecorderHeader &header, bool newSet);
QByteArray ClockPayload(const QDateTime &dateTime);
QByteArray PressurePayload(int value);

// Wire time of count characters at 9600 baud with 8 data bits, no parity and 2 stop bits.
qint64 WireTimeMs(qint64 count);
// Time allowed for a whole download with a payload of L characters, counted from the command:
// 10 s, or the frame's wire time plus a margin when that is longer.
qint64 DownloadLimitMs(int payloadLength);

} // namespace AV8617Wire

class RecorderDevice
{
public:
    using Measures = QVector<RecorderReading>;

    // Receive time limits, in ms from the command.
    static constexpr int AnswerLimitMs = 500;
    static constexpr int DownloadHeadLimitMs = 500;
    static constexpr int DownloadFloorLimitMs = 10000;
    // Pauses around the data frames of the writes and before ClearMemory's answer.
    static constexpr int SettingsWritePauseMs = 500;
    static constexpr int ShortWritePauseMs = 250;
    // Idle step of the receive loops when the channel has nothing.
    static constexpr int PollStepMs = 2;
    // The recorder starts an answer within 500 ms and does not pause that long inside one: a
    // line that stays quiet this long has nothing more of an earlier answer to deliver.
    static constexpr int LineQuietMs = 500;

    // Without a logger the object makes its own UDP logger on 127.0.0.1:6702. Time limits and
    // pauses run on the channel's tick source.
    explicit RecorderDevice(std::unique_ptr<Logger> logger = {});
    ~RecorderDevice();
    RecorderDevice(const RecorderDevice &) = delete;
    RecorderDevice &operator=(const RecorderDevice &) = delete;

    void ReadSettingsOld(RecorderHeader &header);
    void ReadSettingsNew(RecorderHeader &header);
    // The recorder's clock; an invalid date-time when there was no acceptable answer.
    QDateTime ReadClock();
    // Maximum cuff pressure in mmHg, 0 when there was no acceptable answer.
    int ReadMaxPressure();
    void ReadMeasurementsOld();
    void ReadMeasurementsNew();
    void ClearMemory();
    void WriteSettingsOld(const RecorderHeader &header);
    void WriteSettingsNew(const RecorderHeader &header);
    void SetClock(const QDateTime &dateTime);
    void WriteMaxPressure(int value);
    void WriteCappedMaxPressure(int value);

    void SetPatientId(qint32 id);
    void ApplyDayNightStart(const RecorderHeader &header);
    // Night and day start of a recording made with the sleep button, from the readings' flags.
    void DetectSleepPeriod();

    // Looks for exactly one recorder among the attached FTDI devices; serial is its serial
    // number, or empty when there is none. Asks the user to unplug the others while more than
    // one answers.
    void FindDevice(QWidget *owner, QString &serial);

    // ---- the read-out as a period ----
    // The earliest / latest time among the readings without error; now when there is none.
    QDateTime FirstMeasurementTime() const;
    QDateTime LastMeasurementTime() const;
    // The period SaveToDatabase writes: device "3", the patient of m_header, the first and last
    // time above and the day and night start of m_header. Raises RecorderFrameError when an hour or
    // a minute of the two starts does not exist.
    StoredPeriod PeriodToStore() const;
    // Every downloaded reading in download order, with MAP, the ihb flag, the night flag by
    // rule A against m_header's day and night start, and the remarks: "manueller Start " for a
    // reading started by hand, followed by "Error " and the number for a failed reading (then
    // excluded) or by "Arrhythmie" for an irregular heartbeat.
    QVector<StoredReading> ReadingsToStore() const;
    // A new period of device "3" for m_header.PatientId with all downloaded readings, in one
    // transaction of its own on the connection. The new pe_id; 0 when nothing was stored: no
    // readings or no patient id (LastStoreError empty), or a failed store (rolled back;
    // LastStoreError holds the database's error). Raises RecorderFrameError for an impossible day
    // or night start before anything is written.
    int SaveToDatabase(FbDatabase &connection);
    const std::optional<FbError> &LastStoreError() const { return m_storeError; }

    quint8 m_usb = 0;                 // 1: Channel is an FTDI port, 0: a serial port
    Measures measures;                // readings of the last download
    RecorderHeader m_header;          // header of the last settings read, patched by the program
    std::unique_ptr<Logger> m_logger; // raw answers of the downloads
    std::unique_ptr<ByteChannel> Channel; // given by the page controller, opened per operation

private:
    bool Connected() const;
    // Sends the command frame; first drains what an earlier, unfinished transfer left on the
    // line. expectsAnswer: a read, whose answer gets an acknowledgement.
    void SendCommand(int command, bool expectsAnswer);
    // Reads and drops what the line still delivers until it has been quiet for LineQuietMs (at
    // most as long as a full memory's download may take), then sends the negative
    // acknowledgement an answer still waits for.
    void DrainLine();
    // The transfer ended as the protocol wants: nothing is left to drain before the next one.
    void Settle();
    // Rejects the answer being received: the negative acknowledgement now, the rest of the
    // answer is drained before the next command.
    void Reject();
    void SendBytes(const QByteArray &bytes);
    // Appends to Buffer until it holds at least count characters or limitMs have passed
    // since start; true when the count was reached.
    bool ReceiveAtLeast(int count, qint64 start, qint64 limitMs);
    // Command and answer of a short read; a rejected answer gets the negative acknowledgement.
    AV8617Wire::AnswerCheck ReadAnswer(int command, int length,
                                       AV8617Wire::AnswerCheck (*check)(const QByteArray &));
    void ReadSettings(RecorderHeader &header, bool newSet);
    void ReadMeasurements(bool newSet);
    void Write(int command, const QByteArray &payload, int pauseMs);

    TickSource &Ticks() const;

    QByteArray m_buffer;                 // the answer being received
    std::optional<FbError> m_storeError; // why the last SaveToDatabase stored nothing
    // A transfer was cancelled or failed: the recorder may still be sending, so the line is
    // drained before the next command.
    bool m_drainBeforeCommand = false;
    // An answer was being received when the transfer ended, and the recorder got neither
    // acknowledgement for it.
    bool m_answerUnacknowledged = false;
};

// The recorder object of the 24-hour page, made by its controller.
extern std::unique_ptr<RecorderDevice> DevAV8617;

// The two time windows of the recorder's profile views: the data module's translated "Auto" and
// "Tag". FillTimeWindowNames adds them with their index (0, 1) as item data.
extern const std::array<const QString *, 2> TimeWindowNames;
void FillTimeWindowNames(QComboBox *list);
