// The 24-hour page frame on an embedded database: grids, the actions on periods and readings,
// the link choice and the window messages of the views.
#include "test_readout_support.h"

#include "AmbulatoryMapProfileView.h"
#include "AmbulatoryPulsePressureProfileView.h"
#include "AmbulatoryStatisticsTab.h"
#include "AmbulatorySysDiaProfileView.h"
#include "DayNightStartDialog.h"
#include "FtdiChannel.h"
#include "ReadingEditDialog.h"
#include "SerialPort.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include <functional>

namespace
{

constexpr int PeriodA = 10; // three readings of Max, the middle one at night
constexpr int PeriodB = 11; // one reading of Max, an older period

// PeriodA lies on days 15 and 16 and PeriodB on day 1, so the period with the lower id is the
// newer one and an id says nothing about age.
QDateTime At(int day, int hour, int minute)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute));
}

// Reading ids count up from the number handed to Readings: 100, 101 and 102 in PeriodA, 200 in
// PeriodB, and the tests address them by these numbers. The last two values of a reading are its
// night mark and its exclude mark. PatientNoBirth gets no period here, which the tests of the
// empty page rely on.
void SeedMax(TestRows &rows)
{
    // Start and end repeat the times of the first and last reading below. Keep them in step, since
    // the exclude tests expect the start to return to exactly 21:00.
    rows.Period(PeriodA, PatientMax, At(15, 21, 0), At(16, 8, 0));
    rows.Readings(PeriodA, 100,
                  {{At(15, 21, 0), 130, 85, 70, 100, 0, 0},
                   {At(15, 23, 30), 118, 72, 60, 87, 1, 0},
                   {At(16, 8, 0), 135, 88, 72, 104, 0, 0}});
    rows.Period(PeriodB, PatientMax, At(1, 9, 0), At(1, 9, 0));
    rows.Readings(PeriodB, 200, {{At(1, 9, 0), 120, 80, 60, 93, 0, 0}});
}

// Asks the table itself instead of the rows loaded in the grid, so a test can tell a stored change
// from one that is merely displayed.
int ExcludeInDatabase(PageRig &rig, int meId)
{
    return rig.Count(QStringLiteral("select exclude from single_measures where me_id = :me"),
                     {{QStringLiteral("me"), meId}});
}

// Finds the column by its field name, so tests do not depend on the column order. The index
// belongs to the query, which is the model the readings grid shows, and therefore also fits
// visualRect. Make a new one after each reading of the rows instead of keeping an old one.
QModelIndex MeasuresCell(int row, const QString &field)
{
    GridQuery *measures = DMMain->Qry8617Measures;
    return measures->index(row, measures->FieldColumn(field));
}

// The three profile views and the statistics view as the main window keeps them.
struct Views {
    // Publishes the members through the global view pointers, by which the page finds them. Tests
    // declare Views before PageRig, so the views exist when the page is made and are still there
    // when it is destroyed.
    Views()
    {
        Fra8617ProfileSysDia = &SysDia;
        Fra8617ProfileMap = &Map;
        Fra8617ProfilePP = &PP;
        Fra8617Statistics = &Statistics;
        // The casts give the braced list one element type; with three different pointer types the
        // loop would not compile.
        for (AmbulatoryProfileView *view : {static_cast<AmbulatoryProfileView *>(&SysDia),
                                            static_cast<AmbulatoryProfileView *>(&Map),
                                            static_cast<AmbulatoryProfileView *>(&PP)})
            view->InitControls();
    }
    AmbulatorySysDiaProfileView SysDia;
    AmbulatoryMapProfileView Map;
    AmbulatoryPulsePressureProfileView PP;
    AmbulatoryStatisticsTab Statistics;
};

// What the chart hook was called with.
struct Rebuild {
    // Sender has to be copied while the hook runs, because the page clears its SenderHandle once a
    // chosen reference period has been handled.
    int PeId;
    QString Title;
    QObject *Sender;
};

} // namespace

// ---- the grids
// -----------------------------------------------------------------------------------

TEST(Fra8617Edit, GridsShowThePeriodsColumnsAndTheReadingsInTheirOrder)
{
    PageRig rig(false, PatientMax, SeedMax);
    QTableView *periods = rig.Frame->GrdPeriods;
    QStringList shown;
    // Collects the field names of the visible columns from left to right, so the comparison checks
    // both the choice of columns and their order.
    for (int column = 0; column < periods->model()->columnCount(); ++column)
        if (!periods->isColumnHidden(column))
            shown << DMMain->Qry8617Periods->ColumnField(column);
    EXPECT_EQ(shown, QStringList({"START_DATE", "END_DATE", "DEVICE"}));

    QTableView *readings = rig.Frame->Grd8617Measures;
    shown.clear();
    for (int column = 0; column < readings->model()->columnCount(); ++column)
        if (!readings->isColumnHidden(column))
            shown << DMMain->Qry8617Measures->ColumnField(column);
    EXPECT_EQ(shown, QStringList({"DATE_TIME", "SYS", "DIA", "PULSE", "MAP", "PP", "EXCLUDE",
                                  "NIGHTFLAG", "REM"}));

    // Reading the rows again (another period) keeps the columns.
    DMMain->Qry8617Periods->Locate(QStringLiteral("PE_ID"), PeriodB);
    // Moving to PeriodB loads other readings. Were the hiding lost with the new rows, IHB and
    // PE_ID would show up here although the first check had passed.
    EXPECT_TRUE(readings->isColumnHidden(DMMain->Qry8617Measures->FieldColumn("IHB")));
    EXPECT_TRUE(readings->isColumnHidden(DMMain->Qry8617Measures->FieldColumn("PE_ID")));
    EXPECT_TRUE(periods->isColumnHidden(DMMain->Qry8617Periods->FieldColumn("PA_ID")));
}

TEST(Fra8617Edit, GridColumnsAreAsWideAsTheirTextsAndTheLastTakesTheRest)
{
    // The locale decides how dates are written and so how wide they are. It is set before the rig
    // is made, so that the columns are measured with the same texts the test measures.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    PageRig rig(false, PatientMax, SeedMax);
    // The frame has to be shown and its events handled before sizes are read, since header and
    // viewport get their final geometry with the layout. The large size leaves the last column
    // some width to take up.
    rig.Frame->resize(1600, 900);
    rig.Frame->show();
    QCoreApplication::processEvents();
    struct Grid {
        QTableView *View;
        GridQuery *Query;
    };
    for (const Grid &grid : {Grid{rig.Frame->GrdPeriods, DMMain->Qry8617Periods},
                             Grid{rig.Frame->Grd8617Measures, DMMain->Qry8617Measures}}) {
        QHeaderView *titles = grid.View->horizontalHeader();
        const QFontMetrics cells(grid.View->font());
        const QFontMetrics titleFont(titles->font());
        // Keeps the last visible column, which need not be the last one of the query. It stays -1
        // if all are hidden, and the assertion after the loop then stops the test before the value
        // is used as a section.
        int last = -1;
        for (int column = 0; column < grid.Query->columnCount(); ++column) {
            if (grid.View->isColumnHidden(column))
                continue;
            last = column;
            const QString field = grid.Query->ColumnField(column);
            const int width = titles->sectionSize(column);
            // Title and cells are measured with their own fonts, because the header's font may
            // differ from that of the grid. The title sets a lower bound even when the values
            // below it are short.
            EXPECT_GE(width, titleFont.horizontalAdvance(
                                 grid.Query->headerData(column, Qt::Horizontal).toString()))
                << field.toStdString();
            for (int row = 0; row < grid.Query->RecordCount(); ++row) {
                // DisplayText gives the text of the cell as shown, not the stored value, and that
                // is what has to fit.
                const QString text = grid.Query->DisplayText(row, field);
                EXPECT_GE(width, cells.horizontalAdvance(text))
                    << field.toStdString() << " " << text.toStdString();
            }
        }
        // The last shown column reaches the grid's right edge.
        ASSERT_GE(last, 0);
        // Position plus width is the right edge of the section in viewport coordinates. A smaller
        // sum would mean an empty strip beside the last column, a larger one a column reaching out
        // of sight.
        EXPECT_EQ(titles->sectionViewportPosition(last) + titles->sectionSize(last),
                  grid.View->viewport()->width())
            << grid.View->objectName().toStdString();
    }
    // The default locale holds for the whole process, so it goes back to C; later tests build
    // their expected texts with it.
    QLocale::setDefault(QLocale::c());
}

TEST(Fra8617Edit, DeviceCodesReadAsTheRecorderModel)
{
    // The field decides first: "3" under DEVICE becomes a model name, under START_DATE it stays
    // "3". A table prefix as in "PE.DEVICE" makes no difference, and a code without a model, such
    // as "C", comes back unchanged instead of blank.
    const struct {
        QString Field, Text, Shown;
    } cases[] = {
        {"DEVICE", "2", "AV-8615"}, {"PE.DEVICE", "3", "AV-8617"}, {"DEVICE", "", ""},
        {"DEVICE", "C", "C"},       {"START_DATE", "3", "3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AmbulatoryPage::GrdPeriodsGetDisplayText(c.Field, c.Text), c.Shown)
            << c.Field.toStdString() << " " << c.Text.toStdString();
}

// The second argument is the alignment the column would have anyway. REM shows that it is handed
// back for fields without a rule of their own, and "SM.PP" that a table prefix is ignored.
TEST(Fra8617Edit, TitlesOfTheValueColumnsAreRightAlignedAndTheNightColumnCentred)
{
    for (const char *field : {"SYS", "DIA", "PULSE", "MAP", "SM.PP"})
        EXPECT_EQ(AmbulatoryPage::Grd8617MeasuresTitleAlignment(field, Qt::AlignLeft),
                  Qt::AlignRight | Qt::AlignVCenter)
            << field;
    EXPECT_EQ(AmbulatoryPage::Grd8617MeasuresTitleAlignment("NIGHTFLAG", Qt::AlignLeft),
              Qt::AlignCenter);
    EXPECT_EQ(AmbulatoryPage::Grd8617MeasuresTitleAlignment("REM", Qt::AlignLeft), Qt::AlignLeft);
}

TEST(Fra8617Edit, TheFirstDataRowShowsTheNightColourUnlessItIsTheCurrentRow)
{
    // The night reading is the first row of the grid.
    PageRig rig(false, PatientMax, [](TestRows &rows) {
        rows.Period(PeriodA, PatientMax, At(15, 23, 0), At(16, 9, 0));
        rows.Readings(
            PeriodA, 100,
            {{At(15, 23, 0), 118, 72, 60, 87, 1, 0}, {At(16, 9, 0), 130, 85, 70, 100, 0, 0}});
    });
    GridQuery *measures = DMMain->Qry8617Measures;
    ASSERT_EQ(measures->RecordCount(), 2);
    const QColor night(243, 243, 243);

    // Makes the day reading current, so that row 0 is free to show the night colour.
    measures->SetCurrentRow(1);
    EXPECT_EQ(rig.Frame->Grd8617MeasuresGetCellProps(0, false), night);
    // An invalid colour means that the grid keeps its own background. Row 1 gets none either,
    // being a day reading as well as the current row.
    EXPECT_FALSE(rig.Frame->Grd8617MeasuresGetCellProps(0, true).isValid());
    EXPECT_FALSE(rig.Frame->Grd8617MeasuresGetCellProps(1, false).isValid());

    // As drawn: row 0 in light grey with the moon in its night cell, row 1 (current) highlighted.
    rig.Frame->resize(845, 443);
    rig.Frame->show();
    QApplication::processEvents();
    QTableView *grid = rig.Frame->Grd8617Measures;
    // The picture is taken of the viewport, so the rectangles from visualRect can be used as pixel
    // positions without any offset.
    const QImage image = grid->viewport()->grab().toImage();
    const QRect dateCell = grid->visualRect(MeasuresCell(0, "DATE_TIME"));
    // One pixel in from the corner lies inside the cell but is still clear of its text.
    EXPECT_EQ(image.pixelColor(dateCell.topLeft() + QPoint(1, 1)), night);
    const QRect nightCell = grid->visualRect(MeasuresCell(0, "NIGHTFLAG"));
    bool moon = false;
    // Looks through the 16 by 16 pixels at the top left of the cell for one yellowish pixel. The
    // grey background of 243 in all three channels cannot match, since its blue is not below 120.
    for (int x = nightCell.left(); x < nightCell.left() + 16 && !moon; ++x)
        for (int y = nightCell.top(); y < nightCell.top() + 16 && !moon; ++y) {
            const QColor pixel = image.pixelColor(x, y);
            moon = pixel.red() > 200 && pixel.green() > 160 && pixel.blue() < 120;
        }
    EXPECT_TRUE(moon);
    const QRect dayNight = grid->visualRect(MeasuresCell(1, "NIGHTFLAG"));
    EXPECT_NE(image.pixelColor(dayNight.topLeft() + QPoint(1, 1)), night);

    // The same night reading loses its colour merely by becoming current. Row 1 is no longer
    // current now and still gets none, which shows that the night mark counts and not just the
    // current row.
    measures->SetCurrentRow(0);
    EXPECT_FALSE(rig.Frame->Grd8617MeasuresGetCellProps(0, false).isValid());
    EXPECT_FALSE(rig.Frame->Grd8617MeasuresGetCellProps(1, false).isValid());
}

// ---- exclude
// -------------------------------------------------------------------------------------

TEST(Fra8617Edit, ExcludeToggledTwiceReturnsToTheStart)
{
    PageRig rig(false, PatientMax, SeedMax);
    ASSERT_EQ(DMMain->Qry8617Periods->AsInteger(QStringLiteral("PE_ID")), PeriodA);
    GridQuery *measures = DMMain->Qry8617Measures;
    ASSERT_EQ(measures->AsInteger(QStringLiteral("ME_ID")), 100);

    // The click stores the mark and reads periods and readings again. The checks after it cover
    // each place that must agree: the table, the action, the current row, the tick in the cell and
    // the start of the period.
    rig.Frame->Grd8617MeasuresCellClick(MeasuresCell(0, "EXCLUDE"));
    EXPECT_EQ(ExcludeInDatabase(rig, 100), 1);
    EXPECT_TRUE(rig.Frame->ActExclude->isChecked());
    EXPECT_EQ(measures->AsInteger(QStringLiteral("ME_ID")), 100);
    EXPECT_EQ(measures->data(MeasuresCell(0, "EXCLUDE"), Qt::CheckStateRole), Qt::Checked);
    // The period now starts with its first reading that counts.
    EXPECT_EQ(DMMain->Qry8617Periods->AsDateTime(QStringLiteral("START_DATE")), At(15, 23, 30));

    rig.Frame->Grd8617MeasuresCellClick(MeasuresCell(0, "EXCLUDE"));
    EXPECT_EQ(ExcludeInDatabase(rig, 100), 0);
    EXPECT_FALSE(rig.Frame->ActExclude->isChecked());
    EXPECT_EQ(DMMain->Qry8617Periods->AsDateTime(QStringLiteral("START_DATE")), At(15, 21, 0));
    EXPECT_EQ(rig.Boxes.Count(), 0);

    // A click elsewhere in the row changes nothing.
    rig.Frame->Grd8617MeasuresCellClick(MeasuresCell(0, "SYS"));
    EXPECT_EQ(ExcludeInDatabase(rig, 100), 0);
}

TEST(Fra8617Edit, ExcludeStoresTheOppositeOfTheDatabaseNotOfTheGrid)
{
    PageRig rig(false, PatientMax, SeedMax);
    // Reading 101 is chosen while its exclude mark is still 0 in the table and in the grid.
    DMMain->Qry8617Measures->Locate(QStringLiteral("ME_ID"), 101);
    {
        // Changes the row in a transaction of its own, past the grid. It is committed and gone at
        // the end of the block, so the action below finds the new value and no open change to the
        // same row.
        FbTransaction tr(rig.Dm.Db.db());
        FbQuery(tr, QStringLiteral("update single_measures set exclude = 1 where me_id = 101"))
            .execute();
        tr.commit();
    }
    ASSERT_EQ(DMMain->Qry8617Measures->AsInteger(QStringLiteral("EXCLUDE")), 0); // grid unaware

    rig.Frame->ActExclude->trigger();

    // The table held 1, so its opposite is 0. Had the action gone by the grid's 0, it would have
    // written 1 and the reading would have stayed excluded.
    EXPECT_EQ(ExcludeInDatabase(rig, 101), 0);
    EXPECT_FALSE(rig.Frame->ActExclude->isChecked());
}

TEST(Fra8617Edit, ExcludingTheLastReadingShowsTheDatabasesRefusal)
{
    PageRig rig(false, PatientMax, SeedMax);
    // PeriodB has the single reading 200; excluding it would leave the period without any reading
    // that counts.
    DMMain->Qry8617Periods->Locate(QStringLiteral("PE_ID"), PeriodB);
    ASSERT_EQ(DMMain->Qry8617Measures->AsInteger(QStringLiteral("ME_ID")), 200);

    rig.Frame->ActExclude->trigger();

    EXPECT_EQ(ExcludeInDatabase(rig, 200), 0);
    // Triggering the action may tick it, so after the refusal it has to be set back to what the
    // table holds.
    EXPECT_FALSE(rig.Frame->ActExclude->isChecked());
    ASSERT_EQ(rig.Boxes.Count(), 1);
    EXPECT_EQ(rig.Boxes.Last().Flags, 0x30);
    EXPECT_FALSE(rig.Boxes.Last().Text.isEmpty());
    EXPECT_EQ(rig.PeriodValue(PeriodB, QStringLiteral("start_date")).toDateTime(), At(1, 9, 0));
}

// ---- deleting a period
// ---------------------------------------------------------------------------

TEST(Fra8617Edit, DeleteWithAModifierDoesNothing)
{
    PageRig rig(false, PatientMax, SeedMax);
    for (Qt::KeyboardModifier modifier :
         {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
        // Sent to the grid itself, because the key is handled there. No box may appear, as even a
        // question would show that the key was taken for a plain Delete.
        QTest::keyClick(rig.Frame->GrdPeriods, Qt::Key_Delete, modifier);
        EXPECT_EQ(rig.Boxes.Count(), 0) << modifier;
    }
    EXPECT_EQ(rig.PeriodCount(), 2);
}

TEST(Fra8617Edit, DeleteAsksAndOnlyYesDeletes)
{
    PageRig rig(false, PatientMax, SeedMax);
    // Built with the same short date format the page uses, so the comparison holds under any
    // default locale.
    const QString question = QStringLiteral("Wollen Sie wirklich diesen Zeitraum löschen: ") +
                             QLocale().toString(QDate(2024, 3, 15), GridQuery::ShortDateFormat()) +
                             QStringLiteral(" - ") +
                             QLocale().toString(QDate(2024, 3, 16), GridQuery::ShortDateFormat()) +
                             QLatin1Char('?');
    // Two ways of not agreeing, the second button and Escape, must both leave the two periods in
    // place. Each answer is laid ready before the key press, since the box is answered while it is
    // being shown.
    for (int answer : {-2, int(MsgBoxHook::Escape)}) {
        rig.Boxes.Answer(answer);
        QTest::keyClick(rig.Frame->GrdPeriods, Qt::Key_Delete);
        EXPECT_EQ(rig.PeriodCount(), 2);
    }
    ASSERT_EQ(rig.Boxes.Count(), 2);
    const ShownMsgBox &box = rig.Boxes.Last();
    EXPECT_EQ(box.Headline, QStringLiteral("Zeitraum löschen"));
    EXPECT_EQ(box.Text, question);
    EXPECT_EQ(box.ButtonCaptions, QStringLiteral("Ja|Nein"));
    EXPECT_EQ(box.Flags, 0x20);
    EXPECT_EQ(box.Owner.data(), rig.Frame->window());

    rig.Boxes.Answer(-1);
    QTest::keyClick(rig.Frame->GrdPeriods, Qt::Key_Delete);
    EXPECT_EQ(rig.PeriodCount(), 1);
    // Four readings were seeded and three belonged to PeriodA. The one left shows that the
    // readings went with their period and that PeriodB kept its own.
    EXPECT_EQ(rig.Count(QStringLiteral("select count(*) from single_measures")), 1);
    EXPECT_EQ(DMMain->Qry8617Periods->AsInteger(QStringLiteral("PE_ID")), PeriodB);
}

TEST(Fra8617Edit, WithoutAPeriodTheActionsOnItAreOff)
{
    // SeedMax gives periods to PatientMax alone, so this patient opens with an empty grid. Reading
    // out a recorder stays possible, since it needs no existing period.
    PageRig rig(false, PatientNoBirth, SeedMax);
    EXPECT_FALSE(DMMain->Qry8617Periods->HasCurrentRow());
    EXPECT_FALSE(rig.Frame->ActDeletePeriod->isEnabled());
    EXPECT_FALSE(rig.Frame->ActManualData->isEnabled());
    EXPECT_FALSE(rig.Frame->ActPrint->isEnabled());
    EXPECT_TRUE(rig.Frame->ActTransferData->isEnabled());
    QTest::keyClick(rig.Frame->GrdPeriods, Qt::Key_Delete);
    EXPECT_EQ(rig.Boxes.Count(), 0);
}

// ---- the selected period
// -------------------------------------------------------------------------

TEST(Fra8617Edit, APeriodChangeSetsLabelsTitleStatesAndCallsTheChartRebuild)
{
    Views views;
    PageRig rig(false, PatientMax, SeedMax);
    QAction gdtExport(QStringLiteral("GDT"));
    rig.Frame->SetGdtExportAction(&gdtExport);
    QVector<Rebuild> calls;
    // Reads SenderHandle during the call; afterwards it is already empty, as checked below.
    rig.Frame->OnRebuildCharts = [&](int peId, const QString &title) {
        calls.push_back({peId, title, rig.Frame->SenderHandle.data()});
    };
    // The shown patient is the one of the GDT request, so the export is on although the permanent
    // export is off.
    GdtPatientId = PatientMax;
    PermanentGdtExport = false;

    // Choosing a reference does not change the period on display: the hook still gets PeriodA, and
    // PeriodB is kept in RefPeriodId.
    rig.Frame->wmRefPeriodChosen(PeriodB, &views.Map);

    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].PeId, PeriodA);
    const QString title = QLocale().toString(QDate(2024, 3, 15), GridQuery::ShortDateFormat()) +
                          "-" +
                          QLocale().toString(QDate(2024, 3, 16), GridQuery::ShortDateFormat());
    EXPECT_EQ(calls[0].Title, title);
    EXPECT_EQ(calls[0].Sender, &views.Map);
    EXPECT_EQ(rig.Frame->SenderHandle.data(), nullptr);
    EXPECT_EQ(rig.Frame->RefPeriodId, PeriodB);
    EXPECT_EQ(views.Statistics.PeriodTitle, title);
    // Page and views each have their own labels, so several are checked to show that the times
    // reach all of them.
    for (QLabel *label : {rig.Frame->LblDayStart, views.SysDia.LblDayStart, views.PP.LblDayStart})
        EXPECT_EQ(label->text(), QStringLiteral("07:00"));
    EXPECT_EQ(views.Map.LblNightStart->text(), QStringLiteral("22:00"));
    EXPECT_TRUE(gdtExport.isEnabled());
    EXPECT_TRUE(views.PP.BtnPrint->isEnabled());
    EXPECT_TRUE(views.Statistics.BtnPrint->isEnabled());
    EXPECT_EQ(rig.Frame->BtnGdtExport->defaultAction(), &gdtExport);

    // Showing the reference period itself drops the reference.
    DMMain->Qry8617Periods->Locate(QStringLiteral("PE_ID"), PeriodB);
    // The period chosen as reference is now the one on display, and comparing it with itself would
    // say nothing, so RefPeriodId falls back to 0.
    EXPECT_EQ(calls.last().PeId, PeriodB);
    EXPECT_EQ(rig.Frame->RefPeriodId, 0);

    // Another patient without periods: no period, no time, no GDT export for him.
    DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), PatientNoBirth);
    // Id 0 tells the hook that there is no period; it is still called, so that the old curves do
    // not stay on screen.
    EXPECT_EQ(calls.last().PeId, 0);
    EXPECT_EQ(rig.Frame->LblDayStart->text(), QStringLiteral("--:--"));
    EXPECT_EQ(views.PP.LblNightStart->text(), QStringLiteral("--:--"));
    EXPECT_FALSE(gdtExport.isEnabled());
    EXPECT_FALSE(views.SysDia.BtnPrint->isEnabled());
    EXPECT_FALSE(rig.Frame->ActDeletePeriod->isEnabled());
    GdtPatientId = 0;
}

TEST(Fra8617Edit, TheGdtExportFollowsThePermanentExportForOtherPatients)
{
    PageRig rig(false, PatientMax, SeedMax);
    QAction gdtExport(QStringLiteral("GDT"));
    rig.Frame->SetGdtExportAction(&gdtExport);
    GdtPatientId = PatientNoBirth;
    for (bool permanent : {false, true}) {
        PermanentGdtExport = permanent;
        // Called by hand, so that the states are worked out anew for each value of the global
        // switch.
        rig.Frame->PeriodsDataChange();
        EXPECT_EQ(gdtExport.isEnabled(), permanent);
    }
    PermanentGdtExport = false;
    GdtPatientId = 0;
}

// ---- window messages
// -----------------------------------------------------------------------------

TEST(Fra8617Edit, MessagesOfTheViewsReachTheirHandlers)
{
    Views views;
    PageRig rig(false, PatientMax, SeedMax);
    int rebuilds = 0;
    int windows = 0;
    QVector<QPair<int, QObject *>> prints;
    rig.Frame->OnRebuildCharts = [&](int, const QString &) { ++rebuilds; };
    rig.Frame->OnApplyTimeWindow = [&] { ++windows; };
    rig.Frame->OnPrintProfile = [&](int view, QObject *sender) {
        prints.push_back({view, sender});
    };

    // Posted messages wait in the event queue and are handled in this order by processEvents. The
    // first two each rebuild the charts, which gives the count of 2; the print request does not.
    PostWindowMessage(Fra8617EditHandle, WM_REFPERIODCHOSEN, PeriodB, &views.SysDia);
    PostWindowMessage(Fra8617EditHandle, WM_SETTINGSCHANGED);
    PostWindowMessage(Fra8617EditHandle, WM_PRINTPROFILE, 3, &views.Statistics);
    QApplication::processEvents();
    EXPECT_EQ(rebuilds, 2);
    EXPECT_EQ(rig.Frame->RefPeriodId, PeriodB);
    ASSERT_EQ(prints.size(), 1);
    EXPECT_EQ(prints[0], qMakePair(3, static_cast<QObject *>(&views.Statistics)));

    // Sent, not posted: the handler has finished when the call returns, so the result can be
    // checked without processEvents.
    SendWindowMessage(Fra8617EditHandle, WM_RESETREFERENCE);
    EXPECT_EQ(rig.Frame->RefPeriodId, 0);
    // The data module sends it before the patient changes.
    rig.Frame->RefPeriodId = PeriodB;
    DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), PatientNoBirth);
    EXPECT_EQ(rig.Frame->RefPeriodId, 0);

    // "Tag" chosen in the MAP view: the two other views follow without sending anything.
    views.Map.CmbTimeWindow->setCurrentIndex(views.Map.CmbTimeWindow->findData(1));
    PostWindowMessage(Fra8617EditHandle, WM_TIMEWINDOWCHOSEN, 1, &views.Map);
    QApplication::processEvents();
    EXPECT_EQ(views.SysDia.CmbTimeWindow->currentData().toInt(), 1);
    EXPECT_EQ(views.PP.CmbTimeWindow->currentData().toInt(), 1);
    // A single call, although two lists were changed: had they sent messages of their own, the
    // count would be higher.
    EXPECT_EQ(windows, 1);
    // After a time window the sender is kept, unlike after a reference period, where it is
    // cleared.
    EXPECT_EQ(rig.Frame->SenderHandle.data(), &views.Map);
    // A sender that is no view changes no list.
    PostWindowMessage(Fra8617EditHandle, WM_TIMEWINDOWCHOSEN, 0, rig.Frame.get());
    QApplication::processEvents();
    EXPECT_EQ(views.SysDia.CmbTimeWindow->currentData().toInt(), 1);
    EXPECT_EQ(windows, 2);
}

TEST(Fra8617Edit, ModifyPeriodRecomputesAndShowsTheNewStart)
{
    Views views;
    PageRig rig(false, PatientMax, SeedMax);
    // Laid ready before the message, because the dialog is answered while the handler is still
    // running. An ASSERT inside leaves the lambda alone, not the test, so the number of answered
    // dialogs is checked afterwards.
    rig.Dialogs.Then([](QWidget *widget) {
        auto *dialog = qobject_cast<DayNightStartDialog *>(widget);
        ASSERT_NE(dialog, nullptr);
        // The seeded night reading is at 23:30. Moving the start of the night from 22:00 to 23:45
        // puts it before the night, which turns its mark from 1 to 0.
        dialog->DtpNightStart->setTime(QTime(23, 45));
        dialog->BtnOK->click();
    });

    PostWindowMessage(Fra8617EditHandle, WM_MODIFYPERIOD, 1, &views.Map);
    QApplication::processEvents();

    EXPECT_EQ(rig.Dialogs.Answered(), 1);
    EXPECT_EQ(rig.Frame->LblNightStart->text(), QStringLiteral("23:45"));
    EXPECT_EQ(views.SysDia.LblNightStart->text(), QStringLiteral("23:45"));
    // 23:30 is day now; the grid was read again.
    EXPECT_EQ(rig.Count(QStringLiteral("select nightflag from single_measures where me_id = 101")),
              0);
    EXPECT_EQ(DMMain->Qry8617Measures->Value(1, QStringLiteral("NIGHTFLAG")).toInt(), 0);
    EXPECT_FALSE(views.Statistics.PageHtml().isEmpty());
}

TEST(Fra8617Edit, ARemarkEditedByDoubleClickIsShownInTheGrid)
{
    PageRig rig(false, PatientMax, SeedMax);
    int meIdShown = 0;
    rig.Dialogs.Then([&](QWidget *widget) {
        auto *dialog = qobject_cast<ReadingEditDialog *>(widget);
        ASSERT_NE(dialog, nullptr);
        meIdShown = dialog->MeId;
        dialog->MmoRemarks->setPlainText(QStringLiteral("nach dem Treppensteigen"));
        dialog->BtnOK->click();
    });

    // Takes no cell: it works on the current row, which is reading 100 in a freshly opened period.
    rig.Frame->Grd8617MeasuresDblClick();

    EXPECT_EQ(meIdShown, 100);
    EXPECT_EQ(DMMain->Qry8617Measures->AsString(QStringLiteral("REM")),
              QStringLiteral("nach dem Treppensteigen"));
}

// A period of a whole day in 15-minute steps: more readings than the grid shows at once.
void SeedLongPeriod(TestRows &rows)
{
    // The end has to match the last of the 96 steps: 95 times 15 minutes is 1425 minutes, or
    // 23:45.
    rows.Period(PeriodA, PatientMax, At(15, 0, 0), At(15, 23, 45));
    QVector<TestReading> readings;
    // The systole runs from 120 to 139 and starts over, so neighbouring rows differ; row 50, for
    // example, is the reading of 12:30 with 130.
    for (int step = 0; step < 96; ++step)
        readings.append({At(15, 0, 0).addSecs(step * 15 * 60), 120 + step % 20, 80, 65, 93, 0, 0});
    rows.Readings(PeriodA, 1000, readings);
}

TEST(Fra8617Edit, RefreshingTheReadingsKeepsTheCurrentRowWhereItStood)
{
    // Each case reaches the new reading of the rows by another road: a click in the grid, the
    // dialog, or the query directly. The row is passed in because only the click needs a cell.
    struct Case {
        const char *Name;
        std::function<void(PageRig &, int row)> Refresh;
    };
    const Case cases[] = {
        {"exclude ticked",
         [](PageRig &rig, int row) {
             rig.Frame->Grd8617MeasuresCellClick(MeasuresCell(row, "EXCLUDE"));
         }},
        {"remark edited",
         [](PageRig &rig, int) {
             rig.Dialogs.Then([](QWidget *widget) {
                 auto *dialog = qobject_cast<ReadingEditDialog *>(widget);
                 ASSERT_NE(dialog, nullptr);
                 dialog->MmoRemarks->setPlainText(QStringLiteral("nach dem Essen"));
                 dialog->BtnOK->click();
             });
             rig.Frame->Grd8617MeasuresDblClick();
         }},
        {"readings read again", [](PageRig &, int) { DMMain->Qry8617Measures->Refresh(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new rig for each case, so that neither the scroll position nor a changed reading is
        // carried into the next one.
        PageRig rig(false, PatientMax, SeedLongPeriod);
        rig.Frame->resize(1600, 900);
        rig.Frame->show();
        QCoreApplication::processEvents();
        QTableView *grid = rig.Frame->Grd8617Measures;
        constexpr int Row = 50;
        // Scrolls first and sets the current row afterwards, so that row 50 is in view below the
        // top edge. The position is measured only after the events, since making a row current may
        // scroll the grid as well.
        grid->verticalScrollBar()->setValue(Row - 5);
        DMMain->Qry8617Measures->SetCurrentRow(Row);
        QCoreApplication::processEvents();
        const int topBefore = grid->verticalScrollBar()->value();
        const int yBefore = grid->visualRect(MeasuresCell(Row, "SYS")).top();
        // Without this the test could pass on a grid that never scrolled, where a jump back to the
        // top would go unnoticed.
        ASSERT_GT(topBefore, 0);
        ASSERT_GE(yBefore, 0);

        c.Refresh(rig, Row);
        QCoreApplication::processEvents();

        EXPECT_EQ(DMMain->Qry8617Measures->CurrentRow(), Row);
        // Same scroll value and same pixel position together mean that the row has not moved on
        // the screen; the current row alone could be right after a jump.
        EXPECT_EQ(grid->verticalScrollBar()->value(), topBefore);
        EXPECT_EQ(grid->visualRect(MeasuresCell(Row, "SYS")).top(), yBefore);
    }
}

// ---- the link and the frame's lifetime
// -----------------------------------------------------------

TEST(Fra8617Edit, InitDeviceChoosesTheChannelByTheInterfaceSettings)
{
    // A port text beginning with "usb" chooses the USB channel by itself, and AutoUsb chooses it
    // even when a COM port is entered.
    const struct {
        QString Port;
        int AutoUsb;
        int Usb;
    } cases[] = {
        {"COM1", 0, 0},
        {"/dev/ttyUSB0", 0, 0},
        {"usb (FT12AB)", 0, 1},
        {"COM1", 1, 1},
    };
    PageRig rig;
    for (const auto &c : cases) {
        PageRig::ConfigurePort(c.Port, c.AutoUsb, false);
        rig.Frame->InitDevice();
        SCOPED_TRACE(c.Port.toStdString());
        ASSERT_TRUE(DevAV8617);
        EXPECT_EQ(DevAV8617->m_usb, c.Usb);
        if (c.Usb)
            EXPECT_NE(dynamic_cast<FtdiChannel *>(DevAV8617->Channel.get()), nullptr);
        else
            EXPECT_NE(dynamic_cast<SerialPort *>(DevAV8617->Channel.get()), nullptr);
        // InitDevice makes the channel but does not open it, so the test runs without a recorder
        // attached.
        EXPECT_FALSE(DevAV8617->Channel->Connected());
    }
    // Made again, the data events are hooked once, not twice.
    int rebuilds = 0;
    // InitDevice has run once per case on the same frame. If each run hooked the events again, the
    // single signal below would rebuild the charts several times.
    rig.Frame->OnRebuildCharts = [&](int, const QString &) { ++rebuilds; };
    emit DMMain->Src8617Periods->DataChange();
    EXPECT_EQ(rebuilds, 1);
}

TEST(Fra8617Edit, DestroyingTheFrameFreesTheRecorderAndUnhooksTheDataEvents)
{
    PageRig rig(false, PatientMax, SeedMax);
    int rebuilds = 0;
    rig.Frame->OnRebuildCharts = [&](int, const QString &) { ++rebuilds; };
    // Destroys the frame while the data module lives on, so the change of period below still sends
    // its events. A hook left behind would then count up, or call into the destroyed frame.
    rig.Frame.reset();
    EXPECT_FALSE(DevAV8617);
    EXPECT_TRUE(Fra8617EditHandle.isNull());
    DMMain->Qry8617Periods->Locate(QStringLiteral("PE_ID"), PeriodB);
    EXPECT_EQ(rebuilds, 0);
}

TEST(Fra8617Edit, CurvesAndLimitLinesAreOnUntilTheMainWindowSaysOtherwise)
{
    PageRig rig;
    EXPECT_TRUE(rig.Frame->m_coverCurve);
    EXPECT_TRUE(rig.Frame->m_limitLines);
    // No charts have been built, and asking for the pulse series must cope with that by giving an
    // empty result.
    EXPECT_TRUE(rig.Frame->PulseSeries().isEmpty());
}
