/*
 * Prints the home blood pressure readings of the selected patient, either as a list of values or
 * as a profile with charts and statistics. The page calls in through the two callbacks set by
 * AttachVuqPrinting; the printer then selects the report, reads the current period and patient,
 * opens its cursors, stores dates and figures as named parameters in the catalogue and starts the
 * output. The report classes know nothing of the printer: they pull rows and pictures from named
 * connections, whose callbacks lead back into it, and texts from the parameters. Parameter and
 * column names must therefore agree on both sides, and the cursors have to stay open until Output
 * returns. The chart connections also share the page's ChartEof flag.
 */
#include "HomeMonitorPrinter.h"

#include "DataModule.h"
#include "DisplayHelpers.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "GridQuery.h"
#include "HomeMapProfileView.h"
#include "HomeMonitorPage.h"
#include "HomePulsePressureProfileView.h"
#include "HomeStatisticsTab.h"
#include "HomeSysDiaProfileView.h"
#include "PeriodStarts.h"
#include "ProgramSupport.h"
#include "ReportCanvas.h"
#include "ReportCatalog.h"
#include "ReportDrawing.h"
#include "StatisticsTemplate.h"
#include "Translation.h"

#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QLocale>
#include <QPointer>

#include <cmath>

// The same constant registers the report in RegisterVuqReports and selects it before a print, so
// the two uses cannot drift apart.
const QString RptVuqMeasures = QStringLiteral("RptVuqMeasures");
const QString PdfVuqMeasuresSuffix = QStringLiteral("_m.pdf");
const QString RptVuqSysDia = QStringLiteral("RptVuqSysDia");

namespace
{

// Joining a null prename to the comma gives null, which coalesce turns into an empty text. A
// patient without a prename is thus shown by name alone, with no trailing comma.
const QString PatientSql = QStringLiteral(
    "select   patients.*,   (name || coalesce(', ' || prename, '')) as fullname from   patients "
    "where   pa_id = :paid");
// The column names here are the ones RvConVuqMeasuresGetRow asks for. The range statement below
// has to deliver the same names, because the row code does not know which of the two is open.
const QString PeriodMeasuresSql = QStringLiteral(
    "select   sys, dia, pulse, map, sys-dia as pp, date_time, nightflag, remarks from   "
    "single_measures where   (exclude = 0) and   (pe_id = :peid) order by   date_time");
// The conditions on pe and sm in the where clause drop the rows in which a left join found
// nothing, so a patient without readings gives an empty result and not one row of nulls.
const QString RangeMeasuresSql = QStringLiteral(
    "select   sm.sys, sm.dia, sm.pulse, sm.map, sm.sys-sm.dia as pp, sm.date_time, sm.nightflag, "
    "sm.remarks from   patients pa   left join periods pe on (pe.pa_id = pa.pa_id)   left join "
    "single_measures sm on (sm.pe_id = pe.pe_id) where   (pa.pa_id = :paid) and   (pe.device <> "
    "'3') and   (sm.exclude = 0) and (sm.date_time between :ds and :de) order by   sm.date_time");

// These arrays share one index order (Sys, Dia, Puls, Map, PP) with the limits in
// ReadVuqProfileStats and the parameter names in ReadGroup. Reordering one of them alone would put
// figures under the wrong quantity.
const std::array<QString, qVuqQuantityCount> AggregateNames = {
    QStringLiteral("Sys"), QStringLiteral("Dia"), QStringLiteral("Puls"), QStringLiteral("Map"),
    QStringLiteral("PP")};
// Differs from AggregateNames in the spelling of MAP: the mean is stored as TotalMapAvg, the
// deviation as TotalMAPStdDev. ProfileVuqParams writes and DrawStatistics reads with the same pair
// of arrays, so the difference has to be kept on both sides.
const std::array<QString, qVuqQuantityCount> SpreadNames = {
    QStringLiteral("Sys"), QStringLiteral("Dia"), QStringLiteral("Puls"), QStringLiteral("MAP"),
    QStringLiteral("PP")};
// Stems of the result columns: with MIN, AVG and MAX they name the aliases of the aggregate
// statements, with _STDDEV and _EX the columns of the procedures.
const std::array<QString, qVuqQuantityCount> ColumnStems = {
    QStringLiteral("SYS"), QStringLiteral("DIA"), QStringLiteral("PULSE"), QStringLiteral("MAP"),
    QStringLiteral("PP")};
// Prefixes of the parameter names, in the order of the night flags -1, 0 and 1. Day stands for the
// morning and Night for the afternoon readings, as the column titles of the printed table show.
const QStringList GroupNames = {QStringLiteral("Total"), QStringLiteral("Day"),
                                QStringLiteral("Night")};

// The cast keeps the fraction of the mean, since Firebird averages integers as an integer: 120 and
// 121 give 120.5 instead of 120. A null :nf compares nightflag with itself, which lets both halves
// of the day through but no row whose flag is null.
const QString PeriodAggregateSql = QStringLiteral(
    "select   count(*),   min(sys) as sysmin, avg(cast(sys as double precision)) as sysavg, "
    "max(sys) as sysmax,   min(dia) as diamin, avg(cast(dia as double precision)) as diaavg, "
    "max(dia) as diamax,   min(pulse) as pulsemin, avg(cast(pulse as double precision)) as "
    "pulseavg, max(pulse) as pulsemax,   min(map) as mapmin, avg(cast(map as double precision)) "
    "as mapavg, max(map) as mapmax,   min(sys-dia) as ppmin, avg(cast((sys-dia) as double "
    "precision)) as ppavg, max(sys-dia) as ppmax from   single_measures sm where   (exclude = 0) "
    "and   (nightflag = coalesce(:nf, :nf, nightflag)) and   (pe_id = :peid)");
// Must return the same aliases as the period statement, because ReadGroup reads both through
// ColumnStems. It gathers readings across the periods of the patient and leaves out those with
// device '3', a condition the period statement does not have.
const QString RangeAggregateSql = QStringLiteral(
    "select   count(*),   min(sm.sys) as sysmin, avg(cast(sm.sys as double precision)) as sysavg, "
    "max(sm.sys) as sysmax,   min(sm.dia) as diamin, avg(cast(sm.dia as double precision)) as "
    "diaavg, max(sm.dia) as diamax,   min(sm.pulse) as pulsemin, avg(cast(sm.pulse as double "
    "precision)) as pulseavg, max(sm.pulse) as pulsemax,   min(sm.map) as mapmin, "
    "avg(cast(sm.map as double precision)) as mapavg, max(sm.map) as mapmax,   "
    "min(sm.sys-sm.dia) as ppmin, avg(cast((sm.sys-sm.dia) as double precision)) as ppavg, "
    "max(sm.sys-sm.dia) as ppmax from   patients pa   left join periods pe on (pe.pa_id = "
    "pa.pa_id)   left join single_measures sm on (sm.pe_id = pe.pe_id) where   (pa.pa_id = "
    ":paid) and   (pe.device <> '3') and   (sm.exclude = 0) and   (sm.date_time between :ds and "
    ":de) and   (sm.nightflag = coalesce(:nf, :nf, sm.nightflag))");
// Counts with the same exclude and night flag conditions as the aggregates, so the number printed
// after "Arr:" is a part of the reading count beside it.
const QString PeriodArrhythmiaSql = QStringLiteral(
    "select   count(*) from   single_measures sm where   (pe_id = :peid) and   (exclude = 0) and "
    "  (ihb = 1) and   (nightflag = coalesce(:nf, :nf, nightflag))");
const QString RangeArrhythmiaSql = QStringLiteral(
    "select   count(*) from   patients pa   left join periods pe on (pe.pa_id = pa.pa_id)   left "
    "join single_measures sm on(sm.pe_id = pe.pe_id)where   (pa.pa_id = :paid) and   (pe.device "
    "<> '3') and   (sm.exclude = 0) and   (sm.ihb = 1) and   (sm.date_time between :ds and :de) "
    "and   (sm.nightflag = coalesce(:nf, :nf, sm.nightflag))");
const QString PeriodStdDevSql = QStringLiteral("select * from stddev(:peid, :nf)");
const QString RangeStdDevSql = QStringLiteral("select * from part_stddev(:paid, :nf, :ds, :de)");
const QString PeriodLimitExSql =
    QStringLiteral("select * from limit_ex (:peid, :lsys, :ldia, :lpuls, :lmap, :lpp, :nf)");
const QString RangeLimitExSql = QStringLiteral(
    "select * from part_limit_ex (:paid, :lsys, :ldia, :lpuls, :lmap, :lpp, :nf, :ds, :de)");

// A statement over the scope's readings with its scope parameters and the group's night flag
// (-1 all, 0 morning, 1 afternoon).
class ScopeQuery
{
public:
    // Picks the statement by scope.Partial and binds just the parameters that this variant
    // contains. Parameters beyond scope and night flag, such as the limits, are left to the caller
    // and have to be set before OpenRow.
    ScopeQuery(FbTransaction &transaction, const HomeStatScope &scope, const QString &periodSql,
               const QString &rangeSql, int group)
        : Query(transaction, scope.Partial ? rangeSql : periodSql)
    {
        if (scope.Partial) {
            Query.setParam(QStringLiteral("paid"), scope.PaId);
            Query.setParam(QStringLiteral("ds"), QDateTime(scope.From, QTime(0, 0)));
            // The upper bound is midnight after the last day, so that the readings of that whole
            // day fall into the range. With the bare date To, everything measured after 00:00 on
            // it would be missing.
            Query.setParam(QStringLiteral("de"), QDateTime(scope.To.addDays(1), QTime(0, 0)));
        } else {
            Query.setParam(QStringLiteral("peid"), scope.PeId);
        }
        // Group -1 binds null, which switches the night flag condition off in the statements
        // above; 0 and 1 are passed as they are.
        Query.setParam(QStringLiteral("nf"), group < 0 ? QVariant() : QVariant(group));
    }
    // Opens the statement and steps to its first row; false means there is none, and the caller
    // then keeps the values its target already has.
    bool OpenRow()
    {
        Query.open();
        return Query.next();
    }
    FbQuery Query;
};

// Fills the figures of one group with four separate statements: arrhythmia count, aggregates,
// standard deviations and shares above the limits. A statement without a row leaves its part of
// stats as it was, so the caller passes a freshly built object.
void ReadGroup(FbTransaction &transaction, const HomeStatScope &scope, int group,
               const std::array<int, qVuqQuantityCount> &limits, HomeGroupStats &stats)
{
    ScopeQuery arrhythmia(transaction, scope, PeriodArrhythmiaSql, RangeArrhythmiaSql, group);
    if (arrhythmia.OpenRow())
        stats.Arrhythmia = int(arrhythmia.Query.value(0).toLongLong());
    ScopeQuery aggregates(transaction, scope, PeriodAggregateSql, RangeAggregateSql, group);
    // An aggregate without grouping gives a row even when nothing matches: the count is then 0 and
    // minimum, mean and maximum are null. The nulls are kept as variants so that the printout can
    // tell "no value" from 0.
    if (aggregates.OpenRow()) {
        stats.Count = int(aggregates.Query.value(0).toLongLong());
        for (size_t q = 0; q < qVuqQuantityCount; ++q) {
            stats.Min[q] = aggregates.Query.value(ColumnStems[q] + QStringLiteral("MIN"));
            stats.Avg[q] = aggregates.Query.value(ColumnStems[q] + QStringLiteral("AVG"));
            stats.Max[q] = aggregates.Query.value(ColumnStems[q] + QStringLiteral("MAX"));
        }
    }
    ScopeQuery spread(transaction, scope, PeriodStdDevSql, RangeStdDevSql, group);
    if (spread.OpenRow())
        for (size_t q = 0; q < qVuqQuantityCount; ++q)
            stats.StdDev[q] = spread.Query.asDouble(ColumnStems[q] + QStringLiteral("_STDDEV"));
    ScopeQuery above(transaction, scope, PeriodLimitExSql, RangeLimitExSql, group);
    // Same order as the quantity index, since limits[q] is bound to the name at position q. The
    // spelling has to match the parameters in the two limit statements.
    const char *limitNames[] = {"lsys", "ldia", "lpuls", "lmap", "lpp"};
    for (size_t q = 0; q < qVuqQuantityCount; ++q)
        above.Query.setParam(QLatin1String(limitNames[q]), limits[q]);
    if (above.OpenRow())
        for (size_t q = 0; q < qVuqQuantityCount; ++q)
            stats.ExLimit[q] = above.Query.asDouble(ColumnStems[q] + QStringLiteral("_EX"));
}

// A null minimum or maximum, as an empty group has it, becomes an empty cell and not a misleading
// 0.
QString IntegerText(const QVariant &value)
{
    return value.isNull() ? QString() : QString::number(value.toLongLong());
}

// Gives null as long as there is no data module, so the result has to be treated as optional.
const FormTranslator *DmLang()
{
    return DMMain ? DMMain->siLang : nullptr;
}

// The wait cursor for the preparation of a print, taken away on every path.
class BusyCursor
{
public:
    // Start and end of waiting are tied to the life of the object, and copying is ruled out
    // because a copy would call EndWait a second time for one BeginWait.
    BusyCursor() { BeginWait(); }
    ~BusyCursor() { EndWait(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// Header and footer on every page, the patient and the time span of the readings.
void StartVuqReport(ReportCanvas &canvas, ReportCatalog &project, const QString &title,
                    const QString &extra)
{
    StartReport(canvas, project, title, DmLang());
    DrawPatientAndSpan(canvas, project, extra, DmLang());
}

// Draws the list of single readings from the rows of the connection RvConVuqMeasures. It holds no
// data of its own, so drawing again reads the connection again.
class HomeMeasuresReport : public Report
{
public:
    void Render(ReportCanvas &canvas, ReportCatalog &project) override
    {
        StartVuqReport(canvas, project, QStringLiteral("Patientenmessung: Messwerte"), QString());
        QVector<QStringList> rows;
        // Without the connection the report still comes out, with an empty table and a count of 0.
        if (DataConnection *readings = project.Connection(QStringLiteral("RvConVuqMeasures"))) {
            QVector<int> columns;
            // Columns are looked up by name, which makes the report independent of their order in
            // RvConVuqMeasuresGetCols. The order of this list, however, is the order of the
            // printed cells and has to follow the table headings below.
            for (const char *name : {"day", "time", "sys", "dia", "puls", "map", "pp"})
                columns << readings->ColumnIndex(QLatin1String(name));
            const int nf = readings->ColumnIndex(QStringLiteral("nf"));
            const int rem = readings->ColumnIndex(QStringLiteral("rem"));
            readings->ForEachRow([&](const QVariantList &row) {
                QStringList cells;
                for (int column : columns)
                    cells << row.value(column).toString();
                // Only a flag of 1 prints as afternoon. A null flag reads as 0 and is shown as
                // morning.
                cells << (row.value(nf).toInt() == 1 ? QStringLiteral("Nachmittag")
                                                     : QStringLiteral("Vormittag"))
                      << row.value(rem).toString();
                rows.append(cells);
                return true;
            });
        }
        const Qt::Alignment right = Qt::AlignRight;
        // The eight fixed columns take 28 + 14 + 5 * 12 + 22 = 124, and the remarks get what is
        // left of the width. On a canvas 180 wide that is 56; the floor of 20 keeps the column
        // usable on a narrow one. A changed column width has to be carried into the 124.
        canvas.Table({{QStringLiteral("Datum"), 28},
                      {QStringLiteral("Uhrzeit"), 14},
                      {QStringLiteral("Sys"), 12, right},
                      {QStringLiteral("Dia"), 12, right},
                      {QStringLiteral("Puls"), 12, right},
                      {QStringLiteral("MAP"), 12, right},
                      {QStringLiteral("PP"), 12, right},
                      {QStringLiteral("Tageszeit"), 22, Qt::AlignHCenter},
                      {QStringLiteral("Bemerkung"), std::max(20.0, canvas.Width() - 124)}},
                     rows);
        canvas.Skip(2);
        canvas.Text(QString::number(rows.size()) + QStringLiteral(" Messwerte (mmHg, Puls 1/min)"),
                    canvas.Font(9));
    }
};

// Draws the two chart pictures and the statistics table. The figures come from the catalogue's
// parameters, so wmPrintProfile has to store them before the report is drawn.
class HomeSysDiaReport : public Report
{
public:
    void Render(ReportCanvas &canvas, ReportCatalog &project) override
    {
        StartVuqReport(canvas, project, QStringLiteral("Patientenmessung: Profil"),
                       QStringLiteral("Profil: ") +
                           project.GetParam(QStringLiteral("ProfileType")));
        // The picture names are the column names of RvConVuqChartGetCols. The main picture keeps
        // the name ChartVuqSysDia even when the MAP or PP view is printed.
        DrawChartPictures(
            canvas, project, QStringLiteral("RvConVuqChart"),
            {{QStringLiteral("ChartVuqSysDia"), 85.0}, {QStringLiteral("ChartVuqPuls"), 42.0}});
        DrawStatistics(canvas, project);
    }

private:
    // Builds the table purely from parameters: a name is put together from group, quantity and
    // figure in the way ProfileVuqParams does it. A new figure needs an entry in both places.
    static void DrawStatistics(ReportCanvas &canvas, ReportCatalog &project)
    {
        const auto param = [&project](const QString &name) { return project.GetParam(name); };
        // One table line: the label and the same figure for the three groups. The suffix "Count",
        // for example, reads TotalCount, DayCount and NightCount, which matches the headings
        // Gesamt, Vormittag and Nachmittag.
        const auto row = [&](const QString &label, const QString &suffix) {
            QStringList cells{label};
            for (const QString &group : GroupNames)
                cells << param(group + suffix);
            return cells;
        };
        // Three general lines come first, then five for each of the five quantities, 28 in total.
        // The Start and End values are not part of ProfileVuqParams; wmPrintProfile sets them
        // separately.
        QVector<QStringList> rows = {row(QStringLiteral("Anzahl"), QStringLiteral("Count")),
                                     row(QStringLiteral("Beginn"), QStringLiteral("Start")),
                                     row(QStringLiteral("Ende"), QStringLiteral("End"))};
        const std::array<QString, qVuqQuantityCount> labels = {
            QStringLiteral("Systole"), QStringLiteral("Diastole"), QStringLiteral("Puls"),
            QStringLiteral("MAP"), QStringLiteral("Pulsdruck (PP)")};
        for (size_t q = 0; q < qVuqQuantityCount; ++q) {
            rows << row(labels[q] + QStringLiteral(" Minimum"),
                        AggregateNames[q] + QStringLiteral("Min"))
                 << row(labels[q] + QStringLiteral(" Mittelwert"),
                        AggregateNames[q] + QStringLiteral("Avg"))
                 << row(labels[q] + QStringLiteral(" Maximum"),
                        AggregateNames[q] + QStringLiteral("Max"))
                 << row(labels[q] + QStringLiteral(" Std.-Abw."),
                        SpreadNames[q] + QStringLiteral("StdDev"))
                 << row(labels[q] + QStringLiteral(" über Grenzwert"),
                        SpreadNames[q] + QStringLiteral("ExLimit"));
        }
        canvas.EnsureSpace(40);
        canvas.Title(QStringLiteral("Statistik"), 12);
        const Qt::Alignment right = Qt::AlignRight;
        canvas.Table({{QString(), 50},
                      {QStringLiteral("Gesamt"), 42, right},
                      {QStringLiteral("Vormittag"), 42, right},
                      {QStringLiteral("Nachmittag"), 42, right}},
                     rows);
        canvas.Skip(4);
        canvas.EnsureSpace(30);
        // The comparison of morning and afternoon has one value per quantity and no group, hence
        // it stands outside the table.
        canvas.LabelValueRows({{QStringLiteral("Vormittag/Nachmittag Systole"), param("DevSys")},
                               {QStringLiteral("Vormittag/Nachmittag Diastole"), param("DevDia")},
                               {QStringLiteral("Vormittag/Nachmittag Puls"), param("DevPuls")},
                               {QStringLiteral("Vormittag/Nachmittag MAP"), param("DevMap")},
                               {QStringLiteral("Vormittag/Nachmittag Pulsdruck"), param("DevPP")}},
                              70);
    }
};

// The period and patient the page stands on.
struct HomeSelectionData {
    int PeId = 0;
    int PaId = 0;
    QString PatientNo;
    QDateTime PeriodStart;
};

// Copies the keys and the data for the file name out of the data module's current rows. False
// means that nothing can be printed: a query is missing, has no current row, or the period key is
// 0. The fields may already be filled in that last case, so the result has to be checked before
// they are used.
bool CurrentSelection(HomeSelectionData &selection)
{
    if (!DMMain || !DMMain->QryVelunPeriods || !DMMain->QryVelunPeriods->HasCurrentRow() ||
        !DMMain->QryPatients || !DMMain->QryPatients->HasCurrentRow())
        return false;
    selection.PeId = DMMain->QryVelunPeriods->AsInteger(QStringLiteral("PE_ID"));
    selection.PeriodStart = DMMain->QryVelunPeriods->AsDateTime(QStringLiteral("START_DATE"));
    selection.PaId = DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID"));
    selection.PatientNo = DMMain->QryPatients->AsString(QStringLiteral("PA_NO")).trimmed();
    return selection.PeId != 0;
}

QDateTime Midnight(const QDate &date)
{
    return QDateTime(date, QTime(0, 0));
}

} // namespace

// Joins patient number, start day of the period and suffix: number 17 with "_pp.pdf" gives
// velm_17_, the eight digits of the day, then _pp.pdf. The name follows the period's start even
// when a chosen date range is printed, and repeated prints of one kind therefore get the same
// name.
QString PdfVuqFileName(const QString &patientNo, const QDateTime &periodStart,
                       const QString &suffix)
{
    return QStringLiteral("velm_") + patientNo + QLatin1Char('_') +
           periodStart.date().toString(QStringLiteral("yyyyMMdd")) + suffix;
}

// Views 0 and 3 both end in the default branch, as they do in ProfileVuqTypeShort. Both functions
// and RvConVuqChartGetRow have to agree on the view numbers, or name, heading and picture would
// not fit together.
QString PdfVuqSuffix(int view)
{
    switch (view) {
    case 1:
        return QStringLiteral("_map.pdf");
    case 2:
        return QStringLiteral("_pp.pdf");
    default:
        return QStringLiteral("_sys.pdf");
    }
}

QString ProfileVuqTypeShort(int view)
{
    switch (view) {
    case 1:
        return QStringLiteral("MAP");
    case 2:
        return QStringLiteral("PP");
    default:
        return QStringLiteral("SYS/DIA");
    }
}

// Starts from the built-in texts and replaces them by translations where a translator is given.
// The current text goes along as the default, so an identifier without a translation keeps its
// built-in wording.
HomePrintTexts HomePrintTexts::From(const FormTranslator *lang)
{
    HomePrintTexts texts;
    if (!lang)
        return texts;
    const auto text = [lang](const char *id, const QString &german) {
        return lang->GetTextOrDefault(QLatin1String(id), german);
    };
    texts.Readings = text("IDS_145", texts.Readings);
    texts.Fall = text("IDS_386", texts.Fall);
    texts.Rise = text("IDS_387", texts.Rise);
    texts.Afternoon = text("IDS_388", texts.Afternoon);
    texts.PdfCreated1 = text("IDS_27", texts.PdfCreated1);
    texts.PdfCreated2 = text("IDS_28", texts.PdfCreated2);
    texts.Show = text("IDS_29", texts.Show);
    return texts;
}

// Expresses the afternoon mean relative to the morning mean. With 130 in the morning and 117 in
// the afternoon the difference is 13 and 13 / 130 * 100 = 10 percent, worded as a fall; 143 in the
// afternoon gives the same 10 percent as a rise. The check on the morning mean also prevents a
// division by zero.
QString DeviationVuqText(double morningAverage, double afternoonAverage, int afternoonCount,
                         const HomePrintTexts &texts)
{
    // Without afternoon readings their average reads 0, which would print a full fall.
    if (morningAverage <= 0 || afternoonCount <= 0)
        return StatFloatText(0) + QLatin1Char('%');
    const double difference = morningAverage - afternoonAverage;
    // The direction is told by the wording alone, hence the absolute value. Equal means take the
    // wording for a rise with 0 percent.
    return StatFloatText(std::fabs(difference) / morningAverage * 100) + QStringLiteral("% ") +
           (difference > 0 ? texts.Fall : texts.Rise) + texts.Afternoon;
}

// Reads the three groups one after the other, each against its own set of limits. With four
// statements per group this runs twelve queries, so it belongs under the wait cursor.
HomeProfileStats ReadVuqProfileStats(FbTransaction &transaction, const HomeStatScope &scope,
                                     const BpLimits &limits)
{
    HomeProfileStats stats;
    const std::array<HomeGroupStats *, 3> groups = {&stats.Total, &stats.Day, &stats.Night};
    const std::array<std::array<int, qVuqQuantityCount>, 3> groupLimits = {{
        {limits.SysTotal, limits.DiaTotal, limits.PulsTotal, limits.MapTotal, limits.PPTotal},
        {limits.SysDay, limits.DiaDay, limits.PulsDay, limits.MapDay, limits.PPDay},
        {limits.SysNight, limits.DiaNight, limits.PulsNight, limits.MapNight, limits.PPNight},
    }};
    // The position maps to the night flag by subtracting one: 0 becomes -1 for all readings, 1
    // becomes 0 for the morning, 2 becomes 1 for the afternoon. The arrays above and GroupNames
    // depend on this order.
    for (size_t g = 0; g < 3; ++g)
        ReadGroup(transaction, scope, int(g) - 1, groupLimits[g], *groups[g]);
    return stats;
}

// Turns the figures into texts under the names DrawStatistics asks for. Every name is written on
// each call, also for empty groups, so values from an earlier print cannot remain in the
// catalogue.
QMap<QString, QString> ProfileVuqParams(const HomeProfileStats &stats, const HomePrintTexts &texts)
{
    QMap<QString, QString> params;
    const std::array<const HomeGroupStats *, 3> groups = {&stats.Total, &stats.Day, &stats.Night};
    for (size_t g = 0; g < 3; ++g) {
        const HomeGroupStats &group = *groups[g];
        const QString prefix = GroupNames[int(g)];
        // Count and arrhythmias share one parameter; 42 readings with 3 arrhythmias give "42", the
        // translated word for readings, then " - Arr: 3".
        params[prefix + QStringLiteral("Count")] = QString::number(group.Count) + texts.Readings +
                                                   QStringLiteral(" - Arr: ") +
                                                   QString::number(group.Arrhythmia);
        for (size_t q = 0; q < qVuqQuantityCount; ++q) {
            const QString aggregate = prefix + AggregateNames[q];
            const QString spread = prefix + SpreadNames[q];
            params[aggregate + QStringLiteral("Min")] = IntegerText(group.Min[q]);
            params[aggregate + QStringLiteral("Max")] = IntegerText(group.Max[q]);
            params[aggregate + QStringLiteral("Avg")] =
                StatFloatText(group.AvgValue(HomeStatQuantity(q)));
            params[spread + QStringLiteral("StdDev")] = StatFloatText(group.StdDev[q]);
            params[spread + QStringLiteral("ExLimit")] =
                StatFloatText(group.ExLimit[q]) + QLatin1Char('%');
        }
    }
    const std::array<QString, qVuqQuantityCount> deviationNames = {
        QStringLiteral("DevSys"), QStringLiteral("DevDia"), QStringLiteral("DevPuls"),
        QStringLiteral("DevMap"), QStringLiteral("DevPP")};
    // Day against Night is morning against afternoon here. The afternoon count goes along because
    // a mean of 0 alone does not show that readings are missing.
    for (size_t q = 0; q < qVuqQuantityCount; ++q)
        params[deviationNames[q]] =
            DeviationVuqText(stats.Day.AvgValue(HomeStatQuantity(q)),
                             stats.Night.AvgValue(HomeStatQuantity(q)), stats.Night.Count, texts);
    return params;
}

// Can be called repeatedly: a report name already in the catalogue is left alone, so a second
// printer does not register it again. The catalogue receives factories and not report objects.
void RegisterVuqReports(ReportCatalog &project)
{
    if (!project.HasReport(RptVuqMeasures))
        project.RegisterReport(RptVuqMeasures,
                               [] { return std::make_unique<HomeMeasuresReport>(); });
    if (!project.HasReport(RptVuqSysDia))
        project.RegisterReport(RptVuqSysDia, [] { return std::make_unique<HomeSysDiaReport>(); });
}

// ---- HomeMonitorPrinter
// --------------------------------------------------------------------------------

HomeMonitorPrinter::HomeMonitorPrinter(HomeMonitorPage &frame) : QObject(&frame), m_frame(frame)
{
    setObjectName(QStringLiteral("PrinterVuq"));
    RvConVuqMeasures = new ReportConnection(QStringLiteral("RvConVuqMeasures"), this);
    RvConVuqMeasures->OnGetCols = [this] { return RvConVuqMeasuresGetCols(); };
    // The report may be drawn more than once (preview pages, then the PDF): each drawing starts
    // the cursor again.
    RvConVuqMeasures->OnFirst = [this] {
        if (m_reportRows)
            m_reportRows->First();
    };
    RvConVuqMeasures->OnEOF = [this] { return RvConVuqMeasuresEOF(); };
    RvConVuqMeasures->OnNext = [this] { RvConVuqMeasuresNext(); };
    RvConVuqMeasures->OnGetRow = [this] { return RvConVuqMeasuresGetRow(); };
    // This connection and RvConVuqChartAll use the same First and EOF methods and so the same flag
    // on the page. Reading one of them through ends the other too, which rules out walking both at
    // the same time.
    RvConVuqChart = new ReportConnection(QStringLiteral("RvConVuqChart"), this);
    RvConVuqChart->OnFirst = [this] { RvConVuqChartFirst(); };
    RvConVuqChart->OnEOF = [this] { return RvConVuqChartEOF(); };
    RvConVuqChart->OnGetCols = [this] { return RvConVuqChartGetCols(); };
    RvConVuqChart->OnGetRow = [this] { return RvConVuqChartGetRow(); };

    RvConVuqChartAll = new ReportConnection(QStringLiteral("RvConVuqChartAll"), this);
    RvConVuqChartAll->OnFirst = [this] { RvConVuqChartFirst(); };
    RvConVuqChartAll->OnEOF = [this] { return RvConVuqChartEOF(); };
    RvConVuqChartAll->OnGetCols = [this] { return RvConVuqChartAllGetCols(); };
    RvConVuqChartAll->OnGetRow = [this] { return RvConVuqChartAllGetRow(); };
    // Reports find their connections through the catalogue by name, so without this registration
    // they would get no rows. When there is no data module or catalogue, the printer is still
    // built but stays unconnected.
    if (DMMain && DMMain->RvProject) {
        RegisterVuqReports(*DMMain->RvProject);
        for (DataConnection *connection : {static_cast<DataConnection *>(RvConVuqMeasures),
                                           static_cast<DataConnection *>(RvConVuqChart),
                                           static_cast<DataConnection *>(RvConVuqChartAll)})
            DMMain->RvProject->RegisterConnection(connection);
    }
}

HomeMonitorPrinter::~HomeMonitorPrinter() = default;

// The order has to match the list returned by RvConVuqMeasuresGetRow position by position, since a
// row carries values without names.
QVector<ReportColumn> HomeMonitorPrinter::RvConVuqMeasuresGetCols() const
{
    using T = ReportDataType;
    return {{QStringLiteral("day"), T::dtString, 20},   {QStringLiteral("time"), T::dtString, 20},
            {QStringLiteral("sys"), T::dtInteger, 20},  {QStringLiteral("dia"), T::dtInteger, 20},
            {QStringLiteral("puls"), T::dtInteger, 20}, {QStringLiteral("map"), T::dtInteger, 20},
            {QStringLiteral("pp"), T::dtInteger, 20},   {QStringLiteral("rem"), T::dtString, 20},
            {QStringLiteral("nf"), T::dtInteger, 20}};
}

// A missing cursor counts as the end. Outside a print, before OpenCursors or after CloseCursors,
// the connection thus looks empty.
bool HomeMonitorPrinter::RvConVuqMeasuresEOF() const
{
    return !m_reportRows || m_reportRows->Eof();
}

void HomeMonitorPrinter::RvConVuqMeasuresNext()
{
    if (!RvConVuqMeasuresEOF())
        m_reportRows->Next();
}

// Builds one row from the current record without moving the cursor; stepping on is left to
// RvConVuqMeasuresNext. At the end the row is empty.
QVariantList HomeMonitorPrinter::RvConVuqMeasuresGetRow() const
{
    if (RvConVuqMeasuresEOF())
        return {};
    const auto field = [this](const char *name) {
        return m_reportRows->Field(QLatin1String(name));
    };
    // Null has to stay null: toInt would make it 0, and the list would show a reading of 0 where
    // nothing was measured.
    const auto integer = [](const QVariant &value) {
        return value.isNull() ? QVariant() : QVariant(value.toInt());
    };
    const QDateTime time = field("DATE_TIME").toDateTime();
    const QLocale locale;
    // The weekday is put in front of the short date and comes out in the language of the default
    // locale.
    return {locale.toString(time.date(), QStringLiteral("ddd, ") + GridQuery::ShortDateFormat()),
            locale.toString(time.time(), GridQuery::ShortTimeFormat()),
            integer(field("SYS")),
            integer(field("DIA")),
            integer(field("PULSE")),
            integer(field("MAP")),
            integer(field("PP")),
            field("REMARKS").isNull() ? QString() : field("REMARKS").toString(),
            integer(field("NIGHTFLAG"))};
}

// Starts the one-row cycle of the chart connections: First clears the flag, EOF reports it, and
// fetching the row sets it again. A repeated drawing gets its pictures anew because of this reset.
void HomeMonitorPrinter::RvConVuqChartFirst()
{
    m_frame.ChartEof = false;
}

bool HomeMonitorPrinter::RvConVuqChartEOF() const
{
    return m_frame.ChartEof;
}

QVector<ReportColumn> HomeMonitorPrinter::RvConVuqChartGetCols() const
{
    return {{QStringLiteral("ChartVuqSysDia"), ReportDataType::dtGraphic, 30},
            {QStringLiteral("ChartVuqPuls"), ReportDataType::dtGraphic, 30}};
}

// Takes the pictures from the view that PrintView names, so wmPrintProfile has to set it first.
// Fetching the row also moves the connection to its end, because there is no separate step to the
// next row.
QVariantList HomeMonitorPrinter::RvConVuqChartGetRow()
{
    ProfileView *view = nullptr;
    switch (m_frame.PrintView) {
    // View 3 uses the same charts as view 0. It differs in that wmPrintProfile first moves the
    // pulse series into this view.
    case 0:
    case 3:
        view = FraVuqProfileSysDia.data();
        break;
    case 1:
        view = FraVuqProfileMap.data();
        break;
    case 2:
        view = FraVuqProfilePP.data();
        break;
    default:
        break;
    }
    // When the number is unknown or the view does not exist, the row keeps two empty values, so
    // its length still fits the two columns.
    QVariantList row = {QVariant(), QVariant()};
    if (view) {
        row[0] = PrintChartPicture(view->MainChart(), ReportMainChartSize);
        row[1] = PrintChartPicture(view->CrtPuls, ReportPulseChartSize);
    }
    // One row of pictures: the connection ends after it.
    m_frame.ChartEof = true;
    return row;
}

QVector<ReportColumn> HomeMonitorPrinter::RvConVuqChartAllGetCols() const
{
    return {{QStringLiteral("ChartVuqSysDia"), ReportDataType::dtGraphic, 30},
            {QStringLiteral("ChartVuqPuls"), ReportDataType::dtGraphic, 30},
            {QStringLiteral("ChartVuqMap"), ReportDataType::dtGraphic, 30},
            {QStringLiteral("ChartVuqPP"), ReportDataType::dtGraphic, 30}};
}

// Delivers the main charts of the three views together with one pulse chart. The order SYS/DIA,
// pulse, MAP, PP has to follow RvConVuqChartAllGetCols.
QVariantList HomeMonitorPrinter::RvConVuqChartAllGetRow()
{
    QChartView *pulse = nullptr;
    // The pulse series can be moved between the views, so the pulse picture comes from the first
    // view whose pulse chart holds a series. The casts give the three different view types a
    // common one for the loop.
    for (ProfileView *view : {static_cast<ProfileView *>(FraVuqProfileSysDia.data()),
                              static_cast<ProfileView *>(FraVuqProfileMap.data()),
                              static_cast<ProfileView *>(FraVuqProfilePP.data())}) {
        if (view && !view->CrtPuls->chart()->series().isEmpty()) {
            pulse = view->CrtPuls;
            break;
        }
    }
    // If no pulse chart holds a series, the one of the PP view stands in, with nothing plotted in
    // it. Without that view the pointer stays null.
    if (!pulse && FraVuqProfilePP)
        pulse = FraVuqProfilePP->CrtPuls;
    const QVariantList row = {
        PrintChartPicture(FraVuqProfileSysDia ? FraVuqProfileSysDia->CrtSysDia : nullptr,
                          ReportMainChartSize),
        PrintChartPicture(pulse, ReportPulseChartSize),
        PrintChartPicture(FraVuqProfileMap ? FraVuqProfileMap->CrtMap : nullptr,
                          ReportMainChartSize),
        PrintChartPicture(FraVuqProfilePP ? FraVuqProfilePP->CrtPP : nullptr, ReportMainChartSize)};
    m_frame.ChartEof = true;
    return row;
}

// Adds nothing to its base. It gives the member functions a nested type for their signatures,
// while CurrentSelection fills it through a reference to HomeSelectionData.
struct HomeMonitorPrinter::Selection : HomeSelectionData {
};

// Prepares the patient record and the readings for one print, by date range or by period depending
// on the page. The caller must have checked DMMain, and it has to make sure that CloseCursors
// follows.
void HomeMonitorPrinter::OpenCursors(const Selection &selection)
{
    CloseCursors();
    m_patientCursor = std::make_unique<FbQuery>(*DMMain->Transaction, PatientSql);
    m_patientCursor->setParam(QStringLiteral("paid"), selection.PaId);
    // The row object is built on the query, so the query has to be created and given its
    // parameters first and must outlive it.
    m_patientRows = std::make_unique<QueryRows>(*m_patientCursor);
    // The data module gets a plain pointer while the printer keeps ownership. CloseCursors has to
    // withdraw it before the object is destroyed.
    DMMain->patientCursor = m_patientRows.get();
    if (m_frame.PartialMode()) {
        m_reportCursor = std::make_unique<FbQuery>(*DMMain->Transaction, RangeMeasuresSql);
        m_reportCursor->setParam(QStringLiteral("paid"), selection.PaId);
        m_reportCursor->setParam(QStringLiteral("ds"), Midnight(m_frame.DtpFrom->date()));
        // Midnight after the chosen end day, as in ScopeQuery, so that the list and the statistics
        // cover the same readings.
        m_reportCursor->setParam(QStringLiteral("de"), Midnight(m_frame.DtpTo->date().addDays(1)));
    } else {
        m_reportCursor = std::make_unique<FbQuery>(*DMMain->Transaction, PeriodMeasuresSql);
        m_reportCursor->setParam(QStringLiteral("peid"), selection.PeId);
    }
    m_reportRows = std::make_unique<QueryRows>(*m_reportCursor);
}

// May be called with nothing open, as OpenCursors does before it starts. Rows are released before
// the query they were built on, and the shared pointer is cleared before its target goes.
void HomeMonitorPrinter::CloseCursors()
{
    // The pointer is cleared only if it still refers to this printer's rows; one set by somebody
    // else in the meantime is left alone.
    if (DMMain && m_patientRows && DMMain->patientCursor == m_patientRows.get())
        DMMain->patientCursor = nullptr;
    m_patientRows.reset();
    m_patientCursor.reset();
    m_reportRows.reset();
    m_reportCursor.reset();
}

// Runs the selected report and keeps the outcome in m_lastResult. The report fetches its rows
// through the connections while this runs, so parameters and cursors have to be ready before the
// call.
void HomeMonitorPrinter::Output(const QString &reportName, const QString &pdfFileName)
{
    const HomePrintTexts texts = HomePrintTexts::From(m_frame.siLang);
    m_lastResult = DMMain->RvSystem->Execute(
        ReportPrintJob(reportName, pdfFileName, texts.PdfCreated1, texts.PdfCreated2, texts.Show));
}

namespace
{

// The cursors of one print are freed on every path.
template <typename TPrinter> struct CursorRelease {
    TPrinter &Printer;
    ~CursorRelease() { Printer(); }
};

} // namespace

// Prints the list of readings. Without a data module, a selectable report or a current period it
// returns early, before a cursor is opened.
void HomeMonitorPrinter::ActPrintExecute()
{
    // Reset first, so that an early return does not leave the result of the previous print behind.
    m_lastResult = PrintResult();
    if (!DMMain || !DMMain->RvProject->SelectReport(RptVuqMeasures))
        return;
    Selection selection;
    if (!CurrentSelection(selection))
        return;
    ReportCatalog &project = *DMMain->RvProject;
    const auto close = [this] { CloseCursors(); };
    // Declared outside the block below, so the cursors survive the preparation and are closed only
    // after Output has finished with them.
    const CursorRelease<const decltype(close)> release{close};
    {
        // The block ends before Output, which restores the normal cursor before the report system
        // takes over.
        const BusyCursor wait;
        OpenCursors(selection);
        if (m_frame.PartialMode()) {
            // The profile print writes the same two parameters in another form, so they have to be
            // set anew for each print. A date range shows plain days, a period its start and end
            // with the time.
            project.SetParam(QStringLiteral("TotalStart"), ShortDateText(m_frame.DtpFrom->date()));
            project.SetParam(QStringLiteral("TotalEnd"), ShortDateText(m_frame.DtpTo->date()));
        } else {
            project.SetParam(QStringLiteral("TotalStart"),
                             ReportDateTimeText(DMMain->QryVelunPeriods->AsDateTime(
                                 QStringLiteral("START_DATE"))));
            project.SetParam(QStringLiteral("TotalEnd"),
                             ReportDateTimeText(
                                 DMMain->QryVelunPeriods->AsDateTime(QStringLiteral("END_DATE"))));
        }
        SetReportPracticeParams(project, *DMMain);
    }
    Output(RptVuqMeasures,
           PdfVuqFileName(selection.PatientNo, selection.PeriodStart, PdfVuqMeasuresSuffix));
}

// Prints the profile of one view. The order matters: PrintView decides about pictures, heading and
// file name, and the statistics must be in the catalogue before Output starts drawing.
void HomeMonitorPrinter::wmPrintProfile(qintptr view, QObject *sender)
{
    Q_UNUSED(sender); // the sending view plays no part in the printout
    m_lastResult = PrintResult();
    // Keeps the lowest byte of the message value: 2 stays 2, and 258 would become 2 as well.
    m_frame.PrintView = quint8(view & 0xFF);
    // View 3 is drawn from the SYS/DIA view, whose pulse chart has to hold the series by then.
    // Without the move the pulse picture could come out without its curve.
    if (m_frame.PrintView == 3 && FraVuqProfileSysDia)
        MovePulseSeries(m_frame.PulseSeries(), FraVuqProfileSysDia->CrtPuls->chart());
    if (!DMMain || !DMMain->RvProject->SelectReport(RptVuqSysDia))
        return;
    Selection selection;
    if (!CurrentSelection(selection))
        return;
    ReportCatalog &project = *DMMain->RvProject;
    const QString title = FraVuqStatistics ? FraVuqStatistics->PeriodTitle : QString();
    const QString typeShort = ProfileVuqTypeShort(m_frame.PrintView);
    // The heading joins short type and period title, such as "MAP" followed by the title in
    // brackets. Without the statistics view the brackets stay empty.
    project.SetParam(QStringLiteral("ProfileType"),
                     typeShort + QStringLiteral(" (") + title + QLatin1Char(')'));
    project.SetParam(QStringLiteral("ProfTypeShort"), typeShort);
    const HomePrintTexts texts = HomePrintTexts::From(m_frame.siLang);
    const auto close = [this] { CloseCursors(); };
    const CursorRelease<const decltype(close)> release{close};
    {
        const BusyCursor wait;
        OpenCursors(selection);
        // The scope repeats the choice made in OpenCursors, so figures and readings refer to the
        // same time span. The dates are filled in either case but are used only when Partial is
        // set.
        HomeStatScope scope;
        scope.Partial = m_frame.PartialMode();
        scope.PeId = selection.PeId;
        scope.PaId = selection.PaId;
        scope.From = m_frame.DtpFrom->date();
        scope.To = m_frame.DtpTo->date();
        BpLimits limits; // a limit without its settings row has its default
        DMMain->ReadMonitorLimits(limits);
        const QMap<QString, QString> params =
            ProfileVuqParams(ReadVuqProfileStats(*DMMain->Transaction, scope, limits), texts);
        // Moves the prepared texts into the catalogue, replacing those of an earlier profile print
        // under the same names.
        for (auto it = params.begin(); it != params.end(); ++it)
            project.SetParam(it.key(), it.value());
        // These values appear as Beginn and Ende in the Gesamt column. A date range names its
        // first and last day, while a whole period shows the span of a day from 00:00 to 24:00, to
        // go with the hours in the other two columns.
        if (scope.Partial) {
            project.SetParam(QStringLiteral("TotalStart"),
                             ShortDateText(scope.From) + QStringLiteral(" 00:00"));
            project.SetParam(QStringLiteral("TotalEnd"),
                             ShortDateText(scope.To) + QStringLiteral(" 23:59"));
        } else {
            project.SetParam(QStringLiteral("TotalStart"), QStringLiteral("00:00"));
            project.SetParam(QStringLiteral("TotalEnd"), QStringLiteral("24:00"));
        }
        // Pads the hour to two digits, so 7 becomes "07:00" and lines up with "14:00".
        const auto hour = [](const QTime &time) {
            return QStringLiteral("%1:00").arg(time.hour(), 2, 10, QLatin1Char('0'));
        };
        const PeriodStartTimes starts = CurrentPeriodStarts(*DMMain->QryVelunPeriods);
        const QString dayStart = hour(starts.DayStart);
        const QString nightStart = hour(starts.NightStart);
        // The two parts of the day meet without a gap: the day ends where the night starts and the
        // night ends where the day starts. With starts at 7 and 14 this gives 07:00 to 14:00 and
        // 14:00 to 07:00.
        project.SetParam(QStringLiteral("DayStart"), dayStart);
        project.SetParam(QStringLiteral("DayEnd"), nightStart);
        project.SetParam(QStringLiteral("NightStart"), nightStart);
        project.SetParam(QStringLiteral("NightEnd"), dayStart);
        SetReportPracticeParams(project, *DMMain);
    }
    Output(RptVuqSysDia, PdfVuqFileName(selection.PatientNo, selection.PeriodStart,
                                        PdfVuqSuffix(m_frame.PrintView)));
}

// Connects the page with its printer. A printer that is already a direct child of the page is used
// again, so a repeated call only sets the callbacks anew and does not register a second set of
// connections.
HomeMonitorPrinter *AttachVuqPrinting(HomeMonitorPage &frame)
{
    auto *printer = frame.findChild<HomeMonitorPrinter *>(QString(), Qt::FindDirectChildrenOnly);
    if (!printer)
        printer = new HomeMonitorPrinter(frame);
    // The callbacks are stored in the page and can outlast the printer. The guarded pointer turns
    // null when the printer is destroyed, and a call then does nothing.
    QPointer<HomeMonitorPrinter> guarded(printer);
    frame.OnPrintMeasures = [guarded] {
        if (guarded)
            guarded->ActPrintExecute();
    };
    frame.OnPrintProfile = [guarded](int view, QObject *sender) {
        if (guarded)
            guarded->wmPrintProfile(view, sender);
    };
    return printer;
}
