/*
 * Turns text into a date-time by position: each field is looked up in the picture, and the same
 * columns are cut out of the text. Missing or unreadable fields count as 0, which then decides
 * between a full date-time, a bare time on ZeroDate() and null.
 */
#include "DatePicture.h"

#include <QLocale>
#include <QTime>

QDate ZeroDate()
{
    return QDate(1899, 12, 30);
}

namespace
{

// The number standing in text where field stands in picture, as long as the field; 0 when the
// field is not in the picture or the text there is no number.
int PictureField(const QString &picture, const QString &text, const QString &field)
{
    const qsizetype at = picture.indexOf(field);
    if (at < 0)
        return 0;
    bool ok = false;
    const int value = text.mid(at, field.size()).toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

QDateTime PictureToDateTime(const QString &picture, const QString &text)
{
    if (picture.isEmpty() || text.isEmpty())
        return QDateTime();
    QString pic = picture.toUpper();
    // Quotes are dropped from the picture only, so the text must have no quotes in those places or
    // the columns no longer match.
    pic.remove(QLatin1Char('"'));

    const int day = PictureField(pic, text, QStringLiteral("DD"));
    const int month = PictureField(pic, text, QStringLiteral("MM"));
    int year = PictureField(pic, text, QStringLiteral("YYYY"));
    // Without a usable four-digit year the two-digit one decides: 80 gives 2080, 81 gives 1981,
    // and a picture without a year gives 2000.
    if (year == 0) {
        const int shortYear = PictureField(pic, text, QStringLiteral("YY"));
        year = shortYear < 81 ? 2000 + shortYear : 1900 + shortYear;
    }
    const int hour = PictureField(pic, text, QStringLiteral("HH"));
    const int minute = PictureField(pic, text, QStringLiteral("NN"));
    const int second = PictureField(pic, text, QStringLiteral("SS"));

    // Stays in place when day or month reads 0, so "08:30" with "HH:NN" becomes 08:30 on this day.
    QDate date = ZeroDate();
    if (day != 0 && month != 0 && year != 0) {
        if (year < 1 || year > 9999)
            return QDateTime();
        date = QDate(year, month, day);
        if (!date.isValid())
            return QDateTime();
    }
    if (!QTime::isValid(hour, minute, second, 0))
        return QDateTime();
    const QTime time(hour, minute, second);
    if (date == ZeroDate() && time == QTime(0, 0))
        return QDateTime(); // the date-time value 0
    return QDateTime(date, time);
}

QString DatePictureFromFormat(const QString &shortDateFormat)
{
    static const QString allowed = QStringLiteral("DMY.:-/'_+*");
    QString picture;
    for (QChar ch : shortDateFormat.toUpper())
        if (allowed.contains(ch))
            picture += ch;
    // Widening happens at the first "YY", so "dd.MM.yy" ends as "DD.MM.YYYY".
    if (!picture.contains(QLatin1String("YYYY"))) {
        const qsizetype at = picture.indexOf(QLatin1String("YY"));
        if (at >= 0)
            picture.insert(at, QLatin1String("YY"));
    }
    return picture;
}

QChar UserTimeSeparator()
{
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    for (QChar ch : format)
        if (!ch.isLetter() && !ch.isSpace() && ch != QLatin1Char('\''))
            return ch;
    return QLatin1Char(':');
}

// Initialised dynamically, so static initialisers in other source files must not rely on it being
// filled.
QString DatePicture = DatePictureFromFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
