/*
 * Prints the readings list of the selected home-monitor period or date range. ActPrintExecute
 * opens the readings query, sets the project's parameters and starts the report system; the
 * report's Render then pulls its rows through the RvConVuqMeasures connection, whose callbacks
 * walk FReportRows. Those rows exist only while ActPrintExecute runs, and at other times the
 * connection reports its end at once. The report and the connection are registered by the
 * printer's constructor, so AttachVuqPrinting has to come before the first print.
 */
#include "UntVuqPrint.h"

#include "FbQuery.h"
#include "FbTransaction.h"
#include "QelMisc.h"
#include "UntDM.h"
#include "UntDMQuery.h"
#include "UntFraVelunEdit.h"
#include "UntReportPage.h"
#include "UntReports.h"
#include "UntTranslation.h"

#include <QDateEdit>
#include <QLocale>
#include <QPointer>

const QString RptVuqMeasures = QStringLiteral("RptVuqMeasures");
const QString PdfVuqMeasuresSuffix = QStringLiteral("_m.pdf");

namespace
{

// In SQL, joining text with null gives null, so for a patient without a prename coalesce drops the
// comma as well and fullname is the bare name.
const QString PatientSql = QStringLiteral(
    "select   patients.*,   (name || coalesce(', ' || prename, '')) as fullname from   patients "
    "where   pa_id = :paid");
// The query works out pp itself, so a reading of 120 over 80 gives 40. Excluded readings are left
// out of the print.
const QString PeriodMeasuresSql = QStringLiteral(
    "select   sys, dia, pulse, map, sys-dia as pp, date_time, nightflag, remarks from   "
    "single_measures where   (exclude = 0) and   (pe_id = :peid) order by   date_time");
// The conditions on pe and sm undo the left joins in effect: a patient without periods has a null
// device, which fails the test, and gives no row at all.
const QString RangeMeasuresSql = QStringLiteral(
    "select   sm.sys, sm.dia, sm.pulse, sm.map, sm.sys-sm.dia as pp, sm.date_time, sm.nightflag, "
    "sm.remarks from   patients pa   left join periods pe on (pe.pa_id = pa.pa_id)   left join "
    "single_measures sm on (sm.pe_id = pe.pe_id) where   (pa.pa_id = :paid) and   (pe.device <> "
    "'3') and   (sm.exclude = 0) and (sm.date_time between :ds and :de) order by   sm.date_time");

const TsiLang *DmLang()
{
    return DMMain ? DMMain->siLang : nullptr;
}

// The wait cursor for the preparation of a print, taken away on every path.
class TWaitCursor
{
public:
    TWaitCursor() { BeginWait(); }
    ~TWaitCursor() { EndWait(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// An invalid time gives an empty text, so a period without an end date prints nothing after "bis".
QString DateTimeText(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QString();
    const QLocale locale;
    return locale.toString(dateTime.date(), TDMQuery::ShortDateFormat()) + QLatin1Char(' ') +
           locale.toString(dateTime.time(), TDMQuery::ShortTimeFormat());
}

// The practice on the right, the report's title on the left, a line below; on every page.
void DrawReportHeader(TRvCanvas &canvas, TRvProject &project, const QString &title)
{
    // Remembered because the practice block and the title both start at this height, and the line
    // below is placed from it.
    const double top = canvas.Y();
    QStringList practice;
    // Blank entries are skipped, so the others close up: without a street, the city moves to the
    // second line.
    for (const char *name : {"DocName", "DocStreet", "DocCity"}) {
        const QString line = project.GetParam(QLatin1String(name));
        if (!line.trimmed().isEmpty())
            practice << line;
    }
    const QFont practiceFont = canvas.Font(8);
    const double practiceWidth = 75;
    const double practiceHeight =
        canvas.TextHeight(practice.join(QLatin1Char('\n')), practiceFont, practiceWidth);
    canvas.TextAt(QRectF(canvas.Right() - practiceWidth, top, practiceWidth, practiceHeight + 1),
                  practice.join(QLatin1Char('\n')), practiceFont, Qt::AlignRight | Qt::AlignTop);
    // The title's width ends 5 units before the practice block, so a long title cannot run into
    // it.
    canvas.TextAt(QRectF(canvas.Left(), top, canvas.Width() - practiceWidth - 5, 20), title,
                  canvas.Font(14, true), Qt::AlignLeft | Qt::AlignTop);
    // At least 9 units are kept for the title. A practice block 12 high puts the line at top +
    // 13.5, an empty one at top + 10.5.
    canvas.SetY(top + std::max(practiceHeight, 9.0) + 1.5);
    canvas.Line();
    canvas.Skip(3);
}

class TRptVuqMeasures : public TRvReport
{
public:
    void Render(TRvCanvas &canvas, TRvProject &project) override
    {
        const QString title = QStringLiteral("Patientenmessung: Messwerte");
        // The canvas keeps this function for its pages, so title is captured by copy. The project
        // is captured by reference and has to outlive that use.
        canvas.SetHeader([&project, title](TRvCanvas &c) { DrawReportHeader(c, project, title); });
        canvas.SetStandardFooter(QStringLiteral("Gedruckt am ") +
                                     DateTimeText(QDateTime::currentDateTime()),
                                 PageNoFormat(DmLang()));
        DrawPatientHeader(canvas, project, DmLang());
        canvas.Skip(2);
        canvas.Text(QStringLiteral("Messzeitraum: ") +
                        project.GetParam(QStringLiteral("TotalStart")) + QStringLiteral(" bis ") +
                        project.GetParam(QStringLiteral("TotalEnd")),
                    canvas.Font(10, true));
        canvas.Skip(3);
        QVector<QStringList> rows;
        // Without the connection the table stays empty and the closing line counts 0 readings.
        if (TRvDataConnection *readings = project.Connection(QStringLiteral("RvConVuqMeasures"))) {
            // Columns are found by name, because the connection delivers them in another order
            // than the table shows: there rem comes before nf, here the time of day comes before
            // the remark.
            QVector<int> columns;
            for (const char *name : {"day", "time", "sys", "dia", "puls", "map", "pp"})
                columns << readings->ColumnIndex(QLatin1String(name));
            const int nf = readings->ColumnIndex(QStringLiteral("nf"));
            const int rem = readings->ColumnIndex(QStringLiteral("rem"));
            readings->ForEachRow([&](const QVariantList &row) {
                QStringList cells;
                for (int column : columns)
                    cells << row.value(column).toString();
                // Only the flag 1 means afternoon; 0 and a null flag both print as "Vormittag".
                cells << (row.value(nf).toInt() == 1 ? QStringLiteral("Nachmittag")
                                                     : QStringLiteral("Vormittag"))
                      << row.value(rem).toString();
                rows.append(cells);
                return true;
            });
        }
        const Qt::Alignment right = Qt::AlignRight;
        // The fixed columns add up to 28 + 14 + 5 * 12 + 22 = 124, and the remark gets the rest. A
        // canvas 180 wide leaves it 56; one 130 wide would leave 6, so the minimum of 20 applies.
        // A changed column width needs a new 124.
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

// The period and patient the page stands on.
struct TVuqSelection {
    int PeId = 0;
    int PaId = 0;
    QString PatientNo;
    QDateTime PeriodStart;
};

// Returns false unless both a period and a patient row are current and the period id is not 0. A
// date-range print needs the period too, since its start date goes into the PDF name.
bool CurrentSelection(TVuqSelection &selection)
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

// Patient number 17 with a period starting on 5 March 2024 and the suffix "_m.pdf" gives
// "velm_17_20240305_m.pdf".
QString PdfVuqFileName(const QString &patientNo, const QDateTime &periodStart,
                       const QString &suffix)
{
    return QStringLiteral("velm_") + patientNo + QLatin1Char('_') +
           periodStart.date().toString(QStringLiteral("yyyyMMdd")) + suffix;
}

void RegisterVuqReports(TRvProject &project)
{
    // The project belongs to the data module and can already know the report from an earlier
    // printer, so the name is looked up first.
    if (!project.HasReport(RptVuqMeasures))
        project.RegisterReport(RptVuqMeasures, [] { return std::make_unique<TRptVuqMeasures>(); });
}

// ---- TVuqPrinter --------------------------------------------------------------------------------

TVuqPrinter::TVuqPrinter(TFraVelunEdit &frame) : QObject(&frame), FFrame(frame)
{
    setObjectName(QStringLiteral("PrinterVuq"));
    // The connection is a child of the printer, and its callbacks capture the printer, so both end
    // together.
    RvConVuqMeasures = new TRvCustomConnection(QStringLiteral("RvConVuqMeasures"), this);
    RvConVuqMeasures->OnGetCols = [this] { return RvConVuqMeasuresGetCols(); };
    // The report may be drawn more than once (preview pages, then the PDF): each drawing starts
    // the cursor again.
    RvConVuqMeasures->OnFirst = [this] {
        if (FReportRows)
            FReportRows->First();
    };
    RvConVuqMeasures->OnEOF = [this] { return RvConVuqMeasuresEOF(); };
    RvConVuqMeasures->OnNext = [this] { RvConVuqMeasuresNext(); };
    RvConVuqMeasures->OnGetRow = [this] { return RvConVuqMeasuresGetRow(); };
    // ActPrintExecute selects the report by its name and Render asks for the connection by name,
    // so both must be known to the project before a print.
    if (DMMain && DMMain->RvProject) {
        RegisterVuqReports(*DMMain->RvProject);
        DMMain->RvProject->RegisterConnection(RvConVuqMeasures);
    }
}

// Defined here and not in the header, because the unique_ptr members need the full FbQuery and
// TRvQueryRows types to delete them, and the header only declares those names.
TVuqPrinter::~TVuqPrinter() = default;

QVector<TRvColumn> TVuqPrinter::RvConVuqMeasuresGetCols() const
{
    using T = TRvDataType;
    // The order must match the list that RvConVuqMeasuresGetRow returns, because a value is tied
    // to its column by position alone.
    return {{QStringLiteral("day"), T::dtString, 20},   {QStringLiteral("time"), T::dtString, 20},
            {QStringLiteral("sys"), T::dtInteger, 20},  {QStringLiteral("dia"), T::dtInteger, 20},
            {QStringLiteral("puls"), T::dtInteger, 20}, {QStringLiteral("map"), T::dtInteger, 20},
            {QStringLiteral("pp"), T::dtInteger, 20},   {QStringLiteral("rem"), T::dtString, 20},
            {QStringLiteral("nf"), T::dtInteger, 20}};
}

bool TVuqPrinter::RvConVuqMeasuresEOF() const
{
    // Having no rows object counts as the end, so the connection can be asked outside a print as
    // well.
    return !FReportRows || FReportRows->Eof();
}

void TVuqPrinter::RvConVuqMeasuresNext()
{
    if (!RvConVuqMeasuresEOF())
        FReportRows->Next();
}

QVariantList TVuqPrinter::RvConVuqMeasuresGetRow() const
{
    if (RvConVuqMeasuresEOF())
        return {};
    const auto field = [this](const char *name) { return FReportRows->Field(QLatin1String(name)); };
    // A null value stays null and prints as an empty cell; a plain toInt would turn a missing
    // pulse into 0.
    const auto integer = [](const QVariant &value) {
        return value.isNull() ? QVariant() : QVariant(value.toInt());
    };
    const QDateTime time = field("DATE_TIME").toDateTime();
    const QLocale locale;
    return {locale.toString(time.date(), QStringLiteral("ddd, ") + TDMQuery::ShortDateFormat()),
            locale.toString(time.time(), TDMQuery::ShortTimeFormat()),
            integer(field("SYS")),
            integer(field("DIA")),
            integer(field("PULSE")),
            integer(field("MAP")),
            integer(field("PP")),
            field("REMARKS").isNull() ? QString() : field("REMARKS").toString(),
            integer(field("NIGHTFLAG"))};
}

void TVuqPrinter::SetPracticeParams()
{
    // Pairs the project parameter that DrawReportHeader reads with the setting that holds its
    // text.
    const struct {
        const char *Param;
        const char *Setting;
    } rows[] = {{"DocName", "DOCNAME"}, {"DocStreet", "DOCSTREET"}, {"DocCity", "DOCCITY"}};
    for (const auto &row : rows)
        DMMain->RvProject->SetParam(QLatin1String(row.Param),
                                    DMMain->GetSetting(QLatin1String(row.Setting)));
}

void TVuqPrinter::ActPrintExecute()
{
    // Cleared first, so that an early return does not leave the result of the previous print
    // behind.
    FLastResult = TRvPrintResult();
    if (!DMMain || !DMMain->RvProject->SelectReport(RptVuqMeasures))
        return;
    TVuqSelection selection;
    if (!CurrentSelection(selection))
        return;
    TRvProject &project = *DMMain->RvProject;
    {
        // The wait cursor covers the preparation only; this block ends before Execute, so it is
        // gone when the report system takes over.
        const TWaitCursor wait;
        FReportCursor.reset();
        FReportRows.reset();
        if (FFrame.PartialMode()) {
            const QDateTime from = Midnight(FFrame.DtpFrom->date());
            const QDateTime to = Midnight(FFrame.DtpTo->date());
            FReportCursor = std::make_unique<FbQuery>(*DMMain->Transaction, RangeMeasuresSql);
            FReportCursor->setParam(QStringLiteral("paid"), selection.PaId);
            FReportCursor->setParam(QStringLiteral("ds"), from);
            // The bound is moved to the next midnight so that the last day counts in full: with
            // "to" on 5 March, a reading of 5 March at 20:15 is included. The printed TotalEnd
            // stays 5 March.
            FReportCursor->setParam(QStringLiteral("de"), to.addDays(1));
            project.SetParam(QStringLiteral("TotalStart"), ShortDateText(from.date()));
            project.SetParam(QStringLiteral("TotalEnd"), ShortDateText(to.date()));
        } else {
            FReportCursor = std::make_unique<FbQuery>(*DMMain->Transaction, PeriodMeasuresSql);
            FReportCursor->setParam(QStringLiteral("peid"), selection.PeId);
            project.SetParam(
                QStringLiteral("TotalStart"),
                DateTimeText(DMMain->QryVelunPeriods->AsDateTime(QStringLiteral("START_DATE"))));
            project.SetParam(
                QStringLiteral("TotalEnd"),
                DateTimeText(DMMain->QryVelunPeriods->AsDateTime(QStringLiteral("END_DATE"))));
        }
        FReportRows = std::make_unique<TRvQueryRows>(*FReportCursor);
        SetPracticeParams();
    }
    // The cursors live for this print only, whatever way it ends.
    FbQuery patient(*DMMain->Transaction, PatientSql);
    patient.setParam(QStringLiteral("paid"), selection.PaId);
    TRvQueryRows patientRows(patient);
    DMMain->FPatientCursor = &patientRows;
    // Declared after patient and patientRows, so it is destroyed before them, and the data
    // module's pointer to the local rows is cleared while they still exist.
    struct TCursorRelease {
        TVuqPrinter &Printer;
        TRvQueryRows *Patient;
        ~TCursorRelease()
        {
            // Only this print's own pointer is taken back; one set by somebody else in the
            // meantime stays.
            if (DMMain && DMMain->FPatientCursor == Patient)
                DMMain->FPatientCursor = nullptr;
            // The rows go before the cursor they were made from.
            Printer.FReportRows.reset();
            Printer.FReportCursor.reset();
        }
    } release{*this, &patientRows};

    TRvPrintJob job;
    job.ReportName = RptVuqMeasures;
    job.PdfFileName =
        PdfVuqFileName(selection.PatientNo, selection.PeriodStart, PdfVuqMeasuresSuffix);
    const TsiLang *lang = FFrame.siLang;
    // The German text is the fallback, both without a translator and for an id that it does not
    // know.
    const auto text = [lang](const char *id, const char *german) {
        return lang ? lang->GetTextOrDefault(QLatin1String(id), QString::fromUtf8(german))
                    : QString::fromUtf8(german);
    };
    const QString created1 = text("IDS_27", "Adobe Acrobat Datei ");
    const QString created2 = text("IDS_28", " wurde korrekt erstellt. ");
    job.PdfMessage = [created1, created2](const QString &file) {
        return created1 + file + created2;
    };
    job.PdfCheckCaption = text("IDS_29", "Anzeigen");
    // Must run while "release" is alive, because drawing the report reads from the cursors opened
    // above.
    FLastResult = DMMain->RvSystem->Execute(job);
}

TVuqPrinter *AttachVuqPrinting(TFraVelunEdit &frame)
{
    // A printer that is already a direct child of the frame is used again, so a second call does
    // not add another one.
    auto *printer = frame.findChild<TVuqPrinter *>(QString(), Qt::FindDirectChildrenOnly);
    if (!printer)
        printer = new TVuqPrinter(frame);
    // The function stays in the frame and may outlast the printer; the guarded pointer is then
    // null and the print call does nothing.
    QPointer<TVuqPrinter> guarded(printer);
    frame.OnPrintMeasures = [guarded] {
        if (guarded)
            guarded->ActPrintExecute();
    };
    return printer;
}
