/*
 * Routes application messages to the pages and supplies the default page factory. A custom event
 * arriving at a MainPage goes through event() to the virtual WindowMessage, which a frame
 * overrides to react. The factory methods return placeholders, or null for the live measurement
 * and the device service, until a derived factory overrides them.
 */
#include "MainPages.h"

#include "PagePlaceholders.h"

#include <QAbstractAxis>
#include <QAbstractSeries>
#include <QAction>
#include <QChart>

// ---- MainPage ----------------------------------------------------------------------------------

MainPage::MainPage(QWidget *parent) : QWidget(parent) {}

// Held in a QPointer, so GdtExportAction() gives null once the action is destroyed.
void MainPage::SetGdtExportAction(QAction *action)
{
    m_gdtExportAction = action;
}

bool MainPage::event(QEvent *event)
{
    // Both bounds are exclusive. The cast then picks out AppEvents, and other custom events fall
    // through to QWidget.
    if (event->type() > QEvent::User && event->type() < QEvent::MaxUser) {
        if (const auto *message = dynamic_cast<const AppEvent *>(event)) {
            WindowMessage(*message);
            return true;
        }
    }
    return QWidget::event(event);
}

// Ignores the message, yet event() still reports it as handled.
void MainPage::WindowMessage(const AppEvent &) {}

// ---- MainPageFactory ---------------------------------------------------------------------------

MainPageFactory::~MainPageFactory() = default;

MeasListPage *MainPageFactory::CreateFraMeas(QWidget *parent)
{
    return new MeasListPlaceholder(parent);
}

AmbulatoryEditPage *MainPageFactory::CreateFra8617Edit(QWidget *parent)
{
    return new AmbulatoryPagePlaceholder(parent);
}

// The kind is ignored: all three views get the same placeholder class, which also serves
// CreateFraVuqProfile.
ProfilePage *MainPageFactory::CreateFra8617Profile(ProfileKind, QWidget *parent)
{
    return new ProfilePlaceholder(parent);
}

AmbulatoryStatisticsPage *MainPageFactory::CreateFra8617Statistics(QWidget *parent)
{
    return new AmbulatoryStatisticsPlaceholder(parent);
}

HomeMonitorEditPage *MainPageFactory::CreateFraVelunEdit(QWidget *parent)
{
    return new HomeMonitorPagePlaceholder(parent);
}

HomeProfilePage *MainPageFactory::CreateFraVuqProfile(ProfileKind, QWidget *parent)
{
    return new ProfilePlaceholder(parent);
}

HomeStatisticsPage *MainPageFactory::CreateFraVuqStatistics(QWidget *parent)
{
    return new HomeStatisticsPlaceholder(parent);
}

// Callers must check for null before using the page.
LiveMeasPage *MainPageFactory::CreateFraViewMeas(QWidget *)
{
    return nullptr;
}

HidDeviceService *MainPageFactory::CreateDeviceService(QObject *)
{
    return nullptr;
}
