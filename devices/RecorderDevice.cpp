/*
 * Runs the command and answer protocol of a blood pressure recorder over a byte channel and turns
 * its download into a period for the database. The functions in AV8617Wire build, check and decode
 * frames without touching the line; RecorderDevice sends them, waits and acknowledges. Two flags,
 * m_drainBeforeCommand and m_answerUnacknowledged, carry an unfinished transfer over to the next
 * command until Settle clears them. ReadSettings fills m_header, which the download and the
 * storing methods use, so the settings are read first, then the measurements, and SaveToDatabase
 * comes last.
 */
#include "RecorderDevice.h"

#include "DeviceSession.h"

#include "ByteChannel.h"
#include "FtdiChannel.h"
#include "FtdiDriver.h"
#include "ManualReadings.h"
#include "NightFlags.h"
#include "ProgramSupport.h"
#include "StringUtils.h"
#include "Translation.h"
#include "UdpLogSink.h"

#include <QComboBox>
#include <QCoreApplication>

#include <algorithm>

std::unique_ptr<RecorderDevice> DevAV8617;

// The start minutes count as well, although the settings frame carries only hours: a header just
// decoded can differ from one that ApplyDayNightStart or DetectSleepPeriod has changed.
bool RecorderHeader::operator==(const RecorderHeader &other) const
{
    return Display == other.Display && PatientId == other.PatientId && Mode == other.Mode &&
           SleepInterval == other.SleepInterval && DayStartHour == other.DayStartHour &&
           DayInterval == other.DayInterval && NightStartHour == other.NightStartHour &&
           NightInterval == other.NightInterval && NightEndHour == other.NightEndHour &&
           Reserved == other.Reserved && DayStartMin == other.DayStartMin &&
           NightStartMin == other.NightStartMin;
}

// ---- wire level ---------------------------------------------------------------------------------

namespace AV8617Wire
{

namespace
{

// The acknowledgement prefix of every answer to a read command, and the variant with the two
// letter pairs swapped that recorders with the old command set also send.
const QByteArray AnswerPrefix = QByteArray("\x01"
                                           "30PC"
                                           "\x06");
// The literal is split after \x01 because a hex escape takes in all hex digits that follow, here
// "30C".
const QByteArray AnswerPrefixSwapped = QByteArray("\x01"
                                                  "30CP"
                                                  "\x06");

// Positions (1-based) of a read answer: 7 STX, 8-10 "DPC", 11-14 L, 15 "0", 16.. payload.
constexpr int LengthPos = 11;
constexpr int PayloadPos = 16;
// The checksum starts behind STX. With 15 characters before the payload and one checksum byte
// after it, a regular answer is L + 16 bytes long; the "- 16" in the checks below comes from this.
constexpr int ChecksumFromPos = 8;

// Line: 9600 baud, 1 start bit, 8 data bits, 2 stop bits.
constexpr qint64 LineBaud = 9600;
constexpr qint64 BitsPerCharacter = 11;

// Checksum over positions from..to (1-based, inclusive).
quint8 ChecksumOf(const QByteArray &answer, int from, int to)
{
    return Checksum(answer.mid(from - 1, to - from + 1));
}

// The position must lie within the answer; callers compare the size first.
quint8 CharAt(const QByteArray &answer, int pos)
{
    return static_cast<quint8>(answer.at(pos - 1));
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// For the ten-digit fields this drops the top two digits: "0100000005" gives 5, and "00FFFFFFFF"
// gives -1.
qint32 Int32Field(const QByteArray &answer, int pos, int count)
{
    // Ten-digit fields keep their low 32 bits, as a 32-bit field of the recorder would.
    return static_cast<qint32>(static_cast<quint32>(HexField(answer, pos, count)));
}

// A date and time from the recorder's fields (year - 1900, month, day, hour, minute).
QDateTime RecorderDateTime(int yearOffset, int month, int day, int hour, int minute)
{
    const QDate date(1900 + yearOffset, month, day);
    const QTime time(hour, minute, 0);
    // Qt builds an invalid date or time silently, for example for 30 February, so it is turned
    // into an exception here before it can reach a reading.
    if (!date.isValid() || !time.isValid())
        throw RecorderFrameError(QStringLiteral("Invalid date or time: %1-%2-%3 %4:%5")
                                     .arg(1900 + yearOffset)
                                     .arg(month)
                                     .arg(day)
                                     .arg(hour)
                                     .arg(minute)
                                     .toStdString());
    return QDateTime(date, time);
}

AnswerCheck CheckFixedAnswer(const QByteArray &answer, int length, int payloadLength,
                             int checksumToPos)
{
    // The length is compared first, which also keeps the access to the checksum byte in range.
    // WrongLength stays apart from Rejected because ReadAnswer sends a negative acknowledgement
    // only for the latter.
    if (answer.size() != length)
        return AnswerCheck::WrongLength;
    if (HexField(answer, LengthPos, 4) != payloadLength)
        return AnswerCheck::Rejected;
    if (ChecksumOf(answer, ChecksumFromPos, checksumToPos) != CharAt(answer, length))
        return AnswerCheck::Rejected;
    return AnswerCheck::Accepted;
}

} // namespace

// Sum of the bytes modulo 256. The cast to quint8 keeps bytes from 0x80 up from being added as
// negative numbers where char is signed. "CPC05" adds up to 315, which leaves 59 (0x3B).
quint8 Checksum(const QByteArray &bytes)
{
    unsigned sum = 0;
    for (char c : bytes)
        sum += static_cast<quint8>(c);
    return static_cast<quint8>(sum & 0xFF);
}

// The command number goes out in decimal, unlike the data fields: 5 becomes "05". The checksum
// leaves out STX, as in the answers.
QByteArray CommandFrame(int command)
{
    const QByteArray body = "CPC" + QByteArray::number(command).rightJustified(2, '0');
    return STX + body + static_cast<char>(Checksum(body));
}

QByteArray DataFrame(const QByteArray &payload)
{
    // L counts the payload only, in four hex digits: ten characters give "000A".
    const QByteArray body = "DPC" + Hex(payload.size(), 4) + "0" + payload;
    return STX + body + static_cast<char>(Checksum(body));
}

QByteArray Acknowledgement()
{
    return QByteArray("\x01"
                      "PC30") +
           ACK;
}

QByteArray NegativeAcknowledgement()
{
    return QByteArray("\x01"
                      "PC30") +
           NAK;
}

// Upper-case hex of exactly the given width for widths of 1 and more; higher digits are cut off.
// Hex(300, 2) is "2C" and Hex(-1, 2) is "FF".
QByteArray Hex(qint64 value, int width)
{
    // Shifting a 64-bit value by 64 is undefined in C++, so a width of 16 or more takes the full
    // mask directly.
    const quint64 mask = width >= 16 ? ~quint64(0) : (quint64(1) << (4 * width)) - 1;
    return QByteArray::number(static_cast<quint64>(value) & mask, 16)
        .toUpper()
        .rightJustified(width, '0');
}

// Returns 0 for a field that runs past the end or holds a character that is no hex digit. Callers
// cannot tell this from a real zero, so the answer has to be checked beforehand.
qint64 HexField(const QByteArray &answer, int pos, int count)
{
    if (pos < 1 || count < 1 || pos - 1 + count > answer.size())
        return 0;
    // Fields of more than 16 digits keep their low 64 bits.
    quint64 value = 0;
    for (int i = 0; i < count; ++i) {
        const int digit = HexDigit(answer.at(pos - 1 + i));
        if (digit < 0)
            return 0;
        value = value * 16 + quint64(digit);
    }
    return static_cast<qint64>(value);
}

AnswerCheck CheckSettingsAnswer(const QByteArray &answer, bool newSet)
{
    const int length = newSet ? SettingsAnswerLengthNew : SettingsAnswerLengthOld;
    return CheckFixedAnswer(answer, length, length - 16, length - 1);
}

AnswerCheck CheckClockAnswer(const QByteArray &answer)
{
    return CheckFixedAnswer(answer, ClockAnswerLength, ClockAnswerLength - 16,
                            ClockAnswerLength - 1);
}

// The pressure answer carries L = 4 and six further characters before its checksum, which covers
// positions 8 to 19 only.
AnswerCheck CheckMaxPressureAnswer(const QByteArray &answer)
{
    return CheckFixedAnswer(answer, MaxPressureAnswerLength, MaxPressureAnswerLength - 22, 19);
}

// Returns L from the head of a download, or -1 if the head is too short, has a foreign prefix, a
// garbled length or one above LargestPayloadLength. It needs the first 14 bytes only, so it works
// before the rest has arrived.
int DownloadPayloadLength(const QByteArray &head, bool newSet)
{
    constexpr int LengthDigits = 4;
    if (head.size() < LengthPos - 1 + LengthDigits)
        return -1;
    const QByteArray prefix = head.left(AnswerPrefix.size());
    if (prefix != AnswerPrefix && (newSet || prefix != AnswerPrefixSwapped))
        return -1;
    // Tested digit by digit because HexField would turn a garbled length into 0, which stands for
    // a valid, empty download.
    for (int i = 0; i < LengthDigits; ++i) {
        if (HexDigit(head.at(LengthPos - 1 + i)) < 0)
            return -1;
    }
    const int length = int(HexField(head, LengthPos, LengthDigits));
    return length <= LargestPayloadLength ? length : -1;
}

bool CheckMeasurementsAnswer(const QByteArray &answer, bool newSet)
{
    if (answer.size() < AnswerLength(0))
        return false;
    // The size must match exactly, so surplus bytes fail as well as missing ones. This test also
    // covers prefix and length digits, as an unusable head yields -1.
    if (DownloadPayloadLength(answer, newSet) != answer.size() - 16)
        return false;
    return ChecksumOf(answer, ChecksumFromPos, int(answer.size()) - 1) ==
           CharAt(answer, int(answer.size()));
}

RecorderHeader DecodeSettings(const QByteArray &answer, bool newSet)
{
    RecorderHeader header;
    const int idDigits = newSet ? 10 : 2;
    int pos = PayloadPos;
    // Each call reads at the current position and moves on, so the order of the calls below is the
    // order on the wire. The patient number is what shifts the rest: Mode starts at position 20 in
    // the old set and at 28 in the new one.
    auto next = [&](int digits) {
        const qint32 value = Int32Field(answer, pos, digits);
        pos += digits;
        return value;
    };
    header.Display = next(2);
    header.PatientId = next(idDigits);
    // The wire counts modes from 1, the header from 0: "02" becomes 1, the value for which
    // ReadMeasurements looks for the sleep period. SettingsPayload adds the 1 back.
    header.Mode = next(2) - 1;
    header.SleepInterval = next(2);
    header.DayStartHour = next(2);
    header.DayInterval = next(2);
    header.NightStartHour = next(2);
    header.NightInterval = next(2);
    header.NightEndHour = next(2);
    for (qint32 &reserved : header.Reserved)
        reserved = next(2);
    return header;
}

QDateTime DecodeClock(const QByteArray &answer)
{
    // Five hex pairs from position 16 on: "7C030F0E1E" is 124, 3, 15, 14, 30 and gives 15 March
    // 2024, 14:30.
    return RecorderDateTime(int(HexField(answer, 16, 2)), int(HexField(answer, 18, 2)),
                            int(HexField(answer, 20, 2)), int(HexField(answer, 22, 2)),
                            int(HexField(answer, 24, 2)));
}

int DecodeMaxPressure(const QByteArray &answer)
{
    return int(HexField(answer, 16, 4));
}

QVector<RecorderReading> DecodeMeasurements(const QByteArray &answer, bool newSet)
{
    const int recordLength = newSet ? ReadingLengthNew : ReadingLengthOld;
    // The integer division ignores an incomplete record at the end. Expects an answer that
    // CheckMeasurementsAnswer has accepted.
    const int count = int(HexField(answer, LengthPos, 4)) / recordLength;
    QVector<RecorderReading> readings;
    readings.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int start = PayloadPos + recordLength * i;
        auto field = [&](int offset, int digits) {
            return Int32Field(answer, start + offset, digits);
        };
        RecorderReading reading;
        // The recorder sends the pulse pressure and the diastolic value, not the systolic one:
        // "2850" is 40 and 80, so Sys becomes 120.
        const qint32 pulsePressure = field(0, 2);
        reading.Dia = field(2, 2);
        reading.Sys = reading.Dia + pulsePressure;
        reading.Pulse = field(4, 2);
        reading.Error = field(6, 2);
        // A single hex digit, so four flag bits. DetectSleepPeriod tests 0x08 and ReadingsToStore
        // tests 0x01.
        reading.Flags = field(8, 1);
        reading.Ihb = newSet ? field(9, 1) : 0;
        // Throws on an impossible date, also for a reading with an error code, and then the whole
        // download is given up.
        reading.DateTime =
            RecorderDateTime(field(10, 2), field(12, 2), field(14, 2), field(16, 2), field(18, 2));
        reading.Extra = newSet ? field(20, 10) : field(20, 2);
        readings.append(reading);
    }
    return readings;
}

// Mirror of DecodeSettings: a field added or moved in one must be changed in the other. The text
// has 34 characters in the old set and 42 in the new one. The old set has two digits for the
// patient number, so 300 would go out as "2C", which is 44.
QByteArray SettingsPayload(const RecorderHeader &header, bool newSet)
{
    QByteArray payload;
    payload += Hex(header.Display, 2);
    payload += Hex(header.PatientId, newSet ? 10 : 2);
    payload += Hex(header.Mode + 1, 2);
    payload += Hex(header.SleepInterval, 2);
    payload += Hex(header.DayStartHour, 2);
    payload += Hex(header.DayInterval, 2);
    payload += Hex(header.NightStartHour, 2);
    payload += Hex(header.NightInterval, 2);
    payload += Hex(header.NightEndHour, 2);
    payload += QByteArray(16, '0'); // the reserved fields are always written as "00"
    return payload;
}

QByteArray ClockPayload(const QDateTime &dateTime)
{
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    // Seconds are not transferred; the order and the year offset are those DecodeClock reads.
    return Hex(date.year() - 1900, 2) + Hex(date.month(), 2) + Hex(date.day(), 2) +
           Hex(time.hour(), 2) + Hex(time.minute(), 2);
}

QByteArray PressurePayload(int value)
{
    return Hex(value, 4);
}

qint64 WireTimeMs(qint64 count)
{
    // Adding LineBaud - 1 rounds up, so a wait is not too short by a fraction: 960 characters take
    // exactly 1100 ms, a single one counts as 2 ms.
    return (count * BitsPerCharacter * 1000 + LineBaud - 1) / LineBaud;
}

// A full memory takes about 9.9 s on the line, so a fixed 10 s would cut it off: once L is known,
// the frame's own wire time plus a margin for the recorder's pauses is allowed.
qint64 DownloadLimitMs(int payloadLength)
{
    const qint64 wire = WireTimeMs(AnswerLength(payloadLength));
    // For 9900 ms on the wire the margin is 2000 + 990 ms, which allows 12890 ms unless the floor
    // is higher.
    const qint64 margin = 2000 + wire / 10;
    return std::max<qint64>(RecorderDevice::DownloadFloorLimitMs, wire + margin);
}

} // namespace AV8617Wire

// ---- the device object --------------------------------------------------------------------------

using namespace AV8617Wire;

namespace
{

// ReadAnswer takes a plain function pointer with the answer as its only parameter, so each command
// set needs its own function with newSet fixed.
AnswerCheck CheckSettingsAnswerOld(const QByteArray &answer)
{
    return CheckSettingsAnswer(answer, false);
}

AnswerCheck CheckSettingsAnswerNew(const QByteArray &answer)
{
    return CheckSettingsAnswer(answer, true);
}

} // namespace

RecorderDevice::RecorderDevice(std::unique_ptr<Logger> logger) : m_logger(std::move(logger))
{
    if (!m_logger)
        m_logger =
            std::make_unique<UdpLogSink>(QString::fromLatin1(DefaultLogHost), DefaultLogPort);
}

RecorderDevice::~RecorderDevice() = default;

bool RecorderDevice::Connected() const
{
    return Channel && Channel->Connected();
}

// The clock belongs to the channel and Channel is not tested here, so methods check Connected
// first. All waits and limits use this one source.
TickSource &RecorderDevice::Ticks() const
{
    return Channel->Ticks();
}

void RecorderDevice::SendBytes(const QByteArray &bytes)
{
    Channel->SendText(bytes);
}

void RecorderDevice::SendCommand(int command, bool expectsAnswer)
{
    // Draining comes before the new command is sent and the buffer emptied. Both flags are set
    // before SendBytes, so they also hold if sending throws.
    if (m_drainBeforeCommand)
        DrainLine();
    m_buffer.clear();
    // Until the transfer settles, a cancel or a failure leaves the line to be drained.
    m_drainBeforeCommand = true;
    m_answerUnacknowledged = expectsAnswer;
    SendBytes(CommandFrame(command));
}

// After a cancelled read-out the recorder goes on sending the rest of its answer for up to the
// time of a full memory; a new command sent meanwhile would take that rest for its own answer.
void RecorderDevice::DrainLine()
{
    TickSource &ticks = Ticks();
    const qint64 start = ticks.TickCount();
    const qint64 limit = DownloadLimitMs(LargestPayloadLength);
    qint64 lastHeard = start;
    for (;;) {
        const bool heard = !Channel->Receive().isEmpty();
        const qint64 now = ticks.TickCount();
        if (heard)
            lastHeard = now;
        // Ends once the line has been quiet for LineQuietMs, or at the limit for the largest
        // download if it does not fall silent. The bytes received are thrown away.
        if (now - lastHeard >= LineQuietMs || now - start >= limit)
            break;
        if (!heard)
            ticks.Sleep(PollStepMs);
    }
    // Only now, with the line quiet or the limit reached, is an answer that was left open turned
    // down. An exception before this point keeps the flags set, so the next command drains again.
    if (m_answerUnacknowledged)
        SendBytes(NegativeAcknowledgement());
    Settle();
}

void RecorderDevice::Settle()
{
    m_drainBeforeCommand = false;
    m_answerUnacknowledged = false;
}

// Leaves m_drainBeforeCommand set on purpose of the protocol: the rest of the bad answer may still
// be arriving, so the next command drains first, but without a second negative acknowledgement.
void RecorderDevice::Reject()
{
    SendBytes(NegativeAcknowledgement());
    m_answerUnacknowledged = false;
}

// Appends to m_buffer until it holds count bytes; more may arrive and are kept. The limit runs
// from the start passed in, not from the call, so that several calls can share one time budget.
// Returns false on a timeout, with the partial answer still in the buffer.
bool RecorderDevice::ReceiveAtLeast(int count, qint64 start, qint64 limitMs)
{
    TickSource &ticks = Ticks();
    for (;;) {
        const QByteArray chunk = Channel->Receive();
        m_buffer += chunk;
        if (m_buffer.size() >= count)
            return true;
        if (ticks.TickCount() - start >= limitMs)
            return false;
        if (chunk.isEmpty())
            ticks.Sleep(PollStepMs);
    }
}

AnswerCheck RecorderDevice::ReadAnswer(int command, int length,
                                       AnswerCheck (*check)(const QByteArray &))
{
    SendCommand(command, true);
    // The result is not needed: a timeout leaves a short buffer, which the check reports as
    // WrongLength.
    ReceiveAtLeast(length, Ticks().TickCount(), AnswerLimitMs);
    const AnswerCheck result = check(m_buffer);
    // Answers of another length get no acknowledgement at all.
    if (result == AnswerCheck::Rejected)
        Reject();
    else if (result == AnswerCheck::WrongLength)
        m_answerUnacknowledged = false;
    // On Accepted nothing has been acknowledged yet. The caller has to send the acknowledgement
    // and call Settle, otherwise the next command drains the line and turns the answer down.
    return result;
}

void RecorderDevice::ReadSettings(RecorderHeader &header, bool newSet)
{
    header = RecorderHeader();
    // Stays -1 when the recorder is not connected or its answer is not accepted; this is how the
    // caller sees the failure. m_header is reset as well, so no values from an earlier read-out
    // survive.
    header.PatientId = -1;
    m_header = RecorderHeader();
    if (!Connected())
        return;
    const int command = newSet ? CmdReadSettingsNew : CmdReadSettingsOld;
    const int length = newSet ? SettingsAnswerLengthNew : SettingsAnswerLengthOld;
    const auto check = newSet ? CheckSettingsAnswerNew : CheckSettingsAnswerOld;
    if (ReadAnswer(command, length, check) != AnswerCheck::Accepted)
        return;
    SendBytes(Acknowledgement());
    Settle();
    m_header = DecodeSettings(m_buffer, newSet);
    header = m_header;
}

void RecorderDevice::ReadSettingsOld(RecorderHeader &header)
{
    ReadSettings(header, false);
}

void RecorderDevice::ReadSettingsNew(RecorderHeader &header)
{
    ReadSettings(header, true);
}

// An invalid QDateTime means no connection or no acceptable answer. FindDevice uses this as its
// test for a recorder.
QDateTime RecorderDevice::ReadClock()
{
    if (!Connected())
        return QDateTime();
    if (ReadAnswer(CmdReadClock, ClockAnswerLength, CheckClockAnswer) != AnswerCheck::Accepted)
        return QDateTime();
    // An impossible date raises before the recorder gets its acknowledgement.
    const QDateTime clock = DecodeClock(m_buffer);
    SendBytes(Acknowledgement());
    Settle();
    return clock;
}

// Returns 0 on failure, which looks the same as a recorder that reports 0.
int RecorderDevice::ReadMaxPressure()
{
    if (!Connected())
        return 0;
    if (ReadAnswer(CmdReadMaxPressure, MaxPressureAnswerLength, CheckMaxPressureAnswer) !=
        AnswerCheck::Accepted)
        return 0;
    SendBytes(Acknowledgement());
    Settle();
    return DecodeMaxPressure(m_buffer);
}

void RecorderDevice::ReadMeasurements(bool newSet)
{
    measures.clear();
    if (!Connected())
        return;
    SendCommand(newSet ? CmdReadMeasurementsNew : CmdReadMeasurementsOld, true);
    // Head and remainder are both timed from here, so the time spent on the head counts towards
    // the limit for the whole frame.
    const qint64 start = Ticks().TickCount();
    // The head up to L must come quickly, and must be sound before L decides how long the rest
    // may take: a garbled head is rejected at once instead of being waited out.
    const bool headArrived = ReceiveAtLeast(DownloadHeadLength, start, DownloadHeadLimitMs);
    const int payloadLength = headArrived ? DownloadPayloadLength(m_buffer, newSet) : -1;
    if (payloadLength >= 0)
        ReceiveAtLeast(AnswerLength(payloadLength), start, DownloadLimitMs(payloadLength));
    // Also reached after a timeout, since a short buffer fails the size check. measures is already
    // empty then, so an old download cannot be mistaken for the new one.
    if (payloadLength < 0 || !CheckMeasurementsAnswer(m_buffer, newSet)) {
        Reject();
        return;
    }
    SendBytes(Acknowledgement());
    Settle();
    m_logger->Log(QString::fromLatin1(m_buffer), LogInfo);
    // Decoded apart, so that an impossible date leaves no half-filled download behind.
    measures = DecodeMeasurements(m_buffer, newSet);
    // Mode comes from the last ReadSettings. In other modes the start times in m_header stay as
    // they are.
    if (m_header.Mode == 1)
        DetectSleepPeriod();
}

void RecorderDevice::ReadMeasurementsOld()
{
    ReadMeasurements(false);
}

void RecorderDevice::ReadMeasurementsNew()
{
    ReadMeasurements(true);
}

void RecorderDevice::ClearMemory()
{
    if (!Connected())
        return;
    SendCommand(CmdClearMemory, false);
    // Gives the recorder time to react; whatever it has sent by then is read and dropped, so it
    // cannot end up in the next answer.
    Ticks().Sleep(ShortWritePauseMs);
    Channel->Receive();
    Settle();
}

// Shared sequence of all writes: command, pause, data frame, pause. The first pause lets the
// recorder get ready for the data. An exception in between skips Settle, so the next command
// starts with a drain.
void RecorderDevice::Write(int command, const QByteArray &payload, int pauseMs)
{
    if (!Connected())
        return;
    SendCommand(command, false);
    Ticks().Sleep(pauseMs);
    SendBytes(DataFrame(payload));
    Ticks().Sleep(pauseMs);
    Channel->Receive(); // the recorder's answer to a write is not evaluated
    Settle();
}

void RecorderDevice::WriteSettingsOld(const RecorderHeader &header)
{
    Write(CmdWriteSettingsOld, SettingsPayload(header, false), SettingsWritePauseMs);
}

void RecorderDevice::WriteSettingsNew(const RecorderHeader &header)
{
    Write(CmdWriteSettingsNew, SettingsPayload(header, true), SettingsWritePauseMs);
}

void RecorderDevice::SetClock(const QDateTime &dateTime)
{
    Write(CmdSetClock, ClockPayload(dateTime), ShortWritePauseMs);
}

void RecorderDevice::WriteMaxPressure(int value)
{
    Write(CmdWriteMaxPressure, PressurePayload(value), ShortWritePauseMs);
}

void RecorderDevice::WriteCappedMaxPressure(int value)
{
    Write(CmdWriteCappedMaxPressure, PressurePayload(value), ShortWritePauseMs);
}

// Changes only the copy in memory that SaveToDatabase uses; nothing is sent to the recorder.
void RecorderDevice::SetPatientId(qint32 id)
{
    m_header.PatientId = id;
}

// Takes over the four start fields only. Called after the download, it replaces what
// DetectSleepPeriod found; called before, it can be overwritten by it.
void RecorderDevice::ApplyDayNightStart(const RecorderHeader &header)
{
    m_header.DayStartHour = header.DayStartHour;
    m_header.NightStartHour = header.NightStartHour;
    m_header.DayStartMin = header.DayStartMin;
    m_header.NightStartMin = header.NightStartMin;
}

// Takes the first change from awake to asleep as the night start and the first change back as the
// day start. With flags 0, 8, 8, 0 at 21:00, 22:15, 23:00 and 06:30 the night starts at 22:15 and
// the day at 06:30. The two searches are independent, so a recording that begins asleep works too.
// Where no change occurs, the header keeps its value.
void RecorderDevice::DetectSleepPeriod()
{
    constexpr qint32 SleepFlag = 0x08;
    if (measures.size() < 2)
        return;
    auto sleeping = [this](int i) { return (measures.at(i).Flags & SleepFlag) != 0; };
    for (int i = 1; i < measures.size(); ++i) {
        if (sleeping(i) && !sleeping(i - 1)) {
            const QTime time = measures.at(i).DateTime.time();
            m_header.NightStartHour = time.hour();
            m_header.NightStartMin = time.minute();
            break;
        }
    }
    for (int i = 1; i < measures.size(); ++i) {
        if (!sleeping(i) && sleeping(i - 1)) {
            const QTime time = measures.at(i).DateTime.time();
            m_header.DayStartHour = time.hour();
            m_header.DayStartMin = time.minute();
            break;
        }
    }
}

// ---- the read-out as a period -------------------------------------------------------------------

namespace
{

constexpr qint32 ManualStartFlag = 0x01;
const QString RecorderDeviceCode = QStringLiteral("3");

// A start time of the header; like the class library's time encoding, an hour or minute that
// does not exist raises the conversion error.
QTime HeaderTime(qint32 hour, qint32 minute)
{
    const QTime time(hour, minute);
    if (!time.isValid())
        throw RecorderFrameError("Invalid argument to time encode");
    return time;
}

} // namespace

// Searches for the minimum instead of taking the first entry, so the order of the download does
// not matter. Readings with an error code are passed over; if no other is left, the current time
// stands in.
QDateTime RecorderDevice::FirstMeasurementTime() const
{
    QDateTime first;
    for (const RecorderReading &reading : measures) {
        if (reading.Error == 0 && (!first.isValid() || reading.DateTime < first))
            first = reading.DateTime;
    }
    return first.isValid() ? first : QDateTime::currentDateTime();
}

QDateTime RecorderDevice::LastMeasurementTime() const
{
    QDateTime last;
    for (const RecorderReading &reading : measures) {
        if (reading.Error == 0 && (!last.isValid() || reading.DateTime > last))
            last = reading.DateTime;
    }
    return last.isValid() ? last : QDateTime::currentDateTime();
}

StoredPeriod RecorderDevice::PeriodToStore() const
{
    StoredPeriod period;
    // Throws if the header holds an hour or minute that does not exist, such as hour 24.
    period.DayStart = HeaderTime(m_header.DayStartHour, m_header.DayStartMin);
    period.NightStart = HeaderTime(m_header.NightStartHour, m_header.NightStartMin);
    period.PatientId = m_header.PatientId;
    period.StartDate = FirstMeasurementTime();
    period.EndDate = LastMeasurementTime();
    period.Device = RecorderDeviceCode;
    return period;
}

QVector<StoredReading> RecorderDevice::ReadingsToStore() const
{
    const QTime dayStart = HeaderTime(m_header.DayStartHour, m_header.DayStartMin);
    const QTime nightStart = HeaderTime(m_header.NightStartHour, m_header.NightStartMin);
    QVector<StoredReading> readings;
    readings.reserve(measures.size());
    for (const RecorderReading &measure : measures) {
        StoredReading reading;
        reading.Sys = measure.Sys;
        reading.Dia = measure.Dia;
        reading.Pulse = measure.Pulse;
        reading.Map = MeanArterialPressure(measure.Sys, measure.Dia);
        reading.Ihb = IhbFlag(measure.Ihb);
        reading.DateTime = measure.DateTime;
        reading.NightFlag = NightFlag(measure.DateTime, dayStart, nightStart);
        QString remarks;
        if (measure.Flags & ManualStartFlag)
            remarks = QStringLiteral("manueller Start ");
        // A failed reading is kept but excluded, with its code in the remark. A manual start with
        // error 3 gives "manueller Start Error 3"; an arrhythmia is mentioned only when there is
        // no error.
        if (measure.Error != 0) {
            reading.Exclude = 1;
            remarks += QStringLiteral("Error ") + QString::number(measure.Error);
        } else if (measure.Ihb > 0) {
            remarks += QStringLiteral("Arrhythmie");
        }
        // An empty remark is stored as NULL.
        reading.Remarks = remarks.isEmpty() ? QString() : remarks;
        readings.append(reading);
    }
    return readings;
}

int RecorderDevice::SaveToDatabase(FbDatabase &connection)
{
    m_storeError.reset();
    // Returns 0 without touching the database when there is nothing to store or no patient is set.
    // m_storeError is empty in that case, which tells it apart from a failed store that left an
    // error.
    if (measures.isEmpty() || m_header.PatientId == 0)
        return 0;
    const StoredPeriod period = PeriodToStore();
    PeriodStore store(connection);
    const int peId = store.StoreNewPeriod(period, ReadingsToStore());
    m_storeError = store.LastError();
    return peId;
}

// ---- finding the recorder among the USB devices -------------------------------------------------

namespace
{

QString UnplugWaitText(int seconds)
{
    return QStringLiteral("Warten Sie bitte, bis das Gerät vom System entfernt wurde.\r\n") +
           CountText(seconds, QStringLiteral(" Sekunden"), QStringLiteral(" Sekunde"));
}

// A status text on the GUI thread for a scope that may run on a worker; it goes when the scope
// ends, also when a cancel ends the wait.
class CountDownStatus
{
public:
    explicit CountDownStatus(const QString &text)
    {
        // The text is captured by value because the posted call may run after the caller's string
        // is gone.
        PostToGuiThread([text] { PushStatus(text); });
    }
    ~CountDownStatus()
    {
        PostToGuiThread([] { PopStatus(); });
    }
    // A copy would remove the status text a second time in its destructor, so copying is ruled
    // out.
    CountDownStatus(const CountDownStatus &) = delete;
    CountDownStatus &operator=(const CountDownStatus &) = delete;
    void Set(const QString &text)
    {
        PostToGuiThread([text] { SetStatus(text); });
    }
};

} // namespace

// Opens each USB serial device in turn and asks it for its clock; those with a valid answer count
// as recorders. serial stays empty if none is found, the device list fails or the channel is of
// another kind. With more than one, the user is asked to unplug the others and the search starts
// over. The port is closed again on return, so the caller still has to open the one found.
void RecorderDevice::FindDevice(QWidget *owner, QString &serial)
{
    constexpr int UnplugWaitSeconds = 5;
    serial.clear();
    auto *port = dynamic_cast<FtdiChannel *>(Channel.get());
    if (port == nullptr)
        return;
    // Each device asked is a line of its own: what one of them left unanswered says nothing about
    // the next. A transfer cut short before the search may have left the recorder still sending,
    // so then every device is drained before its command.
    const bool drainEach = m_drainBeforeCommand;
    for (;;) {
        if (GetFTDeviceCount() != FT_OK) {
            m_drainBeforeCommand = drainEach;
            return;
        }
        const qint32 deviceCount = FtdiDeviceCount;
        int recorders = 0;
        QString found;
        for (int index = 0; index < deviceCount; ++index) {
            GetFTDeviceSerialNo(index);
            const QString candidate = FtdiSerialNo;
            port->OpenPort(candidate, 9600, FT_BITS_8, FT_PARITY_NONE, FT_STOP_BITS_2);
            // A device that cannot be opened, perhaps because another program holds it, is skipped
            // and does not end the search.
            if (!port->Connected())
                continue;
            QDateTime clock;
            m_drainBeforeCommand = drainEach;
            m_answerUnacknowledged = false;
            try {
                clock = ReadClock();
            } catch (...) {
                port->Close(); // the driver keeps one device open at a time
                throw;
            }
            port->Close();
            if (clock.isValid()) {
                ++recorders;
                found = candidate;
            }
        }
        if (recorders <= 1) {
            serial = found;
            // The recorder found has answered its clock: its line is settled.
            if (found.isEmpty())
                m_drainBeforeCommand = drainEach;
            else
                Settle();
            return;
        }
        if (MsgBoxEx)
            MsgBoxEx(
                QStringLiteral("Schnittstelle"),
                QStringLiteral("Es darf nur ein AV-8617 angeschlossen sein. Gefunden wurden ") +
                    QString::number(recorders) + QStringLiteral(". ") +
                    QStringLiteral("Bitte trennen Sie alle weiteren Geräte und klicken danach "
                                   "auf <OK>."),
                QString(), MB_ICONWARNING, owner);
        // The count-down shows on the GUI thread; the search itself may run on a worker.
        CountDownStatus countDown(UnplugWaitText(UnplugWaitSeconds));
        // Five waits of one second: the text starts at 5 and then shows 4 down to 0. After that
        // the devices are counted afresh.
        for (int left = UnplugWaitSeconds - 1; left >= 0; --left) {
            port->Ticks().Sleep(1000);
            countDown.Set(UnplugWaitText(left));
        }
    }
}

// ---- time windows of the profile views ----------------------------------------------------------

const std::array<const QString *, 2> TimeWindowNames = {&strStr20, &strStr21};

// The names are read through pointers at the time of the call, so the list shows the texts as they
// are then. The index goes along as item data, which identifies the window independently of its
// text. Existing entries are not removed.
void FillTimeWindowNames(QComboBox *list)
{
    for (int i = 0; i < int(TimeWindowNames.size()); ++i)
        list->addItem(*TimeWindowNames.at(i), i);
}
