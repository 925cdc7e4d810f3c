/*
 * Prints the 24-hour page's list of readings and its profile page, and builds the statistics,
 * parameters and PDF names they need. A print starts in ActPrintExecute or wmPrintProfile: it
 * selects the report, reads the current period, opens a cursor scope, fills the catalog's
 * parameters and calls Output. While the report runs, its Render method takes texts from those
 * parameters and pulls rows through the printer's connections, whose handlers read the measures
 * cursor or the charts of the views. Parameters and cursors must therefore be ready before Output
 * and stay alive until it returns. The page holds the state shared between a print and the chart
 * handlers: PrintView selects the view and ChartEof ends the one-row chart tables.
 */
#include "AmbulatoryPrinter.h"

#include "AmbulatoryMapProfileView.h"
#include "AmbulatoryPage.h"
#include "AmbulatoryPulsePressureProfileView.h"
#include "AmbulatorySysDiaProfileView.h"
#include "DataModule.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "GridQuery.h"
#include "ProfileChartData.h"
#include "ReportCanvas.h"
#include "ReportCatalog.h"
#include "ReportDrawing.h"
#include "StatisticsTemplate.h"
#include "Translation.h"

#include <QAbstractAxis>
#include <QAbstractSeries>
#include <QChart>
#include <QDateTimeAxis>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLocale>

#include <cmath>

// Each report name is used three times: to register the layout, to select it and to execute it.
// All three must use the same constant, or SelectReport looks for a name nobody registered.
const QString Rpt8617Measures = QStringLiteral("Rpt8617Measures");
const QString Rpt8617SysDia = QStringLiteral("Rpt8617SysDia");
const QString Pdf8617MeasuresSuffix = QStringLiteral("_m.pdf");

namespace
{

const QString FormTable = QStringLiteral("Fra8617Edit");

// Parameter names of the five quantities: minimum, average and maximum use "Map", the standard
// deviation and the share above the limit "MAP".
const std::array<QString, q8617QuantityCount> AggregateNames = {
    QStringLiteral("Sys"), QStringLiteral("Dia"), QStringLiteral("Puls"), QStringLiteral("Map"),
    QStringLiteral("PP")};
const std::array<QString, q8617QuantityCount> SpreadNames = {
    QStringLiteral("Sys"), QStringLiteral("Dia"), QStringLiteral("Puls"), QStringLiteral("MAP"),
    QStringLiteral("PP")};
// Column stems of the aggregate statement ("sysmin", "pulseavg", ...) and of the procedures
// ("sys_stddev", "pulse_ex", ...).
const std::array<QString, q8617QuantityCount> ColumnStems = {
    QStringLiteral("SYS"), QStringLiteral("DIA"), QStringLiteral("PULSE"), QStringLiteral("MAP"),
    QStringLiteral("PP")};

// With :nf null the coalesce falls through to the column itself, so nightflag = nightflag lets day
// and night readings pass; with :nf = 1 only night readings remain. The casts keep the fraction,
// because Firebird averages integer columns as integers: 120 and 121 would give 120 instead of
// 120.5. The count has no alias and is read by position, so it must stay the first column.
const QString AggregateSql = QStringLiteral(
    "select   count(*),   min(sys) as sysmin, avg(cast(sys as double precision)) as sysavg, "
    "max(sys) as sysmax,   min(dia) as diamin, avg(cast(dia as double precision)) as diaavg, "
    "max(dia) as diamax,   min(pulse) as pulsemin, avg(cast(pulse as double precision)) as "
    "pulseavg, max(pulse) as pulsemax,   min(map) as mapmin, avg(cast(map as double precision)) "
    "as mapavg, max(map) as mapmax,   min(sys-dia) as ppmin, avg(cast((sys-dia) as double "
    "precision)) as ppavg, max(sys-dia) as ppmax from   single_measures sm where   (exclude = 0) "
    "and   (nightflag = coalesce(:nf, :nf, nightflag)) and   (pe_id = :peid)");
// The procedure's result columns are fetched by name, stem plus "_STDDEV", so their order does not
// matter here but their names do.
const QString StdDevSql = QStringLiteral("select * from stddev(:peid, :nf)");
const QString LimitExSql =
    QStringLiteral("select * from limit_ex (:peid, :lsys, :ldia, :lpuls, :lmap, :lpp, :nf)");
const QString MbpsSql = QStringLiteral("select * from mbps (:peid)");
// Without a matching reading min and max still deliver one row, holding two nulls, which become
// invalid date-times.
const QString FirstLastSql = QStringLiteral(
    "select   min(date_time), max(date_time) from   single_measures where   (exclude = 0) and   "
    "(pe_id = :peid) and   (nightflag = coalesce(:nf, :nf, nightflag))");
// The coalesce guards the full name: joining text with a null first name would make the whole
// expression null, and the surname would be lost as well.
const QString PatientSql = QStringLiteral(
    "select   patients.*,   (name || coalesce(', ' || prename, '')) as fullname from   patients "
    "where   pa_id = :paid");
// Leaves out excluded readings just as the aggregates do, so the printed list and the statistics
// rest on the same rows. The order by date_time gives the list its chronological order, since
// nothing sorts the rows later.
const QString MeasuresSql = QStringLiteral(
    "select   sys, dia, pulse, map, sys-dia as pp, date_time, nightflag, remarks from   "
    "single_measures where   (exclude = 0) and   (pe_id = :peid) order by   date_time");
// This is an inner join, so a period whose patient row is missing yields no row and
// CurrentSelection reports that nothing is selected.
const QString PeriodSql =
    QStringLiteral("select pe.pa_id, pe.start_date, pe.end_date, pa.pa_no from periods pe "
                   "join patients pa on pa.pa_id = pe.pa_id where pe.pe_id = :peid");

// The night flag of a group: NULL all readings, 0 day, 1 night.
QVariant NightFlag(int group)
{
    // A null variant is what switches off the night filter in the statements; passing -1 itself
    // would match neither 0 nor 1 and give empty results.
    return group < 0 ? QVariant() : QVariant(group);
}

// Keeps a missing minimum or maximum apart from a real 0: null gives empty text, where toLongLong
// alone would print "0".
QString IntegerText(const QVariant &value)
{
    return value.isNull() ? QString() : QString::number(value.toLongLong());
}

// Fills the count and the minimum, average and maximum of one group. A select of aggregates
// without group by returns one row even for a group without readings, so Count then becomes 0 and
// the other values become null instead of keeping what was there before.
void ReadAggregates(FbTransaction &transaction, int peId, int group, AmbulatoryGroupStats &stats)
{
    FbQuery query(transaction, AggregateSql);
    query.setParam(QStringLiteral("nf"), NightFlag(group)).setParam(QStringLiteral("peid"), peId);
    query.open();
    if (!query.next())
        return;
    stats.Count = int(query.value(0).toLongLong());
    // The loop index stands for the quantity in the stems and in the result arrays alike, so all
    // of them must list the quantities in one order. The aliases are unquoted in the statement and
    // Firebird folds them to upper case, hence "SYSMIN" for sysmin.
    for (int q = 0; q < q8617QuantityCount; ++q) {
        const QString stem = ColumnStems[size_t(q)];
        stats.Min[size_t(q)] = query.value(stem + QStringLiteral("MIN"));
        stats.Avg[size_t(q)] = query.value(stem + QStringLiteral("AVG"));
        stats.Max[size_t(q)] = query.value(stem + QStringLiteral("MAX"));
    }
}

// Adds the standard deviations to a group that ReadAggregates has begun. If the procedure returns
// no row, the values already in stats stay as they are.
void ReadStdDev(FbTransaction &transaction, int peId, int group, AmbulatoryGroupStats &stats)
{
    FbQuery query(transaction, StdDevSql);
    query.setParam(QStringLiteral("peid"), peId).setParam(QStringLiteral("nf"), NightFlag(group));
    query.open();
    if (!query.next())
        return;
    for (int q = 0; q < q8617QuantityCount; ++q)
        stats.StdDev[size_t(q)] =
            query.asDouble(ColumnStems[size_t(q)] + QStringLiteral("_STDDEV"));
}

// Adds the share of readings above the limit for each quantity. The limits come in as an array
// indexed by the q8617 constants, and each one is bound to its own named parameter, so a swapped
// array entry would compare a quantity with a foreign limit without raising an error.
void ReadLimitEx(FbTransaction &transaction, int peId, int group,
                 const std::array<int, q8617QuantityCount> &limits, AmbulatoryGroupStats &stats)
{
    FbQuery query(transaction, LimitExSql);
    query.setParam(QStringLiteral("peid"), peId).setParam(QStringLiteral("nf"), NightFlag(group));
    query.setParam(QStringLiteral("lsys"), limits[q8617Sys]);
    query.setParam(QStringLiteral("ldia"), limits[q8617Dia]);
    query.setParam(QStringLiteral("lpuls"), limits[q8617Puls]);
    query.setParam(QStringLiteral("lmap"), limits[q8617Map]);
    query.setParam(QStringLiteral("lpp"), limits[q8617PP]);
    query.open();
    if (!query.next())
        return;
    for (int q = 0; q < q8617QuantityCount; ++q)
        stats.ExLimit[size_t(q)] = query.asDouble(ColumnStems[size_t(q)] + QStringLiteral("_EX"));
}

// Finds the times of the first and last counted reading of a group. Only day and night are asked
// for, because the whole period prints its stored start and end.
void ReadFirstLast(FbTransaction &transaction, int peId, int group, AmbulatoryGroupStats &stats)
{
    FbQuery query(transaction, FirstLastSql);
    query.setParam(QStringLiteral("peid"), peId).setParam(QStringLiteral("nf"), NightFlag(group));
    query.open();
    if (!query.next())
        return;
    stats.First = query.value(0).toDateTime();
    stats.Last = query.value(1).toDateTime();
}

// Writes the parameters of one group under its prefix. Minimum and maximum stay blank when null,
// while the other values go through the number format. The two name tables differ for one
// quantity: the total group gets "TotalMapMin" but "TotalMAPStdDev", and the layouts must ask for
// exactly these spellings.
void AddGroupParams(QMap<QString, QString> &params, const QString &prefix,
                    const AmbulatoryGroupStats &stats, const AmbulatoryPrintTexts &texts)
{
    // Number and text are joined without a separator, so any space between them has to be part of
    // the Readings text.
    params[prefix + QStringLiteral("Count")] = QString::number(stats.Count) + texts.Readings;
    for (int q = 0; q < q8617QuantityCount; ++q) {
        const auto i = size_t(q);
        const QString aggregate = prefix + AggregateNames[i];
        const QString spread = prefix + SpreadNames[i];
        params[aggregate + QStringLiteral("Min")] = IntegerText(stats.Min[i]);
        params[aggregate + QStringLiteral("Max")] = IntegerText(stats.Max[i]);
        params[aggregate + QStringLiteral("Avg")] =
            Format8617Number(stats.AvgValue(AmbulatoryStatQuantity(q)));
        params[spread + QStringLiteral("StdDev")] = Format8617Number(stats.StdDev[i]);
        params[spread + QStringLiteral("ExLimit")] =
            Format8617Number(stats.ExLimit[i]) + QLatin1Char('%');
    }
}

// ---- layouts ------------------------------------------------------------------------------------

const FormTranslator *DmLang()
{
    return DMMain ? DMMain->siLang : nullptr;
}

// Layout of the list of readings. It knows nothing of the database: rows come from the connection
// RvCon8617Measures and the time span from parameters set before the run.
class AmbulatoryMeasuresReport : public Report
{
public:
    void Render(ReportCanvas &canvas, ReportCatalog &project) override
    {
        StartReport(canvas, project, QStringLiteral("24-Stunden-Blutdruckmessung: Messwerte"),
                    DmLang());
        DrawPatientAndSpan(canvas, project, QString(), DmLang());
        QVector<QStringList> rows;
        // Without this connection the rows stay empty, and the page still prints its table heading
        // and a count of 0.
        if (DataConnection *readings = project.Connection(QStringLiteral("RvCon8617Measures"))) {
            // Columns are found by name, once before the loop, so the connection may reorder its
            // columns as long as the names stay.
            const int day = readings->ColumnIndex(QStringLiteral("day"));
            const int time = readings->ColumnIndex(QStringLiteral("time"));
            const int nf = readings->ColumnIndex(QStringLiteral("nf"));
            const int rem = readings->ColumnIndex(QStringLiteral("rem"));
            const QStringList values = {QStringLiteral("sys"), QStringLiteral("dia"),
                                        QStringLiteral("puls"), QStringLiteral("map"),
                                        QStringLiteral("pp")};
            QVector<int> valueColumns;
            for (const QString &name : values)
                valueColumns << readings->ColumnIndex(name);
            readings->ForEachRow([&](const QVariantList &row) {
                QStringList cells{ShortDateText(row.value(day).toDate()),
                                  row.value(time).toString()};
                for (int column : valueColumns)
                    cells << row.value(column).toString();
                // Only flag 1 prints a word. Day readings leave the cell blank, and so does a null
                // flag, because toInt turns it into 0.
                cells << (row.value(nf).toInt() == 1 ? QStringLiteral("Nacht") : QString())
                      << row.value(rem).toString();
                rows.append(cells);
                return true;
            });
        }
        const Qt::Alignment right = Qt::AlignRight;
        // The fixed columns add up to 24 + 16 + 5 * 13 + 18 = 123, and the remark takes the rest
        // of the width, at least 20. On a canvas 180 wide it gets 57. Whoever changes a fixed
        // width must change the 123 as well.
        canvas.Table({{QStringLiteral("Datum"), 24},
                      {QStringLiteral("Uhrzeit"), 16},
                      {QStringLiteral("Sys"), 13, right},
                      {QStringLiteral("Dia"), 13, right},
                      {QStringLiteral("Puls"), 13, right},
                      {QStringLiteral("MAP"), 13, right},
                      {QStringLiteral("PP"), 13, right},
                      {QStringLiteral("Tag/Nacht"), 18, Qt::AlignHCenter},
                      {QStringLiteral("Bemerkung"), std::max(20.0, canvas.Width() - 123)}},
                     rows);
        canvas.Skip(2);
        canvas.Text(QString::number(rows.size()) + QStringLiteral(" Messwerte (mmHg, Puls 1/min)"),
                    canvas.Font(9));
    }
};

// Layout of the profile page, shared by all views: span and profile type, two chart pictures, then
// the statistics. What differs between the views arrives through the parameter ProfileType and
// through the pictures the connection delivers.
class AmbulatorySysDiaReport : public Report
{
public:
    void Render(ReportCanvas &canvas, ReportCatalog &project) override
    {
        StartReport(canvas, project, QStringLiteral("24-Stunden-Blutdruckmessung: Profil"),
                    DmLang());
        DrawPatientAndSpan(
            canvas, project,
            QStringLiteral("Profil: ") + project.GetParam(QStringLiteral("ProfileType")), DmLang());
        // The names must equal the columns of RvCon8617ChartGetCols. "Chart8617SysDia" is simply
        // the slot of the main chart: for view 1 it carries the MAP chart and for view 2 the PP
        // chart.
        DrawChartPictures(
            canvas, project, QStringLiteral("RvCon8617Chart"),
            {{QStringLiteral("Chart8617SysDia"), 85.0}, {QStringLiteral("Chart8617Puls"), 42.0}});
        DrawStatistics(canvas, project);
    }

private:
    // Prints ready-made texts only; all the calculating and rounding was done when
    // Profile8617Params filled the catalog. The three value columns are total, day and night, in
    // the order the table heading gives them.
    static void DrawStatistics(ReportCanvas &canvas, ReportCatalog &project)
    {
        const auto param = [&project](const QString &name) { return project.GetParam(name); };
        const QVector<QStringList> rows = PeriodStatisticsRows(project);
        // Space is claimed before the title, so that the heading is not left alone at the foot of
        // a page with its table on the next one.
        canvas.EnsureSpace(40);
        canvas.Title(QStringLiteral("Statistik"), 12);
        const Qt::Alignment right = Qt::AlignRight;
        canvas.Table({{QString(), 55},
                      {QStringLiteral("Gesamt"), 40, right},
                      {QStringLiteral("Tag"), 40, right},
                      {QStringLiteral("Nacht"), 40, right}},
                     rows);
        canvas.Skip(4);
        canvas.EnsureSpace(40);
        canvas.LabelValueRows(
            {{QStringLiteral("Morgendlicher Blutdruckanstieg (MBPS)"), param("MBPS")},
             {QStringLiteral("Tag/Nacht Systole"), param("DevSys")},
             {QStringLiteral("Tag/Nacht Diastole"), param("DevDia")},
             {QStringLiteral("Tag/Nacht Puls"), param("DevPuls")},
             {QStringLiteral("Tag/Nacht MAP"), param("DevMap")},
             {QStringLiteral("Tag/Nacht Pulsdruck"), param("DevPP")}},
            70);
    }
};

// The period the page stands on, with its patient.
struct AmbulatorySelection {
    // PeId 0 means no period. The other members are valid only after CurrentSelection has returned
    // true.
    int PeId = 0;
    int PaId = 0;
    QString PatientNo;
    QDateTime Start, End;
};

// Takes just the period id from the grid's current row and reads the patient, start and end by
// that id from the database. It returns false without a data module, a current row, a period id or
// a matching record, and the callers then end without printing. After false the struct may be
// partly filled, since PeId is set first.
bool CurrentSelection(AmbulatorySelection &selection)
{
    if (!DMMain || !DMMain->Qry8617Periods || !DMMain->Qry8617Periods->HasCurrentRow())
        return false;
    selection.PeId = DMMain->Qry8617Periods->AsInteger(QStringLiteral("PE_ID"));
    if (selection.PeId == 0)
        return false;
    FbQuery query(*DMMain->Transaction, PeriodSql);
    query.setParam(QStringLiteral("peid"), selection.PeId);
    query.open();
    if (!query.next())
        return false;
    selection.PaId = query.asInt(QStringLiteral("PA_ID"));
    selection.Start = query.asDateTime(QStringLiteral("START_DATE"));
    selection.End = query.asDateTime(QStringLiteral("END_DATE"));
    // The number becomes part of the PDF name, where padding blanks from the column would
    // otherwise show up in the middle.
    selection.PatientNo = query.asString(QStringLiteral("PA_NO")).trimmed();
    return true;
}

} // namespace

// ---- names and formats --------------------------------------------------------------------------

QString Pdf8617Suffix(int view)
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

// Patient "17" with the suffix "_sys.pdf" gives av_17_yyyyMMdd_sys.pdf, with the day on which the
// period started, not the day of printing. The year-first form makes one patient's files sort by
// time.
QString Pdf8617FileName(const QString &patientNo, const QDateTime &periodStart,
                        const QString &suffix)
{
    return QStringLiteral("av_") + patientNo + QLatin1Char('_') +
           periodStart.date().toString(QStringLiteral("yyyyMMdd")) + suffix;
}

// Must pair the views the same way as Pdf8617Suffix and the chart handler do, or the heading, file
// name and picture of one printout would name different profiles.
QString Profile8617Type(int view)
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

QString Format8617Number(double value)
{
    return StatFloatText(value);
}

QString Format8617DateTime(const QDateTime &dateTime)
{
    return ReportDateTimeText(dateTime);
}

// Each text falls back to its own initial value, so a missing translation changes only that one
// text; without a translator the whole set keeps its defaults.
AmbulatoryPrintTexts AmbulatoryPrintTexts::From(const FormTranslator *lang)
{
    AmbulatoryPrintTexts texts;
    if (!lang)
        return texts;
    const auto text = [lang](const char *id, const QString &german) {
        return lang->GetTextOrDefault(QLatin1String(id), german);
    };
    texts.Readings = text("IDS_204", texts.Readings);
    texts.Fall = text("IDS_445", texts.Fall);
    texts.Rise = text("IDS_446", texts.Rise);
    texts.AtNight = text("IDS_447", texts.AtNight);
    texts.PdfCreated1 = text("IDS_28", texts.PdfCreated1);
    texts.PdfCreated2 = text("IDS_29", texts.PdfCreated2);
    texts.Show = text("IDS_30", texts.Show);
    return texts;
}

// Gives the change from day to night as a percentage of the day average. Day 130 and night 117
// differ by 13, and 13 / 130 * 100 is 10, printed with the Fall text. Day 120 and night 126 give 5
// with the Rise text. Equal averages give 0 and also take the Rise text. The day average is the
// divisor, so a value of 0 or less returns early with a plain 0%.
QString Deviation8617Text(double dayAverage, double nightAverage, int nightCount,
                          const AmbulatoryPrintTexts &texts)
{
    // Without night readings the night average reads 0, which would print a full fall.
    if (dayAverage <= 0 || nightCount <= 0)
        return Format8617Number(0) + QLatin1Char('%');
    const double difference = dayAverage - nightAverage;
    // The direction is told by the word alone, which is why the number uses the absolute
    // difference.
    return Format8617Number(std::fabs(difference) / dayAverage * 100) + QStringLiteral("% ") +
           (difference > 0 ? texts.Fall : texts.Rise) + texts.AtNight;
}

// ---- statistics ---------------------------------------------------------------------------------

QMap<QString, QString> Profile8617Params(const AmbulatoryProfileStats &stats, int view,
                                         const AmbulatoryPrintTexts &texts)
{
    QMap<QString, QString> params;
    AddGroupParams(params, QStringLiteral("Total"), stats.Total, texts);
    AddGroupParams(params, QStringLiteral("Day"), stats.Day, texts);
    AddGroupParams(params, QStringLiteral("Night"), stats.Night, texts);
    // A null surge stays empty, so the page does not claim a measured rise of 0 mmHg.
    params[QStringLiteral("MBPS")] =
        stats.Mbps.isNull() ? QString()
                            : Format8617Number(stats.Mbps.toDouble()) + QStringLiteral(" mmHg");
    const std::array<QString, q8617QuantityCount> deviationNames = {
        QStringLiteral("DevSys"), QStringLiteral("DevDia"), QStringLiteral("DevPuls"),
        QStringLiteral("DevMap"), QStringLiteral("DevPP")};
    // Only the night count is handed over. An empty day group needs no count, because the
    // deviation returns early for a day average that is not above 0.
    for (int q = 0; q < q8617QuantityCount; ++q)
        params[deviationNames[size_t(q)]] = Deviation8617Text(
            stats.Day.AvgValue(AmbulatoryStatQuantity(q)),
            stats.Night.AvgValue(AmbulatoryStatQuantity(q)), stats.Night.Count, texts);
    // The total span is that of the period record, while day and night run from their first to
    // their last counted reading. Excluded readings can therefore shorten the day and night spans
    // but not the total.
    params[QStringLiteral("TotalStart")] = Format8617DateTime(stats.PeriodStart);
    params[QStringLiteral("TotalEnd")] = Format8617DateTime(stats.PeriodEnd);
    params[QStringLiteral("DayStart")] = Format8617DateTime(stats.Day.First);
    params[QStringLiteral("DayEnd")] = Format8617DateTime(stats.Day.Last);
    params[QStringLiteral("NightStart")] = Format8617DateTime(stats.Night.First);
    params[QStringLiteral("NightEnd")] = Format8617DateTime(stats.Night.Last);
    params[QStringLiteral("ProfileType")] = Profile8617Type(view);
    return params;
}

// Runs twelve statements in the caller's transaction: aggregates, deviation and limit share for
// three groups, first and last time for two, and the morning surge once. The period times are
// passed through unchanged.
AmbulatoryProfileStats Read8617ProfileStats(FbTransaction &transaction, int peId,
                                            const BpLimits &limits, const QDateTime &periodStart,
                                            const QDateTime &periodEnd)
{
    AmbulatoryProfileStats stats;
    stats.PeriodStart = periodStart;
    stats.PeriodEnd = periodEnd;
    // This array and groupLimits are walked with one index, so both must keep the order total,
    // day, night; the night flag is derived from the same index.
    const std::array<AmbulatoryGroupStats *, 3> groups = {&stats.Total, &stats.Day, &stats.Night};
    // Inside a row the order must follow the q8617 constants, because ReadLimitEx picks the values
    // by them.
    const std::array<std::array<int, q8617QuantityCount>, 3> groupLimits = {{
        {limits.SysTotal, limits.DiaTotal, limits.PulsTotal, limits.MapTotal, limits.PPTotal},
        {limits.SysDay, limits.DiaDay, limits.PulsDay, limits.MapDay, limits.PPDay},
        {limits.SysNight, limits.DiaNight, limits.PulsNight, limits.MapNight, limits.PPNight},
    }};
    for (int g = 0; g < 3; ++g) {
        const int nightFlag = g - 1; // -1 all, 0 day, 1 night
        ReadAggregates(transaction, peId, nightFlag, *groups[size_t(g)]);
        ReadStdDev(transaction, peId, nightFlag, *groups[size_t(g)]);
        ReadLimitEx(transaction, peId, nightFlag, groupLimits[size_t(g)], *groups[size_t(g)]);
        if (nightFlag >= 0)
            ReadFirstLast(transaction, peId, nightFlag, *groups[size_t(g)]);
    }
    FbQuery mbps(transaction, MbpsSql);
    mbps.setParam(QStringLiteral("peid"), peId);
    mbps.open();
    if (mbps.next())
        stats.Mbps = mbps.value(QStringLiteral("MBPS"));
    return stats;
}

// The check by name lets this run again for a catalog that already holds the layouts, for instance
// when another printer is made. The catalog gets a factory, so a report object is made only when
// asked for.
void Register8617Reports(ReportCatalog &project)
{
    if (!project.HasReport(Rpt8617Measures))
        project.RegisterReport(Rpt8617Measures,
                               [] { return std::make_unique<AmbulatoryMeasuresReport>(); });
    if (!project.HasReport(Rpt8617SysDia))
        project.RegisterReport(Rpt8617SysDia,
                               [] { return std::make_unique<AmbulatorySysDiaReport>(); });
}

// ---- AmbulatoryPrinter
// -------------------------------------------------------------------------------

namespace
{

// The cursors of one print: the patient header (the data module's patientCursor) and the frame's
// readings. Both are made before the report runs and freed on every path.
class AmbulatoryPrintCursors
{
public:
    // Publishes the patient rows through the data module and the readings through the frame and
    // the printer. The printer's connection handlers look at measuresRows, so they have rows to
    // deliver only while an object of this class lives.
    AmbulatoryPrintCursors(AmbulatoryPage &frame, std::unique_ptr<QueryRows> &measuresRows,
                           const AmbulatorySelection &selection)
        : m_frame(frame), m_measuresRows(measuresRows), m_patient(*DMMain->Transaction, PatientSql),
          m_patientRows(m_patient)
    {
        m_patient.setParam(QStringLiteral("paid"), selection.PaId);
        DMMain->patientCursor = &m_patientRows;
        m_frame.MeasuresCursor = std::make_unique<FbQuery>(*DMMain->Transaction, MeasuresSql);
        m_frame.MeasuresCursor->setParam(QStringLiteral("peid"), selection.PeId);
        m_measuresRows = std::make_unique<QueryRows>(*m_frame.MeasuresCursor);
    }
    ~AmbulatoryPrintCursors()
    {
        // The pointer is cleared only if it still points at these rows, so a cursor that someone
        // else has set meanwhile survives. The data module itself is tested because it may be gone
        // by then.
        if (DMMain && DMMain->patientCursor == &m_patientRows)
            DMMain->patientCursor = nullptr;
        // The rows refer to the query in the frame, so they must go first; the reverse order would
        // leave them with a dangling reference for a moment.
        m_measuresRows.reset();
        m_frame.MeasuresCursor.reset();
    }
    // A copy would clear the shared pointers a second time, while the first object still counts on
    // them.
    AmbulatoryPrintCursors(const AmbulatoryPrintCursors &) = delete;
    AmbulatoryPrintCursors &operator=(const AmbulatoryPrintCursors &) = delete;

private:
    AmbulatoryPage &m_frame;
    std::unique_ptr<QueryRows> &m_measuresRows;
    // Must be declared before m_patientRows: members are built in this order and destroyed in
    // reverse, so the rows never outlive the query they were built on.
    FbQuery m_patient;
    QueryRows m_patientRows;
};

} // namespace

// The printer is a child of the frame, and Qt deletes it along with the page; the connections are
// in turn children of the printer. That is what lets the handlers capture this without a guard. A
// report finds the connections by the names given here.
AmbulatoryPrinter::AmbulatoryPrinter(AmbulatoryPage &frame) : QObject(&frame), m_frame(frame)
{
    setObjectName(QStringLiteral("Printer8617"));
    RvCon8617Measures = new ReportConnection(QStringLiteral("RvCon8617Measures"), this);
    RvCon8617Measures->OnGetCols = [this] { return RvCon8617MeasuresGetCols(); };
    RvCon8617Measures->OnFirst = [this] { RvCon8617MeasuresFirst(); };
    RvCon8617Measures->OnEOF = [this] { return RvCon8617MeasuresEOF(); };
    RvCon8617Measures->OnNext = [this] { RvCon8617MeasuresNext(); };
    RvCon8617Measures->OnGetRow = [this] { return RvCon8617MeasuresGetRow(); };

    // There is no OnNext here: the table has a single row, and fetching it sets the end flag.
    RvCon8617Chart = new ReportConnection(QStringLiteral("RvCon8617Chart"), this);
    RvCon8617Chart->OnFirst = [this] { RvCon8617ChartFirst(); };
    RvCon8617Chart->OnEOF = [this] { return RvCon8617ChartEOF(); };
    RvCon8617Chart->OnGetCols = [this] { return RvCon8617ChartGetCols(); };
    RvCon8617Chart->OnGetRow = [this] { return RvCon8617ChartGetRow(); };

    // Shares the first and end handlers, and so the one flag on the frame, with RvCon8617Chart.
    // Reading one of them to its end also ends the other until OnFirst runs again.
    RvCon8617ChartAll = new ReportConnection(QStringLiteral("RvCon8617ChartAll"), this);
    RvCon8617ChartAll->OnFirst = [this] { RvCon8617ChartFirst(); };
    RvCon8617ChartAll->OnEOF = [this] { return RvCon8617ChartEOF(); };
    RvCon8617ChartAll->OnGetCols = [this] { return RvCon8617ChartAllGetCols(); };
    RvCon8617ChartAll->OnGetRow = [this] { return RvCon8617ChartAllGetRow(); };

    // Without a data module or catalog the printer still exists, only unregistered; both print
    // methods test the data module again before they use it.
    if (DMMain && DMMain->RvProject) {
        Register8617Reports(*DMMain->RvProject);
        for (DataConnection *connection : {static_cast<DataConnection *>(RvCon8617Measures),
                                           static_cast<DataConnection *>(RvCon8617Chart),
                                           static_cast<DataConnection *>(RvCon8617ChartAll)})
            DMMain->RvProject->RegisterConnection(connection);
    }
}

AmbulatoryPrinter::~AmbulatoryPrinter() = default;

AmbulatoryPrintTexts AmbulatoryPrinter::Texts() const
{
    return AmbulatoryPrintTexts::From(m_frame.siLang);
}

// The order must match the cells RvCon8617MeasuresGetRow returns, as rows carry no names of their
// own. The time is declared as a string because it is delivered already formatted.
QVector<ReportColumn> AmbulatoryPrinter::RvCon8617MeasuresGetCols() const
{
    using T = ReportDataType;
    return {{QStringLiteral("day"), T::dtDate, 20},     {QStringLiteral("time"), T::dtString, 20},
            {QStringLiteral("sys"), T::dtInteger, 20},  {QStringLiteral("dia"), T::dtInteger, 20},
            {QStringLiteral("puls"), T::dtInteger, 20}, {QStringLiteral("map"), T::dtInteger, 20},
            {QStringLiteral("pp"), T::dtInteger, 20},   {QStringLiteral("rem"), T::dtString, 20},
            {QStringLiteral("nf"), T::dtInteger, 20}};
}

// Outside a print there are no rows; the call then does nothing and the end test reports true.
void AmbulatoryPrinter::RvCon8617MeasuresFirst()
{
    if (m_measuresRows)
        m_measuresRows->First();
}

// A missing cursor counts as the end, which spares the row and next handlers a null test of their
// own.
bool AmbulatoryPrinter::RvCon8617MeasuresEOF() const
{
    return !m_measuresRows || m_measuresRows->Eof();
}

// The test keeps a call at the end from moving the cursor further, and covers the missing cursor
// too.
void AmbulatoryPrinter::RvCon8617MeasuresNext()
{
    if (!RvCon8617MeasuresEOF())
        m_measuresRows->Next();
}

QVariantList AmbulatoryPrinter::RvCon8617MeasuresGetRow() const
{
    if (RvCon8617MeasuresEOF())
        return {};
    const auto field = [this](const char *name) {
        return m_measuresRows->Field(QLatin1String(name));
    };
    const QDateTime time = field("DATE_TIME").toDateTime();
    // Passes null on as null; toInt alone would turn a missing value into a reading of 0.
    const auto integer = [](const QVariant &value) {
        return value.isNull() ? QVariant() : QVariant(value.toInt());
    };
    // One database field fills two cells, the date as a date value and the time as text in the
    // grids' short time format, so the printout shows times the way the screen does.
    return {time.date(),
            QLocale().toString(time.time(), GridQuery::ShortTimeFormat()),
            integer(field("SYS")),
            integer(field("DIA")),
            integer(field("PULSE")),
            integer(field("MAP")),
            integer(field("PP")),
            field("REMARKS").isNull() ? QString() : field("REMARKS").toString(),
            integer(field("NIGHTFLAG"))};
}

void AmbulatoryPrinter::RvCon8617ChartFirst()
{
    m_frame.ChartEof = false;
}

bool AmbulatoryPrinter::RvCon8617ChartEOF() const
{
    return m_frame.ChartEof;
}

QVector<ReportColumn> AmbulatoryPrinter::RvCon8617ChartGetCols() const
{
    return {{QStringLiteral("Chart8617SysDia"), ReportDataType::dtGraphic, 30},
            {QStringLiteral("Chart8617Puls"), ReportDataType::dtGraphic, 30}};
}

// Delivers the single row with the main and pulse pictures of the view being printed. PrintView
// must be set before the report runs. If the view does not exist, or the index is not 0 to 3, both
// cells stay empty but the row is still returned.
QVariantList AmbulatoryPrinter::RvCon8617ChartGetRow()
{
    AmbulatoryProfileView *view = nullptr;
    switch (m_frame.PrintView) {
    case 0:
    case 3:
        view = Fra8617ProfileSysDia.data();
        break;
    case 1:
        view = Fra8617ProfileMap.data();
        break;
    case 2:
        view = Fra8617ProfilePP.data();
        break;
    default:
        break;
    }
    QVariantList row = {QVariant(), QVariant()};
    if (view) {
        row[0] = PrintChartPicture(view->MainChart(), ReportMainChartSize);
        row[1] = PrintChartPicture(view->CrtPuls, ReportPulseChartSize);
    }
    // Ends the table after this row. Without it RvCon8617ChartEOF would stay false and a reading
    // loop would never finish.
    m_frame.ChartEof = true;
    return row;
}

// The first two columns have the same names as in RvCon8617ChartGetCols, so a layout can address
// those pictures alike on either connection.
QVector<ReportColumn> AmbulatoryPrinter::RvCon8617ChartAllGetCols() const
{
    return {{QStringLiteral("Chart8617SysDia"), ReportDataType::dtGraphic, 30},
            {QStringLiteral("Chart8617Puls"), ReportDataType::dtGraphic, 30},
            {QStringLiteral("Chart8617Map"), ReportDataType::dtGraphic, 30},
            {QStringLiteral("Chart8617PP"), ReportDataType::dtGraphic, 30}};
}

QVariantList AmbulatoryPrinter::RvCon8617ChartAllGetRow()
{
    // The pulse chart that shows the pulse curves: the first holding a series, else the PP view's.
    QChartView *pulse = nullptr;
    // The page has one set of pulse series, which sits in the chart of one view at a time; the
    // pulse charts of the others can be empty, so taking a fixed view could print a blank picture.
    for (AmbulatoryProfileView *view :
         {static_cast<AmbulatoryProfileView *>(Fra8617ProfileSysDia.data()),
          static_cast<AmbulatoryProfileView *>(Fra8617ProfileMap.data()),
          static_cast<AmbulatoryProfileView *>(Fra8617ProfilePP.data())}) {
        if (view && !view->CrtPuls->chart()->series().isEmpty()) {
            pulse = view->CrtPuls;
            break;
        }
    }
    if (!pulse && Fra8617ProfilePP)
        pulse = Fra8617ProfilePP->CrtPuls;
    // The cells follow the order of RvCon8617ChartAllGetCols: Sys/Dia, pulse, MAP, PP. Here
    // PrintView plays no part, since all the profiles are delivered together.
    const QVariantList row = {
        PrintChartPicture(Fra8617ProfileSysDia ? Fra8617ProfileSysDia->CrtSysDia : nullptr,
                          ReportMainChartSize),
        PrintChartPicture(pulse, ReportPulseChartSize),
        PrintChartPicture(Fra8617ProfileMap ? Fra8617ProfileMap->CrtMap : nullptr,
                          ReportMainChartSize),
        PrintChartPicture(Fra8617ProfilePP ? Fra8617ProfilePP->CrtPP : nullptr,
                          ReportMainChartSize)};
    m_frame.ChartEof = true;
    return row;
}

// Runs the report that the caller has selected and prepared, and keeps the outcome in
// m_lastResult. It uses the data module without a test, so the callers have to make sure that it
// exists.
void AmbulatoryPrinter::Output(const QString &reportName, const QString &pdfFileName)
{
    const AmbulatoryPrintTexts texts = Texts();
    m_lastResult = DMMain->RvSystem->Execute(
        ReportPrintJob(reportName, pdfFileName, texts.PdfCreated1, texts.PdfCreated2, texts.Show));
}

void AmbulatoryPrinter::ActPrintExecute()
{
    // Cleared first, so that an early return does not leave the result of the previous print
    // standing.
    m_lastResult = PrintResult();
    if (!DMMain || !DMMain->RvProject->SelectReport(Rpt8617Measures))
        return;
    AmbulatorySelection selection;
    if (!CurrentSelection(selection))
        return;
    // Lives until the end of the method and thus through Output. Leaving by an exception frees the
    // cursors as well.
    AmbulatoryPrintCursors cursors(m_frame, m_measuresRows, selection);
    ReportCatalog &project = *DMMain->RvProject;
    SetReportPracticeParams(project, *DMMain);
    // The list needs only the span of the period, so it sets these two parameters itself and skips
    // the statistics queries of the profile page.
    project.SetParam(QStringLiteral("TotalStart"), Format8617DateTime(selection.Start));
    project.SetParam(QStringLiteral("TotalEnd"), Format8617DateTime(selection.End));
    Output(Rpt8617Measures,
           Pdf8617FileName(selection.PatientNo, selection.Start, Pdf8617MeasuresSuffix));
}

// Prints the profile page for one view. The order matters: PrintView is set first because the
// chart handler, the profile type and the file name all depend on it, and the statistics are
// turned into parameters before Output starts the report.
void AmbulatoryPrinter::wmPrintProfile(qintptr view, QObject *sender)
{
    Q_UNUSED(sender); // the sending view plays no part in the printout
    m_lastResult = PrintResult();
    // Keeps the low byte of the message parameter: 2 stays 2, while -1 becomes 255, for which the
    // chart handler finds no view.
    m_frame.PrintView = quint8(view & 0xFF);
    // The statistics printout uses the Sys/Dia view's pulse chart, but the pulse series may sit in
    // another view at that moment. They are moved over before the picture is taken, and this
    // method does not move them back.
    if (m_frame.PrintView == 3 && Fra8617ProfileSysDia)
        MovePulseSeries(m_frame.PulseSeries(), Fra8617ProfileSysDia->CrtPuls->chart());
    if (!DMMain || !DMMain->RvProject->SelectReport(Rpt8617SysDia))
        return;
    AmbulatorySelection selection;
    if (!CurrentSelection(selection))
        return;
    AmbulatoryPrintCursors cursors(m_frame, m_measuresRows, selection);
    BpLimits limits; // a limit without its settings row has its default
    DMMain->ReadRecorderLimits(limits);
    const AmbulatoryPrintTexts texts = Texts();
    // The statistics use the same limits for a whole run: they are read once above and passed in,
    // not fetched again for each group.
    const AmbulatoryProfileStats stats = Read8617ProfileStats(
        *DMMain->Transaction, selection.PeId, limits, selection.Start, selection.End);
    ReportCatalog &project = *DMMain->RvProject;
    const QMap<QString, QString> params = Profile8617Params(stats, m_frame.PrintView, texts);
    // Parameters of an earlier print keep their names, so each run writes the full set, blanks
    // included; skipping empty values would let an old figure show through.
    for (auto it = params.begin(); it != params.end(); ++it)
        project.SetParam(it.key(), it.value());
    SetReportPracticeParams(project, *DMMain);
    Output(Rpt8617SysDia,
           Pdf8617FileName(selection.PatientNo, selection.Start, Pdf8617Suffix(m_frame.PrintView)));
}

// Connects the page's two print attach points to a printer. An existing printer among the frame's
// direct children is used again, so a second call neither adds another one nor registers its
// connections twice.
AmbulatoryPrinter *Attach8617Printing(AmbulatoryPage &frame)
{
    auto *printer = frame.findChild<AmbulatoryPrinter *>(QString(), Qt::FindDirectChildrenOnly);
    if (!printer)
        printer = new AmbulatoryPrinter(frame);
    // The callbacks are stored in the frame and can outlast the printer if it is deleted on its
    // own; the guarded pointer then reads null and the print call does nothing.
    QPointer<AmbulatoryPrinter> guarded(printer);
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
