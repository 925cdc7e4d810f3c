// The wire format of the ABI/PWV device: an input report carries one 16-byte message per cuff,
// each message a state code in hex and the fields of that state; the program answers with short
// ASCII commands. Everything here works on plain bytes, so that it is tested without a device.
//
// A message is read with characters counted from 1: 1-2 are not used, 3-4 are the state code,
// the fields follow from 5. Messages stay bytes (QByteArray): a check character can have any
// value, 0x80 and above included.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>

// The channels in the order of the input report.
enum AbiChannel : int { chArmRight = 0, chArmLeft = 1, chLegRight = 2, chLegLeft = 3 };
constexpr int AbiChannelCount = 4;
constexpr int AbiMessageLength = 16;

// The state codes the program acts on.
enum AbiState : int {
    asNone = 0,
    asPressure = 0x40,
    asPressureHigh = 0x41, // pressure + 256
    asOscillation = 0x50,
    asOscillationHigh = 0x51, // pressure + 256
    asTransit = 0x60,
    asPwvDone = 0x69,
    asResult = 0x80,
    asNoMeasurement = 0x81,
    asNotMeasurable = 0x82,
    asCuffMissing = 0x83,
    asRestart = 0x84,
    asSystemError89 = 0x89,
    asSystemError8B = 0x8B,
    asStartKey = 0xB0,
    asResetDisplay = 0xB1,
    asDeviceEnd = 0xC0,
    asSystemErrorF1 = 0xF1,
    asSafetyProblem = 0xF2,
};

// The message of a channel: 16 bytes of the report (fewer when the report is shorter).
QByteArray AbiChannelMessage(const QByteArray &report, int channel);
// The channel's acknowledgement: "CAR", "CAL", "CBR", "CBL".
QByteArray AbiAcknowledgement(int channel);

// The state code at characters 3-4; 0 when the message is too short or they are not hex.
int AbiMessageState(const QByteArray &message);
// The field of `digits` hex digits at the 1-based position; 0 when it is missing or not hex.
int AbiHexField(const QByteArray &message, int position, int digits = 2);
// The message's length without its trailing blanks and control characters (the slice's zero
// padding).
int AbiSignificantLength(const QByteArray &message);
// Whether a message of this state has the length its state needs (12 for 0x50, 0x51 and 0x60,
// 16 for 0x80; any for the rest). The check character of a 0x60 message (character 12) may
// itself be a blank or a control character, so for 0x60 only what follows it must be padding.
bool AbiLengthOk(int state, const QByteArray &message);

// 0x81, 0x82, 0x83, 0x89, 0x8B, 0xF1, 0xF2: the cuff failed with this code.
bool AbiIsDeviceError(int state);
// States answered with "CLR" in place of the channel's acknowledgement.
bool AbiAnsweredWithClear(int state);
// Whether a handled message of this state is acknowledged with the channel's acknowledgement;
// oscillation samples are not during the pulse-wave phase.
bool AbiAcknowledged(int state, bool pwvPhase);

// 0x40 / 0x41: the current cuff pressure; valid when the two pressure fields agree.
struct AbiPressure {
    bool Valid = false;
    int Pressure = 0;
};
AbiPressure DecodeAbiPressure(int state, const QByteArray &message);

// 0x50 / 0x51: one oscillation sample; valid when its check holds.
struct AbiOscillation {
    bool Valid = false;
    int Pressure = 0;
    int Level = 0;
    int Interval = 0; // ticks of 15.625 ms
};
AbiOscillation DecodeAbiOscillation(int state, const QByteArray &message);

// 0x60: one pulse-wave transit sample of a side; valid when its check character matches.
struct AbiTransit {
    bool Valid = false;
    int ArmPressure = 0;
    int LegPressure = 0;
    int TransitMs = 0;
};
AbiTransit DecodeAbiTransit(const QByteArray &message);

// 0x80: the cuff's result; valid when its check holds.
struct AbiResult {
    bool Valid = false;
    int PulsePressure = 0;
    int Dia = 0;
    int Pulse = 0;
    int Mad = 0;
    int Arrhythmia = 0;
    int Sys() const { return Dia + PulsePressure; }
};
AbiResult DecodeAbiResult(const QByteArray &message);

// The cuff pressure the pulse-wave phase aims at: PP / 3 + DIA rounded (halves to even), 80 when
// that is below 50.
int AbiPwvTarget(int pulsePressure, int dia);
// "PWV", the four targets (right arm, left arm, right leg, left leg) as upper-case hex of at
// least two digits, then 0x03.
QByteArray AbiPwvCommand(const std::array<int, 4> &targets);

// The message line's text for a failed write: "WRITE ERROR: <text> (<code in hex>)".
QString AbiWriteErrorText(const QString &errorText, int errorCode);
// The commands that take the pressure out of the cuffs ("STP", "TEST OFF"): when writing one
// fails, the cuffs may stay inflated, so the user must be told at once and not only in a line
// of a frame that is about to be hidden.
bool AbiReleasesPressure(const QByteArray &command);
