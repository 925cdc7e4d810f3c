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
    if (!FFactories.contains(key))
        FNames.append(name);
    FFactories.insert(key, std::move(factory));
}

bool ReportCatalog::HasReport(const QString &name) const
{
    return FFactories.contains(name.toUpper());
}

QStringList ReportCatalog::ReportNames() const
{
    return FNames;
}

bool ReportCatalog::SelectReport(const QString &name)
{
    FSelected.reset();
    FSelectedName.clear();
    const auto factory = FFactories.constFind(name.toUpper());
    if (factory == FFactories.constEnd() || !*factory)
        return false;
    FSelected = (*factory)();
    if (!FSelected)
        return false;
    FSelectedName = name;
    return true;
}

void ReportCatalog::SetParam(const QString &name, const QString &value)
{
    FParams.insert(name, value);
}

QString ReportCatalog::GetParam(const QString &name) const
{
    return FParams.value(name);
}

void ReportCatalog::ClearParams()
{
    FParams.clear();
}

void ReportCatalog::RegisterConnection(DataConnection *connection)
{
    if (connection)
        FConnections.insert(connection->objectName().toUpper(), connection);
}

DataConnection *ReportCatalog::Connection(const QString &name) const
{
    return FConnections.value(name.toUpper()).data();
}

void ReportCatalog::PrepareDevice(QPagedPaintDevice &device, bool setPaperSize) const
{
    if (!FSelected)
        return;
    if (setPaperSize)
        device.setPageSize(FSelected->PageSize());
    device.setPageOrientation(FSelected->Orientation());
}

bool ReportCatalog::Render(PageTarget &target)
{
    if (!FSelected || !target.IsActive())
        return false;
    ReportCanvas canvas(target, FSelected->MarginsMM());
    FSelected->Render(canvas, *this);
    canvas.Finish();
    return true;
}

QVector<QImage> ReportCatalog::RenderToImages(int dpi)
{
    if (!FSelected)
        return {};
    const QPageLayout layout(FSelected->PageSize(), FSelected->Orientation(), QMarginsF());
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
    return DmText(dmLang, QStringLiteral("RvPage.PageNo"), QStringLiteral("Seite %1"));
}
