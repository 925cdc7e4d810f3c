// The recorder object against the simulated recorder on a real pseudo-terminal through SerialPort.
// Time runs on a test tick source that drives the simulator, so limits are checked exactly and
// without waiting; one test runs the simulator on its own thread in real time.
#include "DeviceSession.h"
#include "PtyPair.h"
#include "RecorderDevice.h"
#include "SerialPort.h"
#include "SimAV8617.h"
#include "SimTicks.h"
#include "UdpLogSink.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QUdpSocket>

namespace
{

// Building from a C string stops at the first NUL, so no expected frame written this way can hold
// a zero byte. The frames are spelled as adjacent literals because a hex escape takes in every hex
// digit after it: "\x01" followed directly by "30PC" in one literal would no longer be the byte 1.
QByteArray B(const char *text)
{
    return QByteArray(text);
}

// Keeps each log line in memory with its level in front, so level 0 and the text "abc" become
// "0:abc" and a test can compare both in one string.
class LinesLogger : public Logger
{
public:
    void WriteLine(const QString &line, int level) override
    {
        Lines.append(QString::number(level) + QLatin1Char(':') + line);
    }
    QStringList Lines;
};

// A recorder on a pseudo-terminal and the program's object talking to it through a serial port.
struct RecorderRig {
    // Without a logger the rig makes its own LinesLogger and Log points to it. With a logger
    // handed in, Log stays null, so such a test must not read rig.Log.
    explicit RecorderRig(std::unique_ptr<Logger> logger = {})
    {
        if (!logger) {
            auto lines = std::make_unique<LinesLogger>();
            // The plain pointer is taken before the move, because the device owns the logger
            // afterwards and the local unique_ptr is empty.
            Log = lines.get();
            logger = std::move(lines);
        }
        Device = std::make_unique<RecorderDevice>(std::move(logger));
        auto port = std::make_unique<SerialPort>();
        port->SetTickSource(Ticks);
        port->OpenPort(Pty.SlavePath(), 9600, 8, 0, 2);
        Device->Channel = std::move(port);
        // From here on the tick source runs the simulator: waiting in the port or the device moves
        // test time forward and lets the recorder side work, all on the test's thread.
        Ticks->Drive(Sim);
    }

    // The order of the members matters. Sim is built on Pty, so Pty comes first, and destruction
    // runs backwards: the device closes down with its port and logger before the ticks, the
    // simulator and the terminal pair go.
    PtyPair Pty;
    SimAV8617 Sim{Pty};
    std::shared_ptr<SimTicks> Ticks = std::make_shared<SimTicks>();
    LinesLogger *Log = nullptr;
    std::unique_ptr<RecorderDevice> Device;
};

// What a failed settings read leaves in the caller's header: defaults with patient number -1. The
// device's own m_header is reset to plain defaults instead, without the -1.
RecorderHeader FailedHeader()
{
    RecorderHeader header;
    header.PatientId = -1;
    return header;
}

// Hex digit pairs: the first is systolic minus diastolic, so 2E (46) + 52 (82) = 128, and 47 is
// 71. The year counts from 1900, so 7C (124) is 2024, followed by 03, 0F, 0A, 1E for 15 March,
// 10:30. One reading takes 30 characters.
const QByteArray ReadingA = B("2E524700007C030F0A1E000059FFFF"); // 128/82/71 2024-03-15 10:30
const QByteArray ReadingB = B("335A4B00117C030F0B000000000000"); // 141/90/75 11:00, flags 1, ihb 1
// The length field 003C is 60, two readings of 30 characters. With the 15 characters of the head
// and the checksum byte the answer has 76 characters, which the burst and unplug tests below count
// on.
const QByteArray ReadingsAnswer = B("\x01"
                                    "30PC"
                                    "\x06"
                                    "\x02"
                                    "DPC003C0") +
                                  ReadingA + ReadingB + "\x7F";

// A new-set reading with the given flags at the given time, valid otherwise.
QByteArray Reading(int flags, int day, int hour, int minute)
{
    return SimAV8617::ReadingNew(120, 80, 60, 0, flags, 0, 2024, 3, day, hour, minute);
}

} // namespace

// ---- settings -----------------------------------------------------------------------------------

TEST(AV8617Device, ReadsTheNewSettingsAndAcknowledges)
{
    RecorderRig rig;
    // The payload is chosen so that its checksum comes out as 0x13. A terminal line with software
    // flow control switched on would swallow that byte, so the test passes only if the port hands
    // through raw bytes.
    rig.Sim.SettingsNew = "0100000004D20100070F161E07FFFFFFFFFFF91000"; // checksum XOFF
    RecorderHeader header;
    rig.Device->ReadSettingsNew(header);

    EXPECT_EQ(rig.Sim.Sent(), B("\x01"
                                "30PC"
                                "\x06"
                                "\x02"
                                "DPC002A0"
                                "0100000004D20100070F161E07FFFFFFFFFFF91000"
                                "\x13"));
    // The last character of a command is the low byte of the sum of the characters after the 02:
    // C, P, C, 1, 6 add up to 0x13D, which leaves 0x3D, the equals sign. The reply to an answer is
    // PC30 with 06 for taken or 0F for refused.
    EXPECT_EQ(rig.Sim.Received(), B("\x02"
                                    "CPC16="
                                    "\x01"
                                    "PC30"
                                    "\x06"));
    EXPECT_EQ(header.Display, 1);
    EXPECT_EQ(header.PatientId, 1234);
    // The payload carries 01 here: the program's Mode is one less than the recorder's number.
    EXPECT_EQ(header.Mode, 0);
    EXPECT_EQ(header.DayStartHour, 7);
    EXPECT_EQ(header.DayInterval, 15);
    EXPECT_EQ(header.NightStartHour, 22);
    EXPECT_EQ(header.NightInterval, 30);
    EXPECT_EQ(header.NightEndHour, 7);
    // The eight bytes after the night end are kept as they came, so unexpected values there must
    // not make the read fail.
    EXPECT_EQ(header.Reserved,
              (std::array<qint32, 8>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF9, 0x10, 0}));
    EXPECT_EQ(rig.Device->m_header, header);
}

TEST(AV8617Device, ReadsTheOldSettingsAndAcknowledges)
{
    RecorderRig rig;
    // The counterpart of the XOFF case: this payload sums to 0x11. In the old form the patient
    // number has a single pair of digits, 2A for 42.
    rig.Sim.SettingsOld = "012A0100070F161E07FFFFFF9300000000"; // checksum XON
    RecorderHeader header;
    rig.Device->ReadSettingsOld(header);

    EXPECT_EQ(rig.Sim.Sent().right(1), B("\x11"));
    EXPECT_EQ(rig.Sim.Received(), B("\x02"
                                    "CPC118"
                                    "\x01"
                                    "PC30"
                                    "\x06"));
    EXPECT_EQ(header.PatientId, 42);
    EXPECT_EQ(header.NightStartHour, 22);
    EXPECT_EQ(rig.Device->m_header, header);
}

// A settings answer has to have exactly the expected number of characters, here 15 of head, 34 of
// payload and 1 checksum. With any other count, or none in time, the recorder gets no reply at
// all; with the right count but wrong content it gets the negative one.
TEST(AV8617Device, SettingsAnswersThatAreNotTaken)
{
    AV8617Fault shortByOne;
    shortByOne.LengthDelta = -1;
    AV8617Fault longByOne;
    longByOne.LengthDelta = 1;
    AV8617Fault badChecksum;
    badChecksum.BadChecksum = true;
    AV8617Fault wrongLength;
    // The answer keeps its 50 characters and merely claims 0x2B instead of 0x22, so it passes the
    // count and is refused on content.
    wrongLength.PayloadLength = 0x2B;
    AV8617Fault silent;
    silent.Silent = true;
    const struct {
        const char *name;
        AV8617Fault fault;
        int replyDelayMs;
        QByteArray received; // what the recorder gets to see
    } cases[] = {
        {"49 of 50 characters: no acknowledgement", shortByOne, 0,
         B("\x02"
           "CPC118")},
        {"51 characters: no acknowledgement", longByOne, 0,
         B("\x02"
           "CPC118")},
        {"wrong checksum: negative acknowledgement", badChecksum, 0,
         B("\x02"
           "CPC118"
           "\x01"
           "PC30"
           "\x0F")},
        {"L does not match: negative acknowledgement", wrongLength, 0,
         B("\x02"
           "CPC118"
           "\x01"
           "PC30"
           "\x0F")},
        {"silent", silent, 0,
         B("\x02"
           "CPC118")},
        {"answer after the 500 ms", AV8617Fault(), 550,
         B("\x02"
           "CPC118")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecorderRig rig;
        // Faults are set by command number, 11 being the old settings as in the "CPC11" sent
        // below.
        rig.Sim.SetFault(11, c.fault);
        rig.Sim.SetReplyDelayMs(c.replyDelayMs);
        // Both headers start with values that differ from the expected result, so the checks show
        // that a failure overwrites them and does not just leave them alone.
        rig.Device->m_header.Mode = 2;
        RecorderHeader header;
        header.Display = 1;
        rig.Device->ReadSettingsOld(header);
        EXPECT_EQ(header, FailedHeader());
        EXPECT_EQ(rig.Device->m_header, RecorderHeader());
        EXPECT_EQ(rig.Sim.Received(), c.received);
    }
}

TEST(AV8617Device, SettingsWithinTheLimitAreTaken)
{
    const struct {
        const char *name;
        int replyDelayMs;
        int chunk;
        int gapMs;
        // Shows that the simulated delay really took place; without it the case could pass on an
        // answer that came at once.
        qint64 minimumMs;
    } cases[] = {
        {"first byte after 450 ms", 450, 0, 0, 450},
        {"six bursts 40 ms apart", 0, 10, 40, 200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecorderRig rig;
        rig.Sim.SetReplyDelayMs(c.replyDelayMs);
        rig.Sim.SetChunks(c.chunk, c.gapMs);
        RecorderHeader header;
        rig.Device->ReadSettingsNew(header);
        EXPECT_EQ(header.PatientId, 1234);
        EXPECT_GE(rig.Ticks->Now, c.minimumMs);
        EXPECT_LT(rig.Ticks->Now, 500);
        EXPECT_EQ(rig.Sim.Acks(), QList<int>({1}));
    }
}

TEST(AV8617Device, WrittenSettingsReadBackTheSame)
{
    RecorderRig rig;
    // Reserved is left at its default, since writing does not send the caller's values for it and
    // any others would not come back equal.
    RecorderHeader written;
    written.Display = 0;
    written.PatientId = 20240315;
    written.Mode = 2;
    written.SleepInterval = 0;
    written.DayStartHour = 6;
    written.DayInterval = 20;
    written.NightStartHour = 23;
    written.NightInterval = 60;
    written.NightEndHour = 6;
    rig.Device->WriteSettingsNew(written);
    RecorderHeader read;
    rig.Device->ReadSettingsNew(read);
    EXPECT_EQ(read, written);
}

// ---- clock and pressure -------------------------------------------------------------------------

TEST(AV8617Device, ReadsTheClock)
{
    RecorderRig rig;
    // The checksum of this clock is 0x03, which a terminal that is not in raw mode would take as
    // the interrupt character and not deliver.
    rig.Sim.Clock = "7C030F0E21"; // checksum ETX
    EXPECT_EQ(rig.Device->ReadClock(), QDateTime(QDate(2024, 3, 15), QTime(14, 33)));
    EXPECT_EQ(rig.Sim.Sent().right(1), B("\x03"));
    EXPECT_EQ(rig.Sim.Received(), B("\x02"
                                    "CPC13:"
                                    "\x01"
                                    "PC30"
                                    "\x06"));
}

TEST(AV8617Device, ClockFailures)
{
    {
        SCOPED_TRACE("silent");
        RecorderRig rig;
        AV8617Fault silent;
        silent.Silent = true;
        rig.Sim.SetFault(13, silent);
        EXPECT_FALSE(rig.Device->ReadClock().isValid());
        EXPECT_EQ(rig.Sim.Received(), B("\x02"
                                        "CPC13:"));
    }
    {
        SCOPED_TRACE("bad checksum");
        RecorderRig rig;
        AV8617Fault bad;
        bad.BadChecksum = true;
        rig.Sim.SetFault(13, bad);
        EXPECT_FALSE(rig.Device->ReadClock().isValid());
        EXPECT_EQ(rig.Sim.Received(), B("\x02"
                                        "CPC13:"
                                        "\x01"
                                        "PC30"
                                        "\x0F"));
    }
    {
        SCOPED_TRACE("a date that does not exist raises before the acknowledgement");
        RecorderRig rig;
        // Digits and checksum are sound, so the frame itself is accepted and the error comes from
        // building the date. The exception leaves ReadClock before any reply is sent, which is why
        // the recorder sees just the command.
        rig.Sim.Clock = "7C021E0A1E"; // 30 February
        EXPECT_THROW(rig.Device->ReadClock(), RecorderFrameError);
        EXPECT_EQ(rig.Sim.Received(), B("\x02"
                                        "CPC13:"));
    }
}

TEST(AV8617Device, ReadsTheMaximumPressure)
{
    RecorderRig rig;
    rig.Sim.MaxPressure = "00FA";
    // The length field says 0004, so the six filler characters belong neither to the payload nor
    // to the sum. The characters from D to the end of 00FA add up to 0x2B2, giving the final B2;
    // counting the filler would refuse a good answer.
    rig.Sim.PressureFiller = "9A9A9A"; // outside the checksum
    EXPECT_EQ(rig.Device->ReadMaxPressure(), 250);
    EXPECT_EQ(rig.Sim.Sent(), B("\x01"
                                "30PC"
                                "\x06"
                                "\x02"
                                "DPC00040"
                                "00FA"
                                "9A9A9A"
                                "\xB2"));
    EXPECT_EQ(rig.Sim.Received(), B("\x02"
                                    "CPC19@"
                                    "\x01"
                                    "PC30"
                                    "\x06"));

    // A fresh rig, so that Received holds this exchange alone. A refused answer reads as 0, which
    // callers cannot tell from a pressure of 0.
    RecorderRig bad;
    AV8617Fault fault;
    fault.BadChecksum = true;
    bad.Sim.SetFault(19, fault);
    EXPECT_EQ(bad.Device->ReadMaxPressure(), 0);
    EXPECT_EQ(bad.Sim.Received(), B("\x02"
                                    "CPC19@"
                                    "\x01"
                                    "PC30"
                                    "\x0F"));
}

// ---- downloads ----------------------------------------------------------------------------------

TEST(AV8617Device, DownloadsTheReadingsAndLogsTheAnswer)
{
    RecorderRig rig;
    rig.Sim.ReadingsNew = {ReadingA, ReadingB};
    rig.Device->ReadMeasurementsNew();

    EXPECT_EQ(rig.Sim.Sent(), ReadingsAnswer);
    EXPECT_EQ(rig.Sim.Received(), B("\x02"
                                    "CPC17>"
                                    "\x01"
                                    "PC30"
                                    "\x06"));
    ASSERT_EQ(rig.Device->measures.size(), 2);
    EXPECT_EQ(rig.Device->measures[0].Sys, 128);
    EXPECT_EQ(rig.Device->measures[1].Dia, 90);
    EXPECT_EQ(rig.Device->measures[1].Ihb, 1);
    EXPECT_EQ(rig.Device->measures[1].DateTime, QDateTime(QDate(2024, 3, 15), QTime(11, 0)));
    // The answer is logged whole, control characters and checksum included. Latin-1 maps each byte
    // to one character, so nothing is lost or replaced in the comparison.
    EXPECT_EQ(rig.Log->Lines,
              QStringList({QStringLiteral("0:") + QString::fromLatin1(ReadingsAnswer)}));
}

// The old download takes the head with CP as well as PC, the new one insists on PC. Unlike the
// settings, a download with one character too many does get a negative acknowledgement.
TEST(AV8617Device, DownloadPrefixesLengthsAndCases)
{
    AV8617Fault swapped;
    swapped.Prefix = B("\x01"
                       "30CP"
                       "\x06");
    AV8617Fault lowerCase;
    lowerCase.LowerCaseHex = true;
    AV8617Fault longByOne;
    longByOne.LengthDelta = 1;
    AV8617Fault badChecksum;
    badChecksum.BadChecksum = true;
    const struct {
        const char *name;
        bool newSet;
        AV8617Fault fault;
        // -1 and 0 both leave an empty list; the sign tells a refused answer from an empty but
        // accepted one, and so picks the acknowledgement to expect.
        int readings; // -1: rejected
    } cases[] = {
        {"30CP, old set", false, swapped, 2},      {"30CP, new set", true, swapped, -1},
        {"lower-case hex", true, lowerCase, 2},    {"one character too many", true, longByOne, -1},
        {"wrong checksum", true, badChecksum, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecorderRig rig;
        rig.Sim.ReadingsNew = {ReadingA, ReadingB};
        rig.Sim.ReadingsOld = {SimAV8617::ReadingOld(128, 82, 71, 0, 0, 2024, 3, 15, 10, 30),
                               SimAV8617::ReadingOld(141, 90, 75, 0, 1, 2024, 3, 15, 11, 0)};
        rig.Sim.SetFault(c.newSet ? 17 : 10, c.fault);
        // Stale entries are put in first, so an empty list after a refused answer proves that the
        // download cleared it.
        rig.Device->measures.resize(5);
        c.newSet ? rig.Device->ReadMeasurementsNew() : rig.Device->ReadMeasurementsOld();
        EXPECT_EQ(rig.Device->measures.size(), std::max(c.readings, 0));
        EXPECT_EQ(rig.Sim.Acks(), QList<int>({c.readings >= 0 ? 1 : 0}));
        if (c.readings > 0) {
            EXPECT_EQ(rig.Device->measures[1].Sys, 141);
        }
    }
}

TEST(AV8617Device, EmptyMemoryIsAcknowledged)
{
    RecorderRig rig;
    rig.Device->ReadMeasurementsNew();
    // With length 0000 the checksum follows the head directly. D, P and C add up to 0xD7 and five
    // zeros to 0xF0, together 0x1C7, of which the low byte C7 is sent. An empty memory is a valid
    // answer and must be acknowledged like any other.
    EXPECT_EQ(rig.Sim.Sent(), B("\x01"
                                "30PC"
                                "\x06"
                                "\x02"
                                "DPC00000"
                                "\xC7"));
    EXPECT_EQ(rig.Sim.Received(), B("\x02"
                                    "CPC17>"
                                    "\x01"
                                    "PC30"
                                    "\x06"));
    EXPECT_TRUE(rig.Device->measures.isEmpty());
}

TEST(AV8617Device, DownloadTimeLimits)
{
    QList<QByteArray> fullMemory;
    // One reading each quarter of an hour, 96 a day over three days from the 15th. For i = 100 the
    // day is 15 + 1, the hour 25 % 24 = 1 and the minute 0, so all 288 times differ and exist.
    for (int i = 0; i < 288; ++i)
        fullMemory.append(Reading(0, 15 + i / 96, (i / 4) % 24, (i % 4) * 15));
    // The time allowed grows with the announced length: the short answer with a missing character
    // is given up after 10 s, while a full memory may take longer and is given up at about 12.9 s.
    // A fixed 10 s would refuse the first case.
    const struct {
        const char *name;
        QList<QByteArray> readings;
        int replyDelayMs;
        int baud;
        int lengthDelta;
        int readingsTaken; // -1: rejected
        qint64 minimumMs;
        qint64 maximumMs;
    } cases[] = {
        // 8656 characters need 9.92 s on the line; 300 ms late the last arrives after 10 s.
        {"full memory at 9600 baud, 300 ms late", fullMemory, 300, 9600, 0, 288, 10200, 10400},
        {"full memory at half the rate", fullMemory, 0, 4800, 0, -1, 12900, 13000},
        {"head later than 500 ms", {ReadingA}, 600, 0, 0, -1, 500, 510},
        {"one character missing: waits for the rest", {ReadingA}, 0, 0, -1, -1, 10000, 10010},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecorderRig rig;
        rig.Sim.ReadingsNew = c.readings;
        rig.Sim.SetReplyDelayMs(c.replyDelayMs);
        rig.Sim.SetLineRate(c.baud);
        AV8617Fault fault;
        fault.LengthDelta = c.lengthDelta;
        rig.Sim.SetFault(17, fault);
        rig.Device->ReadMeasurementsNew();
        EXPECT_EQ(rig.Device->measures.size(), std::max(c.readingsTaken, 0));
        // A download that is late or incomplete ends with a negative acknowledgement, even when
        // the head did not arrive in time; the settings reads stay silent there.
        EXPECT_EQ(rig.Sim.Acks(), QList<int>({c.readingsTaken >= 0 ? 1 : 0}));
        EXPECT_GE(rig.Ticks->Now, c.minimumMs);
        EXPECT_LE(rig.Ticks->Now, c.maximumMs);
    }
}

TEST(AV8617Device, DownloadInBurstsWithGaps)
{
    RecorderRig rig;
    rig.Sim.ReadingsNew = {ReadingA, ReadingB};
    rig.Sim.SetChunks(16, 300); // 5 bursts, 1.2 s in all
    rig.Device->ReadMeasurementsNew();
    EXPECT_EQ(rig.Device->measures.size(), 2);
    // The 76 characters make four bursts of 16 and one of 12, so four gaps of 300 ms. The gaps
    // together exceed the 500 ms allowed for the head, and the download must still go on.
    EXPECT_GE(rig.Ticks->Now, 1200);
}

TEST(AV8617Device, SleepButtonModeFindsTheSleepPeriod)
{
    RecorderRig rig;
    rig.Sim.SettingsNew = "0100000004D20200070F161E070000000000000000"; // recorder mode 2 = Mode 1
    // Flag 8 marks the readings of the sleep period. Night starts at the first marked one, 23:10,
    // and day at the first unmarked one after them, 7:20, not at the last marked one, 6:50.
    rig.Sim.ReadingsNew = {Reading(0, 15, 22, 40), Reading(8, 15, 23, 10), Reading(8, 16, 6, 50),
                           Reading(0, 16, 7, 20)};
    RecorderHeader header;
    // The settings must be read before the download, because the search for the sleep period
    // depends on the mode and writes its result into the same m_header.
    rig.Device->ReadSettingsNew(header);
    ASSERT_EQ(header.Mode, 1);
    rig.Device->ReadMeasurementsNew();
    EXPECT_EQ(rig.Device->m_header.NightStartHour, 23);
    EXPECT_EQ(rig.Device->m_header.NightStartMin, 10);
    EXPECT_EQ(rig.Device->m_header.DayStartHour, 7);
    EXPECT_EQ(rig.Device->m_header.DayStartMin, 20);
    EXPECT_EQ(header.NightStartMin, 0); // the copy handed back is not touched
}

TEST(AV8617Device, OtherModesKeepTheProgrammedStart)
{
    RecorderRig rig;
    // The same marked reading at 23:10 as in the test before, but in Mode 0 the programmed 22:00
    // has to stay.
    rig.Sim.ReadingsNew = {Reading(0, 15, 22, 40), Reading(8, 15, 23, 10)};
    RecorderHeader header;
    rig.Device->ReadSettingsNew(header); // Mode 0
    rig.Device->ReadMeasurementsNew();
    EXPECT_EQ(rig.Device->m_header.NightStartHour, 22);
    EXPECT_EQ(rig.Device->m_header.NightStartMin, 0);
}

// ---- writes -------------------------------------------------------------------------------------

TEST(AV8617Device, WritesSendCommandPauseFramePause)
{
    RecorderHeader header;
    header.Display = 1;
    header.PatientId = 1234;
    header.DayStartHour = 7;
    header.DayInterval = 15;
    header.NightStartHour = 22;
    header.NightInterval = 30;
    header.NightEndHour = 7;
    // Values that must not reach the recorder: the expected frames below carry sixteen zeros in
    // this place.
    header.Reserved = {9, 9, 9, 9, 9, 9, 9, 9};
    RecorderHeader oldHeader = header;
    // The old form has two hex digits for the patient number, so 1234 would not fit; 0x2A goes out
    // as 2A.
    oldHeader.PatientId = 0x2A;
    // The frame has pairs for year, month, day, hour and minute only, ending in 173B for 23:59.
    // The 41 seconds are there to show that they are dropped and not rounded up into the next
    // year.
    const QDateTime clock(QDate(2024, 12, 31), QTime(23, 59, 41));
    const struct {
        const char *name;
        std::function<void(RecorderDevice &)> write;
        QByteArray sent;
        // The total of both pauses, in test time. ClearMemory sends a command without a data frame
        // and so has a single pause.
        qint64 pausesMs;
    } cases[] = {
        {"WriteSettingsNew", [&](RecorderDevice &d) { d.WriteSettingsNew(header); },
         B("\x02"
           "CPC32;"
           "\x02"
           "DPC002A0"
           "0100000004D20100070F161E070000000000000000"
           "\x17"),
         1000},
        {"WriteSettingsOld", [&](RecorderDevice &d) { d.WriteSettingsOld(oldHeader); },
         B("\x02"
           "CPC309"
           "\x02"
           "DPC00220"
           "012A0100070F161E070000000000000000"
           "\x81"),
         1000},
        {"SetClock", [&](RecorderDevice &d) { d.SetClock(clock); },
         B("\x02"
           "CPC31:"
           "\x02"
           "DPC000A0"
           "7C0C1F173B"
           "\x19"),
         500},
        {"WriteMaxPressure", [](RecorderDevice &d) { d.WriteMaxPressure(300); },
         B("\x02"
           "CPC33<"
           "\x02"
           "DPC00040"
           "012C"
           "\xA1"),
         500},
        {"WriteCappedMaxPressure", [](RecorderDevice &d) { d.WriteCappedMaxPressure(190); },
         B("\x02"
           "CPC34="
           "\x02"
           "DPC00040"
           "00BE"
           "\xB2"),
         500},
        {"ClearMemory", [](RecorderDevice &d) { d.ClearMemory(); },
         B("\x02"
           "CPC129"),
         250},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecorderRig rig;
        rig.Sim.ReadingsNew = {ReadingA};
        c.write(*rig.Device);
        EXPECT_EQ(rig.Sim.Received(), c.sent);
        EXPECT_EQ(rig.Ticks->Slept, c.pausesMs);
        // The recorder's answer was read and dropped.
        EXPECT_EQ(rig.Device->Channel->InQueue(), 0);
    }
}

TEST(AV8617Device, WritesAreTakenOverByTheRecorder)
{
    RecorderRig rig;
    rig.Sim.ReadingsNew = {ReadingA, ReadingB};
    rig.Device->SetClock(QDateTime(QDate(2025, 1, 2), QTime(8, 5)));
    rig.Device->WriteMaxPressure(280);
    rig.Device->ClearMemory();
    // Read from the simulator's own state, so the writes are proven without the device's reading
    // code: 7D is 125 for 2025, and 0118 is 280. The reads further down then check the way back.
    EXPECT_EQ(rig.Sim.Clock, B("7D01020805"));
    EXPECT_EQ(rig.Sim.MaxPressure, B("0118"));
    EXPECT_TRUE(rig.Sim.ReadingsNew.isEmpty());
    EXPECT_EQ(rig.Device->ReadClock(), QDateTime(QDate(2025, 1, 2), QTime(8, 5)));
    EXPECT_EQ(rig.Device->ReadMaxPressure(), 280);
}

// ---- closed and failing lines -------------------------------------------------------------------

TEST(AV8617Device, NothingHappensOnAClosedChannel)
{
    RecorderRig rig;
    rig.Device->Channel->Close();
    RecorderHeader header;
    rig.Device->ReadSettingsNew(header);
    EXPECT_EQ(header, FailedHeader());
    rig.Device->ReadSettingsOld(header);
    EXPECT_EQ(header, FailedHeader());
    EXPECT_FALSE(rig.Device->ReadClock().isValid());
    EXPECT_EQ(rig.Device->ReadMaxPressure(), 0);
    // Even with a closed channel the old readings are dropped, so a caller cannot mistake them for
    // a new download.
    rig.Device->measures.resize(3);
    rig.Device->ReadMeasurementsNew();
    EXPECT_TRUE(rig.Device->measures.isEmpty());
    rig.Device->WriteSettingsNew(header);
    rig.Device->WriteSettingsOld(header);
    rig.Device->SetClock(QDateTime::currentDateTime());
    rig.Device->WriteMaxPressure(200);
    rig.Device->WriteCappedMaxPressure(190);
    rig.Device->ClearMemory();
    // Nothing has slept, so nothing has run the simulator yet. This one step lets it pick up
    // whatever was written, otherwise the empty Received would prove nothing.
    rig.Sim.Pump(0);
    EXPECT_TRUE(rig.Sim.Received().isEmpty());
    EXPECT_EQ(rig.Ticks->Slept, 0);
}

TEST(AV8617Device, UnpluggedLinesRaise)
{
    // A line that breaks has to raise SerialPortError and must not look like a refused or late
    // answer, which the reads report through their results. In the first case it goes after 40 of
    // the 76 characters.
    const struct {
        const char *name;
        int unplugAfter;
        std::function<void(RecorderDevice &)> operation;
    } cases[] = {
        {"mid-download", 40, [](RecorderDevice &d) { d.ReadMeasurementsNew(); }},
        {"before the settings answer", 0,
         [](RecorderDevice &d) {
             RecorderHeader h;
             d.ReadSettingsNew(h);
         }},
        {"before the write's answer", 0,
         [](RecorderDevice &d) {
             d.WriteMaxPressure(250);
             d.WriteMaxPressure(250);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecorderRig rig;
        rig.Sim.ReadingsNew = {ReadingA, ReadingB};
        rig.Sim.SetUnplugAfter(c.unplugAfter);
        EXPECT_THROW(c.operation(*rig.Device), SerialPortError);
        EXPECT_TRUE(rig.Sim.Unplugged());
    }
}

// ---- garbled answers and cancelled transfers ----------------------------------------------------

using namespace AV8617Wire;

namespace
{

// What a recorder still sends of a garbled answer after its head: hex digits, 2000 of them.
QByteArray TrailingJunk()
{
    // Hex digits are what a real payload consists of, so the rest cannot be told from readings or
    // settings by its characters; it has to be drained.
    QByteArray junk;
    while (junk.size() < 2000)
        junk += "0123456789ABCDEF";
    return junk.left(2000);
}

// Gives the 15 characters of a download head: ten of prefix, four digits of length and a closing
// 0. The length goes in unchecked, so that bad ones can be built.
QByteArray DownloadHead(const char *length)
{
    return B("\x01"
             "30PC"
             "\x06"
             "\x02"
             "DPC") +
           length + "0";
}

} // namespace

// A garbled head is refused as soon as it is in, instead of waiting as long as its length says;
// what the recorder still sends of it is drained before the next command, which then works.
TEST(AV8617Device, GarbledDownloadHeadsAreRefusedAtOnceAndDrainedBeforeTheNextCommand)
{
    const qint64 fullMemoryLimit = DownloadLimitMs(LargestPayloadLength);
    // 288 readings of 30 characters are 8640, or 21C0, the longest payload accepted. 21DE is 8670,
    // one reading more, and must be refused from the head alone.
    const struct {
        const char *name;
        QByteArray answer;
        qint64 refusedByMs;
    } cases[] = {
        {"no prefix, length FFFF", B("JUNKJUNKJUFFFF0") + TrailingJunk(),
         RecorderDevice::DownloadHeadLimitMs},
        {"length FFFF", DownloadHead("FFFF") + TrailingJunk(), RecorderDevice::DownloadHeadLimitMs},
        {"one reading more than a full memory", DownloadHead("21DE") + TrailingJunk(),
         RecorderDevice::DownloadHeadLimitMs},
        {"length no hex number", DownloadHead("0G3C") + TrailingJunk(),
         RecorderDevice::DownloadHeadLimitMs},
        // A sound head of a full memory is waited for no longer than a full memory may take.
        {"a full memory's head and nothing after it", DownloadHead("21C0"), fullMemoryLimit + 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecorderRig rig;
        // At this rate the 2000 characters of junk take more than two seconds, so the recorder is
        // still sending when the head is refused and the next command finds a busy line.
        rig.Sim.SetLineRate(9600);
        rig.Sim.SetRawAnswer(17, c.answer);
        rig.Device->ReadMeasurementsNew();
        EXPECT_TRUE(rig.Device->measures.isEmpty());
        EXPECT_EQ(rig.Sim.Acks(), QList<int>({0}));
        EXPECT_LE(rig.Ticks->Now, c.refusedByMs);

        RecorderHeader header;
        rig.Device->ReadSettingsNew(header);
        EXPECT_EQ(header.PatientId, 1234) << "the rest of the garbled answer was taken as the "
                                             "settings";
        // One negative reply for the garbled answer and one positive for the settings. Together
        // with the command list this shows that the drain sends nothing of its own and that no
        // command is repeated.
        EXPECT_EQ(rig.Sim.Acks(), QList<int>({0, 1}));
        EXPECT_EQ(rig.Sim.Commands(), QList<int>({17, 16}));
    }
}

// A read-out cancelled after two seconds of a full memory, then repeated at once: the recorder is
// still sending the old answer, which is drained and refused before the new command goes out.
TEST(AV8617Device, ReadOutRepeatedAfterACancelledOneWaitsForTheOldAnswerToEnd)
{
    RecorderRig rig;
    for (int i = 0; i < LargestMemoryReadings; ++i)
        rig.Sim.ReadingsNew.append(Reading(0, 15 + i / 96, (i / 4) % 24, (i % 4) * 15));
    rig.Sim.SetLineRate(9600);
    bool cancel = true;
    // This hook takes over the sleeps, so it must pump the simulator itself or the recorder would
    // stand still. Throwing here cancels the download from inside one of its waits, and the flag
    // is held by reference so that the repeat can run through.
    rig.Ticks->OnSleep = [&](qint64 now) {
        rig.Sim.Pump(now);
        if (cancel && now >= 2000)
            throw DeviceCancelledError();
    };
    EXPECT_THROW(rig.Device->ReadMeasurementsNew(), DeviceCancelledError);
    // Cancelling leaves the recorder without a reply. The device has to remember that the answer
    // is still open, since the next download depends on it.
    EXPECT_TRUE(rig.Sim.Acks().isEmpty());
    cancel = false;

    const qint64 repeated = rig.Ticks->Now;
    rig.Device->ReadMeasurementsNew();
    EXPECT_EQ(rig.Device->measures.size(), LargestMemoryReadings);
    // The old answer went unanswered; it gets the negative acknowledgement once it is through.
    EXPECT_EQ(rig.Sim.Acks(), QList<int>({0, 1}));
    EXPECT_EQ(rig.Sim.Commands(), QList<int>({17, 17}));
    // Old answer to its end (9.9 s from the first command), quiet line, new answer (9.9 s).
    EXPECT_LE(rig.Ticks->Now - repeated,
              DownloadLimitMs(LargestPayloadLength) + DownloadLimitMs(LargestPayloadLength));
}

// After an accepted answer nothing is drained: commands follow each other without a pause.
TEST(AV8617Device, NoDrainAfterAcceptedAnswers)
{
    RecorderRig rig;
    rig.Sim.ReadingsNew = {ReadingA};
    RecorderHeader header;
    rig.Device->ReadSettingsNew(header);
    rig.Device->ReadMeasurementsNew();
    EXPECT_EQ(rig.Device->measures.size(), 1);
    // Draining means waiting for the line to be quiet for LineQuietMs, so a total below that
    // proves that neither command drained.
    EXPECT_LT(rig.Ticks->Slept, RecorderDevice::LineQuietMs);
}

// ---- log and real time --------------------------------------------------------------------------

TEST(AV8617Device, EachDownloadGoesToTheUdpLogAsOneDatagram)
{
    QUdpSocket viewer;
    // Port 0 lets the system choose a free one. The viewer must be bound before the rig is built,
    // because the sink is given the port number there.
    ASSERT_TRUE(viewer.bind(QHostAddress::LocalHost, 0));
    RecorderRig rig(std::make_unique<UdpLogSink>(QStringLiteral("127.0.0.1"), viewer.localPort()));
    rig.Sim.ReadingsNew = {ReadingA, ReadingB};
    rig.Device->ReadMeasurementsNew();
    ASSERT_TRUE(viewer.waitForReadyRead(2000));
    QByteArray datagram(int(viewer.pendingDatagramSize()), '\0');
    viewer.readDatagram(datagram.data(), datagram.size());
    // The sink writes the level as a prefix, "I: " for the level that LinesLogger shows as 0, and
    // the control characters of the answer arrive unchanged.
    EXPECT_EQ(datagram, B("I: ") + ReadingsAnswer);
    // A short wait for a second datagram, which would mean that the answer was split or logged
    // twice.
    EXPECT_FALSE(viewer.waitForReadyRead(100));
}

TEST(AV8617Device, RealTimeAtTheLineRate)
{
    PtyPair pty;
    SimAV8617 sim(pty);
    sim.SetLineRate(9600);
    sim.SetReplyDelayMs(20);
    sim.ReadingsNew = {ReadingA, ReadingB};
    // Rate, delay and readings are set before the thread starts. The port gets no test tick source
    // here, so the limits run in real time.
    sim.Start();
    RecorderDevice device(std::make_unique<LinesLogger>());
    auto port = std::make_unique<SerialPort>();
    port->OpenPort(pty.SlavePath(), 9600, 8, 0, 2);
    device.Channel = std::move(port);

    RecorderHeader header;
    device.ReadSettingsNew(header);
    EXPECT_EQ(header.PatientId, 1234);
    device.ReadMeasurementsNew();
    EXPECT_EQ(device.measures.size(), 2);
    // The thread is stopped before its list of acknowledgements is read, so the test does not look
    // at it while the simulator may still be adding to it.
    sim.Stop();
    EXPECT_EQ(sim.Acks(), QList<int>({1, 1}));
}
