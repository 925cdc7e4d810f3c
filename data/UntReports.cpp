/*
 * Keeps the registered reports, parameters and data connections of a project and renders the
 * selected report. SelectReport() must succeed first; without a selection PrepareDevice() does
 * nothing and Render() returns false. Render() hands the project itself to the report, which can
 * read parameters and connections from it while drawing.
 */
#include "UntReports.h"

#include "UntReportData.h"
#include "UntReportPage.h"

#include <QPagedPaintDevice>

TRvProject::TRvProject(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("RvProject"));
}

TRvProject::~TRvProject() = default;

void TRvProject::RegisterReport(const QString &name, TRvReportFactory factory)
{
    // Lookups use the upper-case name, while FNames keeps the first spelling and the order of
    // registration. Registering a name again replaces only the factory.
    const QString key = name.toUpper();
    if (!FFactories.contains(key))
        FNames.append(name);
    FFactories.insert(key, std::move(factory));
}

bool TRvProject::HasReport(const QString &name) const
{
    return FFactories.contains(name.toUpper());
}

QStringList TRvProject::ReportNames() const
{
    return FNames;
}

bool TRvProject::SelectReport(const QString &name)
{
    // The old selection goes first, so a failed call leaves no report selected.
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

void TRvProject::SetParam(const QString &name, const QString &value)
{
    FParams.insert(name, value);
}

QString TRvProject::GetParam(const QString &name) const
{
    return FParams.value(name);
}

void TRvProject::ClearParams()
{
    FParams.clear();
}

void TRvProject::RegisterConnection(TRvDataConnection *connection)
{
    // The key is the object name at this moment; a later rename is not followed.
    if (connection)
        FConnections.insert(connection->objectName().toUpper(), connection);
}

TRvDataConnection *TRvProject::Connection(const QString &name) const
{
    return FConnections.value(name.toUpper()).data();
}

void TRvProject::PrepareDevice(QPagedPaintDevice &device, bool setPaperSize) const
{
    if (!FSelected)
        return;
    if (setPaperSize)
        device.setPageSize(FSelected->PageSize());
    device.setPageOrientation(FSelected->Orientation());
}

bool TRvProject::Render(TRvPageTarget &target)
{
    if (!FSelected || !target.IsActive())
        return false;
    TRvCanvas canvas(target, FSelected->MarginsMM());
    FSelected->Render(canvas, *this);
    canvas.Finish();
    return true;
}

QVector<QImage> TRvProject::RenderToImages(int dpi)
{
    if (!FSelected)
        return {};
    // fullRect() already follows the orientation: A4 landscape gives 297 x 210 mm. The margins are
    // zero here because Render() passes the report's own to the canvas.
    const QPageLayout layout(FSelected->PageSize(), FSelected->Orientation(), QMarginsF());
    TRvImageTarget target(layout.fullRect(QPageLayout::Millimeter).size(), dpi);
    Render(target);
    target.Finish();
    return target.Pages();
}
