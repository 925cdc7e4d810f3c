/*
 * Implements the part of a settings store that does not depend on where the values are kept:
 * splitting key texts and converting typed values to and from text. Typed reads parse what
 * ReadString returns and typed writes format a text for WriteString, so a concrete store gets them
 * by supplying the text operations. Integer reads fall back to the default inside the key. The
 * list helpers convert between items and line-separated text.
 */
#include "SettingsStore.h"

#include "DatePicture.h"
#include "StringUtils.h"

namespace
{

const QString KeySeparator = QStringLiteral("\r");

// Decimal, or hexadecimal after "0x"/"0X" (at least one digit), within bits (32 or 64).
bool ParseSettingInt(const QString &text, int bits, qint64 &value)
{
    bool ok = false;
    if (text.size() >= 3 && text.at(0) == QLatin1Char('0') &&
        (text.at(1) == QLatin1Char('x') || text.at(1) == QLatin1Char('X'))) {
        // Digits are checked one by one because the number conversion alone would tolerate extras
        // such as leading blanks.
        const QString digits = text.mid(2);
        for (QChar ch : digits)
            if (!ch.isDigit() && !QStringLiteral("abcdefABCDEF").contains(ch))
                return false;
        const qulonglong pattern = digits.toULongLong(&ok, 16);
        if (!ok || (bits == 32 && pattern > 0xFFFFFFFFULL))
            return false;
        // The digits are a bit pattern, so the top bit is the sign: "0xFFFFFFFF" gives -1 with 32
        // bits but 4294967295 with 64.
        value = bits == 32 ? qint64(qint32(quint32(pattern))) : qint64(pattern);
        return true;
    }
    if (bits == 32)
        value = text.toInt(&ok, 10);
    else
        value = text.toLongLong(&ok, 10);
    return ok;
}

// CR LF must be replaced first; otherwise its CR would become a line break of its own and double
// the line.
QString NormaliseLineBreaks(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// An invalid value is written as the zero date. The pattern must keep the layout of
// DatePictureOfStore, which ReadDate parses.
QString DateText(const QDateTime &value)
{
    return (value.isValid() ? value.date() : ZeroDate()).toString(QStringLiteral("yyyy-MM-dd"));
}

const QString DatePictureOfStore = QStringLiteral("YYYY-MM-DD");
const QString DateTimePictureOfStore = QStringLiteral("YYYY-MM-DD HH:NN:SS.ZZZ");

} // namespace

QString KeySection(const QString &key)
{
    return GetField(key, KeySeparator, 1);
}

QString KeyIdent(const QString &key)
{
    return GetField(key, KeySeparator, 2);
}

QString KeyDefault(const QString &key)
{
    return GetField(key, KeySeparator, 3);
}

// The break after each item lets TextToStrings restore empty items at the end: "a" and "" give
// "a\n\n", which splits into three parts and loses only the last.
QString StringsText(const QStringList &list)
{
    QString text;
    for (const QString &item : list)
        text += item + QLatin1Char('\n');
    return text;
}

// An empty text splits into one empty item, which is removed, so it gives an empty list.
QStringList TextToStrings(const QString &text)
{
    QStringList list = NormaliseLineBreaks(text).split(QLatin1Char('\n'));
    if (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
    return list;
}

// Decimal only: a default of "0x10" counts as 0, although a stored "0x10" reads as 16.
qint32 SettingsStore::KeyDefaultInt(const QString &key)
{
    bool ok = false;
    const qint32 value = KeyDefault(key).toInt(&ok, 10);
    return ok ? value : 0;
}

// Trims all characters from 0 to 32 at both ends, so the items "a" and "b" equal the default
// "a\r\nb" despite the list's final break. Differences inside the text still count.
bool SettingsStore::ListIsDefault(const QStringList &list, const QString &defaultText)
{
    static const CharSet blanksAndBreaks = MakeCharRange(0, 32);
    return TrimCharSet(StringsText(list), blanksAndBreaks, true, true) ==
           TrimCharSet(NormaliseLineBreaks(defaultText), blanksAndBreaks, true, true);
}

// The text must be a number as a whole: "0x1F" gives 31, while "12abc" gives the key's default.
qint32 SettingsStore::ReadInteger(const QString &key)
{
    qint64 value = 0;
    if (ParseSettingInt(ReadString(key), 32, value))
        return qint32(value);
    return KeyDefaultInt(key);
}

qint64 SettingsStore::ReadInt64(const QString &key)
{
    qint64 value = 0;
    if (ParseSettingInt(ReadString(key), 64, value))
        return value;
    // Parsed here because KeyDefaultInt holds 32 bits and would turn a larger default into 0.
    bool ok = false;
    const qint64 defaultValue = KeyDefault(key).toLongLong(&ok, 10);
    return ok ? defaultValue : 0;
}

// Any number but 0 is true; a word such as "true" is no number and gives the key's default.
bool SettingsStore::ReadBool(const QString &key)
{
    return ReadInteger(key) != 0;
}

// Unlike the integer reads, this does not look at the key's default itself; only what ReadString
// returns counts.
QDateTime SettingsStore::ReadDate(const QString &key)
{
    return PictureToDateTime(DatePictureOfStore, ReadString(key));
}

QDateTime SettingsStore::ReadDateTime(const QString &key)
{
    return PictureToDateTime(DateTimePictureOfStore, ReadString(key));
}

double SettingsStore::ReadFloat(const QString &key)
{
    return TextToFloat(ReadString(key), QLatin1Char('.'), 0);
}

QString SettingsStore::ReadScrambled(const QString &key)
{
    return ReadString(key);
}

void SettingsStore::WriteInteger(const QString &key, qint32 value)
{
    WriteString(key, QString::number(value));
}

void SettingsStore::WriteInt64(const QString &key, qint64 value)
{
    WriteString(key, QString::number(value));
}

void SettingsStore::WriteBool(const QString &key, bool value)
{
    WriteInteger(key, value ? 1 : 0);
}

void SettingsStore::WriteDate(const QString &key, const QDateTime &value)
{
    WriteString(key, DateText(value));
}

// An invalid value becomes midnight on the zero date.
void SettingsStore::WriteDateTime(const QString &key, const QDateTime &value)
{
    const QTime time = value.isValid() ? value.time() : QTime(0, 0);
    const QString separator(UserTimeSeparator());
    WriteString(key, DateText(value) + QLatin1Char(' ') + IntToStrZero(time.hour(), 2) + separator +
                         IntToStrZero(time.minute(), 2) + separator +
                         IntToStrZero(time.second(), 2) + QLatin1Char('.') +
                         IntToStrZero(time.msec(), 3));
}

void SettingsStore::WriteFloat(const QString &key, double value)
{
    WriteString(key, FloatToText(10, QLatin1Char('.'), QChar(), value, true));
}

void SettingsStore::WriteScrambled(const QString &key, const QString &text)
{
    WriteString(key, text);
}
