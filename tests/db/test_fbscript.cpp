// The script runner: statement splitting, SET TERM, comments and literals holding terminators,
// AUTODDL, COMMIT, failures with their line; and the schema script as built into the library.
#include "FbError.h"
#include "FbQuery.h"
#include "FbSchema.h"
#include "FbScript.h"
#include "FbTransaction.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using Kind = FbScript::Statement::Kind;

TEST(FbScriptParse, StatementsCommandsAndTerminators)
{
    const FbScript script("-- a comment; with a semicolon\n"
                          "SET SQL DIALECT 3;\n"
                          "set autoddl on;\n"
                          "create table t (a varchar(10) default ';');  /* ; */\n"
                          "SET TERM ^ ;\n"
                          "create procedure p returns (x integer) as begin x = 1; suspend; end^\n"
                          "SET TERM ; ^\n"
                          "insert into t values ('it''s; fine');\n"
                          "COMMIT WORK;\n"
                          "set autoddl off;\n");
    // The semicolons inside the comments, the two literals and the procedure body must not split
    // anything. The body survives because SET TERM has made ^ the terminator by then.
    const QVector<FbScript::Statement> st = script.statements();
    // The size is asserted, not just expected: the loop below indexes kinds by the size of this
    // list, and a longer list would read past the array.
    ASSERT_EQ(st.size(), 9);
    // SET SQL DIALECT still takes an entry, as Skipped, so the create table has index 2. Comments
    // take no entry.
    const Kind kinds[] = {Kind::Skipped, Kind::AutoDdl, Kind::Sql,    Kind::SetTerm, Kind::Sql,
                          Kind::SetTerm, Kind::Sql,     Kind::Commit, Kind::AutoDdl};
    for (int i = 0; i < st.size(); ++i)
        EXPECT_EQ(st[i].kind, kinds[i]) << i;
    EXPECT_TRUE(st[1].on);
    EXPECT_FALSE(st[8].on);
    EXPECT_EQ(st[2].text, "create table t (a varchar(10) default ';')");
    EXPECT_EQ(st[2].line, 4);
    EXPECT_EQ(st[4].text, "create procedure p returns (x integer) as begin x = 1; suspend; end");
    // The text loses its terminator but is otherwise kept as written. The doubled quote stays
    // doubled, because the engine has to parse the literal itself.
    EXPECT_EQ(st[6].text, "insert into t values ('it''s; fine')");
}

TEST(FbScriptParse, MissingTerminatorAndUnsupportedCommands)
{
    EXPECT_THROW(FbScript("create table t (a integer);\ncreate table u (b integer)").statements(),
                 FbError);
    // Once ^ is the terminator a semicolon is plain text, so this table is never terminated.
    EXPECT_THROW(FbScript("SET TERM ^ ;\ncreate table t (a integer);\n").statements(), FbError);
    EXPECT_THROW(FbScript("create database 'x.fdb';").statements(), FbError);
    // A remainder that holds only a comment does not count as an unfinished statement.
    EXPECT_NO_THROW(FbScript("create table t (a integer); -- trailing comment\n").statements());
}

TEST(FbScriptRun, AutoDdlCommitsAndAFailureNamesItsLine)
{
    TempDatabase temp;
    FbTransaction tr(temp.db());
    FbScript script("SET AUTODDL ON;\n"
                    "create table t (a integer);\n"
                    "insert into t values (1);\n"
                    "COMMIT;\n"
                    "insert into t values (2);\n"
                    "insert into no_such_table values (3);\n");
    try {
        script.execute(tr);
        FAIL() << "no error";
    } catch (const FbError &e) {
        EXPECT_NE(e.errorCode(), 0);
    }
    EXPECT_EQ(script.failedLine(), 6);
    EXPECT_EQ(script.failedStatement(), "insert into no_such_table values (3)");
    // Commands count like SQL: SET AUTODDL, create, insert, COMMIT and the second insert make
    // five. The failing statement is not counted.
    EXPECT_EQ(script.executedCount(), 5);
    tr.rollback(); // the row 2 goes, the committed row 1 stays
    EXPECT_EQ(FbSelectValue(tr, "select list(a) from t").toString(), "1");
}

TEST(FbScriptRun, WithoutAutoDdlTheCallerCommits)
{
    TempDatabase temp;
    {
        // The inner block destroys this transaction before the next one looks, so the table can
        // only be found if the script had committed it.
        FbTransaction tr(temp.db());
        FbScript("create table t (a integer);").execute(tr);
        // not committed: rolled back with the transaction
    }
    FbTransaction tr(temp.db());
    // Firebird stores an unquoted name in upper case. Asking for 't' would give 0 even if the
    // table existed.
    EXPECT_EQ(FbSelectValue(tr, "select count(*) from rdb$relations where rdb$relation_name = 'T'")
                  .toInt(),
              0);
}

TEST(FbSchemaScript, BuiltInScriptIsTheSourceFile)
{
    QFile source(QStringLiteral(OSTREL_SOURCE_DIR "/db/schema/schema42.sql"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // The file is opened without text translation, so a difference in line ends fails here as well
    // as one in the SQL.
    EXPECT_EQ(FbScript::schema42(), QString::fromUtf8(source.readAll()));
    for (const FbScript::Statement &st : FbScript(FbScript::schema42()).statements()) {
        // The unquoted word would give the engine's own boolean type.
        EXPECT_FALSE(st.text.contains(QRegularExpression("[^\"]BOOLEAN[^\"]")))
            << st.text.toStdString();
    }
}

TEST(FbSchemaScript, CreatingOverAnExistingFileFailsAndKeepsIt)
{
    TempDatabase temp;
    FbDatabase db;
    EXPECT_THROW(CreateSchema42Database(db, temp.params()), FbError);
    // The failed creation must not leave the handle attached to the database it refused to
    // replace.
    EXPECT_FALSE(db.isAttached());
    FbTransaction tr(temp.db());
    EXPECT_EQ(FbSelectValue(tr, "select content from settings").toString(), "42");
}

TEST(FbSchemaScript, CreateDbToolMakesAnEmptySchemaDatabase)
{
    const QString tool = QStringLiteral(OSTREL_BINARY_DIR "/tools/ostrel-createdb");
    if (!QFile::exists(tool))
        GTEST_SKIP() << "tool not built";
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("new.fdb");
    QProcess p;
    p.start(tool, {path});
    // An exit code means something only after the process has ended, hence the assertion before it
    // is read.
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    FbDatabase db;
    db.attach(EmbeddedParams(path));
    FbTransaction tr(db);
    EXPECT_EQ(
        FbSelectValue(tr, "select content from settings where name = 'SCHEMA_VERSION'").toString(),
        "42");
    EXPECT_EQ(FbSelectValue(tr, "select count(*) from patients").toInt(), 0);
    tr.commit();
    // Detaching first ensures that the refusal expected next cannot come from this attachment
    // holding the file.
    db.detach();
    // A second run refuses to touch the existing file.
    p.start(tool, {path});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_NE(p.exitCode(), 0);
    p.start(tool, {});
    ASSERT_TRUE(p.waitForFinished(60000));
    // A call without a path has its own exit code, while the refusal above only has to be nonzero.
    EXPECT_EQ(p.exitCode(), 2);
}
