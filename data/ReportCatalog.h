// The report project: the named reports of the program and their parameters and data
// connections. A report is a class that draws itself with QPainter on a ReportCanvas, so one report
// serves the printer, the preview, PDF files and images alike.
//
// A printing unit registers its layouts once (RegisterReport("RptPatientSheet", factory)) and its
// data connections (RegisterConnection), then for each print selects the report by name, sets the
// parameters (texts) and hands the print to the report system (ReportOutput, ReportOutput.h).
//
//     class BillingListReport : public Report
//     {
//         void Render(ReportCanvas &canvas, ReportCatalog &project) override
//         {
//             canvas.SetHeader([&](ReportCanvas &c) { c.Title(project.GetParam("ClApp")); });
//             canvas.SetStandardFooter(project.GetParam("ClStart"), PageNoFormat(dmLang));
//             QVector<QStringList> rows;
//             project.Connection("RvConCalcList")->ForEachRow([&](const QVariantList &row) {
//                 rows.append({row[0].toString(), row[1].toString(), row[2].toString()});
//                 return true;
//             });
//             canvas.Table({{"Name", 90}, {"Pat.-Nr.", 30}, {"Anzahl", 20, Qt::AlignRight}}, rows);
//         }
//     };
#pragma once

#include <QHash>
#include <QImage>
#include <QMarginsF>
#include <QObject>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class QPagedPaintDevice;
class ReportCanvas;
class DataConnection;
class PageTarget;
class ReportCatalog;
class FormTranslator;

// One report layout. Render draws every page; it reads the data connections from their first row
// on (DataConnection::ForEachRow), so that a report can be drawn again for the PDF or when the
// preview repaints.
class Report
{
public:
    virtual ~Report() = default;

    virtual void Render(ReportCanvas &canvas, ReportCatalog &project) = 0;

    virtual QPageSize PageSize() const { return QPageSize(QPageSize::A4); }
    virtual QPageLayout::Orientation Orientation() const { return QPageLayout::Portrait; }
    // Margins of the printed area in millimetres (header and footer go into top and bottom).
    virtual QMarginsF MarginsMM() const { return QMarginsF(20, 15, 15, 18); }
};

using ReportFactory = std::function<std::unique_ptr<Report>()>;

class ReportCatalog : public QObject
{
    Q_OBJECT
public:
    explicit ReportCatalog(QObject *parent = nullptr);
    ~ReportCatalog() override;

    // ---- reports ----
    void RegisterReport(const QString &name, ReportFactory factory);
    bool HasReport(const QString &name) const;
    QStringList ReportNames() const;
    // Selects a report by name (names compare without regard to case, as the project file did);
    // false, and no report selected, when the project has none of that name.
    bool SelectReport(const QString &name);
    QString SelectedReportName() const { return m_selectedName; }
    Report *SelectedReport() const { return m_selected.get(); }

    // ---- parameters: texts by name, kept until changed ----
    void SetParam(const QString &name, const QString &value);
    QString GetParam(const QString &name) const;
    void ClearParams();

    // ---- data connections, found by their object names; not owned ----
    void RegisterConnection(DataConnection *connection);
    DataConnection *Connection(const QString &name) const;

    // ---- drawing the selected report ----
    // Gives a printer or PDF writer the report's page format (the paper size only where
    // setPaperSize is true: a printer keeps its own paper).
    void PrepareDevice(QPagedPaintDevice &device, bool setPaperSize) const;
    // Draws all pages of the selected report; false when none is selected or the target could
    // not be painted (no printer, unwritable file).
    bool Render(PageTarget &target);
    // All pages of the selected report as images (tests, thumbnails); empty when none selected.
    QVector<QImage> RenderToImages(int dpi = 96);

private:
    QHash<QString, ReportFactory> m_factories; // key: upper-cased name
    QStringList m_names;
    QString m_selectedName;
    std::unique_ptr<Report> m_selected;
    QHash<QString, QString> m_params;
    QHash<QString, QPointer<DataConnection>> m_connections; // key: upper-cased name
};

// The patient block of the printouts: label and value lines of the first row of RvConPatients,
// leaving out empty values. The labels come from the data module's table (RvPatient.<column>).
void DrawPatientHeader(ReportCanvas &canvas, ReportCatalog &project, const FormTranslator *dmLang);
// The page number text of the footers, "Seite %1", in the active language.
QString PageNoFormat(const FormTranslator *dmLang);
