// Checking, storing, deleting and finding patients without a window, on embedded databases.
#include "test_patient_support.h"

#include "DbErrorTexts.h"
#include "FbError.h"
#include "GridQuery.h"
#include "MsgBoxHook.h"
#include "PatientDialog.h"
#include "PatientListPage.h"

#include <QDateTime>
#include <QRegularExpression>

#include <functional>
#include <optional>

namespace
{

// The complete text the user sees, with its leading line break. The update test and the delete
// test both compare with it.
QString LockConflictText()
{
    return QStringLiteral("\r\nZugriffskonflikt. \r\nEin anderer Benutzer hat Änderungen an "
                          "diesem Datensatz vorgenommen und diese noch nicht abgeschlossen.");
}

// Fills in only the two values a patient cannot do without. The rest keeps the defaults of
// PatientInput, so a test changes just what it is about.
PatientInput NewInput(const QString &name, const QString &number)
{
    PatientInput input;
    input.Name = name;
    input.PatNo = number;
    return input;
}

// Stores through the data module's shared transaction but reads back through Db(), so a value that
// was not committed would not be found.
class PatientStore : public PatientDbTest
{
protected:
    // Returns the id of the new row, and throws FbError when the database refuses it.
    int Insert(const PatientInput &input)
    {
        return InsertPatient(*Dm->Transaction, PatientRecord(input, pmNew));
    }

    // The lookup for a taken number is passed in as a function. CheckPatient needs no database of
    // its own this way, and the tests without one pass a lookup that finds nothing.
    QVector<PatientProblem> Check(const PatientInput &input, PatientMode mode = pmNew)
    {
        return CheckPatient(input, mode, [this](const QString &key) {
            return PatientNoSortKeyExists(*Dm->Transaction, key);
        });
    }

    // A statement parameter can stand for a value but not for a column, so the column name is put
    // into the text and only the id is bound.
    QVariant Column(int paId, const char *column)
    {
        return ReadValue(
            Db(),
            QStringLiteral("select %1 from patients where pa_id = :id").arg(QLatin1String(column)),
            {{QStringLiteral("id"), paId}});
    }

    // The patient's edited columns as stored now, as a dialog reads them before a change.
    StoredPatientRecord Stored(int paId)
    {
        FbTransaction transaction(Db(), FbIsolation::ReadCommitted);
        const std::optional<StoredPatientRecord> stored = ReadPatient(transaction, paId);
        // An ASSERT would need a function without a return value. A missing row is therefore
        // recorded as a failure, and the test goes on with an empty record.
        EXPECT_TRUE(stored.has_value()) << paId;
        return stored.value_or(StoredPatientRecord());
    }

    // The statement must contain the parameter :id, in whatever condition it is used.
    int Count(const QString &sql, int paId)
    {
        return ReadValue(Db(), sql, {{QStringLiteral("id"), paId}}).toInt();
    }
};

} // namespace

// ---- numbers with the suffix -B
// -------------------------------------------------------------------

TEST_F(PatientStore, NewNumberIsStoredWithSuffixAndRefusedWhenTypedAgain)
{
    const int paId = Insert(NewInput(QStringLiteral("Adler"), QStringLiteral("42")));
    EXPECT_GT(paId, 0);
    // Committed: another connection sees the row.
    EXPECT_EQ(Column(paId, "pa_no").toString(), QStringLiteral("42-B"));
    // The sort key pads the number to eight digits, so that comparing texts orders like numbers:
    // unpadded, "10" would come before "9".
    EXPECT_EQ(Column(paId, "pa_no_sort").toString(), QStringLiteral("00000042-B"));
    EXPECT_EQ(Column(paId, "plz").toString(), QString()); // empty text, not NULL
    // NULL also reads as an empty string, so only isValid tells the two apart.
    EXPECT_TRUE(Column(paId, "plz").isValid());

    // The typed 42 leads to the same key, 00000042-B, and so meets the stored row. The message
    // names the number as it was typed, without the suffix.
    const auto problems = Check(NewInput(QStringLiteral("Berg"), QStringLiteral("42")));
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0].Field, PatientField::PatNo);
    EXPECT_EQ(problems[0].Text, QStringLiteral("Die Patientennummer 42 ist bereits vorhanden."));
    // A changed patient keeps its own number: no such check.
    PatientInput edited = NewInput(QStringLiteral("Adler"), QStringLiteral("42-B"));
    EXPECT_TRUE(Check(edited, pmEdit).isEmpty());
}

TEST_F(PatientStore, LeadingZerosMakeTheSameNumber)
{
    // The number keeps its zeros as typed, while the key is built from its value: "007" and "7"
    // both give 00000007-B.
    const int paId = Insert(NewInput(QStringLiteral("Adler"), QStringLiteral("007")));
    EXPECT_EQ(Column(paId, "pa_no").toString(), QStringLiteral("007-B"));
    EXPECT_EQ(Column(paId, "pa_no_sort").toString(), QStringLiteral("00000007-B"));
    EXPECT_EQ(PatientNoBSortKey(QStringLiteral("7")), QStringLiteral("00000007-B"));

    const auto problems = Check(NewInput(QStringLiteral("Berg"), QStringLiteral("7")));
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0].Text, QStringLiteral("Die Patientennummer 7 ist bereits vorhanden."));

    // Past the check (another user stored it meanwhile) the database still refuses the number,
    // and the shared transaction's work is rolled back.
    Dm->OpenQueries();
    EXPECT_THROW(Insert(NewInput(QStringLiteral("Berg"), QStringLiteral("7"))), FbError);
    EXPECT_EQ(ReadValue(Db(), QStringLiteral("select count(*) from patients")).toInt(), 1);
    // Counts through the shared transaction itself, which shows that it can be used again after
    // the rollback.
    EXPECT_EQ(Dm->SelectOneInt(QStringLiteral("select count(*) from patients")), 1);
}

TEST_F(PatientStore, ProposedNumberFollowsTheLastBNumber)
{
    // An empty table starts at 1. Insert adds the suffix, so 1 and 2 below become 1-B and 2-B, and
    // the proposal moves on to 3.
    EXPECT_EQ(NextFreePatientNo(nullptr), QStringLiteral("1"));
    Insert(NewInput(QStringLiteral("Adler"), QStringLiteral("1")));
    Insert(NewInput(QStringLiteral("Berg"), QStringLiteral("2")));
    EXPECT_EQ(NextFreePatientNo(nullptr), QStringLiteral("3"));
}

// ---- what is stored
// -------------------------------------------------------------------------------

TEST_F(PatientStore, ValuesAndNullRules)
{
    // Each case changes one field of a minimal patient and names the column to read back, so a
    // failure points to a single rule.
    struct Case {
        const char *What;
        std::function<void(PatientInput &)> Change;
        const char *Column;
        QVariant Expected; // invalid: NULL
    };
    // Weight and size of 0.5 come back as NULL, while a weight of 1 is kept. A first name or
    // remarks of nothing but white space become NULL, yet " Eva" keeps its leading blank. An empty
    // street is stored as empty text and not as NULL. The date may be typed with or without
    // leading zeros, and 31.02.1950, which is no date, is stored as NULL: refusing it is the task
    // of the checks, which Insert does not call.
    const std::vector<Case> cases = {
        {"weight 0.5", [](PatientInput &i) { i.Weight = 0.5; }, "weight", QVariant()},
        {"weight 1", [](PatientInput &i) { i.Weight = 1.0; }, "weight", 1.0},
        {"weight 72.35", [](PatientInput &i) { i.Weight = 72.35; }, "weight", 72.35},
        {"no size", [](PatientInput &) {}, "pa_size", QVariant()},
        {"size 0.5", [](PatientInput &i) { i.Size = 0.5; }, "pa_size", QVariant()},
        {"size 181.5", [](PatientInput &i) { i.Size = 181.5; }, "pa_size", 181.5},
        {"blank first name", [](PatientInput &i) { i.PreName = QStringLiteral("  "); }, "prename",
         QVariant()},
        {"first name as typed", [](PatientInput &i) { i.PreName = QStringLiteral(" Eva"); },
         "prename", QStringLiteral(" Eva")},
        {"blank remarks", [](PatientInput &i) { i.Remarks = QStringLiteral(" \n "); }, "remarks",
         QVariant()},
        {"remarks", [](PatientInput &i) { i.Remarks = QStringLiteral("Zeile 1\nZeile 2"); },
         "remarks", QStringLiteral("Zeile 1\nZeile 2")},
        {"male", [](PatientInput &i) { i.SexIndex = 0; }, "sex", QStringLiteral("M")},
        {"female", [](PatientInput &i) { i.SexIndex = 1; }, "sex", QStringLiteral("F")},
        {"no birth date", [](PatientInput &) {}, "date_of_birth", QVariant()},
        {"birth date", [](PatientInput &i) { i.Birthday = QStringLiteral("04.07.1950"); },
         "date_of_birth", QDate(1950, 7, 4)},
        {"short birth date", [](PatientInput &i) { i.Birthday = QStringLiteral("4.7.1950"); },
         "date_of_birth", QDate(1950, 7, 4)},
        {"no date", [](PatientInput &i) { i.Birthday = QStringLiteral("31.02.1950"); },
         "date_of_birth", QVariant()},
        {"empty street", [](PatientInput &) {}, "street", QString(QLatin1String(""))},
        {"city", [](PatientInput &i) { i.City = QStringLiteral("89073 Ulm"); }, "city",
         QStringLiteral("89073 Ulm")},
        {"insurance", [](PatientInput &i) { i.InsuranceNo = QStringLiteral("A123"); },
         "insurance_no", QStringLiteral("A123")},
    };
    // Each case inserts a patient of its own, and numbers must be unique, so they count up from
    // 101.
    int number = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        PatientInput input = NewInput(QStringLiteral("Adler"), QString::number(++number));
        c.Change(input);
        const QVariant stored = Column(Insert(input), c.Column);
        // The way of comparing depends on the expected value. NULL can only be seen by isValid.
        if (!c.Expected.isValid()) {
            EXPECT_FALSE(stored.isValid()) << stored.toString().toStdString();
        } else if (c.Expected.typeId() == QMetaType::Double) {
            // 72.35 has no exact binary form, so doubles are compared with a small tolerance.
            EXPECT_DOUBLE_EQ(stored.toDouble(), c.Expected.toDouble());
        } else {
            // Compares the variants themselves, so a date must come back as a date and not as its
            // text.
            EXPECT_EQ(stored, c.Expected);
        }
    }
}

TEST_F(PatientStore, UpdateWritesEveryColumnButPostalCodeAndIsCommitted)
{
    // Written straight to the table, because the row needs a postal code, which the update must
    // leave alone, and a weight that is then to be cleared.
    ExecSql(Db(), QStringLiteral("insert into patients (pa_id, pa_no, name, plz, weight) values "
                                 "(5, '5', 'Alt', '89073', 80)"));
    PatientInput input = NewInput(QStringLiteral("Neu"), QStringLiteral("5-X"));
    input.SexIndex = 1;
    // 0.4 follows the rule of the insert: the stored 80 is replaced by NULL and does not stay.
    input.Weight = 0.4;
    input.Size = 170.0;
    input.Birthday = QStringLiteral("01.02.1960");
    // The update gets the row as it was read before the change next to the new values, and reports
    // its outcome as a result. Errors of the database come as exceptions.
    EXPECT_EQ(UpdatePatient(Db(), 5, Stored(5), PatientRecord(input, pmEdit)), RowWrite::Written);

    EXPECT_EQ(Column(5, "pa_no").toString(), QStringLiteral("5-X")); // as shown, no suffix added
    EXPECT_EQ(Column(5, "name").toString(), QStringLiteral("Neu"));
    EXPECT_EQ(Column(5, "name_upper").toString(), QStringLiteral("NEU"));
    EXPECT_EQ(Column(5, "sex").toString(), QStringLiteral("F"));
    EXPECT_FALSE(Column(5, "weight").isValid());
    EXPECT_DOUBLE_EQ(Column(5, "pa_size").toDouble(), 170.0);
    EXPECT_EQ(Column(5, "date_of_birth").toDate(), QDate(1960, 2, 1));
    // The one column of the old row that the edit does not write.
    EXPECT_EQ(Column(5, "plz").toString(), QStringLiteral("89073"));
}

// A name longer than its column (60 characters) is refused whatever its length, also when the
// length does not fit in 16 bits, and reported as the engine's refusal of 61 characters is.
TEST_F(PatientStore, NamesOfAnyLengthBeyondTheColumnAreRefusedAlike)
{
    // The target of the updates. It must come through all the refusals unchanged.
    AddPatientRow(Db(), 5, QStringLiteral("5"), QStringLiteral("Alt"));
    // Runs one store and hands back the error, or nothing when the store went through. Other
    // exceptions pass on and fail the test.
    const auto refusal = [](const std::function<void()> &store) -> std::optional<FbError> {
        try {
            store();
        } catch (const FbError &error) {
            return error;
        }
        return std::nullopt;
    };
    // The report without the actual length at its end.
    const auto reportFor = [](const FbError &error) {
        // The pattern is tied to the end of the text, so other numbers in the report, such as a
        // column's limit, still take part in the comparison.
        return PatientDbErrorText(error).remove(QRegularExpression(QStringLiteral("-?\\d+$")));
    };
    // Taken from the first refusal, at 61 characters, and then used as the measure for all longer
    // names.
    QString expectedReport;
    int number = 100;
    // 61 is the first length too long for the column, and 65535 the largest that fits in 16 bits.
    // Beyond that, a length cut to 16 bits would look harmless: 65536 and 131072 become 0, and
    // 65541 becomes 5, which the column would accept.
    for (const int length : {61, 65535, 65536, 65541, 131072}) {
        SCOPED_TRACE(length);
        // A fresh number each time, so that a duplicate number cannot be the reason for the
        // refusal.
        const PatientInput input =
            NewInput(QString(length, QLatin1Char('n')), QString::number(++number));
        const std::optional<FbError> inserted = refusal([&] { Insert(input); });
        const std::optional<FbError> updated =
            refusal([&] { UpdatePatient(Db(), 5, Stored(5), PatientRecord(input, pmEdit)); });
        // Both errors must be there before they are read below.
        ASSERT_TRUE(inserted && updated);
        if (expectedReport.isEmpty())
            expectedReport = reportFor(*inserted);
        EXPECT_EQ(reportFor(*inserted), expectedReport);
        EXPECT_EQ(reportFor(*updated), expectedReport);
    }
    EXPECT_TRUE(expectedReport.contains(QStringLiteral("string right truncation")))
        << expectedReport.toStdString();
    // The condition is turned round here: it counts every patient except 5, so zero means that
    // none of the long names was inserted.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from patients where pa_id <> :id"), 5), 0);
    EXPECT_EQ(Column(5, "name").toString(), QStringLiteral("Alt"));
}

TEST_F(PatientStore, UpdateOfALockedPatientFailsAndChangesNothing)
{
    AddPatientRow(Db(), 5, QStringLiteral("5"), QStringLiteral("Alt"));
    // Read before the other connection touches the row, as a dialog does that was opened earlier.
    const StoredPatientRecord read = Stored(5);
    FbDatabase other;
    other.attach(Temp.params());
    FbTransaction holding(other);
    FbQuery lock(holding, QStringLiteral("update patients set city = 'X' where pa_id = 5"));
    // The transaction stays open without a commit, so the row is locked until the rollback below.
    lock.execute();

    try {
        UpdatePatient(Db(), 5, read,
                      PatientRecord(NewInput(QStringLiteral("Neu"), QStringLiteral("5")), pmEdit));
        // Reached only if nothing was thrown. FAIL records the failure and returns; it does not
        // throw, so the handler below never sees it.
        FAIL() << "the update went through a lock";
    } catch (const FbError &error) {
        // Firebird 3 reports a row held by another transaction as an update conflict.
        EXPECT_TRUE(error.hasCode(FbCode::Deadlock));
        EXPECT_EQ(PatientDbErrorText(error), LockConflictText());
    }
    // The lock is released before the row is read again. The other user's change is gone with it,
    // and the failed update has left no trace either.
    holding.rollback();
    EXPECT_EQ(Column(5, "name").toString(), QStringLiteral("Alt"));
}

// ---- checks
// ---------------------------------------------------------------------------------------

TEST_F(PatientStore, ChecksComeInTheirOrder)
{
    Insert(NewInput(QStringLiteral("Adler"), QStringLiteral("42")));
    // One input with three mistakes: a number already taken, an impossible date and a size below
    // the limit. All three are reported together.
    PatientInput input = NewInput(QStringLiteral("Berg"), QStringLiteral("42"));
    input.Birthday = QStringLiteral("32.13.2000");
    input.Size = 9.5;
    const auto problems = Check(input);
    ASSERT_EQ(problems.size(), 3);
    EXPECT_EQ(problems[0].Field, PatientField::PatNo);
    EXPECT_EQ(problems[1].Field, PatientField::Birthday);
    EXPECT_EQ(problems[1].Text, QStringLiteral("32.13.2000 ist kein gültiges Datum."));
    // The flag differs by problem: it is not set for the date but is set for the size.
    EXPECT_FALSE(problems[1].OwnedByDialog);
    EXPECT_EQ(problems[2].Field, PatientField::Size);
    // The size is written with a decimal comma: 9.5 becomes "9,5".
    EXPECT_EQ(problems[2].Text, QStringLiteral("Die Patientengröße 9,5 cm ist ungültig."));
    EXPECT_TRUE(problems[2].OwnedByDialog);

    // A missing name or number ends the checks at once.
    input.Name = QStringLiteral("   ");
    auto first = Check(input);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].Text, QStringLiteral("Bitte geben Sie den Patientennamen ein."));
    input.Name = QStringLiteral("Berg");
    // With the name back, the blank number is the next to stop the checks, before date and size
    // are looked at.
    input.PatNo = QStringLiteral(" ");
    first = Check(input);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].Field, PatientField::PatNo);
    EXPECT_EQ(first[0].Text, QStringLiteral("Die Patienten-Nr. muss > 0 sein."));
}

TEST(PatientChecks, SizeLimits)
{
    // These tests run without the fixture and set the locale themselves. The default locale
    // belongs to the whole process, so it is put back at the end.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Both limits belong to the allowed range: 10.0 and 300.0 pass, 9.99 and 300.01 do not. No
    // size at all is fine, but a size of zero is refused.
    const struct {
        std::optional<double> Size;
        bool Refused;
    } cases[] = {{std::nullopt, false}, {9.5, true},    {9.99, true}, {10.0, false},
                 {300.0, false},        {300.01, true}, {0.0, true}};
    for (const auto &c : cases) {
        PatientInput input = NewInput(QStringLiteral("Adler"), QStringLiteral("1"));
        input.Size = c.Size;
        // The lookup reports every number as free, so the size is the only thing that can be
        // wrong.
        const auto problems = CheckPatient(input, pmNew, [](const QString &) { return false; });
        // The failure output shows -1 for the case without a size.
        EXPECT_EQ(problems.size(), c.Refused ? 1 : 0) << (c.Size ? *c.Size : -1);
    }
    QLocale::setDefault(QLocale::c());
}

TEST(PatientChecks, DatesInTheShortFormat)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // 2000 was a leap year and 2001 was not, so the same day is a date in one and not in the
    // other.
    EXPECT_EQ(ParseShortDate(QStringLiteral("29.02.2000")), QDate(2000, 2, 29));
    EXPECT_EQ(ParseShortDate(QStringLiteral("1.2.1999")), QDate(1999, 2, 1));
    EXPECT_FALSE(ParseShortDate(QStringLiteral("29.02.2001")).isValid());
    // Only the order of the locale's short format is accepted: a date written year first is
    // refused just like a word.
    EXPECT_FALSE(ParseShortDate(QStringLiteral("1999-02-01")).isValid());
    EXPECT_FALSE(ParseShortDate(QStringLiteral("heute")).isValid());
    EXPECT_FALSE(ParseShortDate(QString()).isValid());
    QLocale::setDefault(QLocale::c());
}

TEST(PatientChecks, BirthDateIsTypedInDigitsAlsoWhereTheShortFormatHasMonthNames)
{
    // The last case has the month first: 3/12/1956 is the 12th of March, the same day as the other
    // two.
    const struct {
        QLocale Locale;
        QString Typed;
    } cases[] = {
        {QLocale::c(), QStringLiteral("12.03.1956")}, // its short format is "d MMM yyyy"
        {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("12.03.1956")},
        {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("3/12/1956")},
    };
    for (const auto &c : cases) {
        // Neither the format nor the parser takes a locale. Both go by the default one, so it is
        // changed for each case.
        QLocale::setDefault(c.Locale);
        const std::string name = c.Locale.name().toStdString();
        const QString format = BirthdayDateFormat();
        // This also rules out full month names, since "MMMM" contains "MMM".
        EXPECT_FALSE(format.contains(QStringLiteral("MMM"))) << name;
        const QString shown = QLocale().toString(QDate(1956, 3, 12), format);
        EXPECT_LE(shown.size(), 10) << name; // the birth date field's length
        // What the field shows must be readable again, or a birth date the user never touched
        // would be refused on saving.
        EXPECT_EQ(ParseShortDate(shown), QDate(1956, 3, 12)) << name;
        EXPECT_EQ(ParseShortDate(c.Typed), QDate(1956, 3, 12)) << name;
    }
    QLocale::setDefault(QLocale::c());
}

// ---- deleting
// -------------------------------------------------------------------------------------

TEST_F(PatientStore, DeletingRemovesAllOfThePatientsData)
{
    // Patient 1 is deleted, and patient 2 is there for comparison: a delete that reaches too far
    // would show in its counts.
    AddPatientRow(Db(), 1, QStringLiteral("1"), QStringLiteral("Adler"));
    AddPatientRow(Db(), 2, QStringLiteral("2"), QStringLiteral("Berg"));
    const QDateTime t0(QDate(2024, 3, 1), QTime(8, 0));
    for (int pa : {1, 2}) {
        // Per patient: a 24-hour period pa*10 and a home period pa*10+1 with one reading each
        // (pa*100, pa*100+1), an ABI measurement pa with a transit sample and a profile point.
        const QVariantMap ids{{QStringLiteral("pa"), pa},
                              {QStringLiteral("pe1"), pa * 10},
                              {QStringLiteral("pe2"), pa * 10 + 1},
                              {QStringLiteral("sm1"), pa * 100},
                              {QStringLiteral("sm2"), pa * 100 + 1},
                              {QStringLiteral("t"), t0}};
        // Passes on only the parameters that occur in the statement. The plain text search is
        // enough because no key is the beginning of another one; a new key such as "pa2" would
        // also match ":pa".
        const auto exec = [this, &ids](const char *sql) {
            QVariantMap used;
            const QString text = QString::fromLatin1(sql);
            for (auto it = ids.cbegin(); it != ids.cend(); ++it)
                if (text.contains(QLatin1Char(':') + it.key()))
                    used.insert(it.key(), it.value());
            ExecSql(Db(), text, used);
        };
        // Parents come first: the periods before their readings, and the measurement before its
        // sample and profile point.
        exec("insert into periods (pe_id, pa_id, start_date, end_date, device) values "
             "(:pe1, :pa, :t, :t, '3')");
        exec("insert into periods (pe_id, pa_id, start_date, end_date, device) values "
             "(:pe2, :pa, :t, :t, 'C')");
        exec("insert into single_measures (me_id, pe_id, sys, dia, date_time) values "
             "(:sm1, :pe1, 120, 80, :t)");
        exec("insert into single_measures (me_id, pe_id, sys, dia, date_time) values "
             "(:sm2, :pe2, 130, 85, :t)");
        exec("insert into measures (me_id, pa_id, date_pre) values (:pa, :pa, :t)");
        exec("insert into pwts (pwt_id, me_id, pos) values (:pa, :pa, 'AL')");
        exec("insert into osz_profiles (pr_id, me_id, pos) values (:pa, :pa, 'AL')");
    }

    DeletePatient(Db(), 1);

    // Six counts in a fixed order: patient, periods, readings, measurements, transit samples,
    // profile points. The readings are counted by their own ids and not through the periods, since
    // a reading left behind by a deleted period would not be found that way.
    const auto remaining = [this](int pa) {
        return QVector<int>{
            Count(QStringLiteral("select count(*) from patients where pa_id = :id"), pa),
            Count(QStringLiteral("select count(*) from periods where pa_id = :id"), pa),
            ReadValue(Db(),
                      QStringLiteral("select count(*) from single_measures where me_id in "
                                     "(:a, :b)"),
                      {{QStringLiteral("a"), pa * 100}, {QStringLiteral("b"), pa * 100 + 1}})
                .toInt(),
            Count(QStringLiteral("select count(*) from measures where pa_id = :id"), pa),
            Count(QStringLiteral("select count(*) from pwts where me_id = :id"), pa),
            Count(QStringLiteral("select count(*) from osz_profiles where me_id = :id"), pa)};
    };
    EXPECT_EQ(remaining(1), QVector<int>({0, 0, 0, 0, 0, 0}));
    // One patient, two periods, two readings and one each of the rest: exactly what was inserted.
    EXPECT_EQ(remaining(2), QVector<int>({1, 2, 2, 1, 1, 1}));
}

TEST_F(PatientStore, DeletingALockedPatientGivesTheLockConflictText)
{
    AddPatientRow(Db(), 1, QStringLiteral("1"), QStringLiteral("Adler"));
    FbDatabase other;
    other.attach(Temp.params());
    // The open transaction holds the row from a second connection, so the delete meets a lock and
    // not a missing patient.
    FbTransaction holding(other);
    FbQuery lock(holding, QStringLiteral("update patients set city = 'X' where pa_id = 1"));
    lock.execute();

    try {
        DeletePatient(Db(), 1);
        FAIL() << "the delete went through a lock";
    } catch (const FbError &error) {
        EXPECT_EQ(PatientDbErrorText(error), LockConflictText());
    }
    holding.rollback();
    // Counted after the lock is gone: the patient is still there, so the failed delete took
    // nothing away.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from patients where pa_id = :id"), 1), 1);
}

TEST(PatientQuestion, WordsForMenAndWomen)
{
    // Sex decides both the article and the noun. The blank after the question mark is part of the
    // expected text.
    EXPECT_EQ(DeletePatientQuestion(QStringLiteral("M"), QStringLiteral("Adler, Hans")),
              QStringLiteral("Soll der Patient Adler, Hans wirklich gelöscht werden? "));
    EXPECT_EQ(DeletePatientQuestion(QStringLiteral("F"), QStringLiteral("Berg, Eva")),
              QStringLiteral("Soll die Patientin Berg, Eva wirklich gelöscht werden? "));
    // Without a stored sex the question speaks of a woman, as for every value but "M".
    EXPECT_EQ(DeletePatientQuestion(QString(), QStringLiteral("X")),
              QStringLiteral("Soll die Patientin X wirklich gelöscht werden? "));
}

// ---- search
// ---------------------------------------------------------------------------------------

TEST_F(PatientStore, SearchKeyUpperCasesAsTheDatabaseDoes)
{
    // Every Latin-1 letter and sign, stored as a name: the trigger's NAME_UPPER is the reference.
    QString all;
    // Takes 0x21 to 0x7E and 0xA1 to 0xFF, 94 and 95 characters. The blank, the control characters
    // and the no-break space are left out.
    for (ushort code = 0x21; code <= 0xFF; ++code)
        if (code < 0x7F || code >= 0xA1)
            all.append(QChar(code));
    int id = 0;
    // The 189 characters are cut into pieces of 50, which fit in the name column of 60. This gives
    // four patients, the last with 39 characters.
    for (qsizetype at = 0; at < all.size(); at += 50) {
        const QString name = all.mid(at, 50);
        ++id;
        AddPatientRow(Db(), id, QString::number(id), name);
        // The key computed in the program must equal what the database stored for the same name,
        // character by character, or a search would miss names that are in the list.
        EXPECT_EQ(NameSearchKey(name),
                  ReadValue(Db(),
                            QStringLiteral("select name_upper from patients where pa_id = "
                                           ":id"),
                            {{QStringLiteral("id"), id}})
                      .toString())
            << name.toStdString();
    }
    // "ß" stays as it is, so "weiß" and "weiss" lead to different keys.
    EXPECT_EQ(NameSearchKey(QStringLiteral("weiß")), QStringLiteral("WEIß"));
    EXPECT_EQ(NameSearchKey(QStringLiteral("mü")), QStringLiteral("MÜ"));
    // Latin-1 has no capital "ÿ", and the database turns it into a plain Y, which the key has to
    // copy.
    EXPECT_EQ(NameSearchKey(QStringLiteral("ÿ")), QStringLiteral("Y"));
    // The capital of "µ" lies outside Latin-1, and so does "ł" itself. Both stay unchanged.
    EXPECT_EQ(NameSearchKey(QStringLiteral("µł")), QStringLiteral("µł"));
}

TEST_F(PatientStore, PartialSearchFindsTheFirstMatchingName)
{
    // The names come in pairs that a loose comparison would mix up: "ss" with "ß" and "ü" with
    // "ue". Weißenberg also shares its beginning with Weiß.
    AddPatientRow(Db(), 1, QStringLiteral("1"), QStringLiteral("Weiss"));
    AddPatientRow(Db(), 2, QStringLiteral("2"), QStringLiteral("Weiß"));
    AddPatientRow(Db(), 3, QStringLiteral("3"), QStringLiteral("Müller"));
    AddPatientRow(Db(), 4, QStringLiteral("4"), QStringLiteral("Mueller"));
    AddPatientRow(Db(), 5, QStringLiteral("5"), QStringLiteral("Weißenberg"));
    Dm->OpenQueries();
    GridQuery &patients = *Dm->QryPatients;
    const auto current = [&patients] { return patients.AsInteger(QStringLiteral("PA_ID")); };

    // Two names begin with the key WEIß, patients 2 and 5. In the order by number, patient 2 comes
    // first.
    EXPECT_TRUE(LocatePatientByName(patients, QStringLiteral("weiß")));
    EXPECT_EQ(current(), 2);
    EXPECT_TRUE(LocatePatientByName(patients, QStringLiteral("weiss")));
    EXPECT_EQ(current(), 1);
    // "mü" finds Müller only, and "MUE" below finds Mueller: an umlaut is not the same as its
    // two-letter spelling, while upper and lower case make no difference.
    EXPECT_TRUE(LocatePatientByName(patients, QStringLiteral("mü")));
    EXPECT_EQ(current(), 3);
    EXPECT_TRUE(LocatePatientByName(patients, QStringLiteral("MUE")));
    EXPECT_EQ(current(), 4);
    EXPECT_FALSE(LocatePatientByName(patients, QStringLiteral("Zander")));
    EXPECT_EQ(current(), 4); // no move

    // The first match in the order shown: by name descending, Weißenberg comes before Weiß.
    patients.SetOrderingItemNo(-2);
    EXPECT_TRUE(LocatePatientByName(patients, QStringLiteral("weiß")));
    EXPECT_EQ(current(), 5);
}
