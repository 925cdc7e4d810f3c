// Report data connections: the patient header and the billing list fed from cursors, custom
// connections fed by handlers, and the value texts.
#include "FbQuery.h"
#include "FbTransaction.h"
#include "ReportDataSources.h"
#include "TempDatabase.h"
#include "Translation.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QImage>
#include <QLocale>

namespace
{

// One complete patient record under the column names the patient header reads. Tests take a copy
// and change single fields, so a differing text can be traced to that field. PLZ is filled
// although the header shows just the place; that makes a postcode slipping into PLZCity visible.
QVariantMap Patient()
{
    return {{"PA_ID", 7},
            {"FULLNAME", "Müller, Hans"},
            {"PA_NO", "4711"},
            {"DATE_OF_BIRTH", QDate(1950, 3, 4)},
            {"INSURANCE_NO", "A123456789"},
            {"STREET", "Hauptstraße 1"},
            {"PLZ", "12345"},
            {"CITY", "Musterstadt"},
            {"PA_SIZE", 175.5},
            {"WEIGHT", 80.0},
            {"SEX", "M"},
            {"REMARKS", "Allergie"}};
}

// Runs the connection once from start to end and hands back its row. The count is checked with
// EXPECT because ASSERT cannot be used in a function that returns a value. With no row the result
// is an empty list, with several it is the last one, so callers assert the size before they index.
QVariantList OnlyRow(DataConnection &connection)
{
    QVariantList rows;
    int count = 0;
    connection.ForEachRow([&](const QVariantList &row) {
        rows = row;
        ++count;
        return true;
    });
    EXPECT_EQ(count, 1);
    return rows;
}

// Fixes the default locale to C, so that number texts have a decimal point on every machine
// ("175.5 cm"). The default locale belongs to the whole process; TearDown therefore puts the
// system's locale back, also after a test that switched to German itself.
class ReportDataTest : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

} // namespace

TEST_F(ReportDataTest, PatientsHasTenTextColumnsOfWidth20)
{
    // The column list is fixed by the connection and needs no open cursor, so a provider that
    // returns nullptr is enough here.
    PatientListConnection patients([] { return nullptr; }, nullptr);
    EXPECT_EQ(patients.objectName(), "RvConPatients");
    const QVector<ReportColumn> columns = patients.GetCols();
    QStringList names;
    for (const ReportColumn &column : columns) {
        names.append(column.Name);
        EXPECT_EQ(column.Type, ReportDataType::dtString);
        EXPECT_EQ(column.Width, 20);
    }
    EXPECT_EQ(names, QStringList({"PatName", "PatNo", "Birthday", "InsNo", "Street", "PLZCity",
                                  "Size", "Weight", "Sex", "Remarks"}));
    // The lookup ignores case but compares whole names: "plzcity" finds PLZCity at index 5, while
    // "Plz" is just its beginning and gives -1.
    EXPECT_EQ(patients.ColumnIndex("plzcity"), 5);
    EXPECT_EQ(patients.ColumnIndex("Plz"), -1);
}

TEST_F(ReportDataTest, PatientRowFromTheCursor)
{
    MemoryRows cursor({Patient()});
    // The connection gets the cursor through a function that returns a pointer to the local
    // object, so the cursor has to be declared first and outlive it. Without a translator as
    // second argument the sex texts are the German ones.
    PatientListConnection patients([&cursor] { return &cursor; }, nullptr);
    const QVariantList row = OnlyRow(patients);
    // Stops the test before the indexing below if the row is short or was not delivered.
    ASSERT_EQ(row.size(), 10);
    EXPECT_EQ(row[0], "Müller, Hans");
    EXPECT_EQ(row[1], "4711");
    // The expected text comes from the same helper and so holds for whatever short format the
    // locale has; the next line checks on its own that the year keeps four digits.
    EXPECT_EQ(row[2], ShortDateText(QDate(1950, 3, 4)));
    EXPECT_TRUE(row[2].toString().contains("1950"));
    EXPECT_EQ(row[3], "A123456789");
    EXPECT_EQ(row[4], "Hauptstraße 1");
    EXPECT_EQ(row[5], "Musterstadt"); // the place only, without the postcode
    EXPECT_EQ(row[6], "175.5 cm");
    EXPECT_EQ(row[7], "80 kg");
    EXPECT_EQ(row[8], "Männlich");
    EXPECT_EQ(row[9], "Allergie");
}

TEST_F(ReportDataTest, SizeWeightAndSexCases)
{
    struct Case {
        const char *Name;
        QVariant Size;
        QVariant Weight;
        QVariant Sex;
        QString SizeText;
        QString WeightText;
        QString SexText;
    };
    // A missing or blank measure gives an empty text, not a lone unit: a weight of " " becomes "",
    // not " kg". Decimals appear just as far as needed, so 180.0 becomes "180 cm" and 162.25 stays
    // "162.25 cm". For the sex, exactly "M" gives "Männlich"; "F", null and "m" all end as
    // "Weiblich".
    const Case cases[] = {
        {"no size, no weight", QVariant(), QVariant(), "M", "", "", "Männlich"},
        {"empty texts", QString(""), QString(" "), "F", "", "", "Weiblich"},
        {"whole numbers", 180.0, 75, "F", "180 cm", "75 kg", "Weiblich"},
        {"decimals", 162.25, 58.4, QVariant(), "162.25 cm", "58.4 kg", "Weiblich"},
        {"sex lower case is not M", 170.0, 70.0, "m", "170 cm", "70 kg", "Weiblich"},
    };
    for (const Case &c : cases) {
        // A fresh copy, cursor and connection for each case, so nothing carries over from the case
        // before.
        QVariantMap patient = Patient();
        patient["PA_SIZE"] = c.Size;
        patient["WEIGHT"] = c.Weight;
        patient["SEX"] = c.Sex;
        MemoryRows cursor({patient});
        PatientListConnection patients([&cursor] { return &cursor; }, nullptr);
        const QVariantList row = OnlyRow(patients);
        ASSERT_EQ(row.size(), 10) << c.Name;
        EXPECT_EQ(row[6].toString(), c.SizeText) << c.Name;
        EXPECT_EQ(row[7].toString(), c.WeightText) << c.Name;
        EXPECT_EQ(row[8].toString(), c.SexText) << c.Name;
    }
}

TEST_F(ReportDataTest, SexTextsFollowTheLanguage)
{
    LanguageSwitcher dispatcher;
    dispatcher.SetActiveLanguage(langEnglish);
    // The translator follows the dispatcher's active language. Handed to the connection below, it
    // replaces the German texts with the English ones.
    FormTranslator dmLang(DataModuleTableName(), nullptr, &dispatcher);
    QVariantMap female = Patient();
    female["SEX"] = "F";
    // One row for each sex, so both texts are taken from the translator in a single run.
    MemoryRows cursor({Patient(), female});
    PatientListConnection patients([&cursor] { return &cursor; }, &dmLang);
    QStringList sexes;
    patients.ForEachRow([&](const QVariantList &row) {
        sexes.append(row.at(8).toString());
        return true;
    });
    EXPECT_EQ(sexes, QStringList({"Male", "Female"}));
}

TEST_F(ReportDataTest, WithoutCursorThereAreNoRows)
{
    // A provider may return nullptr when no cursor is open. The connection then has to report its
    // end at once and give an empty row, or a report looping until Eof would not stop.
    PatientListConnection patients([] { return nullptr; }, nullptr);
    patients.First();
    EXPECT_TRUE(patients.Eof());
    EXPECT_TRUE(patients.GetRow().isEmpty());
    patients.Next(); // harmless
    // The second way to have no rows: the cursor exists but is empty, and the callback is not
    // called at all.
    MemoryRows empty;
    CalcListConnection calcList([&empty] { return &empty; });
    int rows = 0;
    // The comma operator counts the row first and then returns true as the callback's answer.
    calcList.ForEachRow([&](const QVariantList &) { return ++rows, true; });
    EXPECT_EQ(rows, 0);
}

TEST_F(ReportDataTest, CalcListRowsAndRewind)
{
    // Three records with different counts and one number with a letter, so mixed-up rows or
    // columns would be noticed. The integer ct is delivered as text: 12 becomes "12".
    MemoryRows cursor({{{"fullname", "Alt, Anna"}, {"pa_no", "1"}, {"ct", 3}},
                       {{"fullname", "Berg, Bernd"}, {"pa_no", "2-B"}, {"ct", 1}},
                       {{"fullname", "Chen, Li"}, {"pa_no", "10"}, {"ct", 12}}});
    CalcListConnection calcList([&cursor] { return &cursor; });
    EXPECT_EQ(calcList.objectName(), "RvConCalcList");
    QStringList names;
    for (const ReportColumn &column : calcList.GetCols()) {
        names.append(column.Name);
        EXPECT_EQ(column.Width, 20);
    }
    EXPECT_EQ(names, QStringList({"PatName", "PatNo", "Count"}));

    QVector<QVariantList> rows;
    calcList.ForEachRow([&](const QVariantList &row) { return rows.append(row), true; });
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1], QVariantList({"Berg, Bernd", "2-B", "1"}));
    EXPECT_EQ(rows[2], QVariantList({"Chen, Li", "10", "12"}));

    // A second run (the PDF after the printer) starts at the first row again.
    int again = 0;
    // ForEachRow rewinds by itself. If it went on from where the first run ended, no row would
    // come and the counter would stay at 0 instead of reaching 3.
    calcList.ForEachRow([&](const QVariantList &row) {
        if (again == 0) {
            EXPECT_EQ(row[0], "Alt, Anna");
        }
        return ++again, true;
    });
    EXPECT_EQ(again, 3);
}

TEST_F(ReportDataTest, CustomConnectionDeliversOneRowPerRun)
{
    // The frames' chart connections: OnFirst clears the flag, OnGetRow sets it, OnEOF reports it.
    bool chartEof = false;
    ReportConnection chart("RvConChart");
    chart.OnGetCols = [] {
        return QVector<ReportColumn>{{"ChartABILeft", ReportDataType::dtGraphic, 30},
                                     {"ChartRemarks", ReportDataType::dtString, 30}};
    };
    chart.OnFirst = [&] { chartEof = false; };
    chart.OnEOF = [&] { return chartEof; };
    chart.OnGetRow = [&] {
        chartEof = true;
        // The pixels are left unset, since the test looks at the type of the value and not at the
        // picture.
        QImage image(10, 10, QImage::Format_RGB32);
        return QVariantList{image, "ACHTUNG"};
    };
    // Each run goes through First, Eof, GetRow, Eof: the flag is false at the first check, set by
    // fetching the row, and true at the second check, which ends the run after one row. The second
    // run shows that OnFirst clears the flag again; otherwise it would find the end at once.
    for (int run = 0; run < 2; ++run) {
        const QVariantList row = OnlyRow(chart);
        ASSERT_EQ(row.size(), 2);
        EXPECT_EQ(row[0].typeId(), QMetaType::QImage);
        EXPECT_EQ(row[1], "ACHTUNG");
    }
    // A connection without handlers counts as empty: it is at its end right after First and has no
    // columns.
    ReportConnection nothing("RvConNothing");
    nothing.First();
    EXPECT_TRUE(nothing.Eof());
    EXPECT_TRUE(nothing.GetCols().isEmpty());
}

TEST_F(ReportDataTest, FieldTexts)
{
    EXPECT_EQ(FieldText(QVariant()), "");
    // A date with a time is shown as the date alone, in the same short form as a plain date.
    EXPECT_EQ(FieldText(QDateTime(QDate(2024, 5, 3), QTime(0, 0))),
              ShortDateText(QDate(2024, 5, 3)));
    EXPECT_EQ(FieldText(12), "12");
    EXPECT_EQ(FieldText(0.5), "0.5");
    EXPECT_EQ(ShortDateText(QDate()), "");
    EXPECT_EQ(MeasureText(QVariant(), "cm"), "");
    // 0 is a height or weight that was never entered (imports store it for none).
    EXPECT_EQ(MeasureText(0.0, "kg"), "");
    // Zero also counts as not entered when it arrives as text, so the value is compared as a
    // number. The next line sets the limit: 0.5 is a real value and keeps its unit.
    EXPECT_EQ(MeasureText(QStringLiteral("0.00"), "cm"), "");
    EXPECT_EQ(MeasureText(0.5, "kg"), "0.5 kg");

    // From here on the German locale applies: day first with a four-digit year, and a decimal
    // comma. NumberText leaves out the grouping of thousands, so 1234.5 gives "1234,5" and not
    // "1.234,5". The expectations above rely on the C locale and have to stay before this line.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ShortDateText(QDate(1950, 3, 4)), "04.03.1950");
    EXPECT_EQ(MeasureText(175.5, "cm"), "175,5 cm");
    EXPECT_EQ(NumberText(1234.5), "1234,5");
}

// ---- rows from the database ---------------------------------------------------------------------

// The patient header read through the query the printing units open on one patient.
TEST_F(ReportDataTest, PatientHeaderFromTheDatabase)
{
    // Declared first because the transaction and the queries work on this database; they are
    // destroyed before it.
    TempDatabase temp;
    FbTransaction tr(temp.db());
    // The postcode is a constant in the statement, so the stored patients have one and the check
    // on row[5] shows that it is left out.
    FbQuery insert(tr, "insert into patients (pa_id, pa_no, name, prename, sex, date_of_birth, "
                       "city, plz, pa_size, weight, remarks) values (:id, :no, :name, :prename, "
                       ":sex, :born, :city, '12345', :size, :weight, :remarks)");
    insert.setParam("id", 1).setParam("no", "4711").setParam("name", "Müller");
    insert.setParam("prename", "Hans").setParam("sex", "M").setParam("born", QDate(1950, 3, 4));
    insert.setParam("city", "Musterstadt").setParam("size", 175.5).setParam("weight", 80);
    insert.setParam("remarks", "lange Bemerkung");
    insert.execute();
    // The same statement runs again for a patient with as many nulls as possible. The city is not
    // bound a second time, and no expectation for this patient looks at it.
    insert.setParam("id", 2).setParam("no", "12-B").setParam("name", "Schmidt");
    insert.setParam("prename", QVariant()).setParam("sex", "F").setParam("born", QVariant());
    insert.setParam("size", QVariant())
        .setParam("weight", QVariant())
        .setParam("remarks", QVariant());
    insert.execute();

    // In SQL a null operand makes the whole concatenation null. The inner ', ' || prename is
    // therefore null without a first name, and coalesce turns it into '': "Schmidt" stays
    // "Schmidt", without a trailing comma, while the first patient becomes "Müller, Hans".
    FbQuery query(tr, "select   patients.*,   (name || coalesce(', ' || prename, '')) as fullname "
                      "from   patients where   pa_id = :paid");
    QueryRows cursor(query);
    PatientListConnection patients([&cursor] { return &cursor; }, nullptr);

    // The parameter is set after the cursor and the connection were built. Each ForEachRow starts
    // the reading anew with the value current at that time, so one connection serves all the
    // patients below.
    query.setParam("paid", 1);
    QVariantList row = OnlyRow(patients);
    ASSERT_EQ(row.size(), 10);
    EXPECT_EQ(row[0], "Müller, Hans");
    EXPECT_EQ(row[1], "4711");
    EXPECT_EQ(row[2], ShortDateText(QDate(1950, 3, 4)));
    EXPECT_EQ(row[5], "Musterstadt");
    EXPECT_EQ(row[6], "175.5 cm");
    EXPECT_EQ(row[7], "80 kg");
    EXPECT_EQ(row[8], "Männlich");
    EXPECT_EQ(row[9], "lange Bemerkung");
    // The PDF run after the printer reads the same row again.
    EXPECT_EQ(OnlyRow(patients), row);

    query.setParam("paid", 2);
    row = OnlyRow(patients);
    ASSERT_EQ(row.size(), 10);
    EXPECT_EQ(row[0], "Schmidt");
    EXPECT_EQ(row[1], "12-B");
    EXPECT_EQ(row[2], "");
    EXPECT_EQ(row[6], "");
    EXPECT_EQ(row[7], "");
    EXPECT_EQ(row[8], "Weiblich");
    EXPECT_EQ(row[9], "");

    // No patient has this number. The connection delivers no row, rather than an empty one or the
    // row of the patient before.
    query.setParam("paid", 3);
    int rows = 0;
    patients.ForEachRow([&](const QVariantList &) { return ++rows, true; });
    EXPECT_EQ(rows, 0);
}
