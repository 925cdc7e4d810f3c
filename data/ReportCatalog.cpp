/*
 * Looks up report factories, parameters and data connections by name and draws the selected report
 * on a page target. SelectReport builds the layout object that PrepareDevice, Render and
 * RenderToImages then work on, so it has to come first. The layout receives the catalog itself and
 * reads parameters and connections while it draws, which means both must be set before Render.
 * Report and connection names are upper-cased for the lookup, while parameter names must match
 * exactly.
 */
#include "ReportCatalog.h"

#include "ReportCanvas.h"
#include "ReportDataSources.h"
#include "Translation.h"

#include <QPagedPaintDevice>

ReportCatalog::ReportCatalog(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("RvProject"));
}

ReportCatalog::~ReportCatalog() = default;

void ReportCatalog::RegisterReport(const QString &name, ReportFactory factory)
{
    const QString key = name.toUpper();
    // Registering "RPTA" after "RptA" replaces the factory but keeps the single entry "RptA" in
    // the list.
    if (!m_factories.contains(key))
        m_names.append(name);
    m_factories.insert(key, std::move(factory));
}

bool ReportCatalog::HasReport(const QString &name) const
{
    return m_factories.contains(name.toUpper());
}

QStringList ReportCatalog::ReportNames() const
{
    return m_names;
}

bool ReportCatalog::SelectReport(const QString &name)
{
    // The old layout is destroyed before the lookup, so a pointer from SelectedReport() dies here
    // even when the same name is selected again.
    m_selected.reset();
    m_selectedName.clear();
    const auto factory = m_factories.constFind(name.toUpper());
    // An empty std::function would throw when called, so it counts as an unknown report.
    if (factory == m_factories.constEnd() || !*factory)
        return false;
    m_selected = (*factory)();
    if (!m_selected)
        return false;
    m_selectedName = name;
    return true;
}

void ReportCatalog::SetParam(const QString &name, const QString &value)
{
    m_params.insert(name, value);
}

QString ReportCatalog::GetParam(const QString &name) const
{
    return m_params.value(name);
}

void ReportCatalog::ClearParams()
{
    m_params.clear();
}

void ReportCatalog::RegisterConnection(DataConnection *connection)
{
    // The object name is read only here; renaming the connection later leaves it under its old
    // key.
    if (connection)
        m_connections.insert(connection->objectName().toUpper(), connection);
}

DataConnection *ReportCatalog::Connection(const QString &name) const
{
    // Null for an unknown name and also for a connection destroyed since, because the QPointer
    // clears itself.
    return m_connections.value(name.toUpper()).data();
}

void ReportCatalog::PrepareDevice(QPagedPaintDevice &device, bool setPaperSize) const
{
    if (!m_selected)
        return;
    if (setPaperSize)
        device.setPageSize(m_selected->PageSize());
    device.setPageOrientation(m_selected->Orientation());
}

bool ReportCatalog::Render(PageTarget &target)
{
    if (!m_selected || !target.IsActive())
        return false;
    ReportCanvas canvas(target, m_selected->MarginsMM());
    m_selected->Render(canvas, *this);
    // Draws the last footer for the layouts, so their own Render leaves Finish out.
    canvas.Finish();
    return true;
}

QVector<QImage> ReportCatalog::RenderToImages(int dpi)
{
    if (!m_selected)
        return {};
    // The layout swaps the sides for landscape (A4 becomes 297 x 210 mm). Its margins stay zero
    // because the canvas applies the report's margins.
    const QPageLayout layout(m_selected->PageSize(), m_selected->Orientation(), QMarginsF());
    ImageTarget target(layout.fullRect(QPageLayout::Millimeter).size(), dpi);
    Render(target);
    target.Finish();
    return target.Pages();
}

// ---- shared parts of the layouts ----------------------------------------------------------------

namespace
{

QString DmText(const FormTranslator *dmLang, const QString &id, const QString &german)
{
    return dmLang ? dmLang->GetTextOrDefault(id, german) : german;
}

// German labels of the patient columns, for a missing table.
QString DefaultPatientLabel(const QString &column)
{
    static const QHash<QString, QString> labels = {{"PatName", "Name"},
                                                   {"PatNo", "Pat.-Nr."},
                                                   {"Birthday", "Geburtsdatum"},
                                                   {"InsNo", "Versicherten-Nr."},
                                                   {"Street", QString::fromUtf8("Straße")},
                                                   {"PLZCity", "Ort"},
                                                   {"Size", QString::fromUtf8("Größe")},
                                                   {"Weight", "Gewicht"},
                                                   {"Sex", "Geschlecht"},
                                                   {"Remarks", "Bemerkung"}};
    // An unlisted column is labelled with its own name.
    return labels.value(column, column);
}

} // namespace

void DrawPatientHeader(ReportCanvas &canvas, ReportCatalog &project, const FormTranslator *dmLang)
{
    DataConnection *patients = project.Connection(QStringLiteral("RvConPatients"));
    if (!patients)
        return;
    const QVector<ReportColumn> columns = patients->GetCols();
    patients->ForEachRow([&](const QVariantList &row) {
        QVector<QPair<QString, QString>> lines;
        // Cells pair with columns by index, and a row shorter than the column list simply ends the
        // loop.
        for (int i = 0; i < columns.size() && i < row.size(); ++i) {
            const QString value = row.at(i).toString();
            if (value.trimmed().isEmpty())
                continue;
            const QString &column = columns.at(i).Name;
            lines.append(
                {DmText(dmLang, QStringLiteral("RvPatient.") + column, DefaultPatientLabel(column)),
                 value});
        }
        canvas.LabelValueRows(lines, 35);
        return false; // the header shows one patient
    });
}

QString PageNoFormat(const FormTranslator *dmLang)
{
    // The %1 must survive translation, since the canvas puts the page number there.
    return DmText(dmLang, QStringLiteral("RvPage.PageNo"), QStringLiteral("Seite %1"));
}
