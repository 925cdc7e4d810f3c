/*
 * Cuts an input report into one message per cuff, reads the hex fields of each and turns them into
 * pressures, samples and results, and builds the commands sent back. A caller slices with
 * AbiChannelMessage, takes the code from AbiMessageState and passes it with the message to the
 * length test and the matching decoder. Nothing is remembered between calls. Input that does not
 * fit comes back as an empty array, as 0 or as a result whose Valid stays false. Field positions
 * count from 1, while message.at() counts from 0.
 */
#include "AbiProtocol.h"

#include <cmath>

namespace
{

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // -1 marks a character that is not hex, because 0 is already the value of a digit.
    return -1;
}

char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(char a, char b)
{
    return AsciiUpper(a) == AsciiUpper(b);
}

// Padding of a slice: blanks and control characters.
bool IsPadding(char c)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as padding.
    return static_cast<unsigned char>(c) <= 0x20;
}

} // namespace

QByteArray AbiChannelMessage(const QByteArray &report, int channel)
{
    if (channel < 0 || channel >= AbiChannelCount)
        return QByteArray();
    // mid() clips at the end: channel 2 starts at byte 32, so a 40-byte report yields 8 bytes and
    // a 32-byte one none.
    return report.mid(channel * AbiMessageLength, AbiMessageLength);
}

QByteArray AbiAcknowledgement(int channel)
{
    switch (channel) {
    case chArmRight:
        return QByteArrayLiteral("CAR");
    case chArmLeft:
        return QByteArrayLiteral("CAL");
    case chLegRight:
        return QByteArrayLiteral("CBR");
    case chLegLeft:
        return QByteArrayLiteral("CBL");
    default:
        return QByteArray();
    }
}

int AbiHexField(const QByteArray &message, int position, int digits)
{
    // Position 5 with 2 digits needs 6 bytes (5 - 1 + 2). The 0 returned here looks like a real
    // field of "00", so callers that must tell them apart test the length first.
    if (position < 1 || digits < 1 || position - 1 + digits > message.size())
        return 0;
    int value = 0;
    for (int i = 0; i < digits; ++i) {
        const int digit = HexDigit(message.at(position - 1 + i));
        if (digit < 0)
            return 0;
        // The first digit weighs most: "5C" gives 5 * 16 + 12 = 92.
        value = value * 16 + digit;
    }
    return value;
}

int AbiMessageState(const QByteArray &message)
{
    return AbiHexField(message, 3, 2);
}

int AbiSignificantLength(const QByteArray &message)
{
    int length = message.size();
    while (length > 0 && IsPadding(message.at(length - 1)))
        --length;
    return length;
}

bool AbiLengthOk(int state, const QByteArray &message)
{
    switch (state) {
    case asOscillation:
    case asOscillationHigh:
        return AbiSignificantLength(message) == 12;
    case asTransit:
        // Characters 1-11 are there, 12 is the check (any value), nothing follows but padding.
        return message.size() >= 12 && AbiSignificantLength(message.left(11)) == 11 &&
               AbiSignificantLength(message.mid(12)) == 0;
    case asResult:
        return AbiSignificantLength(message) == 16;
    default:
        return true;
    }
}

bool AbiIsDeviceError(int state)
{
    switch (state) {
    case asNoMeasurement:
    case asNotMeasurable:
    case asCuffMissing:
    case asSystemError89:
    case asSystemError8B:
    case asSystemErrorF1:
    case asSafetyProblem:
        return true;
    default:
        return false;
    }
}

bool AbiAnsweredWithClear(int state)
{
    // Neither state is in the list of AbiAcknowledged, so a message gets "CLR" or the
    // acknowledgement, not both.
    return state == asSystemErrorF1 || state == asSafetyProblem;
}

bool AbiAcknowledged(int state, bool pwvPhase)
{
    switch (state) {
    case asPressure:
    case asPressureHigh:
    case asTransit:
    case asPwvDone:
    case asResult:
    case asNoMeasurement:
    case asNotMeasurable:
    case asCuffMissing:
    case asSystemError89:
    case asSystemError8B:
    case asRestart:
    case asResetDisplay:
        return true;
    case asOscillation:
    case asOscillationHigh:
        return !pwvPhase;
    default:
        return false;
    }
}

AbiPressure DecodeAbiPressure(int state, const QByteArray &message)
{
    AbiPressure result;
    if ((state != asPressure && state != asPressureHigh) || message.size() < 8)
        return result;
    // The pressure is sent twice, at characters 5-6 and 7-8. "5C5C" gives 92, or 92 + 256 = 348 in
    // the high state.
    if (!SameIgnoringCase(message.at(4), message.at(6)) ||
        !SameIgnoringCase(message.at(5), message.at(7)))
        return result;
    result.Valid = true;
    result.Pressure = AbiHexField(message, 5) + (state == asPressureHigh ? 256 : 0);
    return result;
}

AbiOscillation DecodeAbiOscillation(int state, const QByteArray &message)
{
    AbiOscillation result;
    if (state != asOscillation && state != asOscillationHigh)
        return result;
    const int pressure = AbiHexField(message, 5);
    const int level = AbiHexField(message, 7);
    const int interval = AbiHexField(message, 9);
    const int check = AbiHexField(message, 11);
    // The check covers the bytes as sent, before 256 is added: 5A ^ 14 ^ 40 = 0E.
    if (check != (pressure ^ level ^ interval))
        return result;
    result.Valid = true;
    result.Pressure = pressure + (state == asOscillationHigh ? 256 : 0);
    result.Level = level;
    result.Interval = interval;
    return result;
}

AbiTransit DecodeAbiTransit(const QByteArray &message)
{
    AbiTransit result;
    if (message.size() < 12)
        return result;
    const int armPressure = AbiHexField(message, 5);
    const int legPressure = AbiHexField(message, 7);
    // The three-digit time enters the check as its first digit and its last two: "12C" counts as
    // 01 and 2C there, but is 300 ms as a whole.
    const int high = AbiHexField(message, 9, 1);
    const int low = AbiHexField(message, 10, 2);
    const char expected = char((armPressure ^ legPressure ^ high ^ low) & 0xFF);
    // The check is one raw character, not two hex digits. With both pressures 50 and the time 12C
    // it is 0x2D, a "-".
    if (!SameIgnoringCase(message.at(11), expected))
        return result;
    result.Valid = true;
    result.ArmPressure = armPressure;
    result.LegPressure = legPressure;
    result.TransitMs = AbiHexField(message, 9, 3);
    return result;
}

AbiResult DecodeAbiResult(const QByteArray &message)
{
    AbiResult result;
    const int pulsePressure = AbiHexField(message, 5);
    const int dia = AbiHexField(message, 7);
    const int pulse = AbiHexField(message, 9);
    const int mad = AbiHexField(message, 11);
    const int arrhythmia = AbiHexField(message, 13);
    const int check = AbiHexField(message, 15);
    // The length is not tested here, so AbiLengthOk comes first: missing fields read as 0, and a
    // check over zeros holds.
    if (check != (pulsePressure ^ dia ^ pulse ^ mad ^ arrhythmia))
        return result;
    result.Valid = true;
    result.PulsePressure = pulsePressure;
    result.Dia = dia;
    result.Pulse = pulse;
    result.Mad = mad;
    result.Arrhythmia = arrhythmia;
    return result;
}

int AbiPwvTarget(int pulsePressure, int dia)
{
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    const int target = int(std::nearbyint(pulsePressure / 3.0 + dia));
    // 40 / 3 + 80 gives 93. A result of 49 becomes 80, while 50 stays.
    return target < 50 ? 80 : target;
}

QByteArray AbiPwvCommand(const std::array<int, 4> &targets)
{
    QByteArray command = QByteArrayLiteral("PWV");
    // Targets 93, 93, 120 and 80 give "5D5D7850". The padding does not cut, so a target keeps to
    // two digits only up to 255.
    for (int target : targets)
        command += QByteArray::number(target, 16).toUpper().rightJustified(2, '0');
    command += '\x03';
    return command;
}

QString AbiWriteErrorText(const QString &errorText, int errorCode)
{
    // Both texts go in with one arg call, so a "%2" inside the error text is not replaced.
    return QStringLiteral("WRITE ERROR: %1 (%2)").arg(errorText, QString::number(errorCode, 16));
}

bool AbiReleasesPressure(const QByteArray &command)
{
    return command == "STP" || command == "TEST OFF";
}
