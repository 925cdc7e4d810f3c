// The recorder's frames, checksums and answer checks, from byte tables written out here.
#include "RecorderDevice.h"
#include "Translation.h"

#include <gtest/gtest.h>

#include <QComboBox>

using namespace AV8617Wire;

namespace
{

// The frame literals are split after every control byte because a C++ hex escape takes in all the
// hex digits that follow it: written in one piece, "\x02CPC10" would begin with the escape \x02C
// instead of STX and 'C'. Joining the pieces changes the bytes or stops the build.
QByteArray B(const char *text)
{
    // The length is found by the terminating zero, so a table with a zero byte in it would be cut
    // short there.
    return QByteArray(text);
}

// Answers as the recorder sends them: SOH "30PC" ACK, STX "DPC" L "0" payload checksum.
const QByteArray SettingsOldAnswer = // checksum 0x11 (XON)
    B("\x01"
      "30PC"
      "\x06"
      "\x02"
      "DPC00220"
      "012A0100070F161E07FFFFFF9300000000"
      "\x11");
// The patient number has ten hex digits here instead of two, so the payload is 42 characters (L =
// 002A) against 34 (L = 0022) and the whole answer 58 characters against 50.
const QByteArray SettingsNewAnswer = // checksum 0x13 (XOFF)
    B("\x01"
      "30PC"
      "\x06"
      "\x02"
      "DPC002A0"
      "0100000004D20100070F161E07FFFFFFFFFFF91000"
      "\x13");
// The payload is five hex pairs: year since 1900, month, day, hour, minute. 7C is 124, giving
// 2024; 03, 0F, 0E and 21 give 15 March, 14:33.
const QByteArray ClockAnswer = // 2024-03-15 14:33, checksum 0x03 (ETX)
    B("\x01"
      "30PC"
      "\x06"
      "\x02"
      "DPC000A0"
      "7C030F0E21"
      "\x03");
// L counts just the four pressure digits. The sum over "DPC00040" and "00FA" is 0x2B2, whose low
// byte B2 closes the answer; the six zeros before it add nothing to either.
const QByteArray PressureAnswer = // 250 mmHg, six characters outside the checksum
    B("\x01"
      "30PC"
      "\x06"
      "\x02"
      "DPC00040"
      "00FA"
      "000000"
      "\xB2");
// Two readings of the new set, checksum 0x7F (DEL).
const QByteArray ReadingsNewAnswer = B("\x01"
                                       "30PC"
                                       "\x06"
                                       "\x02"
                                       "DPC003C0"
                                       "2E524700007C030F0A1E000059FFFF"
                                       "335A4B00117C030F0B000000000000"
                                       "\x7F");
// An old-set reading is 22 characters (0x16) and ends in one extra pair; a new-set reading is 30
// and ends in five pairs after the minute.
const QByteArray ReadingsOldAnswer = // one reading, checksum 0x7F
    B("\x01"
      "30PC"
      "\x06"
      "\x02"
      "DPC00160"
      "2E524700007C030F0A1E95"
      "\x7F");

} // namespace

// The check character is the low byte of the sum, with STX left out. For command 10, 'C' + 'P' +
// 'C' + '1' + '0' is 67 + 80 + 67 + 49 + 48 = 311 = 0x137, which leaves 0x37, the character '7'.
TEST(AV8617Frames, CommandFramesCarryTheSumOfTheirFiveCharacters)
{
    const struct {
        int command;
        const char *frame;
    } cases[] = {
        {10, "\x02"
             "CPC107"},
        {11, "\x02"
             "CPC118"},
        {12, "\x02"
             "CPC129"},
        {13, "\x02"
             "CPC13:"},
        {16, "\x02"
             "CPC16="},
        {17, "\x02"
             "CPC17>"},
        {19, "\x02"
             "CPC19@"},
        {30, "\x02"
             "CPC309"},
        {31, "\x02"
             "CPC31:"},
        {32, "\x02"
             "CPC32;"},
        {33, "\x02"
             "CPC33<"},
        {34, "\x02"
             "CPC34="},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CommandFrame(c.command), B(c.frame)) << c.command;
}

// Data frames use the same low-byte sum, taken from "DPC" to the end of the payload. An empty
// payload still gets a full frame: "DPC00000" adds up to 0x1C7, so the check byte is C7.
TEST(AV8617Frames, DataFramesAndAcknowledgements)
{
    EXPECT_EQ(DataFrame("00FA"), B("\x02"
                                   "DPC00040"
                                   "00FA"
                                   "\xB2"));
    EXPECT_EQ(DataFrame(""), B("\x02"
                               "DPC00000"
                               "\xC7"));
    // Neither acknowledgement carries a checksum, and the two differ in the last byte alone. The
    // characters are "PC30" here, where the recorder's own answers begin with "30PC".
    EXPECT_EQ(Acknowledgement(), B("\x01"
                                   "PC30"
                                   "\x06"));
    EXPECT_EQ(NegativeAcknowledgement(), B("\x01"
                                           "PC30"
                                           "\x0F"));
}

// The values sent are those of the header, while its reserved bytes go out as sixteen zeros. The
// lengths must agree with the answers read back: 42 characters for the new set, 34 for the old.
TEST(AV8617Frames, PayloadsOfTheWrites)
{
    RecorderHeader header;
    header.Display = 1;
    header.PatientId = 1234;
    header.Mode = 0;
    header.DayStartHour = 7;
    header.DayInterval = 15;
    header.NightStartHour = 22;
    header.NightInterval = 30;
    header.NightEndHour = 7;
    header.Reserved = {1, 2, 3, 4, 5, 6, 7, 8}; // never written back
    header.DayStartMin = 30;                    // not on the wire

    const QByteArray payloadNew = SettingsPayload(header, true);
    EXPECT_EQ(payloadNew, B("01"
                            "00000004D2"
                            "01"
                            "00"
                            "07"
                            "0F"
                            "16"
                            "1E"
                            "07"
                            "0000000000000000"));
    // Pins the place of the patient number by itself: ten digits right after the first pair, 1234
    // being 0x4D2 padded with zeros.
    EXPECT_EQ(payloadNew.mid(2, 10), B("00000004D2"));
    EXPECT_EQ(DataFrame(payloadNew), B("\x02"
                                       "DPC002A0"
                                       "0100000004D20100070F161E070000000000000000"
                                       "\x17"));

    // The old layout has two hex digits for the patient number, so a value that fits them is set
    // before the same header is written again.
    header.PatientId = 0x2A;
    EXPECT_EQ(DataFrame(SettingsPayload(header, false)), B("\x02"
                                                           "DPC00220"
                                                           "012A0100070F161E070000000000000000"
                                                           "\x81"));

    // Seconds have no field on the wire and are dropped: 23:59:41 is sent as 17 3B, that is 23 and
    // 59.
    EXPECT_EQ(ClockPayload(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 41))), B("7C0C1F173B"));
    EXPECT_EQ(PressurePayload(190), B("00BE"));
    EXPECT_EQ(PressurePayload(300), B("012C"));
}

// Positions count from 1, as in "xx4D2", where the field at 3 is "4D2". A bad digit or a field
// running past the end makes the whole field 0, so a caller can't tell such a field from a true
// zero.
TEST(AV8617Frames, HexFieldsAcceptBothCasesAndNothingElse)
{
    EXPECT_EQ(HexField("xx4d2", 3, 3), 0x4D2);
    EXPECT_EQ(HexField("xx4D2", 3, 3), 0x4D2);
    EXPECT_EQ(HexField("xx4G2", 3, 3), 0);
    EXPECT_EQ(HexField("xx4", 3, 3), 0); // beyond the end
    // A negative number is written as its low digits in two's complement, cut to the width asked
    // for.
    EXPECT_EQ(Hex(-1, 2), B("FF"));
    EXPECT_EQ(Hex(1234, 10), B("00000004D2"));
}

// Sixteen digits and more no longer fit: the field keeps its low 64 bits instead of overflowing.
TEST(AV8617Frames, HexFieldsLongerThanSixteenDigitsKeepTheirLowBits)
{
    EXPECT_EQ(HexField(B("7FFFFFFFFFFFFFFF"), 1, 16), Q_INT64_C(0x7FFFFFFFFFFFFFFF));
    EXPECT_EQ(HexField(B("FFFFFFFFFFFFFFFF"), 1, 16), -1);
    EXPECT_EQ(HexField(B("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), 1, 63),
              qint64(Q_UINT64_C(0xAAAAAAAAAAAAAAAA)));
    // Seventeen digits: the leading 1 is shifted out at the top and the other sixteen remain.
    EXPECT_EQ(HexField(B("1234567890ABCDEF0"), 1, 17), qint64(Q_UINT64_C(0x234567890ABCDEF0)));
}

// The size is judged first and has a result of its own, WrongLength; an answer of the right size
// with a bad frame is Rejected. The last case shows that the expected size depends on the set: 50
// characters are right for the old one and wrong for the new.
TEST(AV8617Frames, SettingsAnswerChecks)
{
    QByteArray badChecksum = SettingsOldAnswer;
    badChecksum.back() = char(0x12);
    QByteArray wrongL = SettingsOldAnswer;
    // Index 13 is the last digit of L. The answer keeps its 50 characters, so the result is
    // Rejected and not WrongLength; the changed digit also raises the sum from 0x11 to 0x12.
    wrongL[13] = '3'; // L = 0x0023
    const struct {
        QByteArray answer;
        bool newSet;
        AnswerCheck expected;
    } cases[] = {
        {SettingsOldAnswer, false, AnswerCheck::Accepted},
        {SettingsOldAnswer.left(49), false, AnswerCheck::WrongLength},
        {SettingsOldAnswer + "0", false, AnswerCheck::WrongLength},
        {badChecksum, false, AnswerCheck::Rejected},
        {wrongL, false, AnswerCheck::Rejected},
        {SettingsNewAnswer, true, AnswerCheck::Accepted},
        {SettingsNewAnswer.left(57), true, AnswerCheck::WrongLength},
        {SettingsOldAnswer, true, AnswerCheck::WrongLength},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CheckSettingsAnswer(c.answer, c.newSet), c.expected) << c.answer.toStdString();
}

// From the patient number on, every field of the new layout lies eight characters further back
// than in the old one, so decoding with the wrong set would read shifted pairs.
TEST(AV8617Frames, DecodesBothSettingsLayouts)
{
    const RecorderHeader oldHeader = DecodeSettings(SettingsOldAnswer, false);
    EXPECT_EQ(oldHeader.Display, 1);
    EXPECT_EQ(oldHeader.PatientId, 0x2A);
    EXPECT_EQ(oldHeader.Mode, 0);
    EXPECT_EQ(oldHeader.SleepInterval, 0);
    EXPECT_EQ(oldHeader.DayStartHour, 7);
    EXPECT_EQ(oldHeader.DayInterval, 15);
    EXPECT_EQ(oldHeader.NightStartHour, 22);
    EXPECT_EQ(oldHeader.NightInterval, 30);
    EXPECT_EQ(oldHeader.NightEndHour, 7);
    EXPECT_EQ(oldHeader.Reserved, (std::array<qint32, 8>{0xFF, 0xFF, 0xFF, 0x93, 0, 0, 0, 0}));
    // The wire has no minutes for the start of day and night, so decoding leaves them at 0.
    EXPECT_EQ(oldHeader.DayStartMin, 0);
    EXPECT_EQ(oldHeader.NightStartMin, 0);

    const RecorderHeader newHeader = DecodeSettings(SettingsNewAnswer, true);
    EXPECT_EQ(newHeader.PatientId, 1234);
    EXPECT_EQ(newHeader.Mode, 0);
    EXPECT_EQ(newHeader.NightEndHour, 7);
    EXPECT_EQ(newHeader.Reserved,
              (std::array<qint32, 8>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF9, 0x10, 0}));
}

TEST(AV8617Frames, ClockAndPressureAnswers)
{
    EXPECT_EQ(CheckClockAnswer(ClockAnswer), AnswerCheck::Accepted);
    EXPECT_EQ(DecodeClock(ClockAnswer), QDateTime(QDate(2024, 3, 15), QTime(14, 33)));
    EXPECT_EQ(CheckClockAnswer(ClockAnswer.left(25)), AnswerCheck::WrongLength);

    // Month 13 with a correct checksum.
    const QByteArray impossible = B("\x01"
                                    "30PC"
                                    "\x06"
                                    "\x02"
                                    "DPC000A0"
                                    "7C0D010A1E"
                                    "\x0E");
    // The check looks at the frame and not at the meaning of the payload. An impossible date
    // therefore passes it and is caught in decoding, by an exception the caller has to expect.
    EXPECT_EQ(CheckClockAnswer(impossible), AnswerCheck::Accepted);
    EXPECT_THROW(DecodeClock(impossible), RecorderFrameError);

    EXPECT_EQ(CheckMaxPressureAnswer(PressureAnswer), AnswerCheck::Accepted);
    EXPECT_EQ(DecodeMaxPressure(PressureAnswer), 250);
    QByteArray otherFiller = PressureAnswer;
    otherFiller.replace(19, 6, "ZZZZZZ"); // positions 20-25 are not checked
    EXPECT_EQ(CheckMaxPressureAnswer(otherFiller), AnswerCheck::Accepted);
    QByteArray changedPressure = PressureAnswer;
    // Index 18 is the last pressure digit: 'A' becomes 'B', the sum goes from B2 to B3 and no
    // longer matches.
    changedPressure[18] = 'B';
    EXPECT_EQ(CheckMaxPressureAnswer(changedPressure), AnswerCheck::Rejected);
}

TEST(AV8617Frames, DownloadChecks)
{
    // The six characters up to ACK lie outside the checksum, so swapping "PC" to "CP" leaves the
    // sum valid. What decides is the prefix rule: the old set takes both orders, the new set
    // "30PC" alone.
    const QByteArray swapped = B("\x01"
                                 "30CP"
                                 "\x06") +
                               ReadingsNewAnswer.mid(6);
    const QByteArray swappedOld = B("\x01"
                                    "30CP"
                                    "\x06") +
                                  ReadingsOldAnswer.mid(6);
    const QByteArray empty = B("\x01"
                               "30PC"
                               "\x06"
                               "\x02"
                               "DPC00000"
                               "\xC7");
    // The checksum covers the characters as sent, not their values. Five letters in lower case add
    // 5 * 32 = 0xA0 to the 0x7F of the upper-case answer, and the low byte of 0x11F is 0x1F.
    const QByteArray lowerCase = B("\x01"
                                   "30PC"
                                   "\x06"
                                   "\x02"
                                   "DPC00160"
                                   "2e524700007c030f0a1e95"
                                   "\x1F");
    const struct {
        QByteArray answer;
        bool newSet;
        bool accepted;
    } cases[] = {
        {ReadingsNewAnswer, true, true},
        {ReadingsOldAnswer, false, true},
        {swapped, true, false},
        {swappedOld, false, true},
        {empty, true, true},
        {empty, false, true},
        {lowerCase, false, true},
        {ReadingsNewAnswer.left(ReadingsNewAnswer.size() - 1), true, false},
        {ReadingsNewAnswer + "0", true, false},
        {B("\x01"
           "30PC"
           "\x06"
           "\x02"
           "DPC0"),
         true, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CheckMeasurementsAnswer(c.answer, c.newSet), c.accepted)
            << c.answer.toStdString();
}

// The head of a download decides how long the rest may take, so it is checked before its length
// is used: the set's prefix, four hex digits and no more than a full memory.
TEST(AV8617Frames, DownloadHeadsAreCheckedBeforeTheirLength)
{
    // Builds the 15 characters before the payload: six of prefix, STX, "DPC", four length digits
    // and the closing "0". The length digits are at index 10 to 13, so left(13) below cuts off the
    // last of them.
    auto head = [](const char *prefix, const char *length) {
        return QByteArray(prefix) + STX + "DPC" + length + "0";
    };
    const char *const ok = "\x01"
                           "30PC"
                           "\x06";
    const char *const swapped = "\x01"
                                "30CP"
                                "\x06";
    // A refused head gives -1 because 0 is a valid length, that of an empty memory. The upper
    // limit is 0x21C0 = 8640; 0x21DE is 8670, one 30-character reading more. The old set is held
    // to the same limit, though its readings are shorter.
    const struct {
        const char *name;
        QByteArray head;
        bool newSet;
        int length; // -1: refused
    } cases[] = {
        {"two readings", head(ok, "003C"), true, 60},
        {"lower-case digits", head(ok, "21c0"), true, 8640},
        {"a full memory", head(ok, "21C0"), false, LargestPayloadLength},
        {"one reading more than a full memory", head(ok, "21DE"), true, -1},
        {"the largest length the field holds", head(ok, "FFFF"), true, -1},
        {"a length that is no hex number", head(ok, "0G3C"), true, -1},
        {"a blank in the length", head(ok, " 03C"), true, -1},
        {"swapped prefix, old set", head(swapped, "003C"), false, 60},
        {"swapped prefix, new set", head(swapped, "003C"), true, -1},
        {"no prefix at all", QByteArray("JUNKJUNKJUFFFF0"), true, -1},
        {"cut before the length's last digit", head(ok, "003C").left(13), true, -1},
        {"empty memory", head(ok, "0000"), true, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DownloadPayloadLength(c.head, c.newSet), c.length) << c.name;
    EXPECT_EQ(LargestPayloadLength, 288 * 30);
    // An answer whose head is refused is refused whole, even with a matching checksum.
    const QByteArray beyond = head(ok, "21DE") + QByteArray(0x21DE, '0');
    // mid(7) drops the prefix and STX, so the sum starts at "DPC" as in a real answer. Length and
    // checksum both fit, which leaves the size limit as the reason for the refusal.
    EXPECT_FALSE(CheckMeasurementsAnswer(beyond + char(Checksum(beyond.mid(7))), true));
}

// The first pair is the difference between the two pressures, not the systolic value: 2E is 46,
// and 46 + 82 (52) gives 128. In the second reading 33 is 51, and 51 + 90 gives 141.
TEST(AV8617Frames, DecodesReadingsOfBothSets)
{
    const QVector<RecorderReading> readings = DecodeMeasurements(ReadingsNewAnswer, true);
    ASSERT_EQ(readings.size(), 2);
    EXPECT_EQ(readings[0].Sys, 128);
    EXPECT_EQ(readings[0].Dia, 82);
    EXPECT_EQ(readings[0].Pulse, 71);
    EXPECT_EQ(readings[0].Error, 0);
    EXPECT_EQ(readings[0].Flags, 0);
    EXPECT_EQ(readings[0].Ihb, 0);
    EXPECT_EQ(readings[0].DateTime, QDateTime(QDate(2024, 3, 15), QTime(10, 30)));
    EXPECT_EQ(readings[0].Extra, 0x59FFFF);
    EXPECT_EQ(readings[1].Sys, 141);
    EXPECT_EQ(readings[1].Dia, 90);
    EXPECT_EQ(readings[1].Pulse, 75);
    // Flags and Ihb share one pair: 11 in the second reading yields 1 for each.
    EXPECT_EQ(readings[1].Flags, 1);
    EXPECT_EQ(readings[1].Ihb, 1);
    EXPECT_EQ(readings[1].DateTime, QDateTime(QDate(2024, 3, 15), QTime(11, 0)));

    const QVector<RecorderReading> old = DecodeMeasurements(ReadingsOldAnswer, false);
    ASSERT_EQ(old.size(), 1);
    EXPECT_EQ(old[0].Sys, 128);
    EXPECT_EQ(old[0].Ihb, 0);
    EXPECT_EQ(old[0].Extra, 0x95);

    // 31 April does not exist.
    const QByteArray impossible = B("\x01"
                                    "30PC"
                                    "\x06"
                                    "\x02"
                                    "DPC00160"
                                    "2E524700007C041F0A1E95"
                                    "\x81");
    // One impossible date makes the whole download throw; the reading is not skipped.
    EXPECT_THROW(DecodeMeasurements(impossible, false), RecorderFrameError);
}

TEST(AV8617Frames, FullMemoryGetsItsWireTimeInsteadOfTenSeconds)
{
    // 288 readings of 30 characters plus 16 characters of frame: 8656 characters of 11 bits.
    EXPECT_EQ(WireTimeMs(8656), 9919);
    // The limit has to exceed the pure wire time by more than a second, or a full memory would be
    // given up while still arriving. Short downloads keep the floor of ten seconds: 60 characters
    // of payload need well under 100 ms.
    EXPECT_GT(DownloadLimitMs(288 * 30), 9919 + 1000);
    EXPECT_EQ(DownloadLimitMs(0), 10000);
    EXPECT_EQ(DownloadLimitMs(60), 10000);
}

// Bit 3 (value 8) marks sleep. The first change from clear to set gives the night start, the first
// from set to clear the day start, each from the time of the reading after the change. Without
// such a change the header keeps its value.
TEST(AV8617Sleep, NightAndDayStartFromTheSleepFlags)
{
    const struct {
        QVector<int> flags;
        int nightHour, nightMin, dayHour, dayMin; // -1: unchanged
    } cases[] = {
        {{0, 8, 8, 0}, 1, 15, 2, 15},  // second reading's and fourth reading's time
        {{8, 8, 0, 0}, -1, -1, 1, 45}, // already asleep at the first reading: no night start
        {{0, 0, 0}, -1, -1, -1, -1},
        {{0, 9, 1, 8, 0}, 1, 15, 1, 45}, // first change each way; bit 0 is not the sleep flag
        {{8}, -1, -1, -1, -1},           // fewer than two readings
    };
    for (const auto &c : cases) {
        // The braces matter: with round brackets after the type this line would declare a function
        // instead of creating a device.
        RecorderDevice device(std::unique_ptr<Logger>{});
        device.m_header.NightStartHour = 22;
        device.m_header.DayStartHour = 6;
        for (int i = 0; i < c.flags.size(); ++i) {
            RecorderReading reading;
            reading.Flags = c.flags[i];
            // Readings are 30 minutes apart from 00:45, so index 1 is 01:15, 2 is 01:45 and 3 is
            // 02:15. In the fourth case sleep sets in again at 02:15, but the night start stays at
            // 01:15.
            reading.DateTime = QDateTime(QDate(2024, 3, 16), QTime(0, 45).addSecs(i * 30 * 60));
            device.measures.append(reading);
        }
        device.DetectSleepPeriod();
        EXPECT_EQ(device.m_header.NightStartHour, c.nightHour < 0 ? 22 : c.nightHour);
        EXPECT_EQ(device.m_header.NightStartMin, c.nightMin < 0 ? 0 : c.nightMin);
        EXPECT_EQ(device.m_header.DayStartHour, c.dayHour < 0 ? 6 : c.dayHour);
        EXPECT_EQ(device.m_header.DayStartMin, c.dayMin < 0 ? 0 : c.dayMin);
    }
}

// ApplyDayNightStart takes the four start times and nothing else from the edited header; the
// patient number changes through SetPatientId alone. The values set beforehand show that neither
// call replaces the header as a whole.
TEST(AV8617Header, PatientIdAndDayNightStartPatchTheHeader)
{
    RecorderDevice device;
    device.m_header.Mode = 2;
    device.m_header.DayInterval = 15;
    RecorderHeader edited;
    edited.DayStartHour = 6;
    edited.DayStartMin = 30;
    edited.NightStartHour = 21;
    edited.NightStartMin = 45;
    edited.DayInterval = 60; // not taken over
    edited.PatientId = 99;   // not taken over
    device.ApplyDayNightStart(edited);
    device.SetPatientId(4711);
    EXPECT_EQ(device.m_header.DayStartHour, 6);
    EXPECT_EQ(device.m_header.DayStartMin, 30);
    EXPECT_EQ(device.m_header.NightStartHour, 21);
    EXPECT_EQ(device.m_header.NightStartMin, 45);
    EXPECT_EQ(device.m_header.DayInterval, 15);
    EXPECT_EQ(device.m_header.Mode, 2);
    EXPECT_EQ(device.m_header.PatientId, 4711);
}

// FillTimeWindowNames is given only the box and uses the texts that UpdateStrings set last.
// Without a language switcher these are the German ones.
TEST(AV8617TimeWindows, FillsTheDataModulesTextsWithTheirIndex)
{
    UpdateStrings(FormTranslator(DataModuleTableName(), nullptr, nullptr));
    QComboBox german;
    FillTimeWindowNames(&german);
    ASSERT_EQ(german.count(), 2);
    EXPECT_EQ(german.itemText(0), QStringLiteral("Auto"));
    EXPECT_EQ(german.itemText(1), QStringLiteral("Tag"));
    // The index is stored as item data as well, so a selection can be read without relying on its
    // translated text.
    EXPECT_EQ(german.itemData(0).toInt(), 0);
    EXPECT_EQ(german.itemData(1).toInt(), 1);

    LanguageSwitcher dispatcher;
    dispatcher.SetActiveLanguage(langEnglish);
    UpdateStrings(FormTranslator(DataModuleTableName(), nullptr, &dispatcher));
    QComboBox english;
    FillTimeWindowNames(&english);
    EXPECT_EQ(english.itemText(1), QStringLiteral("Day"));
    // The texts outlive this test, so German is put back; otherwise later tests in the same
    // process would find the English ones.
    UpdateStrings(FormTranslator(DataModuleTableName(), nullptr, nullptr));
}
