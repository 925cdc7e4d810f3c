// Reading a date-time out of a text laid out like a picture ("DD.MM.YYYY", "YYYY-MM-DD HH:NN:SS").
//
// Date-times are QDateTime in local time. The date-time value 0 of the system (no date, no
// time) is the null QDateTime; a time without a date lies on ZeroDate().
#pragma once

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>

// The day on which a date-time that carries only a time of day lies (30 December 1899).
QDate ZeroDate();

// The date-time read from text with the picture's fields DD, MM, YYYY, YY, HH, NN (minutes) and
// SS, each taken from the text at the position where it stands in the picture. Null for an empty
// picture or text, and for any invalid date or time. YY alone means 2000 + YY below 81, else
// 1900 + YY.
QDateTime PictureToDateTime(const QString &picture, const QString &text);

// A short date format (Qt's "dd.MM.yy" as well as "DD.MM.YY") reduced to a picture: upper-cased,
// only the characters of "DMY.:-/'_+*" kept, a two-digit year widened to "YYYY".
QString DatePictureFromFormat(const QString &shortDateFormat);

// The user's time separator (from the system locale's short time format; ":" when it has none).
QChar UserTimeSeparator();

// The user's short date format reduced to a picture; set when the program starts.
extern QString DatePicture;
