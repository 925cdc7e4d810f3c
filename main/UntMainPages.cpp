/*
 * Gives the main window's pages their common message handling and supplies a default factory.
 * TMainPage turns application events into WindowMessage calls; its own version ignores the
 * message, and pages override it to react. TMainPageFactory returns placeholder pages, but null
 * for the live measurement page and the device service, so callers have to test those two.
 */
#include "UntMainPages.h"

#include "UntPagePlaceholders.h"

#include <QAbstractAxis>
#include <QAbstractSeries>
#include <QAction>
#include <QChart>

// ---- TMainPage ----------------------------------------------------------------------------------

TMainPage::TMainPage(QWidget *parent) : QWidget(parent) {}

void TMainPage::SetGdtExportAction(QAction *action)
{
    FGdtExportAction = action;
}

bool TMainPage::event(QEvent *event)
{
    // Both bounds are exclusive. Other custom events may use the same range, so the dynamic_cast
    // decides, and anything that is no AppEvent goes on to QWidget.
    if (event->type() > QEvent::User && event->type() < QEvent::MaxUser) {
        if (const auto *message = dynamic_cast<const AppEvent *>(event)) {
            WindowMessage(*message);
            // Counts as handled even if the page ignores the message.
            return true;
        }
    }
    return QWidget::event(event);
}

void TMainPage::WindowMessage(const AppEvent &) {}

// ---- TMainPageFactory ---------------------------------------------------------------------------

TMainPageFactory::~TMainPageFactory() = default;

TMeasListPage *TMainPageFactory::CreateFraMeas(QWidget *parent)
{
    return new TPlaceholderMeasList(parent);
}

T8617EditPage *TMainPageFactory::CreateFra8617Edit(QWidget *parent)
{
    return new TPlaceholder8617Edit(parent);
}

TProfilePage *TMainPageFactory::CreateFra8617Profile(TProfileKind, QWidget *parent)
{
    // One placeholder class serves both profile methods; the kind makes no difference.
    return new TPlaceholderProfile(parent);
}

T8617StatisticsPage *TMainPageFactory::CreateFra8617Statistics(QWidget *parent)
{
    return new TPlaceholder8617Statistics(parent);
}

TVelunEditPage *TMainPageFactory::CreateFraVelunEdit(QWidget *parent)
{
    return new TPlaceholderVelunEdit(parent);
}

TVuqProfilePage *TMainPageFactory::CreateFraVuqProfile(TProfileKind, QWidget *parent)
{
    return new TPlaceholderProfile(parent);
}

TVuqStatisticsPage *TMainPageFactory::CreateFraVuqStatistics(QWidget *parent)
{
    return new TPlaceholderVuqStatistics(parent);
}

TLiveMeasPage *TMainPageFactory::CreateFraViewMeas(QWidget *)
{
    return nullptr;
}

HidDeviceService *TMainPageFactory::CreateDeviceService(QObject *)
{
    return nullptr;
}
