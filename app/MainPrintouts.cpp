/*
 * Prints what the main window has selected: a patient sheet, a complete report of one recording or
 * measurement, the profiles chosen in a stored configuration, the trend charts, or a billing list.
 * A print action first checks the selected rows, then places its inputs in shared places:
 * parameters in the report catalog, a patient or billing cursor in DMMain, and open readings in
 * its own members. Only then does it call RvSystem->Execute, whose layouts pull those inputs back
 * through the catalog's parameters and named connections. Since the layouts hold no data
 * themselves, every input must be in place before Execute and stay alive until it returns. Scope
 * guards and local cursor objects withdraw the shared pointers and end the wait state on each way
 * out.
 */
#include "MainPrintouts.h"

#include "AbiPrinter.h"
#include "BillingListRangeDialog.h"
#include "CompletePrintStatistics.h"
#include "DataModule.h"
#include "DisplayHelpers.h"
#include "ErrorReport.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "GridQuery.h"
#include "LimitDefaults.h"
#include "MainPages.h"
#include "MainWindow.h"
#include "ProgramSupport.h"
#include "ReportCanvas.h"
#include "ReportCatalog.h"
#include "ReportDrawing.h"
#include "Translation.h"
#include "TrendChart.h"

#include <QAbstractSeries>
#include <QAction>
#include <QChart>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>

#include <array>

// These strings are the keys that tie RegisterMainReports to the print actions. The same constant
// must be used for registering, for HasReport or SelectReport and for the job, or the layout is
// not found.
const QString RptABICpl = QStringLiteral("RptABICpl");
const QString Rpt8617Cpl = QStringLiteral("Rpt8617Cpl");
const QString RptVuqCpl = QStringLiteral("RptVuqCpl");
const QString RptPatientSheet = QStringLiteral("RptPatientSheet");
const QString RptChart = QStringLiteral("RptChart");
const QString RptCalcList = QStringLiteral("RptCalcList");

namespace
{

// In SQL, joining text with NULL gives NULL, so a patient without a prename makes the whole ', '
// || prename part NULL and coalesce drops it together with its comma: "Name" instead of "Name, ".
const QString PatientSql = QStringLiteral(
    "select   patients.*,   (name || coalesce(', ' || prename, '')) as fullname from   patients "
    "where   pa_id = :paid");
// Excluded readings are dropped here, so the printed table and its count of readings leave them
// out. The pulse pressure is computed per row (120 and 80 give 40) and is NULL when either
// pressure is NULL. The layout does not sort, so the time order comes from this statement.
const QString CplReadingsSql = QStringLiteral(
    "select   sys, dia, pulse, map, sys-dia as pp, date_time, nightflag, remarks from   "
    "single_measures where   (exclude = 0) and   (pe_id = :peid) order by   date_time");
// The billing rows. The range ends before the next day's midnight (ds <= start < de), so that a
// recording started in the last minute of the last day is billed.
const QString CalcList8617Sql = QStringLiteral(
    "select   pa.name || coalesce (', ' || pa.prename, '') as fullname,   pa.pa_no,   "
    "count(pe.pa_id) as ct from   periods pe   left join patients pa on (pa.pa_id = pe.pa_id) "
    "where   (pe.device = '3') and   (pe.start_date >= :ds) and (pe.start_date < :de) group by "
    "  pe.pa_id, pa.pa_no, pa.pa_no_sort, fullname order by   pa.pa_no_sort");
// Counts measures where the statement above counts periods, but returns the same columns, so one
// cursor and one layout serve both. Grouping by pa_id keeps two patients with the same name on
// separate rows.
const QString CalcListAbiSql = QStringLiteral(
    "select   pa.name || coalesce (', ' || pa.prename, '') as fullname,   pa.pa_no,   "
    "count(me.pa_id) as ct from   measures me   left join patients pa on (pa.pa_id = me.pa_id) "
    "where   (me.date_pre >= :ds) and (me.date_pre < :de) group by   me.pa_id, pa.pa_no, "
    "pa.pa_no_sort, fullname order by   pa.pa_no_sort ");

// Open and standing on a row.
bool HasSelectedRow(const GridQuery *query)
{
    // The pointer is tested first, so callers may pass a query that does not exist. They rely on
    // this before they read fields of the current row.
    return query && query->Active() && query->HasCurrentRow();
}

const FormTranslator *DmLang()
{
    return DMMain ? DMMain->siLang : nullptr;
}

// Keeps a missing value apart from a measured 0: a null stays an invalid QVariant, which
// DrawReadings turns into an empty cell, while toInt() alone would print 0.
QVariant IntegerOrNull(const QVariant &value)
{
    return value.isNull() ? QVariant() : QVariant(value.toInt());
}

// ---- layouts ------------------------------------------------------------------------------------

void DrawPatient(ReportCanvas &canvas, ReportCatalog &project)
{
    DrawPatientHeader(canvas, project, DmLang());
    canvas.Skip(3);
}

// The statistics of all, day and night readings, with the deviations (and the surge).
void DrawStatistics(ReportCanvas &canvas, ReportCatalog &project, const QStringList &groupTitles,
                    bool withSurge)
{
    const auto param = [&project](const QString &name) { return project.GetParam(name); };
    // The rows come from catalog parameters, so SetPeriodStatisticsParams or
    // SetHomeStatisticsParams must have run for the selected period before the report is executed.
    // Otherwise values left by an earlier printout could appear here.
    const QVector<QStringList> rows = PeriodStatisticsRows(project);
    canvas.Title(QStringLiteral("Statistik"), 12);
    const Qt::Alignment right = Qt::AlignRight;
    // groupTitles.value() yields an empty heading for a title that was not passed, so a shorter
    // list does not fail. The widths add up to 45 + 3 * 43 = 174.
    canvas.Table({{QString(), 45},
                  {groupTitles.value(0), 43, right},
                  {groupTitles.value(1), 43, right},
                  {groupTitles.value(2), 43, right}},
                 rows);
    canvas.Skip(4);
    QVector<QPair<QString, QString>> deviations;
    // The surge goes in first, so that it heads the list of deviations. The home report passes
    // false because its groups are morning and afternoon rather than day and night.
    if (withSurge)
        deviations << qMakePair(QStringLiteral("Morgendlicher Blutdruckanstieg (MBPS)"),
                                param(QStringLiteral("MBPS")));
    deviations << qMakePair(QStringLiteral("Abweichung Systole"), param(QStringLiteral("DevSys")))
               << qMakePair(QStringLiteral("Abweichung Diastole"), param(QStringLiteral("DevDia")))
               << qMakePair(QStringLiteral("Abweichung Puls"), param(QStringLiteral("DevPuls")))
               << qMakePair(QStringLiteral("Abweichung MAP"), param(QStringLiteral("DevMap")))
               << qMakePair(QStringLiteral("Abweichung Pulsdruck"), param(QStringLiteral("DevPP")));
    canvas.EnsureSpace(40);
    canvas.LabelValueRows(deviations, 70);
    canvas.Skip(4);
}

// The readings of a connection with the columns day, time, sys, dia, puls, map, pp, rem, nf.
void DrawReadings(ReportCanvas &canvas, ReportCatalog &project, const QString &connectionName,
                  const QString &nightTitle, const QString &nightText)
{
    // Without the connection the whole section is left out, including its title and the line with
    // the count.
    DataConnection *readings = project.Connection(connectionName);
    if (!readings)
        return;
    // Columns are found by name once, before the rows are read, so the order of the connection's
    // columns may differ from the order of the printed cells. QList's value() returns an invalid
    // QVariant for an index outside the row, which prints as an empty cell.
    const int day = readings->ColumnIndex(QStringLiteral("day"));
    const int time = readings->ColumnIndex(QStringLiteral("time"));
    const int nf = readings->ColumnIndex(QStringLiteral("nf"));
    const int rem = readings->ColumnIndex(QStringLiteral("rem"));
    QVector<int> values;
    for (const char *name : {"sys", "dia", "puls", "map", "pp"})
        values << readings->ColumnIndex(QLatin1String(name));
    QVector<QStringList> rows;
    readings->ForEachRow([&](const QVariantList &row) {
        const QVariant dayValue = row.value(day);
        // The two readings connections deliver the day differently. The recorder's gives a QDate,
        // which is formatted here; the home monitor's gives finished text with the weekday, which
        // is printed unchanged.
        QStringList cells{dayValue.typeId() == QMetaType::QDate ? ShortDateText(dayValue.toDate())
                                                                : dayValue.toString(),
                          row.value(time).toString()};
        for (int column : values)
            cells << row.value(column).toString();
        // Only a flag of exactly 1 prints the text. A null flag converts to 0 and leaves the cell
        // empty, just as a stored 0 does.
        cells << (row.value(nf).toInt() == 1 ? nightText : QString()) << row.value(rem).toString();
        rows.append(cells);
        return true;
    });
    canvas.EnsureSpace(30);
    canvas.Title(QStringLiteral("Messwerte"), 12);
    const Qt::Alignment right = Qt::AlignRight;
    // The fixed columns take 28 + 14 + 5 * 12 + 20 = 122, and the remarks get the rest but at
    // least 20. A canvas 175 wide leaves 53 for them; one only 130 wide would leave 8, so 20 is
    // used. Changing a fixed width means changing the 122 as well.
    canvas.Table({{QStringLiteral("Datum"), 28},
                  {QStringLiteral("Uhrzeit"), 14},
                  {QStringLiteral("Sys"), 12, right},
                  {QStringLiteral("Dia"), 12, right},
                  {QStringLiteral("Puls"), 12, right},
                  {QStringLiteral("MAP"), 12, right},
                  {QStringLiteral("PP"), 12, right},
                  {nightTitle, 20, Qt::AlignHCenter},
                  {QStringLiteral("Bemerkung"), std::max(20.0, canvas.Width() - 122)}},
                 rows);
    canvas.Skip(2);
    canvas.Text(QString::number(rows.size()) + QStringLiteral(" Messwerte (mmHg, Puls 1/min)"),
                canvas.Font(9));
}

// The four trend charts of RvConChart, two by two, and the remark below them.
void DrawTrendCharts(ReportCanvas &canvas, ReportCatalog &project)
{
    DataConnection *charts = project.Connection(QStringLiteral("RvConChart"));
    if (!charts)
        return;
    charts->ForEachRow([&](const QVariantList &row) {
        // Two charts share the width with a gap of 4 between them: a canvas 175 wide gives (175 -
        // 4) / 2 = 85.5 for each, and the second starts at 89.5.
        const double width = (canvas.Width() - 4) / 2;
        const double height = 70;
        // The patient's right side on the left, as on the screen.
        const std::array<std::pair<const char *, const char *>, 2> pairs = {
            std::pair<const char *, const char *>{"ChartABIRight", "ChartABILeft"},
            {"ChartPWVRight", "ChartPWVLeft"}};
        for (const auto &[leftName, rightName] : pairs) {
            canvas.EnsureSpace(height + 2);
            // Read after EnsureSpace, because that call may change the position. Both charts of
            // the pair are placed from this one value.
            const double top = canvas.Y();
            const QVariant left = row.value(charts->ColumnIndex(QLatin1String(leftName)));
            const QVariant right = row.value(charts->ColumnIndex(QLatin1String(rightName)));
            // A missing chart leaves its place empty instead of letting the other one move over,
            // so right and left side keep their positions.
            if (!left.isNull())
                canvas.Picture(left, width, height);
            // Puts the position back to the top of the pair, so that the second chart stands level
            // with the first whatever Picture did to the position.
            canvas.SetY(top);
            if (!right.isNull()) {
                // Picture draws at the left margin: shift the painter for the second one.
                QPainter &painter = canvas.Painter();
                painter.save();
                // The painter works in device dots, so the offset of chart width plus gap is
                // converted first. Without the save and restore around it, everything drawn
                // afterwards would be shifted to the right too.
                painter.translate(canvas.Dots(width + 4), 0);
                canvas.Picture(right, width, height);
                painter.restore();
            }
            // Set from top and not from the current position, so each pair takes 72 in height even
            // when one or both of its charts are missing.
            canvas.SetY(top + height + 2);
        }
        const QString remark =
            row.value(charts->ColumnIndex(QStringLiteral("ChartRemarks"))).toString();
        if (!remark.trimmed().isEmpty())
            canvas.Text(remark, canvas.Font(10, true));
        // Returning false ends the loop after this row, since the charts form a single record. The
        // table layouts return true to go on to the next row.
        return false;
    });
}

// Draws the patient block alone, so the patient cursor and the practice parameters are the only
// inputs that ActPrintPatientExecute prepares for it.
class PatientSheetReport : public Report
{
public:
    void Render(ReportCanvas &canvas, ReportCatalog &project) override
    {
        StartReport(canvas, project, QStringLiteral("Patientenblatt"), DmLang());
        DrawPatient(canvas, project);
    }
};

// Needs the statistics parameters and the open recorder readings of the same period. If the
// readings are not open, RvCon8617MeasCplEOF reports the end at once and there are no rows to
// print.
class AmbulatoryCompleteReport : public Report
{
public:
    void Render(ReportCanvas &canvas, ReportCatalog &project) override
    {
        StartReport(canvas, project, QStringLiteral("24-Stunden-Blutdruckmessung"), DmLang());
        DrawPatient(canvas, project);
        canvas.Text(QStringLiteral("Messzeitraum: ") +
                        project.GetParam(QStringLiteral("TotalStart")) + QStringLiteral(" bis ") +
                        project.GetParam(QStringLiteral("TotalEnd")),
                    canvas.Font(10, true));
        canvas.Skip(3);
        DrawStatistics(canvas, project,
                       {QStringLiteral("Gesamt"), QStringLiteral("Tag"), QStringLiteral("Nacht")},
                       true);
        DrawReadings(canvas, project, QStringLiteral("RvCon8617MeasCpl"),
                     QStringLiteral("Tag/Nacht"), QStringLiteral("Nacht"));
    }
};

// Has the build of the ambulatory report with other group titles. A night flag of 1 is printed as
// the afternoon here, so the same column of single_measures divides the home readings into two
// halves of the day.
class HomeCompleteReport : public Report
{
public:
    void Render(ReportCanvas &canvas, ReportCatalog &project) override
    {
        StartReport(canvas, project, QStringLiteral("Blutdruck-Selbstmessung"), DmLang());
        DrawPatient(canvas, project);
        canvas.Text(QStringLiteral("Profil: ") + project.GetParam(QStringLiteral("ProfileType")),
                    canvas.Font(10, true));
        canvas.Skip(3);
        DrawStatistics(
            canvas, project,
            {QStringLiteral("Gesamt"), QStringLiteral("Vormittag"), QStringLiteral("Nachmittag")},
            false);
        DrawReadings(canvas, project, QStringLiteral("RvConVuqMeasCpl"),
                     QStringLiteral("Vorm./Nachm."), QStringLiteral("Nachm."));
    }
};

// Combines the selected measurement, the table of ABI classes and the trend charts. The limit
// parameters must be set before it runs, and the chart pictures are taken from the window while it
// is being drawn.
class AbiCompleteReport : public Report
{
public:
    void Render(ReportCanvas &canvas, ReportCatalog &project) override
    {
        StartReport(canvas, project, QStringLiteral("ABI/PWV-Messung"), DmLang());
        DrawPatient(canvas, project);
        // The selected measurement as the ABI page prints it.
        if (DrawMeasValues(canvas, project))
            canvas.Skip(2);
        canvas.Title(QStringLiteral("Bewertung des ABI"), 12);
        QVector<QStringList> rows;
        // Three limit settings separate four classes, hence four rows. The numbers in the
        // parameter names start at 1, while the array filled in SetAbiLimitParams starts at 0.
        for (int i = 1; i <= 4; ++i)
            rows << QStringList{project.GetParam(QStringLiteral("Limit_%1_Val").arg(i)),
                                project.GetParam(QStringLiteral("Limit_%1_Name").arg(i))};
        canvas.Table({{QStringLiteral("ABI"), 25}, {QStringLiteral("Bewertung"), 140}}, rows);
        canvas.Skip(4);
        canvas.Title(QStringLiteral("Verlauf"), 12);
        DrawTrendCharts(canvas, project);
    }
};

class ChartReport : public Report
{
public:
    void Render(ReportCanvas &canvas, ReportCatalog &project) override
    {
        StartReport(canvas, project, QStringLiteral("ABI/PWV-Verlauf"), DmLang());
        DrawPatient(canvas, project);
        DrawTrendCharts(canvas, project);
    }
};

// Covers many patients and therefore draws no patient block. Its parameters and rows are prepared
// by ActCalcListExecute.
class BillingListReport : public Report
{
public:
    void Render(ReportCanvas &canvas, ReportCatalog &project) override
    {
        StartReport(canvas, project,
                    QStringLiteral("Abrechnungsliste ") + project.GetParam(QStringLiteral("ClApp")),
                    DmLang());
        canvas.Text(QStringLiteral("Zeitraum: ") + project.GetParam(QStringLiteral("ClStart")) +
                        QStringLiteral(" bis ") + project.GetParam(QStringLiteral("ClEnd")),
                    canvas.Font(10, true));
        canvas.Skip(3);
        QVector<QStringList> rows;
        // Adds up the counts and not the rows: three patients with 2, 1 and 3 recordings give a
        // sum of 6. Without the connection the table stays empty and the sum is 0.
        int total = 0;
        if (DataConnection *list = project.Connection(QStringLiteral("RvConCalcList"))) {
            const int name = list->ColumnIndex(QStringLiteral("PatName"));
            const int number = list->ColumnIndex(QStringLiteral("PatNo"));
            const int count = list->ColumnIndex(QStringLiteral("Count"));
            list->ForEachRow([&](const QVariantList &row) {
                rows << QStringList{row.value(number).toString(), row.value(name).toString(),
                                    row.value(count).toString()};
                total += row.value(count).toInt();
                return true;
            });
        }
        canvas.Table({{QStringLiteral("Pat.-Nr."), 30},
                      {QStringLiteral("Name"), 110},
                      {QStringLiteral("Anzahl"), 25, Qt::AlignRight}},
                     rows);
        canvas.Skip(3);
        canvas.Text(QStringLiteral("Summe: ") + QString::number(total), canvas.Font(10, true));
    }
};

// The trend charts are printed two side by side, each drawn at this size in chart pixels (screen
// pixels at 96 per inch: 85.5 x 70 mm, the box DrawTrendCharts gives each chart).
const QSizeF TrendChartPrintSize(323, 264);

} // namespace

// ---- free functions -----------------------------------------------------------------------------

PrintConfig ParsePrintConfig(const QString &flags)
{
    // The flags are read by position, in the order patient sheet, Sys/Dia, MAP, PP, values.
    // "1|0|1||1" switches on the patient sheet, MAP and the values. A missing or empty part, or
    // one other than "1" after trimming, is off, so an empty string switches everything off.
    const QStringList parts = flags.split(QLatin1Char('|'));
    const auto on = [&parts](int index) {
        return parts.value(index).trimmed() == QLatin1String("1");
    };
    PrintConfig config;
    config.PatientSheet = on(0);
    config.SysDia = on(1);
    config.Map = on(2);
    config.PP = on(3);
    config.Values = on(4);
    return config;
}

// Gives a half-open range: the 1st to the 31st of a month becomes the 1st at its start up to, but
// not including, the start of the next month. The same day for both gives exactly that one day.
// startOfDay() also finds the first moment of a day whose midnight is skipped by a clock change.
BillingRange CalcListRange(const QDate &firstDay, const QDate &lastDay)
{
    return {firstDay.startOfDay(), lastDay.addDays(1).startOfDay()};
}

// May be called again for the same catalog: a name that is already registered is skipped, so the
// first registration stays in force. The factories build a new report object whenever they are
// called, so no layout carries state from one printout to the next.
void RegisterMainReports(ReportCatalog &project)
{
    const auto add = [&project](const QString &name, ReportFactory factory) {
        if (!project.HasReport(name))
            project.RegisterReport(name, std::move(factory));
    };
    add(RptPatientSheet, [] { return std::make_unique<PatientSheetReport>(); });
    add(Rpt8617Cpl, [] { return std::make_unique<AmbulatoryCompleteReport>(); });
    add(RptVuqCpl, [] { return std::make_unique<HomeCompleteReport>(); });
    add(RptABICpl, [] { return std::make_unique<AbiCompleteReport>(); });
    add(RptChart, [] { return std::make_unique<ChartReport>(); });
    add(RptCalcList, [] { return std::make_unique<BillingListReport>(); });
}

// ---- cursors ------------------------------------------------------------------------------------

// The patient cursor of the data module (RvConPatients) on one patient while a printout runs.
class MainPrintouts::PatientCursor
{
public:
    // The parameter has to be set before First() fetches the row, and the cursor is published only
    // once it stands on that row. DMMain must exist, which the callers establish through
    // PatientSelected().
    explicit PatientCursor(int paId) : m_query(*DMMain->Transaction, PatientSql), m_rows(m_query)
    {
        m_query.setParam(QStringLiteral("paid"), paId);
        m_rows.First();
        DMMain->patientCursor = &m_rows;
    }
    // Clears the pointer only if it still refers to this object, so a cursor published later by
    // someone else is not lost. The data module may already be gone, hence the first test.
    ~PatientCursor()
    {
        if (DMMain && DMMain->patientCursor == &m_rows)
            DMMain->patientCursor = nullptr;
    }
    // A copy would have its own m_rows at another address, while the data module points to this
    // one.
    PatientCursor(const PatientCursor &) = delete;
    PatientCursor &operator=(const PatientCursor &) = delete;

private:
    // Must be declared before m_rows: members are built in the order of declaration, and m_rows is
    // built on this query. They are destroyed in reverse, so the rows go before the query they
    // use.
    FbQuery m_query;
    QueryRows m_rows;
};

// The readings of the selected period for a complete printout.
class MainPrintouts::CplReadings
{
public:
    // Moves to the first row at once, so the end test of the connections is meaningful before
    // anything has been read. As in PatientCursor, the query is declared ahead of the rows that
    // use it.
    explicit CplReadings(int peId) : Query(*DMMain->Transaction, CplReadingsSql), Rows(Query)
    {
        Query.setParam(QStringLiteral("peid"), peId);
        Rows.First();
    }
    FbQuery Query;
    QueryRows Rows;
};

// ---- MainPrintouts
// ---------------------------------------------------------------------------------

MainPrintouts::MainPrintouts(MainWindow *window)
    : QObject(window), executeCalcListSettings(ExecuteCalcListSettings), m_window(window)
{
    setObjectName(QStringLiteral("MainPrint"));
    RvCon8617MeasCpl = new ReportConnection(QStringLiteral("RvCon8617MeasCpl"), this);
    RvCon8617MeasCpl->OnGetCols = [this] { return RvCon8617MeasCplGetCols(); };
    RvCon8617MeasCpl->OnEOF = [this] { return RvCon8617MeasCplEOF(); };
    RvCon8617MeasCpl->OnNext = [this] { RvCon8617MeasCplNext(); };
    RvCon8617MeasCpl->OnGetRow = [this] { return RvCon8617MeasCplGetRow(); };
    // A report drawn again (preview pages) reads the readings from their first row again.
    RvCon8617MeasCpl->OnFirst = [this] {
        // The readings exist only while a complete printout runs. At other times the connection
        // has nothing to rewind, and its end test returns true.
        if (m_cplReadings8617)
            m_cplReadings8617->Rows.First();
    };

    RvConVuqMeasCpl = new ReportConnection(QStringLiteral("RvConVuqMeasCpl"), this);
    RvConVuqMeasCpl->OnGetCols = [this] { return RvConVuqMeasCplGetCols(); };
    RvConVuqMeasCpl->OnEOF = [this] { return RvConVuqMeasCplEOF(); };
    RvConVuqMeasCpl->OnNext = [this] { RvConVuqMeasCplNext(); };
    RvConVuqMeasCpl->OnGetRow = [this] { return RvConVuqMeasCplGetRow(); };
    RvConVuqMeasCpl->OnFirst = [this] {
        if (m_cplReadingsVuq)
            m_cplReadingsVuq->Rows.First();
    };

    // This connection gets no OnNext handler. RvConChartGetRow itself marks the single row as
    // read, and RvConChartEOF then reports the end.
    RvConChart = new ReportConnection(QStringLiteral("RvConChart"), this);
    RvConChart->OnFirst = [this] { RvConChartFirst(); };
    RvConChart->OnEOF = [this] { return RvConChartEOF(); };
    RvConChart->OnGetCols = [this] { return RvConChartGetCols(); };
    RvConChart->OnGetRow = [this] { return RvConChartGetRow(); };

    // Without a data module or catalog the object is still built, but no layouts or connections
    // are registered.
    if (DMMain && DMMain->RvProject) {
        RegisterMainReports(*DMMain->RvProject);
        for (DataConnection *connection : {static_cast<DataConnection *>(RvCon8617MeasCpl),
                                           static_cast<DataConnection *>(RvConVuqMeasCpl),
                                           static_cast<DataConnection *>(RvConChart)})
            DMMain->RvProject->RegisterConnection(connection);
    }

    // The function is stored in the window and could be called after this object is gone; the
    // QPointer is null by then and the call returns false. Unlike the actions below, it is not
    // wrapped in ReportErrors, so an exception reaches the caller.
    window->PrintCpl = [guard = QPointer<MainPrintouts>(this)] {
        return guard && guard->ActPrintCplExecute();
    };
    // Passing this as the context object makes Qt drop the connection when this object is
    // destroyed, so the captured pointer is not used afterwards. Each handler runs inside
    // ReportErrors, with the window given for it.
    const auto bind = [this, window](QAction *action, void (MainPrintouts::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, window, handler] { ReportErrors(window, [&] { (this->*handler)(); }); });
    };
    bind(window->ActPrintPatient, &MainPrintouts::ActPrintPatientExecute);
    bind(window->ActPrintCfg, &MainPrintouts::ActPrintCfgExecute);
    bind(window->ActCalcList, &MainPrintouts::ActCalcListExecute);
    if (window->BtnPrintGraph)
        connect(window->BtnPrintGraph, &QPushButton::clicked, this,
                [this, window] { ReportErrors(window, [this] { BtnPrintGraphClick(); }); });
}

// The window is being destroyed when its children are: PrintCpl's guard covers this object, and
// the window is not touched here.
MainPrintouts::~MainPrintouts() = default;

// The German text is the fallback when there is no window to translate it. It is read as UTF-8,
// which its umlauts need.
QString MainPrintouts::Text(const char *id, const char *german) const
{
    return m_window ? m_window->Text(id, german) : QString::fromUtf8(german);
}

// Every printout here starts from this job, so they share the same PDF messages. Callers set only
// the fields in which they differ.
PrintJob MainPrintouts::Job(const QString &reportName, const QString &pdfFileName) const
{
    return ReportPrintJob(reportName, pdfFileName, Text("IDS_138", "Adobe Acrobat Datei "),
                          Text("IDS_319", " wurde korrekt erstellt. "),
                          Text("IDS_140", "Anzeigen"));
}

void MainPrintouts::SetPracticeParams()
{
    SetReportPracticeParams(*DMMain->RvProject, *DMMain);
}

// Also covers a missing data module. Print actions call it before they use DMMain or read from the
// patient row.
bool MainPrintouts::PatientSelected() const
{
    return DMMain && HasSelectedRow(DMMain->QryPatients);
}

// The number becomes part of the PDF file names, so surrounding blanks are removed. It reads the
// current row, so a patient must be selected.
QString MainPrintouts::SelectedPatientNo() const
{
    return DMMain->QryPatients->AsString(QStringLiteral("PA_NO")).trimmed();
}

// ---- statistics parameters ----------------------------------------------------------------------

void MainPrintouts::SetPeriodStatisticsParams()
{
    BpLimits limits; // a limit without its settings row has its default
    DMMain->ReadRecorderLimits(limits);
    // Reads the statistics of the period that is current in Qry8617Periods, so the caller must
    // have checked that a row is selected. ActPrintCplExecute opens the readings with the same
    // PE_ID, which keeps table and statistics on one period.
    SetReportParams(*DMMain->RvProject,
                    ReadPeriodStatisticsParams(
                        *DMMain->Transaction,
                        DMMain->Qry8617Periods->AsInteger(QStringLiteral("PE_ID")), limits,
                        CompleteStatisticsTexts::From(m_window ? m_window->siLang : nullptr)));
}

void MainPrintouts::SetHomeStatisticsParams()
{
    BpLimits limits;
    DMMain->ReadMonitorLimits(limits);
    // The title is taken from the statistics page of the window and is empty when that page does
    // not exist. The limits are the monitor's, not the recorder's used in
    // SetPeriodStatisticsParams.
    const QString title = m_window && m_window->FraVuqStatistics
                              ? m_window->FraVuqStatistics->PeriodTitle()
                              : QString();
    SetReportParams(*DMMain->RvProject,
                    ReadHomeStatisticsParams(
                        *DMMain->Transaction,
                        DMMain->QryVelunPeriods->AsInteger(QStringLiteral("PE_ID")), limits, title,
                        CompleteStatisticsTexts::From(m_window ? m_window->siLang : nullptr)));
}

void MainPrintouts::SetAbiLimitParams()
{
    // AbiClassTexts holds pointers, so the class names are copied with the wording they have at
    // the time of the printout.
    std::array<QString, 4> classes;
    for (size_t i = 0; i < classes.size(); ++i)
        classes[i] = *AbiClassTexts[i];
    SetReportParams(
        *DMMain->RvProject,
        AbiLimitParams(AbiLimitShownText(DMMain->GetSetting(QStringLiteral("LIMIT_1")), 0),
                       AbiLimitShownText(DMMain->GetSetting(QStringLiteral("LIMIT_2")), 1),
                       AbiLimitShownText(DMMain->GetSetting(QStringLiteral("LIMIT_3")), 2),
                       classes));
}

// The PWV limits beside the measurement's velocities, as on the ABI page's printout.
void MainPrintouts::SetPwvLimitParams()
{
    const ReportParams params =
        MeasPrintParams([](const QString &name) { return DMMain->GetSetting(name); });
    // MeasPrintParams gives a full set of parameters, but only these two are copied into the
    // catalog. Passing on the whole set could overwrite parameters that belong to other parts of
    // the report.
    ReportParams limits;
    for (const char *name : {"PWVLimit", "AoPWVLimit"})
        limits[QLatin1String(name)] = params.value(QLatin1String(name));
    SetReportParams(*DMMain->RvProject, limits);
}

// ---- complete printout --------------------------------------------------------------------------

void MainPrintouts::OpenCplReadings8617(int peId)
{
    // The new readings are built completely before the old ones are released. If the query fails
    // with an exception, the member keeps what it held.
    m_cplReadings8617 = std::make_unique<CplReadings>(peId);
}

void MainPrintouts::OpenCplReadingsVuq(int peId)
{
    m_cplReadingsVuq = std::make_unique<CplReadings>(peId);
}

// Returns whether a PDF was written. The application flags are tested in the order ABI, 8617,
// Velun, and the first one set decides on report, file prefix and date. No flag, no selected row
// or an unknown report gives false before anything is executed.
bool MainPrintouts::ActPrintCplExecute()
{
    // Cleared first, so that an early return does not leave the result of an earlier printout
    // behind.
    m_lastResult = PrintResult();
    if (!m_window || !PatientSelected())
        return false;
    BeginWait();
    // Runs on every return and on an exception. The patient cursor is declared later and is
    // therefore destroyed first; the readings are released after that, when the report no longer
    // reads them.
    const auto done = qScopeGuard([this] {
        m_cplReadings8617.reset();
        m_cplReadingsVuq.reset();
        EndWait();
    });
    PatientCursor patient(DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID")));
    ReportCatalog &project = *DMMain->RvProject;
    QString report, prefix;
    QDate resultDate;
    if (m_window->AppABI) {
        // Both tests come before any parameter is set, so a refused printout leaves the catalog's
        // parameters as they were. The two other branches keep the same order.
        if (!HasSelectedRow(DMMain->QryMeasures) || !project.SelectReport(RptABICpl))
            return false;
        report = RptABICpl;
        prefix = QStringLiteral("abi_");
        resultDate = DMMain->QryMeasures->AsDateTime(QStringLiteral("DATE_PRE")).date();
        SetAbiLimitParams();
        SetPwvLimitParams();
        // Has to stand before Execute, during which RvConChartGetRow takes its pictures from the
        // window's own charts.
        m_window->TshProfilesShow();
    } else if (m_window->App8617) {
        if (!HasSelectedRow(DMMain->Qry8617Periods) || !project.SelectReport(Rpt8617Cpl))
            return false;
        report = Rpt8617Cpl;
        prefix = QStringLiteral("av_");
        resultDate = DMMain->Qry8617Periods->AsDateTime(QStringLiteral("START_DATE")).date();
        SetPeriodStatisticsParams();
        // Must come before Execute: with no readings open, the connection reports its end
        // immediately and the table would have no rows.
        OpenCplReadings8617(DMMain->Qry8617Periods->AsInteger(QStringLiteral("PE_ID")));
    } else if (m_window->AppVelun) {
        if (!HasSelectedRow(DMMain->QryVelunPeriods) || !project.SelectReport(RptVuqCpl))
            return false;
        report = RptVuqCpl;
        prefix = QStringLiteral("velm_");
        resultDate = DMMain->QryVelunPeriods->AsDateTime(QStringLiteral("START_DATE")).date();
        SetHomeStatisticsParams();
        OpenCplReadingsVuq(DMMain->QryVelunPeriods->AsInteger(QStringLiteral("PE_ID")));
    } else {
        return false;
    }
    SetPracticeParams();
    const QString exportFile = DMMain->GetSetting(QStringLiteral("EXPFILE"));
    // The file name is made from the export setting, the prefix of the application, the patient
    // number and the date of the printed result, not the current day. Name and folder are then
    // handed to the job separately.
    const QFileInfo pdf(CplPdfFilePath(exportFile, prefix, SelectedPatientNo(), resultDate));
    PrintJob job = Job(report, pdf.fileName());
    // Without an export file there is no folder: the road refuses it with its message.
    job.PdfFolder = exportFile.trimmed().isEmpty() ? QString() : pdf.path();
    job.PrintStep = false;
    job.PdfAlways = true;
    m_lastResult = DMMain->RvSystem->Execute(job);
    // For the caller only the written PDF counts as success. The complete result stays in
    // m_lastResult.
    return m_lastResult.PdfWritten;
}

// ---- configured printout ------------------------------------------------------------------------

void MainPrintouts::ReadPrintConfig(bool &patientSheet, bool &sysDia, bool &map, bool &pp,
                                    bool &values)
{
    // The lookup takes two steps: one setting names the current configuration, and that name
    // completes the key of its flags. A configuration called "A" is read from "PRN_CFG|A". An
    // empty flags text leaves all five values false.
    const QString name = DMMain->GetSetting(QStringLiteral("CURRENT_CFG"));
    const PrintConfig config =
        ParsePrintConfig(DMMain->GetSetting(QStringLiteral("PRN_CFG|") + name));
    patientSheet = config.PatientSheet;
    sysDia = config.SysDia;
    map = config.Map;
    pp = config.PP;
    values = config.Values;
}

namespace
{

// The pulse curves of a page controller while a configured printout moves them between the
// profile views; back into the chart that held them when the printout ends, on every path.
class PulseSeriesHome
{
public:
    explicit PulseSeriesHome(PageController *page)
        : m_series(page ? page->PulseSeries() : QList<QAbstractSeries *>())
    {
        // The first curve that sits in a chart determines the home for all of them, so the curves
        // are expected to share one chart. If none has a chart, m_home stays null and nothing is
        // moved back.
        for (QAbstractSeries *series : m_series)
            if (series && series->chart()) {
                m_home = series->chart();
                break;
            }
    }
    ~PulseSeriesHome()
    {
        if (m_home)
            MovePulseSeries(m_series, m_home);
    }
    PulseSeriesHome(const PulseSeriesHome &) = delete;
    PulseSeriesHome &operator=(const PulseSeriesHome &) = delete;

    const QList<QAbstractSeries *> &Series() const { return m_series; }

private:
    QList<QAbstractSeries *> m_series;
    // Becomes null by itself if the chart is destroyed during the printout, and the destructor
    // then leaves the curves where they are.
    QPointer<QChart> m_home;
};

// Prints the readings list (flag e), then the Sys/Dia, MAP and PP profiles that are on, each with
// the pulse curves moved into the view's pulse chart first.
void PrintConfiguredPage(PageController *page, const std::array<ProfilePage *, 3> &views,
                         const PrintConfig &config)
{
    if (!page)
        return;
    // Must be created before the first move, while the curves are still in their own chart. Its
    // destructor puts them back even when a printout throws.
    const PulseSeriesHome home(page);
    // The readings list is printed before the curves leave the page's chart.
    if (config.Values)
        page->ActPrintExecute();
    // Matched with the views by index: 0 is Sys/Dia, 1 is MAP, 2 is PP. Both callers pass their
    // views in this order, and the index is also what wmPrintProfile receives.
    const std::array<bool, 3> wanted = {config.SysDia, config.Map, config.PP};
    for (size_t view = 0; view < views.size(); ++view) {
        if (!wanted[view] || !views[view])
            continue;
        // A chart series belongs to one chart at a time, so the curves are handed from view to
        // view and not shared. The move has to come before the print call, or the view's pulse
        // chart would lack them.
        MovePulseSeries(home.Series(), views[view]->PulseChart());
        page->wmPrintProfile(qintptr(view), views[view]);
    }
}

} // namespace

void MainPrintouts::PrintConfigured8617(const PrintConfig &config)
{
    PrintConfiguredPage(
        m_window->Fra8617Edit,
        {m_window->Fra8617ProfileSysDia, m_window->Fra8617ProfileMap, m_window->Fra8617ProfilePP},
        config);
}

void MainPrintouts::PrintConfiguredVuq(const PrintConfig &config)
{
    PrintConfiguredPage(
        m_window->FraVelunEdit,
        {m_window->FraVuqProfileSysDia, m_window->FraVuqProfileMap, m_window->FraVuqProfilePP},
        config);
}

void MainPrintouts::ActPrintCfgExecute()
{
    if (!m_window || !DMMain)
        return;
    ReportOutput &system = *DMMain->RvSystem;
    BeginWait();
    // The current destination is saved so that the guard can restore exactly this value and not a
    // fixed default.
    const ReportDestination destination = system.DefaultDest;
    system.DefaultDest = ReportDestination::rdPrinter;
    BatchPrinting = true;
    // Whatever happens below, later printouts ask their questions again.
    const auto restore = qScopeGuard([&system, destination] {
        system.DefaultDest = destination;
        BatchPrinting = false;
        EndWait();
    });
    PrintConfig config;
    ReadPrintConfig(config.PatientSheet, config.SysDia, config.Map, config.PP, config.Values);
    // Pending repaints before the first report; no click may start another action meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // This call checks for a selected patient itself and simply returns if there is none; the rest
    // of the batch goes on either way.
    if (config.PatientSheet)
        ActPrintPatientExecute();
    // Only these two applications have profiles to print. With neither flag set, the batch
    // consists of the patient sheet at most.
    if (m_window->App8617)
        PrintConfigured8617(config);
    else if (m_window->AppVelun)
        PrintConfiguredVuq(config);
}

// ---- patient sheet and chart printout -----------------------------------------------------------

void MainPrintouts::ActPrintPatientExecute()
{
    m_lastResult = PrintResult();
    if (!PatientSelected() || !DMMain->RvProject->HasReport(RptPatientSheet))
        return;
    // A local object, so the cursor stays published until Execute has returned and is withdrawn
    // right after that.
    PatientCursor patient(DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID")));
    SetPracticeParams();
    m_lastResult = DMMain->RvSystem->Execute(Job(
        RptPatientSheet, QStringLiteral("vqQZ_") + SelectedPatientNo() + QStringLiteral(".pdf")));
}

void MainPrintouts::BtnPrintGraphClick()
{
    m_lastResult = PrintResult();
    if (!PatientSelected() || !DMMain->RvProject->HasReport(RptChart))
        return;
    PatientCursor patient(DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID")));
    SetPracticeParams();
    // Makes the single chart row available again, because the flag stays true after an earlier
    // printout has read it.
    m_chartRowRead = false;
    m_lastResult = DMMain->RvSystem->Execute(
        Job(RptChart, QStringLiteral("abi_") + SelectedPatientNo() + QStringLiteral("_p.pdf")));
}

// ---- billing list -------------------------------------------------------------------------------

void MainPrintouts::ActCalcListExecute()
{
    m_lastResult = PrintResult();
    if (!m_window || !DMMain)
        return;
    // The dates are filled in by the dialog function. Any result other than 1 ends the action, as
    // does an empty function member, which is tested before the call.
    QDate first, last;
    if (!executeCalcListSettings || executeCalcListSettings(m_window, first, last) != 1)
        return;
    // Only the App8617 flag selects the periods; in every other case the ABI measures are counted.
    const bool recorder = m_window->App8617;
    FbQuery query(*DMMain->Transaction, recorder ? CalcList8617Sql : CalcListAbiSql);
    QueryRows rows(query);
    DMMain->CalcListCursor = &rows;
    // The data module holds the address of a local variable, so it has to be withdrawn before that
    // variable ends. The guard is declared after rows and therefore runs before rows is destroyed.
    // It clears the pointer only if it still refers to these rows.
    const auto release = qScopeGuard([&rows] {
        if (DMMain && DMMain->CalcListCursor == &rows)
            DMMain->CalcListCursor = nullptr;
    });
    ReportCatalog &project = *DMMain->RvProject;
    project.SetParam(QStringLiteral("ClApp"),
                     recorder ? Text("IDS_727", "24h-Messung") : Text("IDS_1707", "ABI-Messung"));
    project.SetParam(QStringLiteral("ClStart"), ShortDateText(first));
    project.SetParam(QStringLiteral("ClEnd"), ShortDateText(last));
    // The parameters above show the chosen days as they are, while the query gets the range with
    // its exclusive end. For a list up to the 31st, the heading says the 31st and :de is the start
    // of the following day.
    const BillingRange range = CalcListRange(first, last);
    query.setParam(QStringLiteral("ds"), range.Start);
    query.setParam(QStringLiteral("de"), range.EndBefore);
    rows.First();
    // With no hits the action ends with a message, if a message function is set, and no report is
    // executed. m_lastResult then keeps the empty result from the start.
    if (rows.Eof()) {
        if (MsgBoxEx)
            MsgBoxEx(Text("IDS_1712", "Abrechnungsliste"),
                     Text("IDS_1713", "Keine Treffer für eingestellten Zeitraum gefunden."),
                     QString(), MB_ICONINFORMATION, m_window);
        return;
    }
    SetPracticeParams();
    PrintJob job = Job(RptCalcList, QStringLiteral("vqqz_cl.pdf"));
    job.PdfAfterCancel = true;
    // The wait state begins only here, after the date dialog and the message for an empty list.
    BeginWait();
    const auto endWait = qScopeGuard([] { EndWait(); });
    m_lastResult = DMMain->RvSystem->Execute(job);
}

// ---- report data connections --------------------------------------------------------------------

QVector<ReportColumn> MainPrintouts::RvCon8617MeasCplGetCols() const
{
    using T = ReportDataType;
    // The order must match the list that ReadingRow builds, since the values are delivered by
    // position. DrawReadings then finds the columns by these names, so renaming one means changing
    // it there too.
    return {{QStringLiteral("day"), T::dtDate, 20},     {QStringLiteral("time"), T::dtString, 20},
            {QStringLiteral("sys"), T::dtInteger, 20},  {QStringLiteral("dia"), T::dtInteger, 20},
            {QStringLiteral("puls"), T::dtInteger, 20}, {QStringLiteral("map"), T::dtInteger, 20},
            {QStringLiteral("pp"), T::dtInteger, 20},   {QStringLiteral("rem"), T::dtString, 20},
            {QStringLiteral("nf"), T::dtInteger, 20}};
}

// No open readings count as the end. The two methods below rely on this test before they use the
// pointer.
bool MainPrintouts::RvCon8617MeasCplEOF() const
{
    return !m_cplReadings8617 || m_cplReadings8617->Rows.Eof();
}

void MainPrintouts::RvCon8617MeasCplNext()
{
    if (!RvCon8617MeasCplEOF())
        m_cplReadings8617->Rows.Next();
}

namespace
{

// One reading of a complete printout: the day as given, then the time and the values.
QVariantList ReadingRow(const RowSource &rows, const QVariant &day)
{
    const auto field = [&rows](const char *name) { return rows.Field(QLatin1String(name)); };
    const QVariant remarks = field("REMARKS");
    // Same order as RvCon8617MeasCplGetCols. The day is passed in ready-made because the two
    // connections deliver it in different types; the time is always text in the short format.
    return {
        day,
        QLocale().toString(field("DATE_TIME").toDateTime().time(), GridQuery::ShortTimeFormat()),
        IntegerOrNull(field("SYS")),
        IntegerOrNull(field("DIA")),
        IntegerOrNull(field("PULSE")),
        IntegerOrNull(field("MAP")),
        IntegerOrNull(field("PP")),
        remarks.isNull() ? QString() : remarks.toString(),
        IntegerOrNull(field("NIGHTFLAG"))};
}

} // namespace

QVariantList MainPrintouts::RvCon8617MeasCplGetRow() const
{
    if (RvCon8617MeasCplEOF())
        return {};
    const RowSource &rows = m_cplReadings8617->Rows;
    // The day goes out as a QDate, which matches the dtDate column and lets the layout choose how
    // it is written.
    return ReadingRow(rows, rows.Field(QStringLiteral("DATE_TIME")).toDateTime().date());
}

QVector<ReportColumn> MainPrintouts::RvConVuqMeasCplGetCols() const
{
    // Taken from the recorder's columns so that both fit ReadingRow. Only column 0 gets another
    // type, so the day has to remain the first column.
    QVector<ReportColumn> columns = RvCon8617MeasCplGetCols();
    columns[0].Type = ReportDataType::dtString; // the day as text with its weekday
    return columns;
}

bool MainPrintouts::RvConVuqMeasCplEOF() const
{
    return !m_cplReadingsVuq || m_cplReadingsVuq->Rows.Eof();
}

void MainPrintouts::RvConVuqMeasCplNext()
{
    if (!RvConVuqMeasCplEOF())
        m_cplReadingsVuq->Rows.Next();
}

QVariantList MainPrintouts::RvConVuqMeasCplGetRow() const
{
    if (RvConVuqMeasCplEOF())
        return {};
    const RowSource &rows = m_cplReadingsVuq->Rows;
    const QDate day = rows.Field(QStringLiteral("DATE_TIME")).toDateTime().date();
    // The format puts the abbreviated weekday and a comma before the short date. Weekday names
    // follow the default locale of the application.
    return ReadingRow(
        rows, QLocale().toString(day, QStringLiteral("ddd, ") + GridQuery::ShortDateFormat()));
}

void MainPrintouts::RvConChartFirst()
{
    // Called when a report starts reading this connection, so a layout drawn again for the preview
    // gets its charts once more.
    m_chartRowRead = false;
}

bool MainPrintouts::RvConChartEOF() const
{
    return m_chartRowRead;
}

QVector<ReportColumn> MainPrintouts::RvConChartGetCols() const
{
    // Order and names form a contract with two places: RvConChartGetRow fills the columns by
    // position, and DrawTrendCharts looks them up by name.
    return {{QStringLiteral("ChartABILeft"), ReportDataType::dtGraphic, 30},
            {QStringLiteral("ChartABIRight"), ReportDataType::dtGraphic, 30},
            {QStringLiteral("ChartPWVLeft"), ReportDataType::dtGraphic, 30},
            {QStringLiteral("ChartPWVRight"), ReportDataType::dtGraphic, 30},
            {QStringLiteral("ChartRemarks"), ReportDataType::dtString, 30}};
}

QVariantList MainPrintouts::RvConChartGetRow()
{
    // Set before the window is tested, so the row also counts as read when there is nothing to
    // show. This side effect moves the connection to its end and is why the method is not const.
    m_chartRowRead = true;
    if (!m_window)
        return {QVariant(), QVariant(), QVariant(), QVariant(), QString()};
    // The warning appears only when the window finds differing heights behind the PWV values.
    // Otherwise the remark is empty and DrawTrendCharts prints no line for it.
    const QString remark = m_window->PwvHeightsDiffer()
                               ? Text("IDS_1747", "ACHTUNG: PWV-Werte basieren auf "
                                                  "unterschiedlichen Patienten-Größenangaben. ")
                               : QString();
    // A chart that does not exist becomes an invalid QVariant, which DrawTrendCharts recognises
    // with isNull() and leaves blank. The picture width follows from the box: 85.5 mm / 25.4 * 96
    // gives about 323 pixels.
    const auto picture = [](const TrendChart *chart) {
        return chart ? QVariant::fromValue(chart->Picture(TrendChartPrintSize)) : QVariant();
    };
    // Left comes before right here, as in the column list. The exchange of sides for the printed
    // page happens only in DrawTrendCharts.
    return {picture(m_window->CrtABILeft), picture(m_window->CrtABIRight),
            picture(m_window->CrtPWVLeft), picture(m_window->CrtPWVRight), remark};
}
