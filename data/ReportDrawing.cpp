/*
 * Builds what the printed reports share, in two halves. The page half reads named parameters from
 * the catalog and draws them on the canvas. SetReportPracticeParams therefore has to fill the
 * practice's values before a page header is drawn, because the header looks them up each time it
 * runs. The chart half borrows a live chart: PrintChartImage resizes it, lets a TimeAxisFit adjust
 * its time axis, renders it and puts both back in reverse order. The resulting pictures travel as
 * values in the rows of a data connection, from which DrawChartPictures takes them.
 */
#include "ReportDrawing.h"

#include "DataModule.h"
#include "GridQuery.h"
#include "ReportCanvas.h"
#include "ReportCatalog.h"
#include "ReportDataSources.h"

#include <QAbstractAxis>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLocale>
#include <QStringList>

#include <algorithm>

const QSizeF ReportMainChartSize(660, 320);
const QSizeF ReportPulseChartSize(660, 160);

namespace
{

constexpr qint64 TwoHoursMs = 2 * 60 * 60 * 1000;

// The widest label the axis can show in the chart's locale and in the program's: every hour of
// the day on days of every month, so that date formats with day and month names count too.
double WidestTimeLabel(const QChart &chart, const QDateTimeAxis &axis)
{
    // Measures 2 locales x 12 months x 24 hours = 576 sample texts in the axis's own font and
    // keeps the widest. Both locales count because the text that is finally drawn may follow
    // either one.
    const QFontMetricsF metrics(axis.labelsFont());
    double widest = 0;
    for (const QLocale &locale : {chart.locale(), QLocale()})
        for (int month = 1; month <= 12; ++month)
            for (int hour = 0; hour < 24; ++hour) {
                // Day 28 exists in every month and has two digits. Hour 0 is sampled as 00:00 and
                // the other hours at minute 58, so the hour and minute fields get varied digits.
                const QDateTime sample(QDate(2024, month, 28), QTime(hour, hour == 0 ? 0 : 58));
                widest = std::max(
                    widest, metrics.horizontalAdvance(locale.toString(sample, axis.format())));
            }
    return widest;
}

} // namespace

// ---- texts and parameters -----------------------------------------------------------------------

QString ReportDateTimeText(const QDateTime &dateTime)
{
    // An invalid date-time has to be caught here, otherwise the result would still hold the blank
    // that joins the two parts.
    if (!dateTime.isValid())
        return QString();
    const QLocale locale;
    return locale.toString(dateTime.date(), GridQuery::ShortDateFormat()) + QLatin1Char(' ') +
           locale.toString(dateTime.time(), GridQuery::ShortTimeFormat());
}

void SetReportPracticeParams(ReportCatalog &project, DataModule &dm)
{
    // Pairs each report parameter with its settings row. DrawReportHeader asks for the left-hand
    // names, so a name changed here must be changed there too.
    const struct {
        const char *Param;
        const char *Setting;
    } rows[] = {{"DocName", "DOCNAME"},
                {"DocStreet", "DOCSTREET"},
                {"DocCity", "DOCCITY"},
                {"DocPhone", "DOCPHONE"},
                {"DocFax", "DOCFAX"}};
    for (const auto &row : rows)
        project.SetParam(QLatin1String(row.Param), dm.GetSetting(QLatin1String(row.Setting)));
}

PrintJob ReportPrintJob(const QString &reportName, const QString &pdfFileName,
                        const QString &pdfCreated1, const QString &pdfCreated2,
                        const QString &showCaption)
{
    PrintJob job;
    job.ReportName = reportName;
    job.PdfFileName = pdfFileName;
    // The texts are captured by value because the message is put together later, when ReportOutput
    // knows the full path of the written file and the caller's strings may be gone.
    job.PdfMessage = [pdfCreated1, pdfCreated2](const QString &file) {
        return pdfCreated1 + file + pdfCreated2;
    };
    job.PdfCheckCaption = showCaption;
    return job;
}

// ---- page parts ---------------------------------------------------------------------------------

void DrawReportHeader(ReportCanvas &canvas, ReportCatalog &project, const QString &title)
{
    const double top = canvas.Y();
    QStringList practice;
    const QString phone = project.GetParam(QStringLiteral("DocPhone"));
    const QString fax = project.GetParam(QStringLiteral("DocFax"));
    // Phone and fax get their prefix only when they have a value, so a practice without a fax
    // shows no bare "Fax ". Lines that are blank after trimming are dropped as well, which closes
    // the gap they would leave in the block.
    for (const QString &line : {project.GetParam(QStringLiteral("DocName")),
                                project.GetParam(QStringLiteral("DocStreet")),
                                project.GetParam(QStringLiteral("DocCity")),
                                phone.isEmpty() ? QString() : QStringLiteral("Tel. ") + phone,
                                fax.isEmpty() ? QString() : QStringLiteral("Fax ") + fax})
        if (!line.trimmed().isEmpty())
            practice << line;
    const QFont practiceFont = canvas.Font(8);
    const double practiceWidth = 75;
    // The height is measured with the same text, font and width that are drawn below, so wrapped
    // lines are counted. The rectangle gets 1 more than the measured height as slack.
    const double practiceHeight =
        canvas.TextHeight(practice.join(QLatin1Char('\n')), practiceFont, practiceWidth);
    canvas.TextAt(QRectF(canvas.Right() - practiceWidth, top, practiceWidth, practiceHeight + 1),
                  practice.join(QLatin1Char('\n')), practiceFont, Qt::AlignRight | Qt::AlignTop);
    // The title gets the width left of the practice block less a gap of 5, so the two cannot
    // overlap sideways.
    canvas.TextAt(QRectF(canvas.Left(), top, canvas.Width() - practiceWidth - 5, 20), title,
                  canvas.Font(14, true), Qt::AlignLeft | Qt::AlignTop);
    // The rule goes below the practice block, but never closer than 9 + 1.5 = 10.5 to the top,
    // which leaves room for the title when few or no practice lines are set. A block 17 high puts
    // it at 18.5.
    canvas.SetY(top + std::max(practiceHeight, 9.0) + 1.5);
    canvas.Line();
    canvas.Skip(3);
}

QVector<QStringList> PeriodStatisticsRows(const ReportCatalog &project)
{
    const QStringList groups = {QStringLiteral("Total"), QStringLiteral("Day"),
                                QStringLiteral("Night")};
    // Makes one table row: the label, then one cell per group, read from the parameter named group
    // + suffix. The suffix "Count" reads TotalCount, DayCount and NightCount.
    const auto row = [&](const QString &label, const QString &suffix) {
        QStringList cells{label};
        for (const QString &group : groups)
            cells << project.GetParam(group + suffix);
        return cells;
    };
    QVector<QStringList> rows = {row(QStringLiteral("Anzahl"), QStringLiteral("Count")),
                                 row(QStringLiteral("Beginn"), QStringLiteral("Start")),
                                 row(QStringLiteral("Ende"), QStringLiteral("End"))};
    // Minimum, mean and maximum are named with "Map", standard deviation and share with "MAP".
    const struct {
        const char *Label, *Aggregate, *Spread;
    } quantities[] = {{"Systole", "Sys", "Sys"},
                      {"Diastole", "Dia", "Dia"},
                      {"Puls", "Puls", "Puls"},
                      {"MAP", "Map", "MAP"},
                      {"Pulsdruck (PP)", "PP", "PP"}};
    // Five rows for each of the five quantities follow the three rows above, 28 in all. For MAP
    // the minimum row reads TotalMapMin while the deviation row reads TotalMAPStdDev, which is why
    // two name stems are kept.
    for (const auto &quantity : quantities) {
        const QString label = QString::fromUtf8(quantity.Label);
        const QString a = QLatin1String(quantity.Aggregate);
        const QString s = QLatin1String(quantity.Spread);
        rows << row(label + QStringLiteral(" Minimum"), a + QStringLiteral("Min"))
             << row(label + QStringLiteral(" Mittelwert"), a + QStringLiteral("Avg"))
             << row(label + QStringLiteral(" Maximum"), a + QStringLiteral("Max"))
             << row(label + QStringLiteral(" Std.-Abw."), s + QStringLiteral("StdDev"))
             << row(label + QStringLiteral(" über Grenzwert"), s + QStringLiteral("ExLimit"));
    }
    return rows;
}

void StartReport(ReportCanvas &canvas, ReportCatalog &project, const QString &title,
                 const FormTranslator *dmLang)
{
    // The title is copied into the header function but the catalog is held by reference, so the
    // catalog must outlive the canvas's use of this header.
    canvas.SetHeader([&project, title](ReportCanvas &c) { DrawReportHeader(c, project, title); });
    // The time is turned into text once, here, so the footer carries the same print time on all
    // pages even if drawing runs past a minute.
    canvas.SetStandardFooter(QStringLiteral("Gedruckt am ") +
                                 ReportDateTimeText(QDateTime::currentDateTime()),
                             PageNoFormat(dmLang));
}

void DrawPatientAndSpan(ReportCanvas &canvas, ReportCatalog &project, const QString &extra,
                        const FormTranslator *dmLang)
{
    DrawPatientHeader(canvas, project, dmLang);
    canvas.Skip(2);
    QString span = QStringLiteral("Messzeitraum: ") +
                   project.GetParam(QStringLiteral("TotalStart")) + QStringLiteral(" bis ") +
                   project.GetParam(QStringLiteral("TotalEnd"));
    if (!extra.isEmpty())
        span += QStringLiteral("     ") + extra;
    canvas.Text(span, canvas.Font(10, true));
    canvas.Skip(3);
}

void DrawChartPictures(ReportCanvas &canvas, ReportCatalog &project, const QString &connection,
                       const QVector<ReportPictureColumn> &columns)
{
    DataConnection *charts = project.Connection(connection);
    // A report without this connection simply gets no pictures.
    if (!charts)
        return;
    // The column positions are looked up once before the walk over the rows and stay parallel to
    // columns: indexes[i] belongs to columns[i].
    QVector<int> indexes;
    for (const ReportPictureColumn &column : columns)
        indexes << charts->ColumnIndex(column.Column);
    charts->ForEachRow([&](const QVariantList &row) {
        for (int i = 0; i < columns.size(); ++i) {
            // QVariantList::value gives an invalid QVariant for a position outside the row, so an
            // unknown column is skipped below like a NULL picture. The second test there catches a
            // value that holds no usable image.
            const QVariant picture = row.value(indexes[i]);
            if (picture.isNull() || picture.value<QImage>().isNull())
                continue;
            canvas.Picture(picture, canvas.Width(), columns[i].Height);
            canvas.Skip(2);
        }
        return true;
    });
}

// ---- chart pictures -----------------------------------------------------------------------------

EvenHourTicks EvenHourAxis(double minMs, double maxMs, int maxTicks)
{
    // Two ticks are the least an axis can have, and the division by maxTicks - 1 below needs at
    // least 1.
    maxTicks = std::max(maxTicks, 2);
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(qint64(minMs));
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(qint64(maxMs));
    EvenHourTicks axis;
    // Integer division drops the odd hour and the minutes: 09:30 gives 9 / 2 * 2 = 8, so the axis
    // starts at 08:00.
    axis.Min = QDateTime(start.date(), QTime(start.time().hour() / 2 * 2, 0));
    // Rounds up to whole two-hour steps. From 08:00 to 20:10 is 12 h 10 min, which makes 7 steps.
    // At least one step is kept so that equal start and end times still give an axis with some
    // length.
    qint64 steps = std::max<qint64>(1, (axis.Min.msecsTo(end) + TwoHoursMs - 1) / TwoHoursMs);
    // Steps per tick interval, rounded up, as maxTicks ticks enclose maxTicks - 1 intervals. With
    // 7 steps, 25 ticks allow (7 + 23) / 24 = 1, a tick every two hours; 4 ticks need (7 + 2) / 3
    // = 3, a tick every six hours.
    const qint64 every = (steps + maxTicks - 2) / (maxTicks - 1);
    // The span grows to a multiple of the interval so that the last tick falls exactly on Max. In
    // the example with 4 ticks, 7 steps become 9, the axis ends 18 hours after 08:00, at 02:00 the
    // next day, and has 9 / 3 + 1 = 4 ticks.
    steps = (steps + every - 1) / every * every;
    axis.Max = axis.Min.addMSecs(steps * TwoHoursMs);
    axis.TickCount = int(steps / every + 1);
    return axis;
}

int TimeAxisMaxTicks(double width, double labelWidth)
{
    // Each label has the width divided by the ticks, less a padding on both sides.
    constexpr double padding = 6;
    if (!(labelWidth > 0) || !(width > 0))
        return 2;
    // A plot 660 wide with labels 40 wide gives 660 / (40 + 12) = 12.7, cut down to 12 ticks.
    return std::max(2, int(width / (labelWidth + 2 * padding)));
}

TimeAxisFit::TimeAxisFit(QChart *chart)
{
    const QList<QAbstractAxis *> axes =
        chart ? chart->axes(Qt::Horizontal) : QList<QAbstractAxis *>();
    // Only the first horizontal axis is considered. If it is no date-time axis, m_axis stays null
    // and both constructor and destructor leave the chart alone.
    m_axis = axes.isEmpty() ? nullptr : qobject_cast<QDateTimeAxis *>(axes.constFirst());
    if (!m_axis)
        return;
    // The range and tick count are saved before anything is changed, as the destructor restores
    // exactly these.
    m_min = m_axis->min();
    m_max = m_axis->max();
    m_tickCount = m_axis->tickCount();
    const double widest = WidestTimeLabel(*chart, *m_axis);
    // After a resize the layout is only marked as outdated. Activating it now makes plotArea give
    // the width at the present size, not the former one.
    QGraphicsLayout *layout = chart->layout();
    if (layout)
        layout->activate();
    // A chart that has no plot area yet is judged by its full width instead.
    double width = chart->plotArea().width();
    if (!(width > 0))
        width = chart->size().width();
    const int maxTicks = TimeAxisMaxTicks(width, widest);
    // Labels with the time of day fall on whole even hours, as on the screen in "Auto"; dates keep
    // their ticks unless the labels do not fit.
    if (ShowsTimeOfDay(m_axis->format()) || m_tickCount > maxTicks) {
        const EvenHourTicks fit = EvenHourAxis(double(m_min.toMSecsSinceEpoch()),
                                               double(m_max.toMSecsSinceEpoch()), maxTicks);
        m_axis->setRange(fit.Min, fit.Max);
        m_axis->setTickCount(fit.TickCount);
    }
    // The chart lays its labels out for the ticks they have now: drawn at once, it would show the
    // labels of the former ticks, cut to their former room.
    if (layout)
        layout->activate();
}

bool ShowsTimeOfDay(const QString &format)
{
    // Quoted text is literal, not a field.
    bool quoted = false;
    // A doubled quote flips the state twice and so leaves it unchanged. "dd.MM. HH:mm" gives true,
    // "dd.MM.yyyy" false, and an h inside quotes is passed over.
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('h') || c == QLatin1Char('H')))
            return true;
    }
    return false;
}

TimeAxisFit::~TimeAxisFit()
{
    // Also covers an axis deleted in the meantime, since the QPointer then reads as null.
    if (!m_axis)
        return;
    m_axis->setRange(m_min, m_max);
    m_axis->setTickCount(m_tickCount);
}

QImage PrintChartImage(QChart *chart, const QSizeF &printSize)
{
    if (!chart)
        return {};
    // The chart is laid out again at the print size and given back its screen size afterwards.
    const QSizeF screenSize = chart->size();
    chart->resize(printSize);
    if (QGraphicsScene *scene = chart->scene())
        scene->setSceneRect(QRectF(QPointF(0, 0), printSize));
    QImage image;
    {
        // The fit is made after the resize, because it measures the print width, and the block
        // ends it before the screen size returns. The image is rendered while the fitted ticks are
        // in force.
        const TimeAxisFit fit(chart);
        image = RenderChartImage(chart, 200);
    }
    // A chart that was never laid out has an empty size, which would be useless to restore, so it
    // keeps the print size.
    if (!screenSize.isEmpty()) {
        chart->resize(screenSize);
        if (QGraphicsScene *scene = chart->scene())
            scene->setSceneRect(QRectF(QPointF(0, 0), screenSize));
    }
    return image;
}

QVariant PrintChartPicture(QChartView *view, const QSizeF &printSize)
{
    const QImage image = PrintChartImage(view ? view->chart() : nullptr, printSize);
    // A failed or missing image becomes a NULL value instead of a value that wraps an empty image,
    // so readers can test it with isNull.
    return image.isNull() ? QVariant() : QVariant(image);
}
