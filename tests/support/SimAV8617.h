// Simulated AV-8617 24-hour recorder on a pseudo-terminal. It understands the program's command
// frames (STX "CPC" nn checksum), its data frames (STX "DPC" LLLL "0" payload checksum) and
// acknowledgements (SOH "PC30" ACK or 0x0F), answers every read command with SOH "30PC" ACK and a
// data frame, and takes over what the write commands send. Its own frame code is written apart
// from the program's, so that the two check each other.
#pragma once

#include "SimSerial.h"

#include <QByteArray>
#include <QList>
#include <QMap>

// What the simulator can be told to do wrong in its answer to one command.
struct AV8617Fault {
    bool Silent = false;       // no answer at all
    bool BadChecksum = false;  // last character one too high
    int LengthDelta = 0;       // -1: last character missing, +1: one character too many
    QByteArray Prefix;         // instead of SOH "30PC" ACK (e.g. SOH "30CP" ACK)
    int PayloadLength = -1;    // L written into the frame instead of the real length
    bool LowerCaseHex = false; // hex digits of L and payload in lower case
};

class SimAV8617 : public SimSerial
{
public:
    using Fault = AV8617Fault;

    // One thing the program sent, as the recorder understood it.
    struct Message {
        enum Kind { Command, DataFrame, Ack, Nak, Garbage } kind;
        QByteArray bytes;   // the whole message as received
        int command = 0;    // Command: its number; DataFrame: the command it belongs to
        QByteArray payload; // DataFrame: the payload
    };

    explicit SimAV8617(PtyPair &pty);

    // The recorder's state, as payload texts (upper-case hex, as the recorder stores them).
    QByteArray SettingsOld;               // 34 characters
    QByteArray SettingsNew;               // 42 characters
    QByteArray Clock;                     // 10 characters: year - 1900, month, day, hour, minute
    QByteArray MaxPressure;               // 4 characters
    QByteArray PressureFiller = "000000"; // the six characters after the pressure
    QList<QByteArray> ReadingsOld;        // 22 characters each
    QList<QByteArray> ReadingsNew;        // 30 characters each
    // Answer to the write commands and to ClearMemory (the program reads and ignores it).
    QByteArray WriteAnswer = QByteArray("\x01"
                                        "30PC"
                                        "\x06");
    bool ChecksCommands = true; // commands with a wrong checksum are ignored

    void SetFault(int command, const Fault &fault) { m_faults[command] = fault; }
    // Replaces the whole answer to a command with these bytes.
    void SetRawAnswer(int command, const QByteArray &bytes) { m_rawAnswers[command] = bytes; }

    QList<Message> Messages();
    // The commands received, in order.
    QList<int> Commands();
    // The payloads of the data frames received for a command.
    QList<QByteArray> Payloads(int command);
    // Acknowledgements received: 1 positive, 0 negative, in order.
    QList<int> Acks();

    // Building blocks, for tests that write the expected bytes themselves.
    static quint8 Sum(const QByteArray &bytes);
    // SOH prefix, STX "DPC" L "0" payload, checksum over "DPC" to the payload's end (characters
    // beforeChecksum stand between the payload and the checksum, outside both).
    static QByteArray Answer(const QByteArray &payload, const Fault &fault = Fault(),
                             const QByteArray &beforeChecksum = QByteArray());
    // A reading of the new set (30 characters): all fields upper-case hex.
    static QByteArray ReadingNew(int sys, int dia, int pulse, int error, int flags, int ihb,
                                 int year, int month, int day, int hour, int minute,
                                 qint64 extra = 0);
    static QByteArray ReadingOld(int sys, int dia, int pulse, int error, int flags, int year,
                                 int month, int day, int hour, int minute, int extra = 0);

protected:
    void OnInput(QByteArray &pending, qint64 nowUs) override;

private:
    void Record(const Message &message);
    void Execute(int command, qint64 nowUs);
    void MakeTakeOver(int command, const QByteArray &payload);
    QByteArray AnswerTo(int command) const;

    QMap<int, Fault> m_faults;
    QMap<int, QByteArray> m_rawAnswers;
    int m_writeCommand = 0; // the write command whose data frame comes next

    mutable std::mutex m_messagesMutex;
    QList<Message> m_messages;
};
