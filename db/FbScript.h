// Runs SQL scripts in the syntax of isql: statements end with the terminator (";" until
// "SET TERM x ;" changes it, so that procedure and trigger bodies can be framed by "SET TERM ^ ;"
// and "SET TERM ; ^"), "--" and "/* */" comments, "SET AUTODDL ON;" / "OFF" (with it on, every
// DDL statement is committed at once), "COMMIT;" and "ROLLBACK;", and "SET SQL DIALECT 3;" and
// "SET NAMES ...;", which only describe the connection and are skipped.
//
//     FbTransaction tr(db, FbIsolation::Concurrency);
//     FbScript script(FbScript::fromResource(":/schema/schema42.sql"));
//     script.execute(tr);   // throws FbError; failedLine() tells where
//     tr.commit();
//
// The runner works on any connection and transaction; a COMMIT in the script commits the given
// transaction, whose next use starts it again. What the script did not commit stays in the
// transaction for the caller to commit or roll back.
#pragma once

#include <QString>
#include <QVector>

class FbTransaction;

class FbScript
{
public:
    struct Statement {
        enum Kind { Sql, SetTerm, AutoDdl, Commit, Rollback, Skipped };
        Kind kind = Sql;
        QString text;    // the statement without its terminator
        int line = 0;    // 1-based line of the statement's first character
        bool on = false; // AutoDdl: ON or OFF
    };

    explicit FbScript(const QString &text = QString());

    // Reads a script from a file or a Qt resource (UTF-8); throws FbError when it is missing.
    static FbScript fromFile(const QString &path);
    // The schema of a new database (version 42), built into the database library.
    static QString schema42();

    const QString &text() const { return m_text; }
    // The statements and commands in order; throws FbError for an unterminated statement.
    QVector<Statement> statements() const;

    // Executes the script in the transaction. On a failing statement the FbError of the engine
    // is thrown; failedLine() and failedStatement() then name the statement.
    void execute(FbTransaction &transaction);
    int failedLine() const { return m_failedLine; }
    QString failedStatement() const { return m_failedStatement; }
    int executedCount() const { return m_executed; }

private:
    QString m_text;
    int m_failedLine = 0;
    QString m_failedStatement;
    int m_executed = 0;
};
