/*
 * Scans SQL text just far enough to find words and named parameters without mistaking the contents
 * of literals and comments for them. FbSkipLiteralOrComment() is the base of the other scans: they
 * call it at a position and, when it returns a later one, jump there. FbParseNamedParams() uses
 * the first words to choose how much of a statement to translate, then replaces each parameter it
 * finds with "?".
 */
#include "FbSqlText.h"

namespace
{

bool isWordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Quotes are deliberately not passed on to the skipping function: a literal is content, and the
// search for the next word must stop there.
int skipBlanksAndComments(const QString &sql, int pos)
{
    while (pos < sql.size()) {
        if (sql.at(pos).isSpace()) {
            ++pos;
            continue;
        }
        const QChar c = sql.at(pos);
        const bool comment = (c == QLatin1Char('-') || c == QLatin1Char('/'));
        const int next = comment ? FbSkipLiteralOrComment(sql, pos) : pos;
        if (next == pos)
            break;
        pos = next;
    }
    return pos;
}

int wordEnd(const QString &sql, int pos)
{
    while (pos < sql.size() && isWordChar(sql.at(pos)))
        ++pos;
    return pos;
}

} // namespace

// Returns the position after the literal or comment starting at pos, or pos itself when none
// starts there. An unterminated one reaches to the end of the text. For 'it''s' at 0 the doubled
// quote is stepped over and the result is 7.
int FbSkipLiteralOrComment(const QString &sql, int pos)
{
    if (pos >= sql.size())
        return pos;
    const QChar c = sql.at(pos);
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        // A doubled quote inside stands for one quote and does not end the text.
        int i = pos + 1;
        while (i < sql.size()) {
            if (sql.at(i) == c) {
                if (i + 1 < sql.size() && sql.at(i + 1) == c) {
                    i += 2;
                    continue;
                }
                return i + 1;
            }
            ++i;
        }
        return int(sql.size());
    }
    if (c == QLatin1Char('-') && pos + 1 < sql.size() && sql.at(pos + 1) == QLatin1Char('-')) {
        const int eol = int(sql.indexOf(QLatin1Char('\n'), pos));
        return eol < 0 ? int(sql.size()) : eol + 1;
    }
    if (c == QLatin1Char('/') && pos + 1 < sql.size() && sql.at(pos + 1) == QLatin1Char('*')) {
        const int end = int(sql.indexOf(QLatin1String("*/"), pos + 2));
        return end < 0 ? int(sql.size()) : end + 2;
    }
    return pos;
}

QString FbFirstWord(const QString &sql, QString *secondWord)
{
    int pos = skipBlanksAndComments(sql, 0);
    int end = wordEnd(sql, pos);
    const QString first = sql.mid(pos, end - pos).toUpper();
    if (secondWord) {
        pos = skipBlanksAndComments(sql, end);
        end = wordEnd(sql, pos);
        *secondWord = sql.mid(pos, end - pos).toUpper();
    }
    return first;
}

FbParsedSql FbParseNamedParams(const QString &sql)
{
    QString second;
    const QString first = FbFirstWord(sql, &second);
    // Such statements may hold procedure or trigger bodies, where ":name" is a variable of the
    // body, so the text goes through unchanged and without parameters.
    if (first == QLatin1String("CREATE") || first == QLatin1String("ALTER") ||
        first == QLatin1String("RECREATE") || first == QLatin1String("DECLARE"))
        return {sql, {}};
    const bool executeBlock = first == QLatin1String("EXECUTE") && second == QLatin1String("BLOCK");

    FbParsedSql parsed;
    parsed.sql.reserve(sql.size());
    int depth = 0;
    int i = 0;
    while (i < sql.size()) {
        const int skipped = FbSkipLiteralOrComment(sql, i);
        if (skipped != i) {
            parsed.sql += QStringView(sql).mid(i, skipped - i);
            i = skipped;
            continue;
        }
        const QChar c = sql.at(i);
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (isWordStart(c)) {
            const int end = wordEnd(sql, i);
            parsed.sql += QStringView(sql).mid(i, end - i);
            // In EXECUTE BLOCK, parameters can stand in the header, while ":x" after AS is a
            // variable. The depth test keeps an AS inside brackets, as in a cast, from being taken
            // for the start of the body.
            if (executeBlock && depth == 0 &&
                sql.mid(i, end - i).compare(QLatin1String("AS"), Qt::CaseInsensitive) == 0) {
                parsed.sql += QStringView(sql).mid(end); // the body belongs to the engine
                return parsed;
            }
            i = end;
            continue;
        } else if (c == QLatin1Char(':') && i + 1 < sql.size() && isWordStart(sql.at(i + 1))) {
            const int end = wordEnd(sql, i + 1);
            // One name is stored for each "?", repeats included, so names match the markers by
            // position: "a = :pe or b = :nf or c = :pe" gives PE, NF, PE.
            parsed.names.append(sql.mid(i + 1, end - i - 1).toUpper());
            parsed.sql += QLatin1Char('?');
            i = end;
            continue;
        }
        parsed.sql += c;
        ++i;
    }
    return parsed;
}
