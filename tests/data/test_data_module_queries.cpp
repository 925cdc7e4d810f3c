// The shared queries, the one-value helpers and the settings table of the data module, on a
// fresh embedded database per test.
#include "test_dm_support.h"

#include "FbDatabase.h"
#include "FbError.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "MsgBoxHook.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QLocale>
#include <QTableView>

#include <QWidget>
#include <array>
#include <functional>

namespace
{

// Each call runs in its own transaction and commits it. The data module reads through another
// connection, so uncommitted rows would stay hidden from it. The keys of params are parameter
// names without the colon.
void Exec(FbDatabase &db, const QString &sql, const QVariantMap &params = QVariantMap())
{
    FbTransaction tr(db);
    FbQuery q(tr, sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.setParam(it.key(), it.value());
    q.execute();
    tr.commit();
}

// The first name is fixed to 'Vor', which is why a patient added as "Adler" later has the FULLNAME
// "Adler, Vor".
void AddPatient(FbDatabase &db, int id, const QString &no, const QString &name)
{
    Exec(db,
         QStringLiteral("insert into patients (pa_id, pa_no, name, prename) values "
                        "(:id, :no, :name, 'Vor')"),
         {{QStringLiteral("id"), id}, {QStringLiteral("no"), no}, {QStringLiteral("name"), name}});
}

// The device code decides which period query lists the row: "2" and "3" turn up in Qry8617Periods,
// "C", "U" and "L" in QryVelunPeriods. The end is set one day after the start.
void AddPeriod(FbDatabase &db, int id, int patient, const QString &device, const QDateTime &start)
{
    Exec(db,
         QStringLiteral("insert into periods (pe_id, pa_id, start_date, end_date, device) "
                        "values (:id, :pa, :sd, :ed, :dev)"),
         {{QStringLiteral("id"), id},
          {QStringLiteral("pa"), patient},
          {QStringLiteral("sd"), start},
          {QStringLiteral("ed"), start.addDays(1)},
          {QStringLiteral("dev"), device}});
}

// Only the systolic value varies. With dia fixed at 80, the expected pulse pressure is sys - 80.
void AddReading(FbDatabase &db, int id, int period, int sys, const QDateTime &at)
{
    Exec(db,
         QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, pulse, map, "
                        "date_time) values (:id, :pe, :sys, 80, 70, 95, :at)"),
         {{QStringLiteral("id"), id},
          {QStringLiteral("pe"), period},
          {QStringLiteral("sys"), sys},
          {QStringLiteral("at"), at}});
}

// Collects one field from all rows in their displayed order, so a comparison checks content and
// sorting together. It addresses rows by number instead of stepping with Next(), which would send
// messages and reread details. toInt() turns NULL into 0, so this suits number columns only.
QVector<int> Column(GridQuery *query, const QString &field)
{
    QVector<int> values;
    for (int row = 0; row < query->RecordCount(); ++row)
        values << query->Value(row, field).toInt();
    return values;
}

// The 24-hour controller's stand-in: records the patient on which the query stood when the
// reset message came.
class ResetReceiver : public QWidget
{
public:
    // The patient is read while the message is still being handled. The recorded id therefore
    // shows whether the message came before the move (old patient) or after it (new patient).
    bool event(QEvent *e) override
    {
        if (e->type() == WM_RESETREFERENCE) {
            // The cast relies on the type check above it, since other events arriving here are not
            // AppEvent objects.
            const auto *message = static_cast<AppEvent *>(e);
            EXPECT_EQ(message->WParam, 0);
            EXPECT_TRUE(message->LParam.isNull());
            PatientsSeen << DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID"));
            return true;
        }
        // Ordinary widget events still need the base class.
        return QWidget::event(e);
    }
    // Patient ids in order of arrival; the size is also the number of messages received.
    QVector<int> PatientsSeen;
};

// Starts a data module in the mode "LOC" on the temporary database. SetUp does not open the
// queries, so a test can insert its rows first and then call OpenQueries().
class DmQueries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Env = std::make_unique<DmEnvironment>();
        Env->SetMode(QStringLiteral("LOC"));
        Dm = &Env->Start(Env->Options(Temp.path()));
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // module that did not start.
        ASSERT_FALSE(StartupFailed);
    }
    // The environment goes before Temp, because its data module is attached to the database file
    // that Temp holds.
    void TearDown() override { Env.reset(); }

    // Patient A (1) with 24-hour period 10 and home periods 11 ("C") and 12 ("U"); patient B (2)
    // with period 20 of the older recorder and home period 21 ("L").
    void TwoPatients()
    {
        // Each period starts on a day of its own, which makes the expected order unambiguous: 12
        // starts on day 4 and 11 on day 2, so newest first gives 12, 11.
        const QDateTime t0(QDate(2024, 3, 1), QTime(8, 0));
        AddPatient(Temp.db(), 1, QStringLiteral("1"), QStringLiteral("Adler"));
        AddPatient(Temp.db(), 2, QStringLiteral("2"), QStringLiteral("Berg"));
        AddPeriod(Temp.db(), 10, 1, QStringLiteral("3"), t0);
        AddPeriod(Temp.db(), 11, 1, QStringLiteral("C"), t0.addDays(2));
        AddPeriod(Temp.db(), 12, 1, QStringLiteral("U"), t0.addDays(4));
        AddPeriod(Temp.db(), 20, 2, QStringLiteral("2"), t0.addDays(1));
        AddPeriod(Temp.db(), 21, 2, QStringLiteral("L"), t0.addDays(3));
        // Period 12 gets no reading on purpose. It is patient A's newest home period, so the list
        // of home readings is empty right after opening.
        AddReading(Temp.db(), 100, 10, 120, t0);
        AddReading(Temp.db(), 101, 10, 130, t0.addSecs(900));
        AddReading(Temp.db(), 200, 20, 140, t0.addDays(1));
        AddReading(Temp.db(), 210, 21, 150, t0.addDays(3));
        AddReading(Temp.db(), 110, 11, 125, t0.addDays(2));
    }

    // Declared before Env so that it is destroyed after it, even if TearDown did not run.
    TempDatabase Temp;
    std::unique_ptr<DmEnvironment> Env;
    DataModule *Dm = nullptr;
};

} // namespace

// Follows the chain from patient to periods to readings, first for the row after opening and then
// after a move. Only the patient row is moved; the details have to reread by themselves.
TEST_F(DmQueries, PatientBNeverSeesPatientAsPeriods)
{
    TwoPatients();
    Dm->OpenQueries();
    GridQuery *patients = Dm->QryPatients;
    ASSERT_EQ(patients->RecordCount(), 2);
    EXPECT_EQ(patients->AsInteger(QStringLiteral("PA_ID")), 1); // first row after opening

    EXPECT_EQ(Column(Dm->Qry8617Periods, QStringLiteral("PE_ID")), QVector<int>({10}));
    // Newest first: 12 starts two days after 11.
    EXPECT_EQ(Column(Dm->QryVelunPeriods, QStringLiteral("PE_ID")), QVector<int>({12, 11}));
    EXPECT_EQ(Column(Dm->Qry8617Measures, QStringLiteral("ME_ID")), QVector<int>({100, 101}));
    // The current home period is 12, which has no readings. Reading 110 belongs to period 11 and
    // must not show up here.
    EXPECT_EQ(Column(Dm->QryVelunMeasures, QStringLiteral("ME_ID")), QVector<int>({}));

    // The fatal check matters, because without the move the expectations below would be comparing
    // patient A.
    ASSERT_TRUE(patients->Locate(QStringLiteral("PA_ID"), 2));
    EXPECT_EQ(Column(Dm->Qry8617Periods, QStringLiteral("PE_ID")), QVector<int>({20}));
    // Checks the link column itself, in addition to the period numbers.
    EXPECT_EQ(Column(Dm->Qry8617Periods, QStringLiteral("PA_ID")), QVector<int>({2}));
    EXPECT_EQ(Column(Dm->QryVelunPeriods, QStringLiteral("PE_ID")), QVector<int>({21}));
    EXPECT_EQ(Column(Dm->Qry8617Measures, QStringLiteral("ME_ID")), QVector<int>({200}));
    EXPECT_EQ(Column(Dm->QryVelunMeasures, QStringLiteral("ME_ID")), QVector<int>({210}));

    // The date-range readings of the home monitors follow the patient too.
    GridQuery *partial = Dm->QryVuqMeasPartial;
    // The range covers all readings of the fixture, so the dates filter nothing out. Reading 200
    // is patient B's too, but comes from a recorder period, so 210 alone remains.
    partial->SetParam(QStringLiteral("ds"), QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    partial->SetParam(QStringLiteral("de"), QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
    partial->Open();
    EXPECT_EQ(Column(partial, QStringLiteral("ME_ID")), QVector<int>({210}));
    // The query stays open and its dates stay set; moving the patient row alone has to replace 210
    // by 110.
    patients->First();
    EXPECT_EQ(Column(partial, QStringLiteral("ME_ID")), QVector<int>({110}));
}

// Tests the second link on its own: the patient stays the same and only the period changes.
TEST_F(DmQueries, ReadingsFollowThePeriod)
{
    TwoPatients();
    Dm->OpenQueries();
    // The result is not checked here, but a failed search would leave period 12 current and the
    // next expectation would find no readings.
    Dm->QryVelunPeriods->Locate(QStringLiteral("PE_ID"), 11);
    EXPECT_EQ(Column(Dm->QryVelunMeasures, QStringLiteral("ME_ID")), QVector<int>({110}));
    // PP of the current reading, 110: 125 - 80 = 45.
    EXPECT_EQ(Dm->QryVelunMeasures->AsInteger(QStringLiteral("PP")), 125 - 80);
}

// No patient is inserted, so the master has no row to take a key from. Opening must still work and
// leave the details open but empty.
TEST_F(DmQueries, PatientWithoutRowsEmptiesItsDetails)
{
    Dm->OpenQueries();
    EXPECT_TRUE(Dm->QryPatients->IsEmpty());
    EXPECT_FALSE(Dm->QryPatients->HasCurrentRow());
    EXPECT_TRUE(Dm->Qry8617Periods->IsEmpty());
    EXPECT_TRUE(Dm->QryMeasures->IsEmpty());
}

TEST_F(DmQueries, ResetReferenceIsSentBeforeThePatientRowChanges)
{
    TwoPatients();
    ResetReceiver controller; // not shown: the 24-hour page need not be on screen
    // The handle is global, so the test clears it again further down, while the controller still
    // exists.
    Fra8617EditHandle = &controller;
    Dm->OpenQueries();
    EXPECT_TRUE(controller.PatientsSeen.isEmpty()); // opening is no move

    // Moves from patient 1 to patient 2. The receiver must note 1, the row being left; a message
    // sent after the move would have noted 2.
    Dm->QryPatients->Next();
    EXPECT_EQ(controller.PatientsSeen, QVector<int>({1}));

    // A click in the grid moves the row the same way.
    QTableView grid;
    // setModel() gives the view a fresh selection model, so the query's own one has to be set
    // afterwards. Without it a click would not reach the query's current row.
    grid.setModel(Dm->QryPatients);
    grid.setSelectionModel(Dm->QryPatients->SelectionModel());
    // The click leaves patient 2 for row 0, so 2 is added to the list while the query ends up on
    // patient 1.
    grid.setCurrentIndex(Dm->QryPatients->index(0, 0));
    EXPECT_EQ(controller.PatientsSeen, QVector<int>({1, 2}));
    EXPECT_EQ(Dm->QryPatients->AsInteger(QStringLiteral("PA_ID")), 1);
    // The details have followed the click as well.
    EXPECT_EQ(Column(Dm->Qry8617Periods, QStringLiteral("PE_ID")), QVector<int>({10}));

    Dm->QryPatients->SetCurrentRow(0); // no move, no message
    EXPECT_EQ(controller.PatientsSeen.size(), 2);
    Fra8617EditHandle.clear();
    Dm->QryPatients->Next(); // without a controller nothing is sent and nothing fails
    EXPECT_EQ(controller.PatientsSeen.size(), 2);
}

TEST_F(DmQueries, PatientGridColumnsLabelsAndOrderings)
{
    TwoPatients();
    // Dates are formatted with the default locale, which applies to the whole process. The last
    // line of the test sets the C locale again for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Done before the queries are opened, so the first read already contains both values.
    Exec(Temp.db(), QStringLiteral("update patients set date_of_birth = '1950-07-04', city = "
                                   "'Ulm' where pa_id = 1"));
    Dm->OpenQueries();
    GridQuery *q = Dm->QryPatients;
    QStringList titles;
    for (int c = 0; c < q->columnCount(); ++c)
        titles << q->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, QStringList({"Pat.-Nr.", "Name", "Vorname", "Geburtsdatum", "PLZ / Ort",
                                   "Bemerkung"}));
    // The role may carry a vertical flag as well, so only the right-alignment bit is compared.
    EXPECT_EQ(q->data(q->index(0, 0), Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
              int(Qt::AlignRight));
    // Column 3 is "Geburtsdatum"; 1950-07-04 appears with day, month and year in German order.
    EXPECT_EQ(q->data(q->index(0, 3)).toString(), QStringLiteral("04.07.1950"));
    EXPECT_EQ(q->FieldSettings(QStringLiteral("CITY")).DisplayWidth, 120);
    // FULLNAME has no column in the grid but can still be read as a field.
    EXPECT_EQ(q->AsString(QStringLiteral("FULLNAME")), QStringLiteral("Adler, Vor"));

    // A click on "Name" orders by name, a second click descending.
    ASSERT_TRUE(q->OrderByColumn(1));
    // Column indexes count from 0, ordering items from 1, and 0 means the built-in order. Column 1
    // therefore gives item 2 here.
    EXPECT_EQ(q->OrderingItemNo(), 2);
    EXPECT_EQ(Column(q, QStringLiteral("PA_ID")), QVector<int>({1, 2}));
    ASSERT_TRUE(q->OrderByColumn(1));
    // The sign holds the direction: -2 is the same ordering, descending.
    EXPECT_EQ(q->OrderingItemNo(), -2);
    EXPECT_EQ(Column(q, QStringLiteral("PA_ID")), QVector<int>({2, 1}));
    // After the reversal patient 1 sits in row 1, so the current row has moved along with its
    // patient.
    EXPECT_EQ(q->AsInteger(QStringLiteral("PA_ID")), 1); // still on the same patient
    EXPECT_FALSE(q->OrderByColumn(5));                   // "Bemerkung" has no ordering
    QLocale::setDefault(QLocale::c());
}

TEST_F(DmQueries, PatientGridLayoutIsRestoredAtTheNextStart)
{
    TwoPatients();
    // With "Zeller" for patient 1 the order by name is 2, 1, the reverse of the order by number.
    // With "Adler" both would be 1, 2 and a lost ordering would go unnoticed.
    Exec(Temp.db(), QStringLiteral("update patients set name = 'Zeller' where pa_id = 1"));
    Dm->OpenQueries();
    Dm->QryPatients->SetOrderingItemNo(2); // ordered by name
    // Field() gives access to the live settings, so this changes the width that
    // FieldsDisplayWidthText() writes out below.
    Dm->QryPatients->Field(QStringLiteral("NAME")).DisplayWidth = 150;
    // What the main window stores when it closes.
    RegSettings->WriteString(QStringLiteral("Grid\rPatientsFieldsWidths\r"),
                             Dm->QryPatients->FieldsDisplayWidthText());
    // NAME is put first by hand because the built-in layout starts with PA_NO; the check after the
    // restart can thus tell a restored order from the default.
    RegSettings->WriteString(QStringLiteral("Grid\rPatientsFieldsIndex\r"),
                             QStringLiteral("NAME;PA_NO;PRENAME"));
    RegSettings->WriteInteger(QStringLiteral("Grid\rPatientsOrderItemNo\r"),
                              Dm->QryPatients->OrderingItemNo());

    // Starts a second data module on the same database and settings, as a new program start would.
    // From here on the test uses next and no longer touches Dm.
    DataModule &next = Env->Start(Env->Options(Temp.path()));
    next.OpenQueries();
    EXPECT_EQ(next.QryPatients->OrderingItemNo(), 2);
    EXPECT_EQ(Column(next.QryPatients, QStringLiteral("PA_ID")), QVector<int>({2, 1}));
    EXPECT_EQ(next.QryPatients->FieldSettings(QStringLiteral("NAME")).DisplayWidth, 150);
    EXPECT_EQ(next.QryPatients->ColumnField(0), QStringLiteral("NAME"));
    EXPECT_EQ(next.QryPatients->ColumnField(1), QStringLiteral("PA_NO"));

    // Resetting the grid brings back the built-in layout.
    next.QryPatients->Close();
    // Called on the closed query, between Close() and Open(). The stored layout is still in the
    // settings at this point, yet the built-in one has to come back.
    next.SetupQryPatients();
    next.QryPatients->Open();
    EXPECT_EQ(next.QryPatients->ColumnField(0), QStringLiteral("PA_NO"));
    EXPECT_EQ(next.QryPatients->OrderingItemNo(), 0);
}

// Checks columns, titles and display formats of the detail grids, with one row in each query whose
// cell texts are examined.
TEST_F(DmQueries, DetailGridsShowTheirColumnsWithFormats)
{
    TwoPatients();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Measure 5 belongs to patient 1, the current row after opening, so QryMeasures shows it.
    Exec(Temp.db(), QStringLiteral("insert into measures (me_id, pa_id, date_pre) values "
                                   "(5, 1, '2024-03-01 09:30:00')"));
    // The pt value 1234.5 is above 1000 so that the thousands separator is tested too.
    Exec(Temp.db(), QStringLiteral("insert into pwts (pwt_id, me_id, pos, pa, pl, pt) values "
                                   "(1, 5, 'AL', 120, 130, 1234.5)"));
    Dm->OpenQueries();

    GridQuery *readings = Dm->Qry8617Measures;
    QStringList fields;
    for (int c = 0; c < readings->columnCount(); ++c)
        fields << readings->ColumnField(c);
    // Compares the first ten columns only, so further ones may follow. The check for ME_ID below
    // covers the whole list.
    EXPECT_EQ(fields.mid(0, 10), QStringList({"DATE_TIME", "SYS", "DIA", "PULSE", "MAP", "PP",
                                              "IHB", "EXCLUDE", "NIGHTFLAG", "REM"}));
    EXPECT_FALSE(fields.contains(QStringLiteral("ME_ID")));
    // Reading 100 was taken on 1 March 2024, a Friday, which gives the German "Fr.".
    EXPECT_EQ(readings->data(readings->index(0, 0)).toString(),
              QStringLiteral("Fr., 01.03.2024 - 08:00"));
    EXPECT_EQ(readings->headerData(4, Qt::Horizontal).toString(), QStringLiteral("MAP"));
    // Column 7 is EXCLUDE, shown as a check box through the check-state role. AddReading leaves
    // the field unset, which has to appear as unchecked.
    EXPECT_EQ(readings->data(readings->index(0, 7), Qt::CheckStateRole).toInt(),
              int(Qt::Unchecked));

    GridQuery *home = Dm->QryVelunMeasures;
    fields.clear();
    for (int c = 0; c < home->columnCount(); ++c)
        fields << home->ColumnField(c);
    // Compared in full here: unlike the recorder's list there is no NIGHTFLAG. The columns are
    // there although the current home period, 12, has no readings.
    EXPECT_EQ(fields, QStringList({"DATE_TIME", "SYS", "DIA", "PULSE", "MAP", "PP", "IHB",
                                   "EXCLUDE", "REM"}));

    GridQuery *periods = Dm->Qry8617Periods;
    // The dash and the blanks after the date belong to the display format, not to the data.
    EXPECT_EQ(periods->DisplayText(0, QStringLiteral("START_DATE")),
              QStringLiteral("01.03.2024 - "));
    // Looks the column up by field name, so the check does not depend on its position.
    EXPECT_EQ(periods->headerData(periods->FieldColumn(QStringLiteral("DEVICE")), Qt::Horizontal)
                  .toString(),
              QStringLiteral("Gerät"));

    GridQuery *measures = Dm->QryMeasures;
    EXPECT_EQ(measures->columnCount(), 2);
    // This format has no weekday and no blanks around the dash, unlike the one for the readings.
    EXPECT_EQ(measures->data(measures->index(0, 0)).toString(), QStringLiteral("01.03.2024-09:30"));

    GridQuery *raw = Dm->QryPWVRawDataL;
    // Both parameters are set before Open(); they select the row by measure and position.
    raw->SetParam(QStringLiteral("meid"), 5);
    raw->SetParam(QStringLiteral("pos"), QStringLiteral("AL"));
    raw->Open();
    // Fatal, because the next line reads row 0.
    ASSERT_EQ(raw->RecordCount(), 1);
    // 1234.5 is filled up to three decimals, with the German point for thousands and comma for
    // decimals.
    EXPECT_EQ(raw->DisplayText(0, QStringLiteral("PT")), QStringLiteral("1.234,500 s"));
    EXPECT_EQ(raw->columnCount(), 3);
    QLocale::setDefault(QLocale::c());
}

TEST_F(DmQueries, RefreshKeepsTheRowAndFindsNewRows)
{
    TwoPatients();
    Dm->OpenQueries();
    Dm->QryPatients->Locate(QStringLiteral("PA_ID"), 2);
    // The number "0" sorts before "1" and "2", so the new patient takes row 0 and pushes the
    // others down.
    AddPatient(Temp.db(), 3, QStringLiteral("0"), QStringLiteral("Null"));
    Dm->QryPatients->Refresh();
    EXPECT_EQ(Dm->QryPatients->RecordCount(), 3);
    // Patient 2 was in row 1 and is now in row 2. Keeping the row number instead of the patient
    // would have ended on patient 1.
    EXPECT_EQ(Dm->QryPatients->AsInteger(QStringLiteral("PA_ID")), 2);
    EXPECT_EQ(Dm->QryPatients->CurrentRow(), 2);
    // Needs both options: "be" differs from "Berg" in case and is only its beginning, so neither
    // option alone would find it.
    EXPECT_TRUE(Dm->QryPatients->Locate(QStringLiteral("NAME"), QStringLiteral("be"),
                                        GridQuery::loCaseInsensitive | GridQuery::loPartialKey));
}

// Runs the same moves on two queries with the same statement, one reading three rows at a time and
// one reading all at once. Reading in blocks may change how much is fetched, but not which row a
// move ends on.
TEST_F(DmQueries, QueryReadInBlocksAnswersAsOneReadInFull)
{
    // Seven rows do not divide by three, so the blocks hold 3, 3 and 1 rows and the last one is
    // incomplete.
    for (int id = 1; id <= 7; ++id)
        AddPatient(Temp.db(), id, QString::number(id), QStringLiteral("N%1").arg(id));
    GridQuery blocks(QStringLiteral("QryBlocks"));
    GridQuery full(QStringLiteral("QryFull"));
    for (GridQuery *q : {&blocks, &full}) {
        // Both use the same transaction and therefore see the same data.
        q->SetTransaction(Dm->Transaction.get());
        q->SetSql(QStringLiteral("select pa_id, name from patients order by pa_id"));
        q->SetKeyField(QStringLiteral("PA_ID"));
    }
    // Set before Open() so that the first read already stops after three rows. The other query
    // keeps its default, which reads everything.
    blocks.SetFetchBlock(3);
    blocks.Open();
    full.Open();
    EXPECT_EQ(blocks.FetchedCount(), 3);
    EXPECT_TRUE(blocks.canFetchMore(QModelIndex()));
    EXPECT_TRUE(full.AllFetched());
    EXPECT_FALSE(full.canFetchMore(QModelIndex()));

    // Each step carries a name for the failure message and a function that is applied to both
    // queries. The Locate step passes "n7" without the case option; the two queries only have to
    // agree on the result.
    const struct {
        const char *Step;
        std::function<void(GridQuery &)> Run;
    } steps[] = {
        {"Last", [](GridQuery &q) { q.Last(); }},
        {"First", [](GridQuery &q) { q.First(); }},
        {"SetCurrentRow", [](GridQuery &q) { q.SetCurrentRow(5); }},
        {"Refresh", [](GridQuery &q) { q.Refresh(); }},
        {"reopened",
         [](GridQuery &q) {
             // Closing discards the fetched rows and opening starts again at row 0, so the
             // following step has to fetch for itself.
             q.Close();
             q.Open();
         }},
        {"Locate", [](GridQuery &q) { q.Locate(QStringLiteral("NAME"), QStringLiteral("n7")); }},
        {"Refresh", [](GridQuery &q) { q.Refresh(); }},
        {"reopened",
         [](GridQuery &q) {
             q.Close();
             q.Open();
         }},
        {"LocateWhere",
         [](GridQuery &q) {
             q.LocateWhere(QStringLiteral("name = :n"),
                           {{QStringLiteral("n"), QStringLiteral("N5")}});
         }},
        {"reopened",
         [](GridQuery &q) {
             q.Close();
             q.Open();
         }},
        {"Next",
         [](GridQuery &q) {
             // From row 0 through 1, 2 and 3 to 4. The step from row 2 to row 3 leaves the first
             // block and needs the second one.
             for (int step = 0; step < 4; ++step)
                 q.Next();
         }},
    };
    // The steps build on each other: each starts where the one before left both queries. Their
    // order therefore matters, for example a Refresh right after a move to row 5.
    for (const auto &step : steps) {
        step.Run(blocks);
        step.Run(full);
        EXPECT_EQ(blocks.CurrentRow(), full.CurrentRow()) << step.Step;
        EXPECT_EQ(blocks.AsInteger(QStringLiteral("PA_ID")),
                  full.AsInteger(QStringLiteral("PA_ID")))
            << step.Step;
        // Views follow the selection model, so it has to agree with the current row too.
        EXPECT_EQ(blocks.SelectionModel()->currentIndex().row(), full.CurrentRow()) << step.Step;
    }
    // Row 4 is where the four Next() calls after the last reopening end.
    EXPECT_EQ(blocks.CurrentRow(), 4);
    EXPECT_EQ(blocks.FetchedCount(), 6); // two blocks: no more than the moves needed
    // Fetches the third block, which has one row left: 6 + 1 = 7.
    blocks.fetchMore(QModelIndex());
    EXPECT_EQ(blocks.FetchedCount(), 7);
    EXPECT_EQ(blocks.RecordCount(), 7);
    EXPECT_TRUE(blocks.AllFetched());
    // No patient has this name. The search has to report false and leave the current row at 4.
    EXPECT_FALSE(blocks.LocateWhere(QStringLiteral("name = 'N9'"), {}));
    EXPECT_EQ(blocks.CurrentRow(), 4);
}

TEST_F(DmQueries, DetailReadInBlocksKeepsItsRowWhenTheMasterRowIsReadAgain)
{
    TwoPatients();
    const QDateTime t0(QDate(2024, 5, 1), QTime(8, 0));
    // Five more readings for period 10, 15 minutes apart and dated in May, so they follow the two
    // from March. That makes seven rows, with 304 last in row 6.
    for (int id = 0; id < 5; ++id)
        AddReading(Temp.db(), 300 + id, 10, 110 + id, t0.addSecs(id * 900));
    Dm->OpenQueries();
    GridQuery *readings = Dm->Qry8617Measures;
    EXPECT_TRUE(readings->AllFetched()); // the details read all their rows at once
    // Changes the already open query; the size takes effect at its next read.
    readings->SetFetchBlock(2);
    Dm->Qry8617Periods->Refresh(); // reads the readings again, now in blocks
    // Row 6 lies in the fourth block of two, so the search has to fetch all blocks before it finds
    // the reading.
    ASSERT_TRUE(readings->Locate(QStringLiteral("ME_ID"), 304));
    const int row = readings->CurrentRow();
    EXPECT_EQ(row, 6);
    // The readings start again with a block of two rows. Getting back to row 6 means fetching on
    // until reading 304 is there, not stopping at the end of the first block.
    Dm->Qry8617Periods->Refresh();
    EXPECT_EQ(readings->CurrentRow(), row);
    EXPECT_EQ(readings->AsInteger(QStringLiteral("ME_ID")), 304);
}

// ---- one-value helpers and the settings table ---------------------------------------------------

TEST_F(DmQueries, GetSettingComparesTheNameWithoutCase)
{
    // Stored in capitals and asked for in small letters below.
    ASSERT_TRUE(Dm->SetSetting(QStringLiteral("LIMIT_1"), QStringLiteral("0.85")));
    QString content;
    Dm->GetSetting(QStringLiteral("limit_1"), content);
    EXPECT_EQ(content, QStringLiteral("0.85"));
    // The exact-name condition is not without case.
    EXPECT_EQ(
        Dm->SelectOneString(QStringLiteral("select content from settings where name = 'limit_1'")),
        QString());
    // content still holds "0.85" from the call above, so an empty result shows that a missing row
    // clears the text instead of leaving the old value.
    Dm->GetSetting(QStringLiteral("NO_SUCH_ROW"), content);
    EXPECT_TRUE(content.isEmpty());
}

TEST_F(DmQueries, GetSettingBindsTheNameInsteadOfPastingIt)
{
    // There has to be a row with content; in an empty table a condition that is true for every row
    // would return nothing either.
    ASSERT_TRUE(Dm->SetSetting(QStringLiteral("IMPFILE"), QStringLiteral("/tmp/in.gdt")));
    QString content;
    // Pasted into the statement, this text would make the condition true for every row and return
    // "/tmp/in.gdt". As a bound value it is just a name that no row has.
    Dm->GetSetting(QStringLiteral("x' or '1'='1"), content);
    EXPECT_TRUE(content.isEmpty());
    // An apostrophe in a name must work for storing as well as for the search without case.
    ASSERT_TRUE(Dm->SetSetting(QStringLiteral("O'NEILL"), QStringLiteral("quote")));
    EXPECT_EQ(Dm->GetSetting(QStringLiteral("o'neill")), QStringLiteral("quote"));
}

TEST_F(DmQueries, SetSettingIsVisibleAtOnceAndReportsFailure)
{
    // The write below has to become visible to this running transaction, not only to one started
    // later.
    Dm->GetSetting(QStringLiteral("DOCNAME")); // the shared transaction is running
    ASSERT_TRUE(Dm->SetSetting(QStringLiteral("DOCNAME"), QStringLiteral("Dr. A")));
    EXPECT_EQ(Dm->GetSetting(QStringLiteral("DOCNAME")), QStringLiteral("Dr. A"));
    ASSERT_TRUE(Dm->SetSetting(QStringLiteral("DOCNAME"), QStringLiteral("Dr. B")));
    EXPECT_EQ(Dm->GetSetting(QStringLiteral("DOCNAME")), QStringLiteral("Dr. B"));

    // A name longer than the column cannot be stored: false, no exception, old rows untouched.
    EXPECT_FALSE(Dm->SetSetting(QString(101, QLatin1Char('N')), QStringLiteral("x")));
    // Here the name fits and the content is too long, for a row that already exists.
    EXPECT_FALSE(Dm->SetSetting(QStringLiteral("DOCNAME"), QString(2000, QLatin1Char('y'))));
    EXPECT_EQ(Dm->GetSetting(QStringLiteral("DOCNAME")), QStringLiteral("Dr. B"));

    // Without a connection the answer is false as well, not an exception.
    Dm->Disconnect();
    EXPECT_FALSE(Dm->SetSetting(QStringLiteral("DOCNAME"), QStringLiteral("offline")));
}

// Texts whose length does not fit in 16 bits are refused like any other text longer than its
// column (name 100, content 1,024 characters), never stored cut to their length modulo 65,536.
TEST_F(DmQueries, SetSettingRefusesTextsOfAnyLengthBeyondTheColumn)
{
    ASSERT_TRUE(Dm->SetSetting(QStringLiteral("DOCNAME"), QStringLiteral("Dr. A")));
    // Cut to 16 bits these lengths would become 65535, 0, 10 and 0. The results 0 and 10 would fit
    // both columns, so a wrapped length would pass unnoticed if only the remainder were checked.
    for (const int length : {65535, 65536, 65546, 131072}) {
        // Adds the length to the message of each failure in this round.
        SCOPED_TRACE(length);
        const QString text(length, QLatin1Char('w'));
        // The long text is tried first as content, then as name. The read in between shows that
        // the refused write left the earlier row alone.
        EXPECT_FALSE(Dm->SetSetting(QStringLiteral("DOCNAME"), text));
        EXPECT_EQ(Dm->GetSetting(QStringLiteral("DOCNAME")), QStringLiteral("Dr. A"));
        EXPECT_FALSE(Dm->SetSetting(text, QStringLiteral("x")));
    }
    FbTransaction check(Temp.db()); // a connection of its own sees what was committed
    // Searches for leftovers of either attempt: 'ww' finds a text stored in shortened form, and
    // 'x' finds a row whose name was cut, even down to nothing.
    EXPECT_EQ(FbSelectValue(check,
                            QStringLiteral("select count(*) from settings where content = 'x' or "
                                           "name starting with 'ww' or content starting with 'ww'"))
                  .toInt(),
              0);
}

TEST_F(DmQueries, SchemaVersionAndPermanentGdtExport)
{
    EXPECT_EQ(Dm->GetSchemaVersion(), 42);
    // Only "YES" in any case switches the export on; an empty text and other words leave it off.
    // The flag is global, so "NO" after "yes" also shows that each load sets it anew.
    for (const auto &[content, expected] : std::vector<std::pair<QString, bool>>{
             {"YES", true}, {"yes", true}, {"NO", false}, {"", false}, {"JA", false}}) {
        Dm->SetSetting(QStringLiteral("PERMANENT_GDT_EXPORT"), content);
        Dm->LoadPermanentGdtExport();
        EXPECT_EQ(PermanentGdtExport, expected) << content.toStdString();
    }
}

TEST_F(DmQueries, OneValueHelpersBindTheirParameters)
{
    TwoPatients();
    // The helpers return the first column of the row as a plain value.
    EXPECT_EQ(Dm->SelectOneInt(QStringLiteral("select count(*) from patients")), 2);
    EXPECT_EQ(Dm->SelectOneInt(QStringLiteral("select pa_id from patients where pa_no = :no"),
                               {{QStringLiteral("no"), QStringLiteral("2")}}),
              2);
    // The quotes are part of the value searched for. Pasted into the statement they would have
    // counted both patients.
    EXPECT_EQ(Dm->SelectOneInt(QStringLiteral("select count(*) from patients where pa_no = :no"),
                               {{QStringLiteral("no"), QStringLiteral("' or ''='")}}),
              0);
    // No row gives 0, so a caller cannot tell it from a stored 0.
    EXPECT_EQ(Dm->SelectOneInt(QStringLiteral("select pa_id from patients where pa_id = 99")), 0);
    // rdb$database is Firebird's system table with exactly one row, handy for selecting a bare
    // expression.
    EXPECT_DOUBLE_EQ(Dm->SelectOneFloat(QStringLiteral("select 2.5 from rdb$database")), 2.5);
    EXPECT_EQ(Dm->SelectOneString(QStringLiteral("select name from patients where pa_id = 1")),
              QStringLiteral("Adler"));
    EXPECT_EQ(Dm->SelectOneString(QStringLiteral("select name from patients where pa_id = 9")),
              QString());

    // The helpers below take the transaction as an argument, so a caller can run several reads in
    // one of its own choice.
    FbTransaction tr(*Dm->Connection, FbIsolation::Concurrency);
    EXPECT_EQ(Dm->SelectOneDateTime(tr,
                                    QStringLiteral("select start_date from periods where "
                                                   "pe_id = :pe"),
                                    {{QStringLiteral("pe"), 10}}),
              QDateTime(QDate(2024, 3, 1), QTime(8, 0)));
    // No row gives a null date and time.
    EXPECT_TRUE(Dm->SelectOneDateTime(tr, QStringLiteral("select start_date from periods where "
                                                         "pe_id = 0"))
                    .isNull());
    // Average of readings 100 and 101: (120 + 130) / 2 = 125.
    EXPECT_DOUBLE_EQ(Dm->SelectOneFloatTA(tr, QStringLiteral("select avg(sys) from "
                                                             "single_measures where pe_id = 10")),
                     125.0);
    // A faulty statement reaches the caller as an exception, unlike SetSetting, which reports
    // failure as false.
    EXPECT_THROW(Dm->SelectOneInt(QStringLiteral("select nothing from nowhere")), FbError);
}

// Covers the three sources of a limit: a missing row, a row without a usable number and a row with
// a number. The recorder and the monitors are read from separate rows.
TEST_F(DmQueries, LimitsWithoutTheirRowOrWithoutANumberAreTheSettingsDialogDefaults)
{
    // The values the settings dialog shows while the rows do not exist, in the order of
    // BpLimits: SYS, DIA, PULS, MAP, PP of TOTAL, DAY and NIGHT.
    const std::array<int, 15> dialog = {135, 85, 100, 100, 50,  135, 85, 100,
                                        110, 50, 135, 85,  100, 100, 50};
    // Flattens the structure in the order of the table above, so two swapped fields show up as a
    // difference. MapDay is the one MAP value with 110 instead of 100.
    const auto values = [](const BpLimits &l) {
        return std::array<int, 15>{l.SysTotal, l.DiaTotal, l.PulsTotal, l.MapTotal, l.PPTotal,
                                   l.SysDay,   l.DiaDay,   l.PulsDay,   l.MapDay,   l.PPDay,
                                   l.SysNight, l.DiaNight, l.PulsNight, l.MapNight, l.PPNight};
    };

    // No rows at all; whatever the caller passed in does not count.
    BpLimits limits;
    limits.SysTotal = 1;
    Dm->ReadRecorderLimits(limits);
    EXPECT_EQ(values(limits), dialog);
    BpLimits home;
    Dm->ReadMonitorLimits(home);
    EXPECT_EQ(values(home), dialog);
    EXPECT_EQ(values(DefaultBpLimits()), dialog);

    // Not a number, so the default 135 applies.
    Dm->SetSetting(QStringLiteral("8617_LIMIT_SYS_DAY"), QStringLiteral("abc"));
    // An empty text counts as no number too. The expected 110 also shows that the default is the
    // one for the day, not the 100 of the other two.
    Dm->SetSetting(QStringLiteral("8617_LIMIT_MAP_DAY"), QStringLiteral(""));
    Dm->SetSetting(QStringLiteral("8617_LIMIT_DIA_NIGHT"), QStringLiteral("77"));
    // The blanks around the number are ignored, so this is read as 0.
    Dm->SetSetting(QStringLiteral("8617_LIMIT_PP_TOTAL"), QStringLiteral(" 0 "));
    Dm->SetSetting(QStringLiteral("VUQ_LIMIT_DIA_NIGHT"), QStringLiteral("66"));
    Dm->ReadRecorderLimits(limits);
    EXPECT_EQ(limits.SysDay, 135);
    EXPECT_EQ(limits.MapDay, 110);
    EXPECT_EQ(limits.DiaNight, 77);
    EXPECT_EQ(limits.PPTotal, 0); // a stored 0 is the user's own limit
    // This limit has no row at all and keeps its default among the stored ones.
    EXPECT_EQ(limits.SysTotal, 135);

    Dm->ReadMonitorLimits(home);
    EXPECT_EQ(home.DiaNight, 66);
    // The 0 stored for the recorder's PP_TOTAL does not reach the monitors.
    EXPECT_EQ(home.PPTotal, 50);
}

TEST(LimitDefaults, OneRowByNameWithOrWithoutItsFamily)
{
    // The prefix may be "8617_LIMIT_", "VUQ_LIMIT_" or absent, and case does not matter. A name
    // that is no known limit, or an empty one, gives 0.
    const struct {
        const char *Name;
        int Default;
    } cases[] = {{"PULS_DAY", 100},
                 {"8617_LIMIT_PP_DAY", 50},
                 {"vuq_limit_map_total", 100},
                 {"VUQ_LIMIT_MAP_DAY", 110},
                 {"8617_LIMIT_PP_NIGHT", 50},
                 {"SYS_EVENING", 0},
                 {"", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(DefaultBpLimit(QString::fromLatin1(c.Name)), c.Default) << c.Name;
}

TEST_F(DmQueries, NextPatientNoB)
{
    // Filled in advance so that a call that wrote nothing would be noticed.
    QString text = QStringLiteral("x");
    Dm->NextPatientNoB(nullptr, text);
    EXPECT_EQ(text, QStringLiteral("1")); // no patients at all

    AddPatient(Temp.db(), 1, QStringLiteral("1"), QStringLiteral("A"));
    AddPatient(Temp.db(), 2, QStringLiteral("2"), QStringLiteral("B"));
    // "2-B" is not a plain number and does not disturb the count: the highest is 2, so the next is
    // 3.
    AddPatient(Temp.db(), 3, QStringLiteral("2-B"), QStringLiteral("C"));
    Dm->NextPatientNoB(nullptr, text);
    EXPECT_EQ(text, QStringLiteral("3"));
}

// With 99999999 taken there is no number left to propose. The user gets a message and the text
// comes back empty.
TEST_F(DmQueries, NextPatientNoBAtTheEndOfTheNumbers)
{
    AddPatient(Temp.db(), 1, QStringLiteral("99999999"), QStringLiteral("A"));
    // Created before the call so that it records the message box.
    MsgBoxHook boxes;
    QWidget owner;
    QString text = QStringLiteral("x");
    Dm->NextPatientNoB(&owner, text);
    EXPECT_TRUE(text.isEmpty());
    // Fatal, because the lines below read box 0.
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.At(0).Headline, QStringLiteral("Patient"));
    EXPECT_EQ(boxes.At(0).Text,
              QStringLiteral("Keine weitere Patientennummer verfügbar.\r\n"
                             "Bitte geben Sie manuell eine Patientennummer ein."));
    EXPECT_EQ(boxes.At(0).Flags, 0x30);
    // The widget passed in has to arrive as the owner of the box.
    EXPECT_EQ(boxes.At(0).OwnerAtCall, &owner);

    // The number below the last one still gets its successor.
    Exec(Temp.db(), QStringLiteral("update patients set pa_no = '99999998' where pa_id = 1"));
    // 99999998 + 1 is still within range, so the limit itself can be given out.
    Dm->NextPatientNoB(nullptr, text);
    EXPECT_EQ(text, QStringLiteral("99999999"));
}

TEST(DmQueryFormats, NumberPictures)
{
    // The separators come from the default locale; in the C locale these are a point for decimals
    // and a comma for thousands.
    QLocale::setDefault(QLocale::c());
    // One fixed decimal: 175.25 is rounded up to 175.3. The unit after the digits is copied as it
    // stands.
    EXPECT_EQ(GridQuery::FormatValue(175.25, QStringLiteral("#,##0.0 cm")),
              QStringLiteral("175.3 cm"));
    EXPECT_EQ(GridQuery::FormatValue(1234.5, QStringLiteral("#,##0.0 cm")),
              QStringLiteral("1,234.5 cm"));
    EXPECT_EQ(GridQuery::FormatValue(0.1234, QStringLiteral("##,##0.000 s")),
              QStringLiteral("0.123 s"));
    // "#" marks digits that appear only when needed: 2.5 gets no trailing zero, and 2.0 loses the
    // decimal point as well.
    EXPECT_EQ(GridQuery::FormatValue(2.5, QStringLiteral("0.##")), QStringLiteral("2.5"));
    EXPECT_EQ(GridQuery::FormatValue(2.0, QStringLiteral("0.##")), QStringLiteral("2"));
    // A NULL value gives an empty text, not "0.0".
    EXPECT_EQ(GridQuery::FormatValue(QVariant(), QStringLiteral("0.0")), QString());
}

// Checks how the master link is worked into a statement. This is text processing only: no database
// is involved and nothing is executed.
TEST(DmQuerySql, MasterConditionKeepsTheStatementsOwnConditionTogether)
{
    GridQuery master(QStringLiteral("M"));
    GridQuery detail(QStringLiteral("D"));
    // The statement's own condition contains an "or". Since "and" binds more tightly, adding the
    // master condition without brackets would let through the device '3' periods of all patients.
    detail.SetSql(QStringLiteral("select pe.* from periods pe where (device = '3') or "
                                 "(device = '2') order by pe.start_date desc"));
    detail.SetMasterLink(&master, QStringLiteral("PE.PA_ID"), QStringLiteral("PA_ID"));
    EXPECT_EQ(detail.EffectiveSql(),
              QStringLiteral("select pe.* from periods pe where ((device = '3') or "
                             "(device = '2')) and (PE.PA_ID = :DM_MASTER_KEY) order by "
                             "pe.start_date desc"));
    // No condition of its own this time, so a "where" has to be added, and it must go before
    // "order by".
    detail.SetSql(QStringLiteral("select * from single_measures sm order by sm.date_time"));
    // The link set above still names PE.PA_ID, so the expected text is written with SM.PE_ID and
    // then adjusted to it.
    EXPECT_EQ(detail.EffectiveSql(),
              QStringLiteral("select * from single_measures sm where (SM.PE_ID = :DM_MASTER_KEY) "
                             "order by sm.date_time")
                  .replace(QStringLiteral("SM.PE_ID"), QStringLiteral("PE.PA_ID")));
    // Keywords inside literals and sub-selects are not the statement's own.
    detail.SetSql(QStringLiteral("select (select max(x) from t where y = 1) as m, 'order by' "
                                 "from periods pe"));
    // The "where" belongs to the sub-select and the "order by" is a literal. Neither may be taken
    // as the place for the condition, which goes to the end with a "where" of its own.
    EXPECT_EQ(detail.EffectiveSql(),
              QStringLiteral("select (select max(x) from t where y = 1) as m, 'order by' from "
                             "periods pe where (PE.PA_ID = :DM_MASTER_KEY)"));
}
