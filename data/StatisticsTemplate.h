// The statistics templates and their filling rules, shared by the 24-hour and the home-monitor
// statistics pages. Each application keeps its own templates as resources and loads them with
// LoadStatTemplate.
//
// A template is one line of ISO-8859-1 HTML. A placeholder is "[#", an upper-case name and "#]";
// it is replaced by plain text (no HTML escaping). Each replacement works on the whole current
// text and ignores letter case; normally only the first occurrence is replaced, a few placeholders
// (the column heads and the "readings" label) in every occurrence. A placeholder whose replacement
// does not run stays in the page unchanged.
//
//     QString page = LoadStatTemplate(QStringLiteral(":/statistics/stat8617.html"));
//     page = StatReplace(page, "[#COUNT_ALL#]", QString::number(count));
//     page = StatReplaceAll(page, "[#8617_P_MEAS#]", "Messwerte");
#pragma once

#include <QString>
#include <QStringList>

// A built-in template (a resource path) as text; empty when the resource does not exist.
QString LoadStatTemplate(const QString &resourcePath);

// The first occurrence of the placeholder replaced by the value, letter case ignored.
QString StatReplace(const QString &page, const QString &placeholder, const QString &value);
// Every occurrence of the placeholder replaced by the value, letter case ignored.
QString StatReplaceAll(const QString &page, const QString &placeholder, const QString &value);

// The value with the picture "##0.0": one decimal (halves rounded away from zero), the user's
// decimal separator, no thousands separator.
QString StatFloatText(double value);
// StatFloatText followed by "%".
QString StatPercentText(double value);

// The placeholders ("[#NAME#]", any letter case) still in the page, in page order, repeated as
// often as they occur.
QStringList StatPlaceholders(const QString &page);
