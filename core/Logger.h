// Leveled diagnostic logging: an abstract logger that filters by level, prefixes an optional time
// stamp and dumps byte buffers as caret text or hex lines. Concrete sinks override WriteLine.
#pragma once

#include "LinkedList.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

// Letters of the levels 0..7, indexed by level.
extern const char LogLevelLetters[9];

// Levels the library itself writes.
enum : int {
    LogInfo = 0,     // program texts, raw device answers
    LogSent = 1,     // bytes sent by a channel
    LogReceived = 2, // bytes received by a channel
    LogError = 3,    // channel errors
    LogChannel = 4,  // opening, closing and line parameters of a channel
};

// Time stamp flags of Logger::TimeStamp.
enum : quint8 { LogStampDate = 1, LogStampTime = 2, LogStampMilliseconds = 4 };

// Layouts of Logger::LogData.
enum : quint8 { DumpOff = 0, DumpCaret = 1, DumpHex4 = 2, DumpHex8 = 3, DumpHex16 = 4 };

// A node, so that loggers can be kept in a list.
class Logger : public ListNode
{
public:
    using Clock = std::function<QDateTime()>;

    Logger();
    ~Logger() override;

    // Writes one finished line; the sink decides where it goes.
    virtual void WriteLine(const QString &line, int level) = 0;
    // Dumps count bytes in the layout of DumpFormat, one WriteLine per output line.
    virtual void LogData(const char *buffer, int count, int level);
    // A line of 77 "-" at level 0.
    virtual void Separator();

    void LogData(const QByteArray &bytes, int level)
    {
        LogData(bytes.constData(), bytes.size(), level);
    }
    // Writes the text when logging is on and the level (0..7) is one of Levels.
    void Log(const QString &text, int level);
    // The text behind the time stamp that TimeStamp asks for ("stamp: text"), or the text alone.
    QString FormatLine(const QString &text) const;

    bool LevelWanted(int level) const;
    // Replaces the wall clock the time stamps are read from (tests).
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    quint8 Levels = 0xFF; // bit n set: level n is written
    bool Enabled = true;  // logging on
    quint8 DumpFormat = DumpCaret;
    quint8 TimeStamp = 0; // LogStamp* flags

private:
    void DumpCaretText(const char *buffer, int count, int level);
    void DumpHex(const char *buffer, int count, int level, int bytesPerLine);

    Clock m_clock;
};
