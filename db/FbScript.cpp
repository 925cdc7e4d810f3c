/*
 * Splits an isql script into statements and runs them one after another in the caller's
 * transaction. statements() walks the text once, cutting at the current terminator and sorting
 * each piece into a kind; execute() then acts on the kinds, sending plain SQL to the engine and
 * handling the isql commands itself. The whole text is split before the first statement runs, so a
 * script that cannot be split changes nothing in the database.
 */
#include "FbScript.h"

#include "FbError.h"
#include "FbSqlText.h"
#include "FbTransaction.h"

#include <QFile>
#include <QRegularExpression>

namespace
{

// Tells which statements AUTODDL commits. Leading comments do not matter, as FbFirstWord() skips
// them.
bool isDdl(const QString &sql)
{
    static const QStringList ddlWords = {QStringLiteral("CREATE"),   QStringLiteral("ALTER"),
                                         QStringLiteral("RECREATE"), QStringLiteral("DROP"),
                                         QStringLiteral("DECLARE"),  QStringLiteral("COMMENT"),
                                         QStringLiteral("GRANT"),    QStringLiteral("REVOKE")};
    return ddlWords.contains(FbFirstWord(sql));
}

// Text of the statement with leading comments and blanks removed, words separated by one blank,
// upper-cased: enough to recognise the isql commands.
QString commandWords(const QString &sql)
{
    QString words;
    int i = 0;
    while (i < sql.size()) {
        const int skipped = FbSkipLiteralOrComment(sql, i);
        if (skipped != i) {
            words += QLatin1Char(' ');
            if (sql.at(i) == QLatin1Char('\'') || sql.at(i) == QLatin1Char('"'))
                words += sql.mid(i, skipped - i);
            i = skipped;
            continue;
        }
        words += sql.at(i);
        ++i;
    }
    return words.simplified().toUpper();
}

int lineAt(const QString &text, int pos)
{
    return int(QStringView(text).left(pos).count(QLatin1Char('\n'))) + 1;
}

} // namespace

FbScript::FbScript(const QString &text) : m_text(text) {}

FbScript FbScript::fromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FbError(QStringLiteral("Cannot read the script %1.").arg(path), 0);
    return FbScript(QString::fromUtf8(file.readAll()));
}

QString FbScript::schema42()
{
    // Registers the resource explicitly: in a static library the linker may otherwise leave out
    // its initialiser, and the path below would not be found.
    Q_INIT_RESOURCE(schema);
    return fromFile(QStringLiteral(":/schema/schema42.sql")).text();
}

QVector<FbScript::Statement> FbScript::statements() const
{
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QVector<Statement> result;
    QString terminator = QStringLiteral(";");
    int start = 0;
    int i = 0;
    while (i < m_text.size()) {
        // Literals and comments are jumped over whole, so a terminator inside them does not end
        // the statement.
        const int skipped = FbSkipLiteralOrComment(m_text, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        if (!QStringView(m_text).mid(i).startsWith(terminator)) {
            ++i;
            continue;
        }
        const QString raw = m_text.mid(start, i - start);
        i += int(terminator.size());
        const QString words = commandWords(raw);
        // Skips blanks but not comments, so a statement with a comment above it is reported at the
        // comment's line. This must be done before start moves on to the next statement.
        int first = start;
        while (first < m_text.size() && m_text.at(first).isSpace())
            ++first;
        start = i;
        if (words.isEmpty())
            continue; // only comments and blanks
        Statement st;
        st.text = raw.trimmed();
        st.line = lineAt(m_text, first);
        const QRegularExpressionMatch term = setTerm.match(words);
        if (term.hasMatch()) {
            st.kind = Statement::SetTerm;
            // Takes effect from the next statement on. "SET TERM ^ ;" is still ended by ";" and
            // makes "^" the terminator; "SET TERM ; ^" is ended by "^" and brings ";" back.
            terminator = term.captured(1);
        } else if (words == QLatin1String("SET AUTODDL ON") ||
                   words == QLatin1String("SET AUTODDL")) {
            st.kind = Statement::AutoDdl;
            st.on = true;
        } else if (words == QLatin1String("SET AUTODDL OFF")) {
            st.kind = Statement::AutoDdl;
        } else if (words == QLatin1String("COMMIT") || words == QLatin1String("COMMIT WORK")) {
            st.kind = Statement::Commit;
        } else if (words == QLatin1String("ROLLBACK") || words == QLatin1String("ROLLBACK WORK")) {
            st.kind = Statement::Rollback;
        } else if (words == QLatin1String("SET SQL DIALECT 3") ||
                   words.startsWith(QLatin1String("SET NAMES "))) {
            // Dialect 3 must be tested before the general "SET SQL DIALECT" prefix below, which
            // rejects the other dialects. A piece that matches none of these tests keeps the
            // default kind Sql.
            st.kind = Statement::Skipped;
        } else if (words.startsWith(QLatin1String("SET SQL DIALECT")) ||
                   words.startsWith(QLatin1String("CREATE DATABASE")) ||
                   words.startsWith(QLatin1String("CONNECT "))) {
            throw FbError(QStringLiteral("Line %1: the script runner does not support \"%2\".")
                              .arg(st.line)
                              .arg(words),
                          0);
        }
        result.append(st);
    }
    // Comments and blanks after the last terminator are fine; anything else is refused rather than
    // silently left out.
    if (!commandWords(m_text.mid(start)).isEmpty()) {
        throw FbError(QStringLiteral("Line %1: the last statement has no terminator \"%2\".")
                          .arg(lineAt(m_text, start))
                          .arg(terminator),
                      0);
    }
    return result;
}

// Errors found while splitting leave failedLine() at 0, as they are thrown before the loop; their
// message carries the line instead. The count includes commands such as SET TERM, not just SQL.
void FbScript::execute(FbTransaction &transaction)
{
    m_failedLine = 0;
    m_failedStatement.clear();
    m_executed = 0;
    const QVector<Statement> list = statements();
    bool autoDdl = false;
    for (const Statement &st : list) {
        try {
            switch (st.kind) {
            case Statement::SetTerm:
            case Statement::Skipped:
                break;
            case Statement::AutoDdl:
                autoDdl = st.on;
                break;
            case Statement::Commit:
                transaction.commit();
                break;
            case Statement::Rollback:
                transaction.rollback();
                break;
            case Statement::Sql:
                transaction.executeImmediate(st.text);
                // With AUTODDL on, the commit makes a new table usable by the statements after it.
                // If the commit fails, the DDL statement is the one reported.
                if (autoDdl && isDdl(st.text))
                    transaction.commit();
                break;
            }
        } catch (const FbError &) {
            m_failedLine = st.line;
            m_failedStatement = st.text;
            throw;
        }
        ++m_executed;
    }
}
