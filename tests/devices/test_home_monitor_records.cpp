// Home-monitor records, their checksum, the year rule and the model and time-scope tables.
#include "HomeMonitorDevice.h"
#include "PressStartKeyDialog.h"
#include "SimVelun.h"
#include "TextFit.h"
#include "Translation.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

using namespace VelunWire;

namespace
{

// Feeds handwritten and simulated monitor records through the decoder and compares the readings,
// their dates and the count of undated ones with fixed expectations. A record carries month, day,
// hour and minute but no year, so the tests pass the computer's clock in as an argument and do not
// depend on the day they run. The remaining tests check the lookups that turn codes into table
// indexes, and the German and English texts. The time-scope names live in strings shared between
// tests, so the test that switches them to English puts German back at its end.
QByteArray B(const char *text)
{
    return QByteArray(text);
}

// 128/82 pulse 71, 30 December 10:00; 140/90 pulse 75 irregular, 31 December 18:00;
// 120/80 pulse 68, 2 January 08:00.
const QByteArray RecordDec30 = B("00000000012E52470000000C1E0A0005");
// A record is 32 hex characters. After the first ten, 32 5A 4B are 50, 90 and 75: the first is the
// pressure difference, so the upper value is 50 + 90 = 140. The later 01 marks the irregular
// pulse, 0C 1F 12 00 is month 12, day 31, 18:00, and the final 05 is the checksum.
const QByteArray RecordDec31 = B("0000000001325A4B0001000C1F120005");
const QByteArray RecordJan02 = B("00000000012850440000000102080004");

// Builds a local date and time. Without a time it is noon, so At(2026, 1, 15) in the year table
// means 15 January 12:00.
QDateTime At(int year, int month, int day, int hour = 12, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

} // namespace

// The checksum XORs the character codes, not the values of the hex pairs. In the 2 January record
// the pairs 28, 50, 01, 02 and 08 give 0x0A, 0x05, 0x01, 0x02 and 0x08, pairs of equal characters
// cancel out, and the XOR of the five is 0x04.
TEST(VelunRecords, ChecksumIsTheXorOfCharacters11To30)
{
    EXPECT_EQ(RecordChecksum(RecordDec30), 0x05);
    EXPECT_EQ(RecordChecksum(RecordDec31), 0x05);
    EXPECT_EQ(RecordChecksum(RecordJan02), 0x04);
    EXPECT_EQ(HomeMonitorDevice::RecordChecksum(B("9999999999") + RecordJan02.mid(10)),
              0x04); // 1-10 not counted
    // The literal is split because C is a hex digit: in one piece, the escape after the backslash
    // would swallow it as part of the number.
    EXPECT_EQ(Request(), B("\x02"
                           "CPC"
                           "\x03"));
    EXPECT_EQ(Trailer(0), B("KX4139  21"));
}

// The year is found from the newest record backwards. 2 January lies before 5 January 2010 and
// gets 2010; 31 December cannot come before 2 January of the same year, so it and 30 December get
// 2009.
TEST(VelunRecords, DecodesRecordsAndTheDecemberJanuaryRule)
{
    const QByteArray buffer = RecordDec30 + RecordDec31 + RecordJan02 + "KY7285  21";
    EXPECT_EQ(TrailerModel(buffer), 2);
    const QVector<MonitorReading> readings = DecodeRecords(buffer, At(2010, 1, 5));
    ASSERT_EQ(readings.size(), 3);
    EXPECT_EQ(readings[0].DateTime, At(2009, 12, 30, 10, 0));
    EXPECT_EQ(readings[1].DateTime, At(2009, 12, 31, 18, 0));
    EXPECT_EQ(readings[2].DateTime, At(2010, 1, 2, 8, 0));
    EXPECT_EQ(readings[1].Sys, 140);
    EXPECT_EQ(readings[1].Dia, 90);
    EXPECT_EQ(readings[1].Pulse, 75);
    EXPECT_EQ(readings[1].Error, 0);
    EXPECT_EQ(readings[1].Ihb, 1);
    EXPECT_EQ(readings[1].Checksum, 5);
    EXPECT_EQ(readings[2].Sys, 120);
}

TEST(VelunRecords, ARecordWithAWrongChecksumIsLeftOut)
{
    // Writing to the copy detaches it, so the constant shared with the other tests keeps its
    // value.
    QByteArray bad = RecordDec31;
    // Indexes 30 and 31 are characters 31 and 32, the stored checksum. They lie outside the summed
    // range, so the data still gives 05 while the record now claims 06.
    bad[30] = '0';
    bad[31] = '6';
    QByteArray notHex = RecordDec31;
    notHex[30] = 'X';
    // A checksum that does not match and one that is not a hex number have the same effect: the
    // middle record is dropped and the ones around it are still decoded and dated.
    for (const QByteArray &middle : {bad, notHex}) {
        const QVector<MonitorReading> readings =
            DecodeRecords(RecordDec30 + middle + RecordJan02 + "KX4139  21", At(2010, 1, 5));
        ASSERT_EQ(readings.size(), 2);
        EXPECT_EQ(readings[0].Sys, 128);
        EXPECT_EQ(readings[1].Sys, 120);
    }
}

// The newest reading gets the latest year that does not put it more than about a day past the
// computer's clock. An older reading keeps the year of the one after it, unless its month and day
// would then be later; in that case it drops back a year. With 10 January 2026 last, 20 December
// becomes 2025, 5 January stays 2025 and 10 December becomes 2024.
TEST(VelunRecords, YearRule)
{
    // Plain numbers instead of a QDateTime, so that month 0, hour 24 or 29 February can be put
    // into a record as they are.
    struct TimeCase {
        int month, day, hour, minute;
    };
    const struct {
        const char *name;
        QDateTime now;
        QVector<TimeCase> times; // oldest first, as the monitor sends them
        QVector<QDateTime> expected;
        // Readings that form no date in the year found for them. They are missing from expected
        // and do not shift their neighbours: with 29 February 2025 left out, 28 February still
        // gets 2025.
        int undated;
    } cases[] = {
        {"monitor clock 5 minutes ahead",
         At(2025, 6, 15, 12),
         {{6, 14, 8, 0}, {6, 15, 12, 5}},
         {At(2025, 6, 14, 8), At(2025, 6, 15, 12, 5)},
         0},
        {"monitor clock 23 hours ahead",
         At(2025, 6, 15, 12),
         {{6, 15, 8, 0}, {6, 16, 11, 0}},
         {At(2025, 6, 15, 8), At(2025, 6, 16, 11)},
         0},
        {"monitor clock 2 days ahead",
         At(2025, 6, 15, 12),
         {{6, 16, 8, 0}, {6, 17, 12, 0}},
         {At(2024, 6, 16, 8), At(2024, 6, 17, 12)},
         0},
        {"December readings read out on 3 January",
         At(2026, 1, 3, 9),
         {{12, 20, 7, 0}, {12, 27, 19, 30}},
         {At(2025, 12, 20, 7), At(2025, 12, 27, 19, 30)},
         0},
        {"a sequence crossing New Year read in January",
         At(2026, 1, 15),
         {{12, 30, 10, 0}, {12, 31, 18, 0}, {1, 2, 8, 0}},
         {At(2025, 12, 30, 10), At(2025, 12, 31, 18), At(2026, 1, 2, 8)},
         0},
        {"readings spanning two New Years",
         At(2026, 1, 15),
         {{12, 10, 8, 0}, {1, 5, 8, 0}, {12, 20, 8, 0}, {1, 10, 8, 0}},
         {At(2024, 12, 10, 8), At(2025, 1, 5, 8), At(2025, 12, 20, 8), At(2026, 1, 10, 8)},
         0},
        {"New Year, monitor clock a minute ahead",
         At(2025, 12, 31, 23, 59),
         {{12, 31, 23, 50}, {1, 1, 0, 0}},
         {At(2025, 12, 31, 23, 50), At(2026, 1, 1, 0, 0)},
         0},
        {"New Year, monitor clock a minute behind",
         At(2026, 1, 1, 0, 0),
         {{12, 31, 23, 30}, {12, 31, 23, 59}},
         {At(2025, 12, 31, 23, 30), At(2025, 12, 31, 23, 59)},
         0},
        {"28 Feb, 29 Feb, 1 Mar read in a year without 29 February",
         At(2025, 3, 10),
         {{2, 28, 10, 0}, {2, 29, 10, 0}, {3, 1, 10, 0}},
         {At(2025, 2, 28, 10), At(2025, 3, 1, 10)},
         1},
        {"29 February of the leap year before",
         At(2025, 1, 10),
         {{2, 29, 10, 0}, {1, 5, 9, 0}},
         {At(2024, 2, 29, 10), At(2025, 1, 5, 9)},
         0},
        {"29 February falling into a year without it",
         At(2024, 3, 10),
         {{2, 29, 10, 0}, {1, 5, 9, 0}},
         {At(2024, 1, 5, 9)},
         1},
        {"a single reading", At(2025, 6, 15, 12), {{3, 1, 9, 0}}, {At(2025, 3, 1, 9)}, 0},
        {"month 0 and hour 24 name no date",
         At(2025, 6, 1),
         {{5, 1, 8, 0}, {0, 3, 8, 0}, {5, 2, 24, 0}, {5, 3, 8, 0}},
         {At(2025, 5, 1, 8), At(2025, 5, 3, 8)},
         2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray buffer;
        for (const TimeCase &t : c.times)
            buffer += SimVelun::Record(120, 80, 60, 0, 0, t.month, t.day, t.hour, t.minute);
        buffer += "KX4139  21";
        // Starts at a value no count can have, so a decoder that leaves it unset fails even where
        // 0 is expected.
        int undated = -1;
        QVector<QDateTime> dates;
        for (const MonitorReading &reading : DecodeRecords(buffer, c.now, &undated))
            dates.append(reading.DateTime);
        EXPECT_EQ(dates, c.expected);
        EXPECT_EQ(undated, c.undated);
    }
}

// The hardest day is 1 January 2024: the readings start on 25 December 2023 at 18:00, and a
// computer 23 hours behind shows 31 December 2023 13:00. The newest reading then lies 23 hours in
// the future and must still get 2024.
TEST(VelunRecords, NoClockDifferenceBelowADayMovesAReadingToAnotherYear)
{
    // A week of readings every 6 hours up to the monitor's "now", read out by a computer whose
    // clock differs from the monitor's by up to 23 hours either way, on every day of a leap year.
    for (QDate day(2024, 1, 1); day.year() == 2024; day = day.addDays(1)) {
        const QDateTime monitorNow(day, QTime(12, 0));
        QVector<QDateTime> taken;
        QByteArray buffer;
        // 28 readings with 27 steps of 6 hours, so the first is 6 days and 18 hours before noon.
        // Counting down writes the oldest first, the order the year rule relies on.
        for (int i = 27; i >= 0; --i) {
            const QDateTime at = monitorNow.addSecs(-qint64(i) * 6 * 3600);
            taken.append(at);
            const QDate d = at.date();
            buffer += SimVelun::Record(120, 80, 60, 0, 0, d.month(), d.day(), at.time().hour(),
                                       at.time().minute());
        }
        // One buffer is decoded against five clocks. The records hold the monitor's time, so the
        // expected dates are the same for the five.
        for (const int hours : {-23, -1, 0, 1, 23}) {
            const QDateTime pcNow = monitorNow.addSecs(qint64(hours) * 3600);
            int undated = -1;
            QVector<QDateTime> dates;
            for (const MonitorReading &reading : DecodeRecords(buffer, pcNow, &undated))
                dates.append(reading.DateTime);
            // Stops at the first failure, as a broken rule could otherwise report hundreds of
            // days. The message names the day and the clock difference.
            ASSERT_EQ(dates, taken) << day.toString(Qt::ISODate).toStdString() << " " << hours;
            ASSERT_EQ(undated, 0);
        }
    }
}

// The lookup by code ignores case and gives 0 for an unknown or empty code, so 0 alone does not
// show that a code was recognised. TrailerModel differs: it returns -1 when it finds no trailer.
TEST(VelunModels, CodesAndDeviceCharacters)
{
    const struct {
        const char *code;
        int index;
    } codes[] = {{"KX4139", 0}, {"KY2960", 1}, {"KY7285", 2}, {"ky7285", 2},
                 {"kY2960", 1}, {"KY7286", 0}, {"", 0}};
    for (const auto &c : codes)
        EXPECT_EQ(ModelIndexOfCode(c.code), c.index) << c.code;

    const struct {
        const char *ch;
        int index;
    } chars[] = {{"C", 0}, {"U", 1}, {"L", 2}, {"3", 0}, {"2", 0}, {"", 0}};
    for (const auto &c : chars)
        EXPECT_EQ(ModelIndexOfDeviceChar(QString::fromLatin1(c.ch)), c.index) << c.ch;

    // The tables share the index that the lookups return: KY7285 and L both give 2, which is
    // Corvane PC2.
    EXPECT_EQ(VelunModelNames[0], QStringLiteral("velun PC"));
    EXPECT_EQ(VelunModelNames[1], QStringLiteral("Corvane PC3"));
    EXPECT_EQ(VelunModelNames[2], QStringLiteral("Corvane PC2"));
    EXPECT_EQ(VelunDeviceChars[2], QStringLiteral("L"));
    // What stands before the trailer is ignored, but the trailer must be complete and at the very
    // end: one character short or one blank too many gives -1.
    EXPECT_EQ(TrailerModel(B("xxKX4139  21")), 0);
    EXPECT_EQ(TrailerModel(B("xxKY2960  21")), 1);
    EXPECT_EQ(TrailerModel(B("xxKY2960  2")), -1);
    EXPECT_EQ(TrailerModel(B("xxKY2960  21 ")), -1);
}

TEST(VelunTimeScopes, CodesNamesAndIndexes)
{
    const struct {
        const char *code;
        int index;
    } cases[] = {{"AU", 0}, {"DY", 1}, {"WK", 2}, {"MN", 3},
                 {"QT", 4}, {"YR", 5}, {"XX", 0}, {"", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(TimeScopeIndex(QString::fromLatin1(c.code)), c.index) << c.code;

    // The names must be loaded before the combo box is filled, because filling takes the strings
    // current at that moment. Without a dispatcher they are German.
    UpdateStrings(FormTranslator(DataModuleTableName(), nullptr, nullptr));
    QComboBox combo;
    FillTimeScopeNames(&combo);
    ASSERT_EQ(combo.count(), 6);
    const QStringList names = {"Auto", "Tag", "Woche", "Monat", "Quartal", "Jahr"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(combo.itemText(i), names[i]);
        EXPECT_EQ(combo.itemData(i).toInt(), i);
    }

    LanguageSwitcher dispatcher;
    dispatcher.SetActiveLanguage(langEnglish);
    UpdateStrings(FormTranslator(DataModuleTableName(), nullptr, &dispatcher));
    QComboBox english;
    FillTimeScopeNames(&english);
    EXPECT_EQ(english.itemText(4), QStringLiteral("Quarter"));
    // The strings outlive this test, so without this line later tests would find English names.
    UpdateStrings(FormTranslator(DataModuleTableName(), nullptr, nullptr));
}

TEST(VelunStartKeyWindow, TextsInGermanAndEnglish)
{
    PressStartKeyDialog german;
    EXPECT_EQ(german.windowTitle(), QStringLiteral("Transfer Data"));
    EXPECT_EQ(german.Label1->text(),
              QStringLiteral("Bitte drücken Sie am Messgerät die START/STOP-Taste"));
    EXPECT_EQ(german.Label2->text(), QStringLiteral("(Innerhalb"));
    EXPECT_EQ(german.LblSeconds->text(), QStringLiteral("6"));
    EXPECT_EQ(german.Label4->text(), QStringLiteral("Sekunden)"));
    EXPECT_EQ(german.LblReadingData->text(), QStringLiteral("Daten werden gelesen..."));
    EXPECT_EQ(german.BtnCancel->text(), QStringLiteral("Abbrechen"));
    // The dialog is not shown here, so isVisible would be false even for a label that is not
    // hidden. isVisibleTo tells whether the label would appear along with the dialog.
    EXPECT_FALSE(german.LblReadingData->isVisibleTo(&german));
    // The design size at the least, and room for the whole request in the language.
    const auto holdsItsTexts = [](PressStartKeyDialog &form) {
        EXPECT_GE(form.width(), 339);
        EXPECT_GE(form.height(), 125);
        EXPECT_EQ(form.minimumSize(), form.maximumSize()); // a fixed size, as designed
        // Lays the widgets out at once. A dialog that was not shown may still have provisional
        // label widths, and the comparison below would mean nothing.
        form.layout()->activate();
        EXPECT_GE(form.Label1->width(),
                  form.Label1->fontMetrics().horizontalAdvance(form.Label1->text()))
            << form.Label1->text().toStdString();
        EXPECT_GE(form.width(), TitleBarWidth(&form));
    };
    holdsItsTexts(german);

    // Declared before the dialog that receives its address, so it is destroyed after it.
    LanguageSwitcher dispatcher;
    dispatcher.SetActiveLanguage(langEnglish);
    PressStartKeyDialog english(nullptr, &dispatcher);
    EXPECT_EQ(english.windowTitle(), QStringLiteral("Transfer Data"));
    EXPECT_EQ(english.Label1->text(),
              QStringLiteral("Please press the START/STOP button on the measuring device"));
    EXPECT_EQ(english.Label2->text(), QStringLiteral("(Within"));
    EXPECT_EQ(english.Label4->text(), QStringLiteral("seconds)"));
    EXPECT_EQ(english.LblReadingData->text(), QStringLiteral("Reading data…"));
    EXPECT_EQ(english.BtnCancel->text(), QStringLiteral("Cancel"));
    holdsItsTexts(english);
}
