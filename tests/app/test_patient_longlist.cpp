// The patient page on a list longer than the blocks the patient query fetches at a time: whatever
// reaches beyond the rows read so far (Ctrl+End, Locate, the search, Refresh, a delete, an insert,
// another ordering, a transaction's end under the open cursor) must see the whole list. Ordered by
// number, the end of the list is read backwards without the rows above it; the rows in between
// come when they are reached, and rows stored or deleted meanwhile are not lost or doubled.
#include "test_patient_support.h"

#include "GridQuery.h"
#include "MsgBoxHook.h"
#include "PatientDialog.h"
#include "PatientListPage.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QTest>

namespace
{

constexpr int Count = 250; // two and a half blocks of the patient query

// Patient i has number i and the name "P<1000 - i>": ordered by name the list runs backwards.
QString NameOf(int id)
{
    return QStringLiteral("P%1").arg(1000 - id);
}

class LongPatientList : public PatientDbTest
{
protected:
    void SetUp() override
    {
        PatientDbTest::SetUp();
        FbTransaction tr(Db());
        FbQuery insert(tr, QStringLiteral("insert into patients (pa_id, pa_no, name, prename, "
                                          "sex, remarks) values (:id, :no, :name, 'Vor', 'M', "
                                          ":rem)"));
        for (int id = 1; id <= Count; ++id) {
            insert.setParam(QStringLiteral("id"), id);
            insert.setParam(QStringLiteral("no"), QString::number(id));
            insert.setParam(QStringLiteral("name"), NameOf(id));
            insert.setParam(QStringLiteral("rem"), QStringLiteral("Memo %1").arg(id));
            insert.execute();
        }
        tr.commit();
        ExecSql(Db(), QStringLiteral("set generator gen_patients_id to %1").arg(Count));
        ExecSql(Db(), QStringLiteral("insert into periods (pe_id, pa_id, start_date, end_date, "
                                     "device) values (20, 230, '2024-03-01 08:00', "
                                     "'2024-03-02 08:00', '3')"));
        Dm->OpenQueries();
        Page = std::make_unique<PatientListPage>();
        Page->resize(900, 500);
        Page->show();
    }

    void TearDown() override
    {
        Page.reset();
        PatientDbTest::TearDown();
    }

    GridQuery &Patients() { return *Dm->QryPatients; }
    int Current() { return Patients().AsInteger(QStringLiteral("PA_ID")); }
    int GridRow() { return Page->GrdPatients->currentIndex().row(); }

    // The keys of the rows read so far, in the grid's order.
    QVector<int> FetchedKeys()
    {
        QVector<int> keys;
        for (int row = 0; row < Patients().FetchedCount(); ++row)
            keys << Patients().Value(row, QStringLiteral("PA_ID")).toInt();
        return keys;
    }

    static QVector<int> Keys(int first, int last)
    {
        QVector<int> keys;
        for (int id = first; id <= last; ++id)
            keys << id;
        return keys;
    }

    std::unique_ptr<PatientListPage> Page;
};

} // namespace

TEST_F(LongPatientList, OpensWithTheFirstBlockAndReadsMoreAsTheGridScrolls)
{
    const int opened = Patients().FetchedCount();
    EXPECT_GT(opened, 0);
    EXPECT_LT(opened, Count);
    EXPECT_FALSE(Patients().AllFetched());
    EXPECT_EQ(Current(), 1);

    QScrollBar *bar = Page->GrdPatients->verticalScrollBar();
    for (int step = 0; step < 10 && !Patients().AllFetched(); ++step) {
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(Patients().AllFetched());
    EXPECT_EQ(Page->GrdPatients->model()->rowCount(), Count);
    EXPECT_EQ(FetchedKeys(), Keys(1, Count)); // no row twice or missing at a block's edge
    EXPECT_EQ(Current(), 1);                  // scrolling is no move
}

TEST_F(LongPatientList, CtrlEndReachesTheLastPatient)
{
    const int opened = Patients().FetchedCount();
    QTest::keyClick(Page->GrdPatients, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Current(), Count);
    EXPECT_EQ(GridRow(), Count - 1);
    EXPECT_EQ(Page->GrdPatients->model()->rowCount(), Count);
    EXPECT_EQ(Patients().FetchedCount(), opened); // the rows above were not read for it
    EXPECT_EQ(Patients().DisplayText(Count - 1, QStringLiteral("PA_NO")), QString::number(Count));

    QTest::keyClick(Page->GrdPatients, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(Current(), 1);
}

// From the end upwards, row by row across the rows read from the end, the gap and those read from
// the top: every patient once, in order; the transaction may end on the way.
TEST_F(LongPatientList, MovingUpFromTheEndReadsEveryRowInBetween)
{
    for (const bool commitOnTheWay : {false, true}) {
        SCOPED_TRACE(commitOnTheWay);
        Patients().Close();
        Patients().Open();
        Patients().Last();
        ASSERT_EQ(Current(), Count);
        for (int id = Count - 1; id >= 1; --id) {
            if (commitOnTheWay && id == Count - 1)
                Dm->Transaction->commit(); // closes both cursors before the rest is read
            ASSERT_TRUE(Patients().Prior()) << id;
            ASSERT_EQ(Current(), id);
            ASSERT_EQ(Patients().CurrentRow(), id - 1);
        }
        EXPECT_FALSE(Patients().Prior());
        EXPECT_TRUE(Patients().AllFetched()); // the two sides met
        EXPECT_EQ(FetchedKeys(), Keys(1, Count));
    }
}

// Rows the grid shows before they were read are read after the paint, from the nearer side.
TEST_F(LongPatientList, GridShowsRowsInTheMiddleAfterCtrlEnd)
{
    QTest::keyClick(Page->GrdPatients, Qt::Key_End, Qt::ControlModifier);
    QScrollBar *bar = Page->GrdPatients->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    Page->GrdPatients->viewport()->repaint();
    const int shown = Page->GrdPatients->rowAt(Page->GrdPatients->viewport()->height() / 2);
    ASSERT_GT(shown, 100);
    ASSERT_LT(shown, Count - 100);
    const QModelIndex cell =
        Patients().index(shown, Patients().FieldColumn(QStringLiteral("PA_NO")));
    // The paint asked for the row; the event loop reads it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return cell.data().toString() == QString::number(shown + 1); }, 5000));
    EXPECT_EQ(Page->GrdPatients->model()->rowCount(), Count);
    EXPECT_EQ(Current(), Count); // showing is no move
}

// Patients stored or deleted by another user between the rows read from the top and those read
// from the end, after the end was read or already between opening and the jump to the end: when
// the two sides meet, the list is read again, whole and without a row twice, and stays on its
// patient.
TEST_F(LongPatientList, RowsChangedMeanwhileAreFoundWhenTheSidesMeet)
{
    const struct {
        const char *Name;
        const char *Sql;
        int Rows;
    } cases[] = {
        // "12A" sorts between numbers 129 and 130
        {"stored", "insert into patients (pa_id, pa_no, name) values (900, '12A', 'Neu')",
         Count + 1},
        {"deleted", "delete from patients where pa_id = 150", Count - 1},
    };
    for (const bool beforeTheJump : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (beforeTheJump ? " before" : " after"));
            Patients().Close();
            Patients().Open();
            if (beforeTheJump)
                ExecSql(Db(), QString::fromLatin1(c.Sql));
            QTest::keyClick(Page->GrdPatients, Qt::Key_End, Qt::ControlModifier);
            ASSERT_EQ(Current(), Count);
            if (!beforeTheJump)
                ExecSql(Db(), QString::fromLatin1(c.Sql));
            EXPECT_EQ(Patients().RecordCount(), c.Rows);
            EXPECT_EQ(Current(), Count);
            EXPECT_EQ(Patients().CurrentRow(), c.Rows - 1);
            EXPECT_EQ(GridRow(), c.Rows - 1);
            QSet<int> keys;
            for (int row = 0; row < c.Rows; ++row)
                keys.insert(Patients().Value(row, QStringLiteral("PA_ID")).toInt());
            EXPECT_EQ(keys.size(), c.Rows);
            EXPECT_EQ(keys.contains(900), c.Rows > Count);
            EXPECT_EQ(keys.contains(150), c.Rows >= Count);
            ExecSql(Db(), QStringLiteral("delete from patients where pa_id = 900"));
            ExecSql(Db(), QStringLiteral("update or insert into patients (pa_id, pa_no, name) "
                                         "values (150, '150', 'P850') matching (pa_id)"));
        }
    }
}

TEST_F(LongPatientList, RecordCountCountsTheRowsNotYetRead)
{
    EXPECT_EQ(Patients().RecordCount(), Count);
    EXPECT_EQ(FetchedKeys(), Keys(1, Count));
    EXPECT_EQ(Current(), 1);
}

TEST_F(LongPatientList, LocateAndMovesReachRowsBeyondTheReadPart)
{
    ASSERT_TRUE(Patients().Locate(QStringLiteral("PA_ID"), 230));
    EXPECT_EQ(Patients().CurrentRow(), 229);
    EXPECT_EQ(GridRow(), 229);
    EXPECT_EQ(Dm->Qry8617Periods->RecordCount(), 1); // the details follow
    EXPECT_FALSE(Patients().Locate(QStringLiteral("PA_ID"), Count + 1));
    EXPECT_EQ(Current(), 230);

    Patients().Close();
    Patients().Open();
    ASSERT_TRUE(Patients().SetCurrentRow(180));
    EXPECT_EQ(Current(), 181);
    Patients().Close();
    Patients().Open();
    for (int step = 1; step < Count; ++step)
        ASSERT_TRUE(Patients().Next()) << step;
    EXPECT_EQ(Current(), Count);
    EXPECT_FALSE(Patients().Next());
}

TEST_F(LongPatientList, FieldsLeftOutOfTheListAreReadForTheirRow)
{
    ASSERT_TRUE(Patients().Locate(QStringLiteral("PA_ID"), 120));
    EXPECT_EQ(Patients().AsString(QStringLiteral("REMARKS")), QStringLiteral("Memo 120"));
    EXPECT_EQ(Patients().AsString(QStringLiteral("SEX")), QStringLiteral("M"));
    EXPECT_EQ(Patients().AsString(QStringLiteral("NAME_UPPER")), NameOf(120));
    EXPECT_EQ(Patients().Value(4, QStringLiteral("REMARKS")).toString(), QStringLiteral("Memo 5"));
    Patients().Next();
    EXPECT_EQ(Patients().AsString(QStringLiteral("REMARKS")), QStringLiteral("Memo 121"));

    // A change stored meanwhile is read with the rows that are read again.
    ExecSql(Db(), QStringLiteral("update patients set remarks = 'Neu' where pa_id = 121"));
    Patients().Refresh();
    EXPECT_EQ(Patients().AsString(QStringLiteral("REMARKS")), QStringLiteral("Neu"));
    EXPECT_TRUE(Patients().FieldByName(QStringLiteral("NO_SUCH_FIELD")).isNull());
}

TEST_F(LongPatientList, RefreshKeepsARowBeyondTheFirstBlock)
{
    ASSERT_TRUE(Patients().Locate(QStringLiteral("PA_ID"), 230));
    ExecSql(Db(), QStringLiteral("insert into patients (pa_id, pa_no, name) values (900, '0', "
                                 "'Null')"));
    Patients().Refresh();
    EXPECT_EQ(Current(), 230);
    EXPECT_EQ(Patients().CurrentRow(), 230); // one row more above it
    EXPECT_EQ(GridRow(), 230);
    EXPECT_EQ(Patients().RecordCount(), Count + 1);
}

TEST_F(LongPatientList, SearchFindsPatientsAnywhereInTheList)
{
    // Typed letter by letter: a key without a match leaves the row where the one before put it.
    const struct {
        const char *Typed;
        int Expected;
    } cases[] = {
        {"p750", Count},  // the last patient
        {"P9", 1},        // the first of many
        {"p8", 101},      // the first one past the first block
        {"p7", 201},      // in the last block
        {"q", 1},         // no match: no move from the first row
        {"P7500", Count}, // no match: stays on "P750"
    };
    for (const auto &c : cases) {
        Patients().Close();
        Patients().Open();
        Patients().First();
        Page->EdtPatName->clear();
        QTest::keyClicks(Page->EdtPatName, QString::fromLatin1(c.Typed));
        EXPECT_EQ(Current(), c.Expected) << c.Typed;
        EXPECT_EQ(GridRow(), Patients().CurrentRow()) << c.Typed;
        EXPECT_EQ(Patients().CurrentRow(), c.Expected - 1) << c.Typed;
    }
    // The last patient was reached from the end, without the rows above it.
    Patients().Close();
    Patients().Open();
    Page->EdtPatName->clear();
    QTest::keyClicks(Page->EdtPatName, QStringLiteral("P750"));
    EXPECT_EQ(Current(), Count);
    EXPECT_LT(Patients().FetchedCount(), Count);

    // In the order by name, the first match in that order.
    Patients().SetOrderingItemNo(2);
    Page->EdtPatName->clear();
    QTest::keyClicks(Page->EdtPatName, QStringLiteral("p8"));
    EXPECT_EQ(Current(), 200); // "P800" comes before "P801" ... "P899"
}

TEST_F(LongPatientList, DeleteAndInsertOnALongList)
{
    ASSERT_TRUE(Patients().Locate(QStringLiteral("PA_ID"), 200));
    {
        MsgBoxHook boxes;
        boxes.Answer(IDYES);
        QTest::keyClick(Page->GrdPatients, Qt::Key_Delete);
        ASSERT_EQ(boxes.Count(), 1);
    }
    EXPECT_EQ(Patients().CurrentRow(), 199); // the next patient takes the place
    EXPECT_EQ(Current(), 201);
    EXPECT_FALSE(Patients().Locate(QStringLiteral("PA_ID"), 200));
    EXPECT_EQ(Patients().RecordCount(), Count - 1);

    ModalAnswerer answer([](QWidget *shown) {
        auto *dialog = qobject_cast<PatientDialog *>(shown);
        ASSERT_NE(dialog, nullptr);
        dialog->EdtPatNo->setText(QStringLiteral("9999"));
        dialog->EdtName->setText(QStringLiteral("Zander"));
        dialog->BtnOK->click();
    });
    Page->BtnNewPatient->click();
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(Patients().AsString(QStringLiteral("NAME")), QStringLiteral("Zander"));
    EXPECT_EQ(Patients().CurrentRow(), Count - 1); // last in the order of numbers
    EXPECT_EQ(GridRow(), Count - 1);
    EXPECT_EQ(Patients().RecordCount(), Count);
}

TEST_F(LongPatientList, TitleClickReordersTheLongListOnTheSameRow)
{
    ASSERT_TRUE(Patients().Locate(QStringLiteral("PA_ID"), 230));
    QHeaderView *titles = Page->GrdPatients->horizontalHeader();
    const int name = Patients().FieldColumn(QStringLiteral("NAME"));
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                      QPoint(titles->sectionViewportPosition(name) + 10, 5));
    EXPECT_EQ(Patients().OrderingItemNo(), 2);
    EXPECT_EQ(Current(), 230);
    EXPECT_EQ(Patients().CurrentRow(), 20); // "P770" after "P750" ... "P769"
    EXPECT_EQ(Patients().Value(0, QStringLiteral("PA_ID")).toInt(), Count);

    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                      QPoint(titles->sectionViewportPosition(name) + 10, 5));
    EXPECT_EQ(Patients().OrderingItemNo(), -2);
    EXPECT_EQ(Current(), 230);
    EXPECT_EQ(Patients().CurrentRow(), 229);
    EXPECT_EQ(GridRow(), 229);
    QTest::keyClick(Page->GrdPatients, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Current(), Count);
}

// The shared transaction's end closes the open cursor; reading on opens it again where it was.
TEST_F(LongPatientList, ReadingGoesOnAfterTheTransactionEnded)
{
    const int opened = Patients().FetchedCount();
    Dm->Transaction->commitRetaining(); // keeps the cursor
    Dm->Transaction->commit();          // closes it
    EXPECT_EQ(Patients().RecordCount(), Count);
    EXPECT_EQ(FetchedKeys(), Keys(1, Count));

    // Rows stored before the cursor is opened again: the rows read so far are read anew.
    Patients().Close();
    Patients().Open();
    ASSERT_TRUE(Patients().Locate(QStringLiteral("PA_ID"), 50));
    Dm->Transaction->rollback();
    ExecSql(Db(), QStringLiteral("insert into patients (pa_id, pa_no, name) values (900, '0', "
                                 "'Null')"));
    QTest::keyClick(Page->GrdPatients, Qt::Key_End, Qt::ControlModifier);
    QVector<int> expected = Keys(1, Count);
    expected.prepend(900);
    EXPECT_EQ(Patients().RecordCount(), Count + 1);
    EXPECT_EQ(FetchedKeys(), expected);
    EXPECT_EQ(Current(), Count);
    EXPECT_EQ(Patients().FetchedCount(), Count + 1);
    EXPECT_GT(opened, 0);
}

namespace
{

// A practice far longer than a block: showing one patient must not read the rows above it.
constexpr int ManyPatients = 3000;
constexpr int Block = 100; // the patient query's block

class FarPatientList : public PatientDbTest
{
protected:
    void SetUp() override
    {
        PatientDbTest::SetUp();
        // Patient i has number i; patient 1500 has a period.
        ExecSql(Db(), QStringLiteral("execute block as declare i integer = 1; begin "
                                     "while (i <= %1) do begin "
                                     "insert into patients (pa_id, pa_no, name, prename, sex) "
                                     "values (:i, :i, 'Name ' || :i, 'Vor', 'M'); i = i + 1; "
                                     "end end")
                          .arg(ManyPatients));
        ExecSql(Db(), QStringLiteral("set generator gen_patients_id to %1").arg(ManyPatients));
        ExecSql(Db(), QStringLiteral("insert into periods (pe_id, pa_id, start_date, end_date, "
                                     "device) values (20, 1500, '2024-03-01 08:00', "
                                     "'2024-03-02 08:00', '3')"));
        Dm->OpenQueries();
        Page = std::make_unique<PatientListPage>();
        Page->resize(900, 500);
        Page->show();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        Page.reset();
        PatientDbTest::TearDown();
    }

    GridQuery &Patients() { return *Dm->QryPatients; }

    // The grid has painted the rows around the current one and the rows it showed are read.
    void ShowGrid()
    {
        Page->GrdPatients->viewport()->repaint();
        QCoreApplication::processEvents();
        Page->GrdPatients->viewport()->repaint();
    }

    // Every row the grid shows is read and in its place.
    void ExpectShownRowsRead()
    {
        QTableView *grid = Page->GrdPatients;
        const int top = grid->rowAt(0);
        int bottom = grid->rowAt(grid->viewport()->height() - 1);
        if (bottom < 0)
            bottom = Patients().rowCount() - 1;
        ASSERT_GE(top, 0);
        const int column = Patients().FieldColumn(QStringLiteral("PA_NO"));
        for (int row = top; row <= bottom; ++row)
            EXPECT_EQ(Patients().index(row, column).data().toString(), QString::number(row + 1))
                << row;
    }

    std::unique_ptr<PatientListPage> Page;
};

} // namespace

// The recorder's patient, a GDT request and a new patient all show their patient by its key: the
// list stands on it with the grid around it, and holds no more than a few blocks of rows, wherever
// the patient stands.
TEST_F(FarPatientList, ShowingAPatientByKeyReadsABoundedNumberOfRows)
{
    for (const int key : {1, Block + 50, ManyPatients / 2, ManyPatients - 120, ManyPatients}) {
        SCOPED_TRACE(key);
        Patients().Close();
        Patients().Open();
        ASSERT_TRUE(Patients().Locate(QStringLiteral("PA_ID"), key));
        EXPECT_EQ(Patients().AsInteger(QStringLiteral("PA_ID")), key);
        EXPECT_EQ(Patients().CurrentRow(), key - 1);
        EXPECT_EQ(Page->GrdPatients->currentIndex().row(), key - 1);
        // A patient beyond the first block gives the grid every row (the rows counted).
        EXPECT_EQ(Patients().rowCount(), key > Block ? ManyPatients : Block);
        EXPECT_EQ(Dm->Qry8617Periods->RecordCount(), key == 1500 ? 1 : 0); // the details follow
        ShowGrid();
        ExpectShownRowsRead();
        EXPECT_LE(Patients().ReadCount(), 4 * Block);
        // The same again on the list as it stands now: nothing more is read.
        const int read = Patients().ReadCount();
        ASSERT_TRUE(Patients().Locate(QStringLiteral("PA_ID"), key));
        EXPECT_EQ(Patients().ReadCount(), read);
    }
    // A key the list does not hold: no move, and nothing read for it.
    const int read = Patients().ReadCount();
    EXPECT_FALSE(Patients().Locate(QStringLiteral("PA_ID"), ManyPatients + 1));
    EXPECT_EQ(Patients().AsInteger(QStringLiteral("PA_ID")), ManyPatients);
    EXPECT_EQ(Patients().ReadCount(), read);
}

// After patients shown far apart, every way through the list still sees each patient once, in
// order: moving down from one shown patient into the next, Ctrl+End, and reading all.
TEST_F(FarPatientList, RowsReadAtSeveralPlacesJoinIntoTheWholeList)
{
    ASSERT_TRUE(Patients().Locate(QStringLiteral("PA_ID"), 1000));
    ASSERT_TRUE(Patients().Locate(QStringLiteral("PA_ID"), 2000));
    ASSERT_TRUE(Patients().Locate(QStringLiteral("PA_ID"), 1400));
    Dm->Transaction->commit(); // closes every cursor: they are opened again where they stood
    for (int key = 1401; key <= 2100; ++key) {
        ASSERT_TRUE(Patients().Next()) << key;
        ASSERT_EQ(Patients().AsInteger(QStringLiteral("PA_ID")), key);
    }
    QTest::keyClick(Page->GrdPatients, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Patients().AsInteger(QStringLiteral("PA_ID")), ManyPatients);
    ASSERT_TRUE(Patients().Locate(QStringLiteral("PA_ID"), 2500));
    EXPECT_EQ(Patients().RecordCount(), ManyPatients);
    EXPECT_TRUE(Patients().AllFetched());
    EXPECT_EQ(Patients().FetchedCount(), ManyPatients);
    for (int row = 0; row < ManyPatients; ++row)
        ASSERT_EQ(Patients().Value(row, QStringLiteral("PA_ID")).toInt(), row + 1) << row;
    EXPECT_EQ(Patients().AsInteger(QStringLiteral("PA_ID")), 2500);
}

// A patient stored by another user above a patient shown far down: reading on from the top finds
// it when the parts meet, and the list is read again whole.
TEST_F(FarPatientList, APatientStoredAboveAShownOneIsFoundWhenThePartsMeet)
{
    ASSERT_TRUE(Patients().Locate(QStringLiteral("PA_ID"), 2000));
    // "15-B" sorts just before number 1500.
    ExecSql(Db(), QStringLiteral("insert into patients (pa_id, pa_no, name) values (9000, "
                                 "'15-B', 'Neu')"));
    EXPECT_EQ(Patients().RecordCount(), ManyPatients + 1);
    EXPECT_EQ(Patients().AsInteger(QStringLiteral("PA_ID")), 2000);
    EXPECT_EQ(Patients().CurrentRow(), 2000);
    EXPECT_EQ(Patients().Value(1499, QStringLiteral("PA_ID")).toInt(), 9000);
}

// A new patient whose number sorts into the middle of the list is shown there at once.
TEST_F(FarPatientList, NewPatientInTheMiddleIsShownWithoutReadingTheRowsAbove)
{
    ModalAnswerer answer([](QWidget *shown) {
        auto *dialog = qobject_cast<PatientDialog *>(shown);
        ASSERT_NE(dialog, nullptr);
        dialog->EdtPatNo->setText(QStringLiteral("15")); // stored as "15-B", just before 1500
        dialog->EdtName->setText(QStringLiteral("Zander"));
        dialog->BtnOK->click();
    });
    Page->BtnNewPatient->click();
    ASSERT_TRUE(answer.Answered());
    EXPECT_EQ(Patients().AsString(QStringLiteral("PA_NO")), QStringLiteral("15-B"));
    EXPECT_EQ(Patients().CurrentRow(), 1499);
    EXPECT_EQ(Page->GrdPatients->currentIndex().row(), 1499);
    EXPECT_EQ(Patients().rowCount(), ManyPatients + 1);
    ShowGrid();
    EXPECT_LE(Patients().ReadCount(), 4 * Block);
}

// Opening reads the first block alone; the patients are counted once the grid has shown them,
// so that a jump far down soon after waits for no count.
TEST_F(FarPatientList, TheListIsCountedAfterItsFirstPaintNotWhenItOpens)
{
    // The records the data module's connection has read one after the other (a count reads the
    // whole table that way; the list's blocks are read through the index).
    const auto tableReads = [this] {
        FbTransaction tr(*Dm->Connection, FbIsolation::ReadCommitted);
        return FbSelectValue(tr, QStringLiteral("select r.mon$record_seq_reads from "
                                                "mon$attachments a join mon$record_stats r on "
                                                "r.mon$stat_id = a.mon$stat_id where "
                                                "a.mon$attachment_id = current_connection"))
            .toLongLong();
    };
    Patients().Close();
    qint64 before = tableReads();
    Patients().Open();
    EXPECT_LT(tableReads() - before, ManyPatients);
    EXPECT_EQ(Patients().rowCount(), Block);

    ShowGrid();
    EXPECT_GE(tableReads() - before, ManyPatients);
    before = tableReads();
    QTest::keyClick(Page->GrdPatients, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Patients().AsInteger(QStringLiteral("PA_ID")), ManyPatients);
    EXPECT_LT(tableReads() - before, ManyPatients);
}

// Patients deleted elsewhere after the list was read and counted: a patient shown by its key is
// still found, on the list read anew.
TEST_F(FarPatientList, APatientShownAfterOthersWereDeletedElsewhereIsFound)
{
    ShowGrid(); // read and counted
    ExecSql(Db(), QStringLiteral("delete from patients where pa_id <= 300"));
    ASSERT_TRUE(Patients().Locate(QStringLiteral("PA_ID"), 350));
    EXPECT_EQ(Patients().AsInteger(QStringLiteral("PA_ID")), 350);
    EXPECT_EQ(Patients().CurrentRow(), 49);
    EXPECT_EQ(Patients().RecordCount(), ManyPatients - 300);
}
