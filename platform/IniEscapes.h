// Texts that a one-line INI value cannot hold as they stand (line breaks, other control
// characters, blanks at an end) are written as @String(...): the text between the parentheses
// with a backslash before "\" and the escapes \n, \r, \t and \xNN for the other control
// characters. The registry store writes its texts this way, and the INI store its values with
// line breaks, so both files share one form.
#pragma once

#include <QLatin1String>
#include <QString>

#include <optional>

// "@String(" + the escaped text + ")".
QString EscapedIniString(const QString &text);

// The inner text of "@Tag(...)", still escaped; nullopt when raw is not of that form.
std::optional<QString> TaggedIniValue(const QString &raw, QLatin1String tag);

// The text of an escaped inner text: the escapes above undone, a backslash before any other
// character dropped.
QString UnescapeIniText(const QString &escaped);
