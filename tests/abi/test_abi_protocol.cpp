// The device's messages decoded from plain bytes as they come off the wire, and the commands as
// they go out.
#include "AbiChannels.h"
#include "AbiProtocol.h"
#include "HidDeviceService.h"

#include <gtest/gtest.h>

namespace
{

// A 16-byte slice: the text, then zeros as the device pads it.
QByteArray Slice(const QByteArray &text)
{
    QByteArray slice = text;
    slice.append(QByteArray(16 - slice.size(), '\0'));
    return slice;
}

} // namespace

TEST(AbiMessage, StateCodeFromCharactersThreeAndFourInEitherCase)
{
    struct Case {
        QByteArray message;
        int state;
    } cases[] = {
        {"0040787800000000", 0x40},
        {"01b0", 0xB0},
        {"01B0", 0xB0},
        {"xxC0", 0xC0},
        {"01f2", 0xF2},
        {"01", 0},
        {QByteArray(), 0},
        {"01G0", 0},
        {"01 8", 0},
        {"0\x80"
         "80",
         0x80},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AbiMessageState(c.message), c.state) << c.message.toHex().constData();
}

TEST(AbiMessage, ChannelSlicesInReportOrder)
{
    const QByteArray report = Slice("AR0040") + Slice("AL0041") + Slice("BR0050") + Slice("BL0080");
    ASSERT_EQ(report.size(), 64);
    EXPECT_EQ(AbiChannelMessage(report, chArmRight).left(6), "AR0040");
    EXPECT_EQ(AbiChannelMessage(report, chArmLeft).left(6), "AL0041");
    EXPECT_EQ(AbiChannelMessage(report, chLegRight).left(6), "BR0050");
    EXPECT_EQ(AbiChannelMessage(report, chLegLeft).left(6), "BL0080");
    // A short report gives what it has.
    EXPECT_EQ(AbiChannelMessage(report.left(20), chArmLeft), "AL00");
    EXPECT_TRUE(AbiChannelMessage(report.left(20), chLegLeft).isEmpty());
    EXPECT_EQ(AbiAcknowledgement(chArmRight), "CAR");
    EXPECT_EQ(AbiAcknowledgement(chArmLeft), "CAL");
    EXPECT_EQ(AbiAcknowledgement(chLegRight), "CBR");
    EXPECT_EQ(AbiAcknowledgement(chLegLeft), "CBL");
}

TEST(AbiMessage, PressureNeedsBothFieldsAlike)
{
    struct Case {
        QByteArray message;
        bool valid;
        int pressure;
    } cases[] = {
        {Slice("00407878"), true, 0x78},
        {Slice("00407a7A"), true, 0x7A}, // compared without regard to case
        {Slice("0040414A"), false, 0},   // the two pairs differ
        {Slice("00410A0A"), true, 266},  // 0x41 adds 256
        {Slice("00400000"), true, 0},
        {"004078", false, 0}, // too short for the second pair
    };
    for (const Case &c : cases) {
        const AbiPressure p = DecodeAbiPressure(AbiMessageState(c.message), c.message);
        EXPECT_EQ(p.Valid, c.valid) << c.message.constData();
        EXPECT_EQ(p.Pressure, c.pressure) << c.message.constData();
    }
    // An unequal pair changes nothing but is still acknowledged, so the device moves on.
    EXPECT_TRUE(AbiAcknowledged(0x40, false));
    EXPECT_TRUE(AbiAcknowledged(0x40, true));
}

TEST(AbiMessage, OscillationSampleLengthAndCheck)
{
    // P 0x64, A 0x20, D 0x10: check 0x64 ^ 0x20 ^ 0x10 = 0x54.
    const QByteArray zeroPadded = Slice("005064201054");
    const QByteArray blankPadded = "005064201054    ";
    const QByteArray thirteen = Slice("0050642010549");
    for (const QByteArray &message : {zeroPadded, blankPadded}) {
        EXPECT_TRUE(AbiLengthOk(0x50, message));
        const AbiOscillation sample = DecodeAbiOscillation(0x50, message);
        EXPECT_TRUE(sample.Valid);
        EXPECT_EQ(sample.Pressure, 0x64);
        EXPECT_EQ(sample.Level, 0x20);
        EXPECT_EQ(sample.Interval, 0x10);
    }
    EXPECT_FALSE(AbiLengthOk(0x50, thirteen));
    EXPECT_FALSE(DecodeAbiOscillation(0x50, Slice("005064201055")).Valid);
    // 0x51: the check is over the pressure before 256 is added.
    const AbiOscillation high = DecodeAbiOscillation(0x51, Slice("005104201034"));
    EXPECT_TRUE(high.Valid);
    EXPECT_EQ(high.Pressure, 260);
    // Outside the pulse-wave phase samples are acknowledged, during it they are not.
    EXPECT_TRUE(AbiAcknowledged(0x50, false));
    EXPECT_FALSE(AbiAcknowledged(0x51, true));
}

TEST(AbiMessage, TransitCheckCharacterIgnoresCaseAndMayBeAnyByte)
{
    // PA 0x10, PL 0x20; the check is PA ^ PL ^ H ^ L with H the digit at 9 and L the pair 10-11.
    struct Case {
        QByteArray message;
        bool valid;
        int transitMs;
    } cases[] = {
        {Slice("00601020071A"), true, 0x071},    // 0x30 ^ 0 ^ 0x71 = 0x41 'A'
        {Slice("00601020071a"), true, 0x071},    // the same letter in lower case
        {Slice("00601020071B"), false, 0},       // wrong check character
        {Slice("00601020010 "), true, 0x010},    // 0x30 ^ 0x10 = 0x20, a blank
        {Slice("00601020030"), true, 0x030},     // 0x30 ^ 0x30 = 0, the check is a zero byte
        {Slice("006010200B5\x85"), true, 0x0B5}, // 0x30 ^ 0xB5 = 0x85, above 0x7F
        {Slice("006010201B5\x84"), true, 0x1B5}, // H = 1
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(AbiLengthOk(0x60, c.message)) << c.message.toHex().constData();
        const AbiTransit transit = DecodeAbiTransit(c.message);
        EXPECT_EQ(transit.Valid, c.valid) << c.message.toHex().constData();
        if (c.valid) {
            EXPECT_EQ(transit.ArmPressure, 0x10);
            EXPECT_EQ(transit.LegPressure, 0x20);
            EXPECT_EQ(transit.TransitMs, c.transitMs);
        }
    }
    // Too short, or something after the check character: the length test fails.
    EXPECT_FALSE(AbiLengthOk(0x60, Slice("006010200")));
    EXPECT_FALSE(AbiLengthOk(0x60, Slice("00601020071AX")));
    EXPECT_FALSE(AbiLengthOk(0x60, "00601020071"));
}

TEST(AbiMessage, ResultWithCheckAndLength)
{
    // PP 40, DIA 80, pulse 72, MAD 91, no arrhythmia: check 0x28^0x50^0x48^0x5B^0 = 0x6B.
    const QByteArray message = "00802850485B006B";
    ASSERT_TRUE(AbiLengthOk(0x80, message));
    const AbiResult result = DecodeAbiResult(message);
    ASSERT_TRUE(result.Valid);
    EXPECT_EQ(result.Sys(), 120);
    EXPECT_EQ(result.Dia, 80);
    EXPECT_EQ(result.Pulse, 72);
    EXPECT_EQ(result.Mad, 91);
    EXPECT_EQ(result.Arrhythmia, 0);
    EXPECT_FALSE(DecodeAbiResult("00802850485B006C").Valid);
    EXPECT_FALSE(AbiLengthOk(0x80, Slice("00802850485B00")));
    EXPECT_TRUE(AbiLengthOk(0x40, Slice("0040")));
}

TEST(AbiMessage, WhichStatesAreAnsweredHow)
{
    for (int state : {0x40, 0x41, 0x60, 0x69, 0x80, 0x81, 0x82, 0x83, 0x84, 0x89, 0x8B, 0xB1})
        EXPECT_TRUE(AbiAcknowledged(state, false)) << state;
    for (int state : {0xB0, 0xC0, 0xF1, 0xF2, 0x00})
        EXPECT_FALSE(AbiAcknowledged(state, false)) << state;
    EXPECT_TRUE(AbiAnsweredWithClear(0xF1));
    EXPECT_TRUE(AbiAnsweredWithClear(0xF2));
    EXPECT_FALSE(AbiAnsweredWithClear(0x83));
    for (int state : {0x81, 0x82, 0x83, 0x89, 0x8B, 0xF1, 0xF2})
        EXPECT_TRUE(AbiIsDeviceError(state)) << state;
    for (int state : {0x80, 0x84, 0xB0, 0xC0})
        EXPECT_FALSE(AbiIsDeviceError(state)) << state;
}

TEST(AbiCommand, PwvTargetsAndCommand)
{
    EXPECT_EQ(AbiPwvTarget(40, 80), 93); // round(40 / 3 + 80)
    EXPECT_EQ(AbiPwvTarget(0, 40), 80);  // below 50
    EXPECT_EQ(AbiPwvTarget(30, 250), 260);
    EXPECT_EQ(AbiPwvTarget(41, 80), 94); // 93.67
    EXPECT_EQ(AbiPwvCommand({93, 93, 93, 93}), QByteArray("PWV5D5D5D5D\x03"));
    EXPECT_EQ(AbiPwvCommand({80, 5, 260, 93}), QByteArray("PWV5005104"
                                                          "5D\x03"));
}

TEST(AbiCommand, OutputReportHasIdZeroAndTheCommand)
{
    const QByteArray report = AbiOutputReport("STP");
    ASSERT_EQ(report.size(), 65);
    EXPECT_EQ(report.at(0), '\0');
    EXPECT_EQ(report.mid(1, 3), "STP");
    EXPECT_EQ(report.mid(4), QByteArray(61, '\0'));
    // More than 64 command bytes are cut, never written past the report.
    const QByteArray longReport = AbiOutputReport(QByteArray(80, 'X'));
    ASSERT_EQ(longReport.size(), 65);
    EXPECT_EQ(longReport.mid(1), QByteArray(64, 'X'));
}

TEST(AbiChannels, ReportBetweenTakeAndClearIsKept)
{
    AbiChannels channels;
    const QByteArray first =
        Slice("AR407878") + Slice("AL405050") + Slice("BR407070") + Slice("BL406060");
    channels.Store(first);
    const AbiChannels::Snapshot taken = channels.Take(chArmLeft);
    EXPECT_EQ(taken.State, 0x40);

    // The next report comes in while the message is handled.
    const QByteArray second = Slice("AR") + Slice("AL80285048") + Slice("BR") + Slice("BL");
    channels.Store(second);
    channels.Clear(chArmLeft, taken);
    EXPECT_EQ(channels.Take(chArmLeft).State, 0x80) << "the newer message was lost";

    // Without a newer report the channel is emptied.
    const AbiChannels::Snapshot again = channels.Take(chArmLeft);
    channels.Clear(chArmLeft, again);
    EXPECT_TRUE(channels.Take(chArmLeft).Text.isEmpty());
    // Other channels are left as they are.
    EXPECT_EQ(channels.Take(chArmRight).Text.left(2), "AR");
}

TEST(AbiCommand, WriteErrorTextAndTheCommandsThatReleaseThePressure)
{
    EXPECT_EQ(AbiWriteErrorText(QStringLiteral("Input/output error"), 5),
              QStringLiteral("WRITE ERROR: Input/output error (5)"));
    EXPECT_EQ(AbiWriteErrorText(QStringLiteral("No such device"), 0x13),
              QStringLiteral("WRITE ERROR: No such device (13)"));
    EXPECT_TRUE(AbiReleasesPressure("STP"));
    EXPECT_TRUE(AbiReleasesPressure("TEST OFF"));
    for (const QByteArray command : {"CLR", "STR", "CAL", "TEST ON", "STPX"})
        EXPECT_FALSE(AbiReleasesPressure(command)) << command.constData();
}
