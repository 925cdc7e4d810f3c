/*
 * Plays the recorder's side of a framed serial dialogue and logs what the program sends. OnInput
 * cuts the incoming bytes into acknowledgements, commands and data frames, records each one and
 * passes valid commands to Execute, which queues the answer through Reply. A write takes two
 * messages: the command only sets m_writeCommand, and the data frame after it carries the new
 * state, which a later read command returns. The log sits behind a mutex because the simulator's
 * own thread may be parsing while a test reads it.
 */
#include "SimAV8617.h"

namespace
{

constexpr char SOH = 0x01;
constexpr char STX = 0x02;
constexpr char ACK = 0x06;
constexpr char NAK = 0x0F;

// The literal is split because a hex escape swallows all hex digits that follow: "\x0130PC" would
// take 0x0130 as one character.
const QByteArray DefaultPrefix("\x01"
                               "30PC"
                               "\x06");

// Keeps the low digits when the value needs more than width: 300 (0x12C) in two digits gives "2C".
QByteArray HexText(qint64 value, int width)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(width, '0').right(width);
}

bool IsReadCommand(int command)
{
    switch (command) {
    case 10:
    case 11:
    case 13:
    case 16:
    case 17:
    case 19:
        return true;
    default:
        return false;
    }
}

bool IsWriteCommand(int command)
{
    return command >= 30 && command <= 34;
}

} // namespace

SimAV8617::SimAV8617(PtyPair &pty) : SimSerial(pty)
{
    SettingsOld = "01"
                  "2A"
                  "01"
                  "00"
                  "07"
                  "0F"
                  "16"
                  "1E"
                  "07"
                  "0000000000000000";
    // The second field has ten digits where the old set has two, which makes 42 characters against
    // 34.
    SettingsNew = "01"
                  "00000004D2"
                  "01"
                  "00"
                  "07"
                  "0F"
                  "16"
                  "1E"
                  "07"
                  "0000000000000000";
    Clock = "7C"
            "03"
            "0F"
            "0A"
            "1E";         // 2024-03-15 10:30
    MaxPressure = "00FA"; // 250 mmHg
}

// Adds modulo 256. Command 10 sums "CPC10" to 67 + 80 + 67 + 49 + 48 = 311, so its checksum is 55
// (0x37).
quint8 SimAV8617::Sum(const QByteArray &bytes)
{
    quint8 sum = 0;
    for (char c : bytes)
        sum = quint8(sum + quint8(c));
    return sum;
}

QByteArray SimAV8617::Answer(const QByteArray &payload, const Fault &fault,
                             const QByteArray &beforeChecksum)
{
    // L counts the payload's characters only. "00FA" gives the checked text "DPC0004000FA", whose
    // sum 690 leaves 0xB2 as the checksum.
    QByteArray length = HexText(fault.PayloadLength >= 0 ? fault.PayloadLength : payload.size(), 4);
    QByteArray body = payload;
    // Done before summing, so the checksum still fits the frame and the letter case is the sole
    // difference.
    if (fault.LowerCaseHex) {
        length = length.toLower();
        body = body.toLower();
    }
    const QByteArray checked = "DPC" + length + "0" + body;
    quint8 checksum = Sum(checked);
    if (fault.BadChecksum)
        checksum = quint8(checksum + 1);
    QByteArray answer = (fault.Prefix.isEmpty() ? DefaultPrefix : fault.Prefix) + STX + checked +
                        beforeChecksum + char(checksum);
    // Works on the finished frame, so L and the checksum keep describing the uncut one; -1 removes
    // just the checksum.
    if (fault.LengthDelta < 0)
        answer.chop(-fault.LengthDelta);
    else if (fault.LengthDelta > 0)
        answer += QByteArray(fault.LengthDelta, '0');
    return answer;
}

QByteArray SimAV8617::ReadingNew(int sys, int dia, int pulse, int error, int flags, int ihb,
                                 int year, int month, int day, int hour, int minute, qint64 extra)
{
    // The systolic value travels as its distance from the diastolic: 120 over 80 becomes "28" (40)
    // and "50" (80).
    return HexText(sys - dia, 2) + HexText(dia, 2) + HexText(pulse, 2) + HexText(error, 2) +
           HexText(flags, 1) + HexText(ihb, 1) + HexText(year - 1900, 2) + HexText(month, 2) +
           HexText(day, 2) + HexText(hour, 2) + HexText(minute, 2) + HexText(extra, 10);
}

QByteArray SimAV8617::ReadingOld(int sys, int dia, int pulse, int error, int flags, int year,
                                 int month, int day, int hour, int minute, int extra)
{
    return HexText(sys - dia, 2) + HexText(dia, 2) + HexText(pulse, 2) + HexText(error, 2) +
           HexText(flags, 1) + "0" + HexText(year - 1900, 2) + HexText(month, 2) + HexText(day, 2) +
           HexText(hour, 2) + HexText(minute, 2) + HexText(extra, 2);
}

QList<SimAV8617::Message> SimAV8617::Messages()
{
    // Must come before the lock: without a running thread it parses input right here, and Record
    // takes the same non-recursive mutex.
    CollectInput();
    std::lock_guard<std::mutex> lock(m_messagesMutex);
    return m_messages;
}

QList<int> SimAV8617::Commands()
{
    QList<int> commands;
    for (const Message &message : Messages()) {
        if (message.kind == Message::Command)
            commands.append(message.command);
    }
    return commands;
}

QList<QByteArray> SimAV8617::Payloads(int command)
{
    QList<QByteArray> payloads;
    for (const Message &message : Messages()) {
        if (message.kind == Message::DataFrame && message.command == command)
            payloads.append(message.payload);
    }
    return payloads;
}

QList<int> SimAV8617::Acks()
{
    QList<int> acks;
    for (const Message &message : Messages()) {
        if (message.kind == Message::Ack)
            acks.append(1);
        else if (message.kind == Message::Nak)
            acks.append(0);
    }
    return acks;
}

void SimAV8617::Record(const Message &message)
{
    std::lock_guard<std::mutex> lock(m_messagesMutex);
    m_messages.append(message);
}

void SimAV8617::OnInput(QByteArray &pending, qint64 nowUs)
{
    while (!pending.isEmpty()) {
        const char first = pending.at(0);
        if (first == SOH) {
            // An incomplete message stays in pending, and the next call starts again at its first
            // byte.
            if (pending.size() < 6)
                return;
            const QByteArray bytes = pending.left(6);
            pending.remove(0, 6);
            Message::Kind kind = Message::Garbage;
            if (bytes.left(5) == "\x01"
                                 "PC30")
                kind = bytes.at(5) == ACK   ? Message::Ack
                       : bytes.at(5) == NAK ? Message::Nak
                                            : Message::Garbage;
            Record({kind, bytes, 0, {}});
        } else if (first == STX && pending.size() >= 2 && pending.at(1) == 'C') {
            if (pending.size() < 7)
                return;
            const QByteArray bytes = pending.left(7);
            pending.remove(0, 7);
            bool numeric = false;
            const int command = bytes.mid(4, 2).toInt(&numeric);
            // Byte 6 is the checksum over bytes 1 to 5, "CPC" and the two digits.
            const bool valid = bytes.mid(1, 3) == "CPC" && numeric &&
                               (!ChecksCommands || quint8(bytes.at(6)) == Sum(bytes.mid(1, 5)));
            Record({valid ? Message::Command : Message::Garbage, bytes, command, {}});
            if (valid)
                Execute(command, nowUs);
        } else if (first == STX && pending.size() >= 2 && pending.at(1) == 'D') {
            if (pending.size() < 9)
                return;
            bool hex = false;
            // Digits that are not hex give length 0, so ten bytes are consumed and recorded as
            // garbage.
            const int length = pending.mid(4, 4).toInt(&hex, 16);
            if (pending.size() < length + 10)
                return;
            // Ten characters surround the payload: STX, "DPC", four length digits, "0" and the
            // checksum. With L = 4 the frame has 14 bytes and the sum covers 12.
            const QByteArray bytes = pending.left(length + 10);
            pending.remove(0, length + 10);
            const QByteArray payload = bytes.mid(9, length);
            const bool valid = hex && quint8(bytes.back()) == Sum(bytes.mid(1, length + 8));
            Record({valid ? Message::DataFrame : Message::Garbage, bytes, m_writeCommand, payload});
            if (valid && m_writeCommand != 0) {
                MakeTakeOver(m_writeCommand, payload);
                Reply(WriteAnswer, nowUs);
            }
            // Cleared after a rejected frame too, so the program has to repeat the write command
            // before sending the data again.
            m_writeCommand = 0;
        } else if (first == STX && pending.size() < 2) {
            return;
        } else {
            // Dropping a single byte lets the parser find the next SOH or STX after noise.
            Record({Message::Garbage, pending.left(1), 0, {}});
            pending.remove(0, 1);
        }
    }
}

void SimAV8617::Execute(int command, qint64 nowUs)
{
    // No answer yet: WriteAnswer goes out once the data frame has arrived. Faults and raw answers
    // are not consulted for write commands or for 12.
    if (IsWriteCommand(command)) {
        m_writeCommand = command;
        return;
    }
    if (command == 12) {
        ReadingsOld.clear();
        ReadingsNew.clear();
        Reply(WriteAnswer, nowUs);
        return;
    }
    if (!IsReadCommand(command) || m_faults.value(command).Silent)
        return;
    // A raw answer bypasses all faults except Silent, which was tested above.
    Reply(m_rawAnswers.contains(command) ? m_rawAnswers.value(command) : AnswerTo(command), nowUs);
}

QByteArray SimAV8617::AnswerTo(int command) const
{
    const Fault fault = m_faults.value(command);
    switch (command) {
    case 11:
        return Answer(SettingsOld, fault);
    case 16:
        return Answer(SettingsNew, fault);
    case 13:
        return Answer(Clock, fault);
    case 10:
        // Readings are joined without separators: two old ones make 44 characters, L "002C", and
        // an empty list gives L "0000".
        return Answer(ReadingsOld.join(), fault);
    case 17:
        return Answer(ReadingsNew.join(), fault);
    case 19:
        // L = 4, six more characters, and a checksum over "DPC" to the pressure only.
        return Answer(MaxPressure, fault, PressureFiller);
    default:
        return {};
    }
}

// Stores the payload as received, so the matching read returns the same text: 30 feeds 11, 32
// feeds 16, 31 feeds 13 and 33 feeds 19. Command 34 is answered but changes nothing.
void SimAV8617::MakeTakeOver(int command, const QByteArray &payload)
{
    switch (command) {
    case 30:
        SettingsOld = payload;
        break;
    case 32:
        SettingsNew = payload;
        break;
    case 31:
        Clock = payload;
        break;
    case 33:
        MaxPressure = payload;
        break;
    default:
        break;
    }
}
