/*
 * Loads statistics pages and fills them by plain text search, without parsing the HTML. The
 * replace functions return a new string and leave their input alone, so calls are chained by
 * assigning the result back to the page; a value that itself contains a placeholder can be filled
 * by a later call.
 */
#include "StatisticsTemplate.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>

QString LoadStatTemplate(const QString &resourcePath)
{
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll());
}

QString StatReplace(const QString &page, const QString &placeholder, const QString &value)
{
    // indexOf finds an empty placeholder at 0, so without the second test below the value would be
    // put in front of the page.
    const qsizetype at = page.indexOf(placeholder, 0, Qt::CaseInsensitive);
    if (at < 0 || placeholder.isEmpty())
        return page;
    QString result = page;
    result.replace(at, placeholder.size(), value);
    return result;
}

QString StatReplaceAll(const QString &page, const QString &placeholder, const QString &value)
{
    if (placeholder.isEmpty())
        return page;
    QString result = page;
    result.replace(placeholder, value, Qt::CaseInsensitive);
    return result;
}

QString StatFloatText(double value)
{
    // QString::number rounds the exact decimal value, halves away from zero, as the picture does.
    QString text = QString::number(value, 'f', 1);
    // QString::number writes a point whatever the locale: 12.34 becomes "12.3" and, with a decimal
    // comma, "12,3".
    text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return text;
}

QString StatPercentText(double value)
{
    return StatFloatText(value) + QLatin1Char('%');
}

QStringList StatPlaceholders(const QString &page)
{
    static const QRegularExpression placeholder(QStringLiteral("\\[#[A-Za-z0-9_]+#\\]"));
    QStringList found;
    for (auto it = placeholder.globalMatch(page); it.hasNext();)
        found << it.next().captured(0);
    return found;
}
