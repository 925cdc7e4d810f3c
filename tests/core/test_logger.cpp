// Logger filtering, time stamps, dump layouts and the UDP sink's datagrams.
#include "Logger.h"
#include "RecordingLogger.h"
#include "UdpLogSink.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <QHostAddress>
#include <QUdpSocket>
#include <QUuid>

#include <utility>
#include <vector>

// Readable failure output for Qt texts.
[[maybe_unused]] static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
// Prints {"a", "b"} as { "a" "b" } and an empty list as { }, so that a stray blank or empty entry
// shows up inside its quotes.
[[maybe_unused]] static void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '{';
    for (const QString &text : list)
        *os << " \"" << text.toStdString() << '"';
    *os << " }";
}

namespace
{

using LineList = LoggedLines;

// The month, day, minute, second and milliseconds all need zero padding, so a stamp that drops a
// leading zero fails: 42 ms has to read .042.
QDateTime FixedNow()
{
    return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 42));
}

// Takes int values so that bytes above 0x7F and zero bytes can be listed as they are; a string
// literal would end at the first zero.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(v));
    return bytes;
}

} // namespace

TEST(Logger, LevelOutsideZeroToSevenIsNeverWritten)
{
    RecordingLogger logger;
    // Level 8 lies one past the last mask bit and -1 would be a negative shift count, so the range
    // has to be checked before a level becomes a bit.
    logger.Log("x", 8);
    logger.Log("x", -1);
    logger.LogData(QByteArray("x"), 8);
    EXPECT_TRUE(logger.Lines.empty());
}

TEST(Logger, WritesOnlyWantedLevelsWhileEnabled)
{
    RecordingLogger logger;
    // Bit n of Levels admits level n. The mask here is 1 + 8 = 9, so of the eight levels offered
    // just 0 and 3 come through.
    logger.Levels = (1 << 0) | (1 << 3);
    for (int level = 0; level <= 7; ++level)
        logger.Log(QString::number(level), level);
    EXPECT_EQ(logger.Lines, (LineList{{"0", 0}, {"3", 3}}));

    logger.Lines.clear();
    // Level 0 still has its bit set in Levels, so the empty result below comes from Enabled alone.
    logger.Enabled = false;
    logger.Log("off", 0);
    logger.LogData(QByteArray("off"), 0);
    logger.Separator();
    EXPECT_TRUE(logger.Lines.empty());
}

TEST(Logger, TimeStampFlags)
{
    // Milliseconds extend the time part and mean nothing without it: with the date they add
    // nothing, and on their own they give no stamp at all, not even the colon.
    const std::vector<std::pair<quint8, QString>> cases = {
        {0, "text"},
        {LogStampDate, "2024-03-05: text"},
        {LogStampTime, "14:07:09: text"},
        {LogStampDate | LogStampTime, "2024-03-05 14:07:09: text"},
        {LogStampTime | LogStampMilliseconds, "14:07:09.042: text"},
        {LogStampDate | LogStampTime | LogStampMilliseconds, "2024-03-05 14:07:09.042: text"},
        {LogStampDate | LogStampMilliseconds, "2024-03-05: text"},
        {LogStampMilliseconds, "text"},
    };
    for (const auto &[flags, expected] : cases) {
        RecordingLogger logger;
        logger.SetClock(FixedNow);
        logger.TimeStamp = flags;
        logger.Log("text", 0);
        ASSERT_EQ(logger.Lines.size(), 1u);
        // The flags are cast to int because a quint8 would be streamed as a character.
        EXPECT_EQ(logger.Lines[0].first, expected) << "flags " << int(flags);
    }
}

TEST(Logger, StampReadsTheClockOncePerLine)
{
    RecordingLogger logger;
    // Counting the reads guards against a stamp put together from two moments, such as a date from
    // before midnight with a time from after it.
    int reads = 0;
    logger.SetClock([&reads] {
        ++reads;
        return FixedNow();
    });
    logger.TimeStamp = LogStampDate | LogStampTime | LogStampMilliseconds;
    logger.Log("a", 0);
    EXPECT_EQ(reads, 1);
}

TEST(Logger, SeparatorIsSeventySevenDashesAtLevelZero)
{
    RecordingLogger logger;
    logger.Separator();
    EXPECT_EQ(logger.Lines, (LineList{{QString(77, '-'), 0}}));
}

TEST(LoggerDump, CaretTextBreaksAfterLineFeed)
{
    RecordingLogger logger;
    // A control byte shows as ^ and the character 0x40 above it, so 0x0D gives ^M and 0x0A gives
    // ^J. The line ends after the line feed, and the rest without one is still written.
    logger.LogData(QByteArray("AB\r\nC"), 2);
    EXPECT_EQ(logger.Lines, (LineList{{"AB^M^J", 2}, {"C", 2}}));
}

TEST(LoggerDump, CaretTextShowsEveryControlByteAndKeepsHighBytes)
{
    RecordingLogger logger;
    // 0x00, 0x1B and 0x1F become ^@, ^[ and ^_. From 0x20 on the bytes stand for themselves, and
    // 0xE4 maps to the character of the same code, as in Latin-1.
    logger.LogData(Bytes({0x00, 0x1B, 0x1F, 0x20, 0x7E, 0xE4}), 1);
    ASSERT_EQ(logger.Lines.size(), 1u);
    EXPECT_EQ(logger.Lines[0].first, QString("^@^[^_ ~") + QChar(0xE4));
}

TEST(LoggerDump, CaretTextBreaksLinesLongerThanHundred)
{
    RecordingLogger logger;
    // A line is broken once it has grown past 100 characters, so the first one holds 101 and the
    // remaining 49 follow.
    logger.LogData(QByteArray(150, 'x'), 0);
    ASSERT_EQ(logger.Lines.size(), 2u);
    EXPECT_EQ(logger.Lines[0].first, QString(101, 'x'));
    EXPECT_EQ(logger.Lines[1].first, QString(49, 'x'));
}

TEST(LoggerDump, CaretLinesAreStamped)
{
    RecordingLogger logger;
    logger.SetClock(FixedNow);
    logger.TimeStamp = LogStampTime;
    logger.LogData(QByteArray("a\nb"), 0);
    EXPECT_EQ(logger.Lines, (LineList{{"14:07:09: a^J", 0}, {"14:07:09: b", 0}}));
}

TEST(LoggerDump, HexSixteenWithPaddedLastLine)
{
    RecordingLogger logger;
    logger.DumpFormat = DumpHex16;
    QByteArray bytes;
    // The bytes run from 0x41 to 0x54: sixteen fill the first line and four are left for the
    // second.
    for (int i = 0; i < 20; ++i)
        bytes.append(char('A' + i));
    logger.LogData(bytes, 1);
    ASSERT_EQ(logger.Lines.size(), 2u);
    EXPECT_EQ(logger.Lines[0].first,
              "41 42 43 44 45 46 47 48 - 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP");
    // A full hex column takes 16 * 3 characters plus 2 for the dash, which is 50. Padding to that
    // width keeps the text columns of both lines aligned.
    EXPECT_EQ(logger.Lines[1].first, QString("51 52 53 54").leftJustified(50) + " QRST");
    EXPECT_EQ(logger.Lines[1].second, 1);
}

TEST(LoggerDump, HexLayoutsAndTextColumn)
{
    struct Case {
        quint8 format;
        QByteArray bytes;
        QStringList lines;
    };
    // Stands for CR and LF in the text column, while another control byte such as 0x01 shows as a
    // dot.
    const QChar lineBreak(0xAC);
    // The hex column is 12, 24 or 50 characters wide, followed by one blank and the text. Ten
    // bytes in the widest layout do get the dash, unlike the four left over in the test above.
    const std::vector<Case> cases = {
        {DumpHex4,
         Bytes({0x0D, 0x0A, 0x01, 0xE4, 0x20}),
         {QString("0D 0A 01 E4  ") + lineBreak + lineBreak + "." + QChar(0xE4),
          QString("20 ").leftJustified(12) + "  "}},
        {DumpHex8, QByteArray("12345678"), {"31 32 33 34 35 36 37 38  12345678"}},
        {DumpHex8, QByteArray("ab"), {QString("61 62 ").leftJustified(24) + " ab"}},
        {DumpHex16,
         QByteArray("0123456789"),
         {QString("30 31 32 33 34 35 36 37 - 38 39 ").leftJustified(50) + " 0123456789"}},
    };
    for (const Case &c : cases) {
        RecordingLogger logger;
        logger.DumpFormat = c.format;
        logger.LogData(c.bytes, 2);
        QStringList lines;
        for (const auto &line : logger.Lines)
            lines << line.first;
        EXPECT_EQ(lines, c.lines) << "format " << int(c.format);
    }
}

TEST(LoggerDump, NothingWhenOffFilteredOrEmpty)
{
    RecordingLogger logger;
    logger.DumpFormat = DumpOff;
    logger.LogData(QByteArray("abc"), 0);
    logger.DumpFormat = DumpHex16;
    // Level 2 is filtered out here, but level 1 is wanted, so the last call stays silent just
    // because its data is empty.
    logger.Levels = 1 << 1;
    logger.LogData(QByteArray("abc"), 2);
    logger.LogData(QByteArray(), 1);
    EXPECT_TRUE(logger.Lines.empty());
}

// ---- UDP sink -----------------------------------------------------------------------------------

namespace
{

// Waits for a datagram equal to the expected bytes; other senders on the port are skipped.
bool ReceiveDatagram(QUdpSocket &socket, const QByteArray &expected, QByteArray *last = nullptr)
{
    // Twenty rounds of at most 100 ms limit the wait for a missing datagram to about two seconds.
    for (int round = 0; round < 20; ++round) {
        while (socket.hasPendingDatagrams()) {
            // The buffer takes the size of the waiting datagram, since UDP drops whatever does not
            // fit into the read.
            QByteArray datagram(int(socket.pendingDatagramSize()), '\0');
            socket.readDatagram(datagram.data(), datagram.size());
            if (last)
                *last = datagram;
            if (datagram == expected)
                return true;
        }
        socket.waitForReadyRead(100);
    }
    return false;
}

QString UniqueText()
{
    // A fresh UUID in the text keeps a datagram from another test or program from being taken for
    // the expected one.
    return QStringLiteral("line ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

class UdpLoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free port, so the real number can be read after the bind
        // and no sooner.
        ASSERT_TRUE(m_socket.bind(QHostAddress::LocalHost, 0));
        m_port = m_socket.localPort();
    }
    QUdpSocket m_socket;
    int m_port = 0;
};

} // namespace

TEST_F(UdpLoggerTest, LineIsLetterColonText)
{
    UdpLogSink logger("127.0.0.1", m_port);
    const QString text = UniqueText();
    for (int level = 0; level <= 7; ++level) {
        logger.Log(text, level);
        // The text is compared as Latin-1, one byte for each character.
        const QByteArray expected = QByteArray(1, LogLevelLetters[level]) + ": " + text.toLatin1();
        EXPECT_TRUE(ReceiveDatagram(m_socket, expected)) << "level " << level;
    }
}

TEST_F(UdpLoggerTest, StampedLineCarriesLetterStampAndText)
{
    UdpLogSink logger("127.0.0.1", m_port);
    logger.SetClock(FixedNow);
    logger.TimeStamp = LogStampDate | LogStampTime;
    const QString text = UniqueText();
    logger.Log(text, 3);
    EXPECT_TRUE(ReceiveDatagram(m_socket, "E: 2024-03-05 14:07:09: " + text.toLatin1()));
}

TEST_F(UdpLoggerTest, DumpSendsTheVeryBytes)
{
    // The dump goes out as Latin-1, so 0xE4 and the line break sign 0xAC are one byte each, where
    // UTF-8 would send two. The target is a host name here, not an address.
    UdpLogSink logger("localhost", m_port);
    logger.DumpFormat = DumpHex4;
    logger.LogData(Bytes({0xE4, 0x0A}), 2);
    const QByteArray hexColumn = QByteArray("E4 0A ").leftJustified(12);
    EXPECT_TRUE(ReceiveDatagram(m_socket, "R: " + hexColumn + " " + Bytes({0xE4, 0xAC})));
}

TEST_F(UdpLoggerTest, SeparatorIgnoresLevelsAndEnabled)
{
    UdpLogSink logger("127.0.0.1", m_port);
    // Each of these settings would mute or change an ordinary line; the separator goes out all the
    // same, with no letter and no stamp.
    logger.Enabled = false;
    logger.Levels = 0;
    logger.TimeStamp = LogStampDate;
    logger.Separator();
    EXPECT_TRUE(ReceiveDatagram(m_socket, QByteArray(80, '=')));
}

TEST(UdpLogger, UnreachableTargetsAreSilent)
{
    const QString text = UniqueText();
    // The targets are an empty host, a malformed address, port 0 and a port above 65535. Logging
    // must not disturb the program, so none of them may throw.
    EXPECT_NO_THROW(SendUdpText(text.toLatin1(), "", 6702));
    EXPECT_NO_THROW(SendUdpText(text.toLatin1(), "300.1.2.3.4", 6702));
    EXPECT_NO_THROW(SendUdpText(text.toLatin1(), "127.0.0.1", 0));
    EXPECT_NO_THROW(SendUdpText(text.toLatin1(), "127.0.0.1", 70000));
    UdpLogSink logger("", 6702);
    EXPECT_NO_THROW(logger.Log(text, 0));
}

TEST(UdpLogger, DefaultViewerPort)
{
    QUdpSocket viewer;
    // A log viewer already running on this machine holds the port, which is no failure of the
    // sink.
    if (!viewer.bind(QHostAddress::LocalHost, quint16(DefaultLogPort)))
        GTEST_SKIP() << "port 6702 is busy";
    UdpLogSink logger(DefaultLogHost, DefaultLogPort);
    const QString text = UniqueText();
    logger.Log(text, 0);
    EXPECT_TRUE(ReceiveDatagram(viewer, "I: " + text.toLatin1()));
}
