/*
 * Shows the statistics page of the home readings in a text browser with a print button below it.
 * ShowStatistics gathers the scope, the day and night hours and the limits from DMMain, has the
 * values read and the template filled, and passes the page to ShowPage, which also keeps a copy.
 * PeriodTitle is only read here, so it must be set before ShowStatistics is called. Printing is
 * just posted as a message to FraVelunEditHandle.
 */
#include "HomeStatisticsTab.h"
#include "FormBuilders.h"

#include "AppEvents.h"
#include "DataModule.h"
#include "HomeStatistics.h"
#include "PeriodStarts.h"
#include "ProgramSupport.h"
#include "Translation.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

QPointer<HomeStatisticsTab> FraVuqStatistics;

namespace
{

const QString FormTable = QStringLiteral("FraVuqStatistics");

// Ends the wait cursor on every way out of the fill.
struct WaitScope {
    WaitScope() { BeginWait(); }
    ~WaitScope() { EndWait(); }
    // A copy would call EndWait a second time for a single BeginWait.
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;
};

QDateTime Midnight(const QDate &day)
{
    return QDateTime(day, QTime(0, 0));
}

} // namespace

HomeStatisticsTab::HomeStatisticsTab(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("FraVuqStatistics"));
    BuildFrame();
    siLang = new FormTranslator(FormTable, this, DMMain ? DMMain->siLangDispatcher : nullptr);
    siLang->Apply();
}

void HomeStatisticsTab::BuildFrame()
{
    PnlBottom = new QWidget(this);
    PnlBottom->setObjectName(QStringLiteral("PnlBottom"));
    PnlBottom->setFixedHeight(51);
    BtnPrint = MakeButton(QStringLiteral("BtnPrint"), QStringLiteral("&Drucken..."), PnlBottom);
    connect(BtnPrint, &QPushButton::clicked, this, &HomeStatisticsTab::BtnPrintClick);
    auto *bottom = new QHBoxLayout(PnlBottom);
    bottom->setContentsMargins(8, 2, 8, 2);
    bottom->addStretch();
    bottom->addWidget(BtnPrint, 0, Qt::AlignTop | Qt::AlignRight);

    PnlClient = new QWidget(this);
    PnlClient->setObjectName(QStringLiteral("PnlClient"));
    WebBrowser = new QTextBrowser(PnlClient);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    // Otherwise a click on a link would make the browser leave the statistics page.
    WebBrowser->setOpenLinks(false);
    auto *client = new QVBoxLayout(PnlClient);
    client->setContentsMargins(0, 0, 0, 0);
    client->addWidget(WebBrowser);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PnlClient, 1);
    layout->addWidget(PnlBottom);
}

HomeStatisticsTexts HomeStatisticsTab::Texts() const
{
    return HomeStatisticsTexts::FromLang(siLang);
}

void HomeStatisticsTab::ShowStatistics(int periodId, bool partial, const QDate &firstDay,
                                       const QDate &dayAfterLast)
{
    // Tested before DMMain, because the no-data page needs only the template and the texts and so
    // also appears without a data module.
    if (periodId == 0) {
        ShowPage(FillNoDataVuqPage(HtmlNoDataVelun(), Texts()));
        return;
    }
    if (!DMMain)
        return;

    // Declared before the first database access, so the cursor is restored even when a statement
    // throws FbError.
    WaitScope wait;
    HomeStatisticsScope scope;
    scope.PeriodId = periodId;
    scope.Partial = partial;
    if (partial) {
        // Needed only for a date range; for a single period PatientId stays 0 and Params does not
        // use it.
        scope.PatientId = DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID"));
        scope.From = Midnight(firstDay);
        scope.To = Midnight(dayAfterLast);
    }
    // The hours come from the current period also in date-range mode.
    const PeriodStartTimes starts = CurrentPeriodStarts(*DMMain->QryVelunPeriods);
    const int dayStart = starts.DayStart.hour();
    const int nightStart = starts.NightStart.hour();

    BpLimits limits; // a limit without its settings row has its default
    DMMain->ReadMonitorLimits(limits);
    // The values are complete before ShowPage is reached, so an error here leaves both the browser
    // and m_pageHtml unchanged.
    const HomeStatistics values = ReadStatVuqValues(*DMMain->Transaction, scope, limits);
    ShowPage(FillStatVuqPage(HtmlStatVelun(), values, PeriodTitle, dayStart, nightStart, Texts()));
}

void HomeStatisticsTab::ShowPage(const QString &page)
{
    // The page goes to the browser as text: no file in a folder that other users can write to.
    m_pageHtml = page;
    WebBrowser->setHtml(page);
}

void HomeStatisticsTab::BtnPrintClick()
{
    // The value 3 follows the profile views' 0 to 2 in the same message.
    PostWindowMessage(FraVelunEditHandle, WM_PRINTPROFILE, ViewIndex, this);
}
