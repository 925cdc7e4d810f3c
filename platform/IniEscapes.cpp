/*
 * Converts texts to and from the one-line @String(...) form. TaggedIniValue checks the wrapper and
 * cuts out the inner part, still escaped, and UnescapeIniText then decodes it, so reading takes
 * both calls in that order, while EscapedIniString escapes and wraps in one.
 */
#include "IniEscapes.h"

namespace
{

bool IsControl(QChar ch)
{
    return ch.unicode() < 0x20 || ch.unicode() == 0x7F;
}

bool IsHexDigits(const QString &text)
{
    for (QChar ch : text)
        if (!ch.isDigit() && !QStringLiteral("abcdefABCDEF").contains(ch))
            return false;
    return true;
}

} // namespace

QString EscapedIniString(const QString &text)
{
    QString encoded = QStringLiteral("@String(");
    for (QChar ch : text) {
        switch (ch.unicode()) {
        case '\\':
            encoded += QLatin1String("\\\\");
            break;
        case '\n':
            encoded += QLatin1String("\\n");
            break;
        case '\r':
            encoded += QLatin1String("\\r");
            break;
        case '\t':
            encoded += QLatin1String("\\t");
            break;
        default:
            // IsControl accepts nothing above 0x7F, so two hex digits are enough, and the reader
            // takes exactly two.
            if (IsControl(ch))
                encoded += QStringLiteral("\\x%1").arg(ch.unicode(), 2, 16, QLatin1Char('0'));
            else
                encoded += ch;
        }
    }
    return encoded + QLatin1Char(')');
}

std::optional<QString> TaggedIniValue(const QString &raw, QLatin1String tag)
{
    // The size test comes first so that raw.at stays inside the text. @String() has just the least
    // length and gives an empty text, not nullopt; @String(ab) has 11 characters and gives mid(8,
    // 2).
    if (raw.size() < tag.size() + 3 || !raw.startsWith(QLatin1Char('@')) ||
        !raw.mid(1).startsWith(tag) || raw.at(tag.size() + 1) != QLatin1Char('(') ||
        !raw.endsWith(QLatin1Char(')')))
        return std::nullopt;
    return raw.mid(tag.size() + 2, raw.size() - tag.size() - 3);
}

QString UnescapeIniText(const QString &escaped)
{
    QString decoded;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const QChar ch = escaped.at(i);
        // A lone backslash at the end stands for itself.
        if (ch != QLatin1Char('\\') || i + 1 >= escaped.size()) {
            decoded += ch;
            continue;
        }
        const QChar code = escaped.at(++i);
        if (code == QLatin1Char('n')) {
            decoded += QLatin1Char('\n');
        } else if (code == QLatin1Char('r')) {
            decoded += QLatin1Char('\r');
        } else if (code == QLatin1Char('t')) {
            decoded += QLatin1Char('\t');
        } else if (code == QLatin1Char('x') && i + 2 < escaped.size() &&
                   IsHexDigits(escaped.mid(i + 1, 2))) {
            decoded += QChar(escaped.mid(i + 1, 2).toUShort(nullptr, 16));
            i += 2;
        } else {
            // Also reached by an x without two hex digits after it: the backslash goes and the x
            // stays.
            decoded += code;
        }
    }
    return decoded;
}
