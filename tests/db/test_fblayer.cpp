// The Firebird layer against real embedded databases: parameters, types, NULLs, blobs,
// transactions side by side, rollback, error codes, procedures, generators and detaching.
#include "FbDatabase.h"
#include "FbError.h"
#include "FbQuery.h"
#include "FbSqlText.h"
#include "FbTransaction.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace
{

// Runs one insert in the caller's transaction and never commits, so the test decides by commit,
// rollback or destruction whether the row stays. An FbError from execute goes through to the
// caller, which the tests of key violations and of too long texts rely on.
void insertPatient(FbTransaction &tr, int id, const QString &number, const QString &name = "X")
{
    FbQuery q(tr, "insert into patients (pa_id, pa_no, name) values (:id, :no, :name)");
    q.setParam("id", id).setParam("no", number).setParam("name", name);
    q.execute();
}

// Counts as the given transaction sees the table: its own uncommitted rows are included, those of
// others according to its isolation. It can follow a commit or rollback directly, the read then
// running in a new transaction.
int countPatients(FbTransaction &tr)
{
    return FbSelectValue(tr, "select count(*) from patients").toInt();
}

} // namespace

TEST(FbSqlText, NamedParametersOutsideLiteralsAndComments)
{
    // The colons of :a, :b, :c and :d stand in a literal, a quoted name, a line comment and a
    // block comment, so none of them is a parameter. The \n ends the line comment; without it the
    // where clause with :Nf would belong to the comment as well.
    const FbParsedSql p = FbParseNamedParams("select ':a', \":b\", x from t -- :c\n where y = :Nf "
                                             "/* :d */ and z = coalesce(:nf, :nf, z)");
    // The parser gives one upper-case name per marker in order of appearance, repeats included, so
    // that names and question marks pair up by position: :Nf, :nf, :nf become three times NF.
    EXPECT_EQ(p.names, (QStringList{"NF", "NF", "NF"}));
    EXPECT_EQ(p.sql, "select ':a', \":b\", x from t -- :c\n where y = ? /* :d */ and z = "
                     "coalesce(?, ?, z)");
}

TEST(FbSqlText, DdlAndBlockBodiesKeepTheirVariables)
{
    // In a procedure body :a is a variable of the procedure. Turned into a question mark it would
    // make the DDL invalid, so the text must come back unchanged and without names.
    const QString proc = "create procedure p (a integer) returns (b integer) as begin b = :a; end";
    EXPECT_TRUE(FbParseNamedParams(proc).names.isEmpty());
    EXPECT_EQ(FbParseNamedParams(proc).sql, proc);

    // Only the :x in the block's header is a value from outside; the one after "begin" reads the
    // block's own variable. Two markers in the text therefore give a single name.
    const FbParsedSql block = FbParseNamedParams(
        "execute block (x integer = :x) returns (y integer) as begin y = :x + 1; suspend; end");
    EXPECT_EQ(block.names, QStringList{"X"});
    EXPECT_TRUE(block.sql.endsWith("y = :x + 1; suspend; end"));
}

TEST(FbSqlText, QuotesDoubledInsideLiterals)
{
    // The doubled quote is an escaped quote, so the literal runs on to the quote after :no. Were
    // it taken to end at "it", :no would be counted as a parameter beside :yes.
    const FbParsedSql p = FbParseNamedParams("select 'it''s :no' from t where a = :yes");
    EXPECT_EQ(p.names, QStringList{"YES"});
}

// GoogleTest builds a new fixture for each test, so the tests can all use the same patient ids.
// The transactions and queries are locals of the test body and are gone before temp is destroyed.
class FbLayer : public ::testing::Test
{
protected:
    TempDatabase temp;
};

TEST_F(FbLayer, ParameterBoundTwiceAndNullThroughCoalesce)
{
    FbTransaction tr(temp.db());
    // A single setParam for :d has to fill both start_date and end_date. The query is only built
    // here; it is executed after patient 1, which the period names, has been inserted.
    FbQuery ins(tr, "insert into periods (pe_id, pa_id, start_date, end_date, device) "
                    "values (1, 1, :d, :d, '3')");
    insertPatient(tr, 1, "1");
    ins.setParam("d", QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
    ins.execute();
    FbQuery sm(tr, "insert into single_measures (me_id, pe_id, sys, dia, date_time, nightflag) "
                   "values (:id, 1, 120, 80, :dt, :nf)");
    // One query object is executed five times with new values. The rows 0 and 1 get nightflag 1
    // and the rows 2 to 4 get 0, which gives the counts 2 and 3 expected below.
    for (int i = 0; i < 5; ++i) {
        sm.setParam("id", i + 1)
            .setParam("dt", QDateTime(QDate(2024, 5, 1), QTime(8 + i, 0)))
            .setParam("nf", i < 2 ? 1 : 0);
        sm.execute();
        EXPECT_EQ(sm.rowsAffected(), 1);
    }
    // With NULL for :nf, coalesce falls through to the column itself and the condition holds for
    // all five rows; with 1 or 0 it filters. Both markers must receive the value from one
    // setParam.
    FbQuery q(tr, "select count(*) from single_measures "
                  "where nightflag = coalesce(:nf, :nf, nightflag)");
    struct Case {
        QVariant nf;
        int expected;
    };
    // An invalid QVariant stands for NULL. Changing from NULL to 1 and then to 0 on the same query
    // also shows that no value or NULL state of the previous round is left behind.
    for (const Case &c : {Case{QVariant(), 5}, Case{1, 2}, Case{0, 3}}) {
        q.setParam("nf", c.nf);
        q.open();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), c.expected) << c.nf.toString().toStdString();
        EXPECT_FALSE(q.next());
    }
    // Unlike the parser's list, which repeats a name for each marker, paramNames gives a repeated
    // name once.
    EXPECT_EQ(q.paramNames(), QStringList{"NF"});
}

TEST_F(FbLayer, ValuesOfEveryTypeRoundTrip)
{
    FbTransaction tr(temp.db());
    tr.executeImmediate("create table t (i integer, b bigint, n numeric(15,2), d double precision, "
                        "dt date, tm time, ts timestamp, v varchar(20), c char(3), "
                        "m blob sub_type text, o blob sub_type 0)");
    // Firebird lets statements use a new table only after the DDL is committed, so this must come
    // before the insert and the select are run.
    tr.commit();
    const QDateTime ts(QDate(1999, 12, 31), QTime(23, 59, 58, 123));
    // The text comes to 308,890 characters. A single blob segment holds at most 65,535 bytes, so
    // both writing and reading have to work over several segments.
    QString longText;
    for (int i = 0; i < 20000; ++i)
        longText += QStringLiteral("Zeile %1 äöü\n").arg(i);
    FbQuery ins(tr, "insert into t values (:i, :b, :n, :d, :dt, :tm, :ts, :v, :c, :m, :o)");
    // Some values sit at edges: 9,000,000,000 does not fit in 32 bits, 1858-11-17 is day zero of
    // Firebird's date count, and the binary blob starts with a zero byte, which is why its length
    // 3 is given explicitly.
    ins.setParam("i", -7)
        .setParam("b", Q_INT64_C(9000000000))
        .setParam("n", 175.25)
        .setParam("d", 0.1)
        .setParam("dt", QDate(1858, 11, 17))
        .setParam("tm", QTime(12, 34, 56, 789))
        .setParam("ts", ts)
        .setParam("v", QString::fromUtf8("Müller Œ"))
        .setParam("c", "ab")
        .setParam("m", longText)
        .setParam("o", QByteArray("\x00\x01\xff", 3));
    ins.execute();

    FbQuery q(tr, "select * from t");
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.asInt("I"), -7);
    EXPECT_EQ(q.asInt64("B"), Q_INT64_C(9000000000));
    EXPECT_DOUBLE_EQ(q.asDouble("N"), 175.25);
    EXPECT_DOUBLE_EQ(q.asDouble("D"), 0.1);
    EXPECT_EQ(q.asDate("DT"), QDate(1858, 11, 17));
    EXPECT_EQ(q.asTime("TM"), QTime(12, 34, 56, 789));
    EXPECT_EQ(q.asDateTime("TS"), ts);
    EXPECT_EQ(q.asString("V"), QString::fromUtf8("Müller Œ")); // the Windows code page's 0x8C
    EXPECT_EQ(q.asString("C"), "ab ");                         // CHAR keeps its padding
    EXPECT_EQ(q.asString("M"), longText);
    EXPECT_EQ(q.value("O").toByteArray(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(q.fieldName(0), "I");
    EXPECT_EQ(q.fieldRelation(0), "T");
    // The qualifier before the dot is dropped in the lookup: no table is called x here, yet V is
    // found as the eighth column, index 7.
    EXPECT_EQ(q.fieldIndex("x.V"), 7);
}

TEST_F(FbLayer, ScaledNumbersReadAsTheNearestDouble)
{
    // Values compared with limits must read exactly as the decimal written: 0.95 at the limit
    // 0.95 is at the limit, not above it.
    FbTransaction tr(temp.db());
    // Firebird stores a numeric as a scaled integer, 0.95 in numeric(15,4) as 9500. Dividing by
    // 10000 gives the double nearest to 0.95, while multiplying by the inexact 0.0001 can miss it
    // by the last bit. The precisions 4, 9, 15 and 18 cover 16-, 32- and 64-bit storage.
    const struct {
        const char *Literal;
        double Expected;
    } cases[] = {{"cast(0.95 as numeric(15,4))", 0.95},  {"cast(0.9 as numeric(15,4))", 0.9},
                 {"cast(-1.07 as numeric(9,2))", -1.07}, {"cast(0.3 as numeric(4,1))", 0.3},
                 {"cast(1.1 as numeric(18,6))", 1.1},    {"cast(12 as numeric(9,0))", 12}};
    for (const auto &c : cases) {
        FbQuery q(tr, QStringLiteral("select %1 from rdb$database").arg(QLatin1String(c.Literal)));
        q.open();
        ASSERT_TRUE(q.next()) << c.Literal;
        // EXPECT_EQ is needed here, as EXPECT_DOUBLE_EQ would let a difference of a few last bits
        // pass.
        EXPECT_EQ(q.value(0).toDouble(), c.Expected) << c.Literal;
    }
}

TEST_F(FbLayer, NullsInAndOut)
{
    FbTransaction tr(temp.db());
    FbQuery ins(tr, "insert into patients (pa_id, pa_no, name, date_of_birth, pa_size, remarks) "
                    "values (1, :no, :name, :dob, :size, :rem)");
    ins.setParamNull("no").setParamNull("name").setParamNull("dob").setParamNull("size");
    ins.setParamNull("rem");
    ins.execute();
    // The insert does not mention name_upper; the database derives it from name, and it has to
    // stay NULL when the name is NULL.
    FbQuery q(tr, "select pa_no, name, date_of_birth, pa_size, remarks, name_upper from patients");
    q.open();
    ASSERT_TRUE(q.next());
    for (int i = 0; i < q.fieldCount(); ++i)
        EXPECT_TRUE(q.value(i).isNull()) << q.fieldName(i).toStdString();
    // The typed getters turn NULL into the default of their type: 0, a null string, an invalid
    // date. Code that must tell NULL from 0 has to ask value().isNull().
    EXPECT_EQ(q.asInt("PA_SIZE"), 0);
    EXPECT_EQ(q.asString("NAME"), QString());
    EXPECT_FALSE(q.asDate("DATE_OF_BIRTH").isValid());
}

// Qt 6 keeps an invalid date or time in a QVariant that is not null: it goes to the database as
// NULL, never as a day computed from an invalid date.
TEST_F(FbLayer, InvalidDatesAndTimesGoAsNull)
{
    FbTransaction tr(temp.db());
    // A bare parameter in a select list has no type for the engine; the casts supply one.
    FbQuery q(tr, "select cast(:d as date), cast(:t as time), cast(:ts as timestamp) "
                  "from rdb$database");
    q.setParam("d", QDate()).setParam("t", QTime()).setParam("ts", QDateTime());
    q.open();
    ASSERT_TRUE(q.next());
    for (int i = 0; i < q.fieldCount(); ++i)
        EXPECT_TRUE(q.value(i).isNull()) << i;
}

TEST_F(FbLayer, EmptyTextIsNotNull)
{
    FbTransaction tr(temp.db());
    insertPatient(tr, 1, "1", "");
    // In SQL a NULL name never satisfies name = '', so the count of 1 proves that the empty string
    // was stored as an empty string.
    EXPECT_EQ(FbSelectValue(tr, "select count(*) from patients where name = ''").toInt(), 1);
}

TEST_F(FbLayer, TooLongTextIsRefusedNotCut)
{
    FbTransaction tr(temp.db());
    try {
        // These eleven characters are more than pa_no takes. The insert has to end in an error,
        // because a shortened number could be mistaken for another patient's.
        insertPatient(tr, 1, "12345678901");
        FAIL() << "no error";
    } catch (const FbError &e) {
        EXPECT_TRUE(e.hasCode(335544321)) << e.message().toStdString(); // string truncation
    }
}

// The length of a text parameter travels as a 16-bit number: texts too long for it (65,534
// characters and more) are refused like any other text longer than its column, never cut to their
// length modulo 65,536.
TEST_F(FbLayer, TextsOfAnyLengthBeyondTheColumnAreRefused)
{
    FbTransaction tr(temp.db());
    FbQuery ins(tr, "insert into settings (name, content) values (:name, 'new')"); // varchar(100)
    FbQuery find(tr, "select count(*) from settings where name = :name");
    // This row is there to be hit by mistake: its name is ten times the letter that the long texts
    // consist of, so a text cut to ten characters would match it.
    FbQuery(tr, "insert into settings (name, content) values ('wwwwwwwwww', 'old')").execute();
    // 101 is one character over the column, and 65,533 and 65,534 lie on both sides of the 16-bit
    // limit. Modulo 65,536, the lengths 65,536 and 131,072 become 0, while 65,546 and 131,082
    // become 10, the length of the stored name.
    for (const int length : {101, 32767, 65533, 65534, 65535, 65536, 65546, 131072, 131082}) {
        const QString text(length, QLatin1Char('w'));
        // The search must refuse the text as the insert does: with a cut text it would find the
        // wrong row without any error. ADD_FAILURE notes an accepted text and lets the remaining
        // lengths run.
        for (FbQuery *q : {&ins, &find}) {
            q->setParam("name", text);
            try {
                q->execute();
                ADD_FAILURE() << length << " characters accepted by " << q->sql().toStdString();
            } catch (const FbError &e) {
                // Codes, state and message as in the engine's own refusal of 101 characters, so
                // that callers report every length alike.
                EXPECT_TRUE(e.hasCode(335544321)) << length << ": " << e.message().toStdString();
                EXPECT_EQ(e.errorCode(), 335544569) << length;
                EXPECT_EQ(e.codes(),
                          (QVector<qint64>{335544569, 335544436, 335544321, 335544914, 335545033}))
                    << length;
                EXPECT_EQ(e.sqlState(), "22001") << length;
                EXPECT_TRUE(e.message().endsWith(
                    QStringLiteral("-expected length 100, actual %1").arg(length)))
                    << e.message().toStdString();
            }
        }
    }
    // The same transaction is still usable after all the refused statements. It shows that no
    // shortened name got in and that the old row is unchanged.
    EXPECT_EQ(FbSelectValue(tr, "select count(*) from settings where content = 'new'").toInt(), 0);
    EXPECT_EQ(
        FbSelectValue(tr, "select content from settings where name = 'wwwwwwwwww'").toString(),
        "old");

    // The statement stays usable, and a text that fits goes in whole.
    ins.setParam("name", QString(100, QLatin1Char('v')));
    ins.execute();
    EXPECT_EQ(
        FbSelectValue(tr, "select char_length(name) from settings where content = 'new'").toInt(),
        100);
}

TEST_F(FbLayer, RollbackLeavesNothing)
{
    {
        // The transaction object outlives its rollback: the count on the same object runs in a new
        // transaction and no longer sees the row.
        FbTransaction tr(temp.db());
        insertPatient(tr, 1, "1");
        tr.rollback();
        EXPECT_EQ(countPatients(tr), 0);
    }
    {
        FbTransaction tr(temp.db());
        insertPatient(tr, 2, "2");
        // destroyed while active: rolled back
    }
    {
        FbTransaction shared(temp.db(), FbIsolation::ReadCommitted);
        shared.start();
        {
            // The guard's destructor rolls back a transaction that is still active at the end of
            // the scope. The shared object itself lives on, so the test can ask it for isActive
            // afterwards.
            FbTransactionGuard guard(shared);
            insertPatient(shared, 3, "3");
            // an error path leaves the scope without commit
        }
        EXPECT_FALSE(shared.isActive());
    }
    // A transaction of its own sees only what was committed, so 0 covers the explicit rollback,
    // the destroyed transaction and the guard together.
    FbTransaction check(temp.db());
    EXPECT_EQ(countPatients(check), 0);
}

TEST_F(FbLayer, TwoTransactionsSideBySide)
{
    FbTransaction writer(temp.db(), FbIsolation::Concurrency);
    FbTransaction snapshot(temp.db(), FbIsolation::Concurrency);
    FbTransaction shared(temp.db(), FbIsolation::ReadCommitted);
    // These counts must run before the writer commits. Creating the object takes no snapshot yet;
    // without this first read the later count would already see the row, and the test would show
    // no difference between the isolations.
    EXPECT_EQ(countPatients(snapshot), 0); // snapshot taken now
    EXPECT_EQ(countPatients(shared), 0);
    insertPatient(writer, 1, "1");
    EXPECT_EQ(countPatients(writer), 1);
    EXPECT_EQ(countPatients(shared), 0); // not committed yet
    writer.commit();
    EXPECT_EQ(countPatients(shared), 1);   // read committed sees it at once
    EXPECT_EQ(countPatients(snapshot), 0); // the snapshot does not
    snapshot.commit();
    EXPECT_EQ(countPatients(snapshot), 1); // a new snapshot does
}

TEST_F(FbLayer, ConflictingUpdateFailsAtOnceWithLockConflict)
{
    {
        // The row has to be committed before a and b start, or neither of them would find it to
        // update.
        FbTransaction tr(temp.db());
        insertPatient(tr, 1, "1");
        tr.commit();
    }
    FbTransaction a(temp.db());
    FbTransaction b(temp.db());
    // a keeps its change uncommitted while b tries the same row. Both run in this one thread, so
    // if b waited for a instead of failing at once, the test would never end.
    a.executeImmediate("update patients set name = 'A' where pa_id = 1");
    try {
        b.executeImmediate("update patients set name = 'B' where pa_id = 1");
        FAIL() << "no conflict";
    } catch (const FbError &e) {
        // Firebird can report such a conflict with either its lock conflict or its deadlock code
        // in first place, so code that checks for conflicts has to accept both.
        EXPECT_TRUE(e.errorCode() == 335544345 || e.errorCode() == 335544336)
            << e.errorCode() << " " << e.message().toStdString();
    }
}

TEST_F(FbLayer, ErrorCodesOfKeyViolations)
{
    FbTransaction tr(temp.db());
    insertPatient(tr, 1, "1");
    try {
        // Each insert breaks one rule only: this one repeats the id with a new number, the next
        // one repeats the number with a new id. The two cases carry different codes, by which a
        // caller can tell them apart.
        insertPatient(tr, 1, "2");
        FAIL() << "no error";
    } catch (const FbError &e) {
        EXPECT_EQ(e.errorCode(), 335544665); // unique key (primary key) violation
        EXPECT_EQ(e.sqlState(), "23000");
        EXPECT_TRUE(e.message().contains("PK_PATIENTS")) << e.message().toStdString();
    }
    try {
        insertPatient(tr, 2, "1");
        FAIL() << "no error";
    } catch (const FbError &e) {
        EXPECT_EQ(e.errorCode(), 335544349); // duplicate value in a unique index
    }
    EXPECT_EQ(countPatients(tr), 1); // the failed statements left nothing
}

TEST_F(FbLayer, SelectableAndExecutableProcedures)
{
    FbTransaction tr(temp.db());
    // Selecting from the procedure, executing it and calling FbGenId all advance the same
    // generator. If the first value is 7, the others are 8 and 9.
    FbQuery sel(tr, "select * from sp_gen_patients_id");
    sel.open();
    ASSERT_TRUE(sel.next());
    const int first = sel.asInt("PA_ID");
    FbQuery exec(tr, "execute procedure sp_gen_patients_id");
    exec.execute();
    // An executed procedure delivers its one row with execute itself, so the fields are read
    // without a call of next().
    ASSERT_TRUE(exec.hasRow());
    EXPECT_EQ(exec.asInt("PA_ID"), first + 1);
    EXPECT_EQ(FbGenId(tr, "GEN_PATIENTS_ID"), first + 2);
    // A step of 0 reads the generator without advancing it, hence the same value again. The name
    // may be written in lower case.
    EXPECT_EQ(FbGenId(tr, "gen_patients_id", 0), first + 2);
    // A generator's name cannot be bound as a parameter in SQL, so text that is more than a name
    // must end in an FbError.
    EXPECT_THROW(FbGenId(tr, "gen_patients_id; drop table x"), FbError);
}

TEST_F(FbLayer, ReturningGivesTheRowAtOnce)
{
    FbTransaction tr(temp.db());
    FbQuery q(tr, "insert into patients (pa_id, pa_no, name) values (5, :no, 'x') "
                  "returning pa_no_sort");
    q.setParam("no", "42").execute();
    // The row of "returning" is there right after execute, without next(). The insert does not set
    // pa_no_sort; the database fills it by padding "42" with zeros to ten characters, so that
    // numbers sort by value.
    EXPECT_EQ(q.asString("PA_NO_SORT"), "0000000042");
}

TEST_F(FbLayer, UnknownNamesAndPositionalMarkersAreRefused)
{
    FbTransaction tr(temp.db());
    FbQuery q(tr, "select * from patients where pa_id = :id");
    // A misspelt parameter throws at once instead of leaving the real one unset. The query stays
    // usable, as the next line sets :id and opens it.
    EXPECT_THROW(q.setParam("other", 1), FbError);
    q.setParam("id", 1).open();
    // The check of the field name does not depend on data: the table is empty and next() was not
    // called, yet an unknown field throws.
    EXPECT_THROW(q.value("NOSUCHFIELD"), FbError);
    // Values are bound by name only, so a literal question mark could never get one. The
    // constructor still accepts the text; the error comes with open.
    FbQuery positional(tr, "select * from patients where pa_id = ?");
    EXPECT_THROW(positional.open(), FbError);
}

TEST_F(FbLayer, CursorClosesWhenTheTransactionEnds)
{
    FbTransaction tr(temp.db());
    insertPatient(tr, 1, "1");
    insertPatient(tr, 2, "2");
    FbQuery q(tr, "select pa_id from patients order by pa_id");
    q.open();
    ASSERT_TRUE(q.next());
    // The commit ends the cursor although one row is still unread. next() then reports the end
    // with false and does not throw, so a reading loop simply stops.
    tr.commit();
    EXPECT_FALSE(q.isOpen());
    EXPECT_FALSE(q.next());
    q.open(); // prepared statement survives; a new transaction starts
    int n = 0;
    while (q.next())
        ++n;
    EXPECT_EQ(n, 2);
}

// A list that reads its rows as they are needed leaves its cursor open across the shared
// transaction's commits of work done on it.
TEST_F(FbLayer, CursorStaysOpenAcrossCommitRetaining)
{
    FbTransaction tr(temp.db(), FbIsolation::ReadCommitted);
    for (int id = 1; id <= 3; ++id)
        insertPatient(tr, id, QString::number(id));
    FbQuery q(tr, "select pa_id from patients order by pa_id");
    q.open();
    ASSERT_TRUE(q.next());
    // A retaining commit makes the work permanent but keeps the transaction and its cursors. Row 1
    // was read before it, so 2 and 3 must follow; a cursor opened anew would start with 1 again.
    tr.commitRetaining();
    EXPECT_TRUE(q.isOpen());
    QVector<int> rest;
    while (q.next())
        rest << q.value(0).toInt();
    EXPECT_EQ(rest, QVector<int>({2, 3}));
}

TEST_F(FbLayer, DetachRollsBackAndStatementsPrepareAgain)
{
    FbTransaction tr(temp.db());
    FbQuery q(tr, "select count(*) from patients");
    insertPatient(tr, 1, "1");
    q.open();
    // The detach comes with a transaction active and a cursor open. It has to end both first,
    // which undoes the insert.
    temp.db().detach();
    EXPECT_FALSE(tr.isActive());
    EXPECT_FALSE(q.isPrepared());
    EXPECT_THROW(q.open(), FbError);
    temp.db().attach(temp.params());
    // The same transaction and query objects work again after the new attach: the query has kept
    // its SQL and is prepared once more. The count of 0 confirms that the insert was rolled back.
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
}

TEST_F(FbLayer, ObjectsOutlivingTheirOwnersFailCleanly)
{
    // A second connection held by a pointer lets the test destroy connection, transaction and
    // query in the wrong order, while the fixture's own connection stays in place.
    auto db = std::make_unique<FbDatabase>();
    db->attach(temp.params());
    auto tr = std::make_unique<FbTransaction>(*db);
    FbQuery q(*tr, "select 1 from rdb$database");
    q.open();
    tr.reset();
    EXPECT_THROW(q.open(), FbError);
    // Made while the connection still exists and started only after it is gone. At the end of the
    // test the destructors of orphan and q also run without their owners.
    FbTransaction orphan(*db);
    db.reset();
    EXPECT_THROW(orphan.start(), FbError);
}

TEST_F(FbLayer, AttachmentInfo)
{
    const FbAttachmentInfo info = temp.db().info();
    EXPECT_EQ(info.odsMajor, 12);
    EXPECT_EQ(info.odsMinor, 0);
    EXPECT_EQ(info.pageSize, 8192);
    EXPECT_EQ(info.sqlDialect, 3);
    // The version text starts with four characters for the platform, such as LI-V on Linux; mid(4,
    // 3) skips them and takes the "3.0" behind them.
    EXPECT_TRUE(info.firebirdVersion.mid(4, 3) == "3.0") << info.firebirdVersion.toStdString();
    EXPECT_FALSE(info.serverVersion.isEmpty());
    EXPECT_EQ(info.databaseFile, temp.path());
    EXPECT_EQ(temp.db().odsVersion(), "12.0");
    FbTransaction tr(temp.db());
    // The system column is a padded CHAR, so the name has to be trimmed before it is compared.
    EXPECT_EQ(
        FbSelectValue(tr, "select rdb$character_set_name from rdb$database").toString().trimmed(),
        "ISO8859_1");
}

TEST_F(FbLayer, AttachFailureCarriesTheEngineCode)
{
    FbDatabase db;
    try {
        db.attach(EmbeddedParams(temp.folder() + "/missing.fdb"));
        FAIL() << "attached a missing file";
    } catch (const FbError &e) {
        EXPECT_EQ(e.errorCode(), 335544344); // I/O error
    }
    // A failed attach must leave the object as it was before, not half attached.
    EXPECT_FALSE(db.isAttached());
}

// Without a server the name is the bare path, which means embedded access. Otherwise the server
// comes first, with its port after a slash, and a colon separates it from the path.
TEST(FbConnectParams, DatabaseNameOfServerAndPath)
{
    EXPECT_EQ(FbConnectParams::databaseName("", "/data/o.fdb"), "/data/o.fdb");
    EXPECT_EQ(FbConnectParams::databaseName("srv/3051", "/data/o.fdb"), "srv/3051:/data/o.fdb");
}
