// Home-monitor records, their checksum, the year rule and the model and time-scope tables.
#include "BibVelun.h"
#include "SimVelun.h"
#include "UntPressStartKey.h"
#include "UntTranslation.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

using namespace VelunWire;

namespace
{

// Turns a literal into a byte array so that records and trailers can be joined with +. It copies
// up to the first zero byte.
QByteArray B(const char *text)
{
    return QByteArray(text);
}

// 128/82 pulse 71, 30 December 10:00; 140/90 pulse 75 irregular, 31 December 18:00;
// 120/80 pulse 68, 2 January 08:00.
const QByteArray RecordDec30 = B("00000000012E52470000000C1E0A0005");
// The last two characters of each record hold its checksum as hex digits: 05 here, 04 in the
// January record.
const QByteArray RecordDec31 = B("0000000001325A4B0001000C1F120005");
const QByteArray RecordJan02 = B("00000000012850440000000102080004");

// A date without a time means noon, which the year-rule cases use for their moment of reading.
QDateTime At(int year, int month, int day, int hour = 12, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

} // namespace

TEST(VelunRecords, ChecksumIsTheXorOfCharacters11To30)
{
    // The expected values are the ones the records themselves end with, so computed and
    // transmitted checksum are compared.
    EXPECT_EQ(RecordChecksum(RecordDec30), 0x05);
    EXPECT_EQ(RecordChecksum(RecordDec31), 0x05);
    EXPECT_EQ(RecordChecksum(RecordJan02), 0x04);
    // The first ten characters are replaced by nines and the rest is kept from index 10 on. The
    // result stays 0x04, which shows that they do not enter the checksum.
    EXPECT_EQ(TDevVelun::RecordChecksum(B("9999999999") + RecordJan02.mid(10)),
              0x04); // 1-10 not counted
    // The literal is split because a hex escape takes every hex digit that follows: in one piece,
    // the C after \x02 would become part of the escape.
    EXPECT_EQ(Request(), B("\x02"
                           "CPC"
                           "\x03"));
    // The trailer has ten characters: the six of the model code, two blanks and 21.
    EXPECT_EQ(Trailer(0), B("KX4139  21"));
}

TEST(VelunRecords, DecodesRecordsAndTheDecemberJanuaryRule)
{
    const QByteArray buffer = RecordDec30 + RecordDec31 + RecordJan02 + "KY7285  21";
    EXPECT_EQ(TrailerModel(buffer), 2);
    // The records carry month and day but no year, so the moment of reading decides it. Read on 5
    // January 2010, 2 January is of 2010, and the December readings before it in the buffer belong
    // to 2009.
    const QVector<TMonitorMeasureRec> readings = DecodeRecords(buffer, At(2010, 1, 5));
    // A wrong count must stop the test here, as the lines below index the vector.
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

// A damaged record is dropped alone: the readings before and after it must still be decoded, in
// their order.
TEST(VelunRecords, ARecordWithAWrongChecksumIsLeftOut)
{
    QByteArray bad = RecordDec31;
    // Indexes 30 and 31 are characters 31 and 32, the checksum. It becomes 06 while the content
    // still gives 05.
    bad[30] = '0';
    bad[31] = '6';
    QByteArray notHex = RecordDec31;
    // The checksum now reads X5, which is no hex number; this must end like a wrong number, not in
    // a reading.
    notHex[30] = 'X';
    for (const QByteArray &middle : {bad, notHex}) {
        const QVector<TMonitorMeasureRec> readings =
            DecodeRecords(RecordDec30 + middle + RecordJan02 + "KX4139  21", At(2010, 1, 5));
        ASSERT_EQ(readings.size(), 2);
        EXPECT_EQ(readings[0].Sys, 128);
        EXPECT_EQ(readings[1].Sys, 120);
    }
}

TEST(VelunRecords, YearRule)
{
    // The time as a record carries it, without a year and with values no calendar has, such as
    // month 0 or hour 24.
    struct TTime {
        int month, day, hour, minute;
    };
    // Within a buffer, a date that lies earlier in the calendar than the one before it means that
    // a year has turned. Read on 15 January 2012, the sequence 10 December, 5 January, 20
    // December, 10 January turns twice and gives 2010, 2011, 2011 and 2012.
    const struct {
        const char *name;
        QDateTime now;
        QVector<TTime> times;
        // Skipped records have no entry here, so this list can be shorter than times: of 28
        // February, 29 February and 1 March in 2025, two dates remain.
        QVector<QDateTime> expected;
    } cases[] = {
        {"December to January, read in June",
         At(2010, 6, 1),
         {{12, 30, 10, 0}, {12, 31, 18, 0}, {1, 2, 8, 0}},
         {At(2009, 12, 30, 10), At(2009, 12, 31, 18), At(2010, 1, 2, 8)}},
        {"December read in January",
         At(2011, 1, 3, 9),
         {{12, 20, 7, 0}, {12, 27, 19, 30}},
         {At(2010, 12, 20, 7), At(2010, 12, 27, 19, 30)}},
        {"at now and a minute after now",
         At(2010, 3, 10, 8),
         {{3, 10, 8, 0}, {3, 10, 8, 1}},
         {At(2009, 3, 10, 8), At(2009, 3, 10, 8, 1)}},
        {"29 February after now is last year's",
         At(2025, 1, 10),
         {{2, 29, 10, 0}, {1, 5, 9, 0}},
         {At(2024, 2, 29, 10), At(2025, 1, 5, 9)}},
        {"29 February of a year without it is skipped",
         At(2025, 3, 10),
         {{2, 28, 10, 0}, {2, 29, 10, 0}, {3, 1, 10, 0}},
         {At(2025, 2, 28, 10), At(2025, 3, 1, 10)}},
        {"month 0 and hour 24 are skipped",
         At(2025, 6, 1),
         {{5, 1, 8, 0}, {0, 3, 8, 0}, {5, 2, 24, 0}, {5, 3, 8, 0}},
         {At(2025, 5, 1, 8), At(2025, 5, 3, 8)}},
        {"29 February moved into a year without it is dropped",
         At(2024, 3, 10),
         {{2, 29, 10, 0}, {1, 5, 9, 0}},
         {At(2024, 1, 5, 9)}},
        {"two turns of the year",
         At(2012, 1, 15),
         {{12, 10, 8, 0}, {1, 5, 8, 0}, {12, 20, 8, 0}, {1, 10, 8, 0}},
         {At(2010, 12, 10, 8), At(2011, 1, 5, 8), At(2011, 12, 20, 8), At(2012, 1, 10, 8)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray buffer;
        // The measured values are the same in each record; the cases differ in their times.
        for (const TTime &t : c.times)
            buffer += TSimVelun::Record(120, 80, 60, 0, 0, t.month, t.day, t.hour, t.minute);
        buffer += "KX4139  21";
        QVector<QDateTime> dates;
        for (const TMonitorMeasureRec &reading : DecodeRecords(buffer, c.now))
            dates.append(reading.DateTime);
        // Comparing whole vectors checks the count and the order along with the years.
        EXPECT_EQ(dates, c.expected);
    }
}

TEST(VelunRecords, NoReadingLiesAfterNow)
{
    // Every day of a leap year and the year after, read out on every first of a month.
    for (int nowMonth = 1; nowMonth <= 12; ++nowMonth) {
        // Half an hour after midnight, so a record of 00:00 on this same day would already lie in
        // the past.
        const QDateTime now = At(2025, nowMonth, 1, 0, 30);
        QByteArray buffer;
        // One record per week from January 2024 up to the day before the reading at the latest.
        // For December 2025 that makes 100 records over almost two years, so the year has to turn
        // inside the buffer.
        for (QDate d(2024, 1, 1); d < now.date(); d = d.addDays(7))
            buffer += TSimVelun::Record(120, 80, 60, 0, 0, d.month(), d.day(), 0, 0);
        for (const TMonitorMeasureRec &reading : DecodeRecords(buffer, now))
            EXPECT_LE(reading.DateTime, now) << reading.DateTime.toString().toStdString();
    }
}

// Model codes are matched without regard to case. An unknown or empty code gives 0, the index of
// the first model, so 0 alone does not tell that a code was recognised.
TEST(VelunModels, CodesAndDeviceCharacters)
{
    const struct {
        const char *code;
        int index;
    } codes[] = {{"KX4139", 0}, {"KY2960", 1}, {"KY7285", 2}, {"ky7285", 2},
                 {"kY2960", 1}, {"KY7286", 0}, {"", 0}};
    for (const auto &c : codes)
        EXPECT_EQ(ModelIndexOfCode(c.code), c.index) << c.code;

    // The characters 3 and 2 belong to no model of this table and fall back to 0, as an empty
    // string does.
    const struct {
        const char *ch;
        int index;
    } chars[] = {{"C", 0}, {"U", 1}, {"L", 2}, {"3", 0}, {"2", 0}, {"", 0}};
    for (const auto &c : chars)
        EXPECT_EQ(ModelIndexOfDeviceChar(QString::fromLatin1(c.ch)), c.index) << c.ch;

    EXPECT_EQ(VelunModelNames[0], QStringLiteral("velun PC"));
    EXPECT_EQ(VelunModelNames[1], QStringLiteral("Corvane PC3"));
    EXPECT_EQ(VelunModelNames[2], QStringLiteral("Corvane PC2"));
    EXPECT_EQ(VelunDeviceChars[2], QStringLiteral("L"));
    // The trailer is looked for at the very end of the buffer, whatever stands before it. One
    // character too few or a blank too many gives -1, which differs from the 0 of an unknown code.
    EXPECT_EQ(TrailerModel(B("xxKX4139  21")), 0);
    EXPECT_EQ(TrailerModel(B("xxKY2960  21")), 1);
    EXPECT_EQ(TrailerModel(B("xxKY2960  2")), -1);
    EXPECT_EQ(TrailerModel(B("xxKY2960  21 ")), -1);
}

TEST(VelunTimeScopes, CodesNamesAndIndexes)
{
    // Unknown and empty codes fall back to index 0, the automatic scope.
    const struct {
        const char *code;
        int index;
    } cases[] = {{"AU", 0}, {"DY", 1}, {"WK", 2}, {"MN", 3},
                 {"QT", 4}, {"YR", 5}, {"XX", 0}, {"", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(TimeScopeIndex(QString::fromLatin1(c.code)), c.index) << c.code;

    // The scope names are shared strings that UpdateStrings replaces. Without a dispatcher they
    // are German.
    UpdateStrings(TsiLang(DataModuleTableName(), nullptr, nullptr));
    QComboBox combo;
    FillTimeScopeNames(&combo);
    ASSERT_EQ(combo.count(), 6);
    const QStringList names = {"Auto", "Tag", "Woche", "Monat", "Quartal", "Jahr"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(combo.itemText(i), names[i]);
        // The item data carries the index, so a scope can be read from the box independently of
        // the language.
        EXPECT_EQ(combo.itemData(i).toInt(), i);
    }

    TsiLangDispatcher dispatcher;
    dispatcher.SetActiveLanguage(langEnglish);
    // The names must be replaced before the second box is filled, since filling takes over the
    // strings of that moment.
    UpdateStrings(TsiLang(DataModuleTableName(), nullptr, &dispatcher));
    QComboBox english;
    FillTimeScopeNames(&english);
    EXPECT_EQ(english.itemText(4), QStringLiteral("Quarter"));
    // Back to the German strings, as the dispatcher is local and later tests share the same table.
    UpdateStrings(TsiLang(DataModuleTableName(), nullptr, nullptr));
}

TEST(VelunStartKeyWindow, TextsInGermanAndEnglish)
{
    // Without a dispatcher the window shows its German texts.
    TFrmPressStartKey german;
    EXPECT_EQ(german.windowTitle(), QStringLiteral("Transfer Data"));
    EXPECT_EQ(german.Label1->text(),
              QStringLiteral("Bitte drücken Sie am Messgerät die START/STOP-Taste"));
    EXPECT_EQ(german.Label2->text(), QStringLiteral("(Innerhalb"));
    EXPECT_EQ(german.LblSeconds->text(), QStringLiteral("6"));
    EXPECT_EQ(german.Label4->text(), QStringLiteral("Sekunden)"));
    EXPECT_EQ(german.LblReadingData->text(), QStringLiteral("Daten werden gelesen..."));
    EXPECT_EQ(german.BtnCancel->text(), QStringLiteral("Abbrechen"));
    // The window itself is never shown, so isVisible would be false for each label. isVisibleTo
    // tells whether this one was hidden on purpose.
    EXPECT_FALSE(german.LblReadingData->isVisibleTo(&german));
    EXPECT_EQ(german.size(), QSize(339, 125));

    TsiLangDispatcher dispatcher;
    dispatcher.SetActiveLanguage(langEnglish);
    // The language is already active when the window is constructed, so its texts are English from
    // the start.
    TFrmPressStartKey english(nullptr, &dispatcher);
    EXPECT_EQ(english.windowTitle(), QStringLiteral("Transfer Data"));
    EXPECT_EQ(english.Label1->text(),
              QStringLiteral("Please press the START/STOP button on the measuring device"));
    EXPECT_EQ(english.Label2->text(), QStringLiteral("(Within"));
    EXPECT_EQ(english.Label4->text(), QStringLiteral("seconds)"));
    // The English text ends in the single ellipsis character, the German one in three dots.
    EXPECT_EQ(english.LblReadingData->text(), QStringLiteral("Reading data…"));
    EXPECT_EQ(english.BtnCancel->text(), QStringLiteral("Cancel"));
}
