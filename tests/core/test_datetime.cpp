// Reading date-times out of texts laid out like pictures, and the user's date picture.
#include "DatePicture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// The hour, minute and second default to 0, so a date alone stands for midnight, which is what a
// picture without time fields must give.
QDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

} // namespace

TEST(DateTime, PictureToDateTimeReadsFieldsByPosition)
{
    struct Case {
        QString picture, text;
        QDateTime expected; // null: the value 0
    };
    // The cases fix where two-digit years change century: 80 becomes 2080, 81 becomes 1981. Quotes
    // in a picture take up no position; if they did, DD would read "7." from "07.08.2010". One
    // field out of range, such as hour 24 or minute 60, voids the whole value. A time without a
    // date falls on ZeroDate(), except 00:00, which is the value 0 and so null. Milliseconds are
    // dropped.
    const std::vector<Case> cases = {
        {"YYYY-MM-DD", "2009-02-28", At(2009, 2, 28)},
        {"YYYY-MM-DD", "2009-02-30", QDateTime()},
        {"DD.MM.YY", "05.03.80", At(2080, 3, 5)},
        {"DD.MM.YY", "05.03.81", At(1981, 3, 5)},
        {"DD.MM.YY", "05.03.00", At(2000, 3, 5)},
        {"DD.MM.YYYY", "29.02.2000", At(2000, 2, 29)},
        {"dd.mm.yyyy", "01.12.1999", At(1999, 12, 1)},
        {"\"DD\".MM.YYYY", "07.08.2010", At(2010, 8, 7)},
        {"YYYY-MM-DD HH:NN:SS.ZZZ", "2024-06-01 13:45:59.987", At(2024, 6, 1, 13, 45, 59)},
        {"YYYY-MM-DD HH:NN:SS", "2024-06-01 24:00:00", QDateTime()},
        {"YYYY-MM-DD HH:NN:SS", "2024-06-01 10:60:00", QDateTime()},
        {"HH:NN", "12:30", QDateTime(ZeroDate(), QTime(12, 30))},
        {"HH:NN", "00:00", QDateTime()},
        {"DD.MM.YYYY", "xx.03.2020", QDateTime()}, // no day: no date, and no time either
        {"DD.MM.YYYY HH", "xx.03.2020 07", QDateTime(ZeroDate(), QTime(7, 0))},
        {"", "2020-01-01", QDateTime()},
        {"YYYY-MM-DD", "", QDateTime()},
        {"YYYY-MM-DD", "2020-01", QDateTime()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PictureToDateTime(c.picture, c.text), c.expected)
            << c.picture.toStdString() << " / " << c.text.toStdString();
}

TEST(DateTime, DatePictureWidensTwoDigitYears)
{
    struct Case {
        QString format, picture;
    };
    // Only the year is widened: "M/d/yy" keeps its single M and D. Spaces drop out, so "d. MMMM
    // yyyy" becomes "D.MMMMYYYY".
    const std::vector<Case> cases = {
        {"dd.MM.yy", "DD.MM.YYYY"},   {"M/d/yy", "M/D/YYYY"},         {"yyyy-MM-dd", "YYYY-MM-DD"},
        {"dd.MM.yyyy", "DD.MM.YYYY"}, {"d. MMMM yyyy", "D.MMMMYYYY"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DatePictureFromFormat(c.format), c.picture) << c.format.toStdString();
    EXPECT_TRUE(DatePicture.contains(QLatin1String("YYYY"))) << DatePicture.toStdString();
}

TEST(DateTime, TimeSeparatorIsNoLetter)
{
    // The check is on the kind of character, not on a fixed one, so both ":" and "." pass.
    const QChar separator = UserTimeSeparator();
    EXPECT_FALSE(separator.isLetterOrNumber());
    EXPECT_FALSE(separator.isSpace());
}
