// The grid model over a query: columns, labels, formats, alignment, reloads and lookups.
#include "FbError.h"
#include "FbQuery.h"
#include "FbQueryModel.h"
#include "FbTransaction.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QSignalSpy>

// The two rows are never committed, so the queries of the tests must run on this fixture's tr to
// see them. Patient 2 has no date of birth and supplies the NULL cell.
class FbQueryModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The default locale belongs to the whole process and decides on decimal comma and
        // grouping in the expected texts. TearDown sets it back to C so that later tests do not
        // inherit it.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        tr.executeImmediate("insert into patients (pa_id, pa_no, name, pa_size, date_of_birth) "
                            "values (1, '10', 'Bauer', 1234.5, '1950-02-03')");
        tr.executeImmediate("insert into patients (pa_id, pa_no, name, pa_size) "
                            "values (2, '2', 'Abel', 180)");
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    TempDatabase temp;
    // Declared after temp because it needs the open database; members are destroyed in reverse
    // order, so the transaction ends first.
    FbTransaction tr{temp.db(), FbIsolation::ReadCommitted};
};

TEST_F(FbQueryModelTest, RowsColumnsLabelsAndFormats)
{
    FbQueryModel model;
    // The settings are made before the model has any columns. They are kept by field name, in
    // either case of letters as "pa_no" shows, and take effect with the load.
    model.setDisplayLabel("PA_NO", "Pat.-Nr.");
    model.setDisplayFormat("PA_SIZE", "#,##0.0 cm");
    model.setDisplayFormat("DATE_OF_BIRTH", "dd.MM.yyyy");
    model.setAlignment("pa_no", Qt::AlignRight);
    // Sorted as text, '10' would come before '2'. The zero-padded pa_no_sort puts 2 first, so row
    // 0 is Abel and row 1 is Bauer.
    FbQuery q(tr, "select pa_no, name, pa_size, date_of_birth, pa_size * 2 as twice "
                  "from patients order by pa_no_sort");
    model.load(q);
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 5);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Pat.-Nr.");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "NAME");
    EXPECT_EQ(model.fieldName(4), "TWICE");
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "2");
    // The pattern is written with comma for grouping and point for decimals whatever the locale;
    // the output follows the locale. 1234.5 thus becomes 1.234,5 with the unit appended.
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), "1.234,5 cm");
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "180,0 cm");
    EXPECT_EQ(model.data(model.index(1, 3)).toString(), "03.02.1950");
    EXPECT_EQ(model.data(model.index(0, 3)).toString(), ""); // NULL
    EXPECT_DOUBLE_EQ(model.data(model.index(1, 2), Qt::EditRole).toDouble(), 1234.5);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight));
    // A numeric column without a setting of its own is right-aligned and vertically centred,
    // whereas a set alignment, as for PA_NO, comes back exactly as given.
    EXPECT_EQ(model.data(model.index(0, 2), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(model.value(1, "p.NAME").toString(), "Bauer");
    EXPECT_EQ(model.findRow("PA_NO", "10"), 1);
    EXPECT_EQ(model.findRow("PA_NO", "99"), -1);
    // Unlike FbQuery::value, which throws, the lookup of an unknown field answers -1, as findRow
    // does for a value that is not there.
    EXPECT_EQ(model.fieldIndex("NOPE"), -1);
}

TEST_F(FbQueryModelTest, SettingsSurviveAReloadWithParameters)
{
    FbQueryModel model;
    model.setDisplayLabel("NAME", "Name");
    FbQuery q(tr, "select name from patients where pa_id = :id");
    // The spy has to exist before the first load. Each load must reset the model exactly once, so
    // two loads make two signals.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    q.setParam("id", 1);
    model.load(q);
    EXPECT_EQ(model.value(0, 0).toString(), "Bauer");
    q.setParam("id", 2);
    model.load(q);
    EXPECT_EQ(resets.count(), 2);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.value(0, 0).toString(), "Abel");
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Name");
}

TEST_F(FbQueryModelTest, FailedLoadLeavesAnEmptyModel)
{
    FbQueryModel model;
    FbQuery good(tr, "select name from patients");
    // The good load comes first so that there are rows and columns which the failed one has to
    // clear. The error still reaches the caller.
    model.load(good);
    FbQuery bad(tr, "select nosuchcolumn from patients");
    EXPECT_THROW(model.load(bad), FbError);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

TEST(FbFormatValue, NumberPatternsAndDates)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // 1234.56 is rounded to one decimal, 1234567 stays ungrouped because "0" has no comma, and
    // "0.##" drops the decimals of 2.0. NULL gives an empty text, and a string passes through a
    // number pattern unchanged.
    struct Case {
        QVariant value;
        const char *format;
        const char *text;
    } cases[] = {
        {1234.56, "#,##0.0 cm", "1.234,6 cm"},
        {0.25, "##,##0.000 s", "0,250 s"},
        {33.3333, "##0.0", "33,3"},
        {100, "##0.0", "100,0"},
        {-2.5, "0.0", "-2,5"},
        {1234567, "0", "1234567"},
        {2.0, "0.##", "2"},
        {2.5, "0.##", "2,5"},
        {QVariant(), "0.0", ""},
        {QString("abc"), "0.0", "abc"},
        {QDateTime(QDate(2024, 3, 4), QTime(7, 5)), "ddd, dd.MM.yyyy - hh:mm",
         "Mo., 04.03.2024 - 07:05"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FbFormatValue(c.value, c.format), QString::fromUtf8(c.text)) << c.format;
    // This test has no fixture whose TearDown would do it. EXPECT_EQ does not leave the function
    // on a mismatch, so the line is reached then too.
    QLocale::setDefault(QLocale::c());
}
