/*
 * Shows the home-monitor statistics as an HTML page in a text browser with a print button below.
 * ShowStatistics turns a period or a date range into a scope, reads the values and limits for it,
 * and fills the page template. PeriodTitle is used here but not set here, so it has to be in place
 * before ShowStatistics is called. Printing is passed on to the home-monitor page by message.
 */
#include "UntFraVuqStatistics.h"
#include "FormBuilders.h"

#include "AppEvents.h"
#include "DataModule.h"
#include "PeriodStarts.h"
#include "ProgramSupport.h"
#include "Translation.h"
#include "UntStatVuqPage.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

QPointer<TFraVuqStatistics> FraVuqStatistics;

namespace
{

const QString FormTable = QStringLiteral("FraVuqStatistics");

// Ends the wait cursor on every way out of the fill.
struct TWaitScope {
    TWaitScope() { BeginWait(); }
    ~TWaitScope() { EndWait(); }
    // A copy would call EndWait a second time for a single BeginWait, so copying is ruled out.
    TWaitScope(const TWaitScope &) = delete;
    TWaitScope &operator=(const TWaitScope &) = delete;
};

QDateTime Midnight(const QDate &day)
{
    return QDateTime(day, QTime(0, 0));
}

} // namespace

TFraVuqStatistics::TFraVuqStatistics(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("FraVuqStatistics"));
    BuildFrame();
    // The translator comes after BuildFrame, because the widgets it works on must exist by then.
    siLang = new FormTranslator(FormTable, this, DMMain ? DMMain->siLangDispatcher : nullptr);
    siLang->Apply();
}

void TFraVuqStatistics::BuildFrame()
{
    PnlBottom = new QWidget(this);
    PnlBottom->setObjectName(QStringLiteral("PnlBottom"));
    PnlBottom->setFixedHeight(51);
    BtnPrint = MakeButton(QStringLiteral("BtnPrint"), QStringLiteral("&Drucken..."), PnlBottom);
    connect(BtnPrint, &QPushButton::clicked, this, &TFraVuqStatistics::BtnPrintClick);
    auto *bottom = new QHBoxLayout(PnlBottom);
    bottom->setContentsMargins(8, 2, 8, 2);
    bottom->addStretch();
    bottom->addWidget(BtnPrint, 0, Qt::AlignTop | Qt::AlignRight);

    PnlClient = new QWidget(this);
    PnlClient->setObjectName(QStringLiteral("PnlClient"));
    WebBrowser = new QTextBrowser(PnlClient);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    // A click on a link must not replace the statistics page in the browser.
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

TStatVuqTexts TFraVuqStatistics::Texts() const
{
    return TStatVuqTexts::FromLang(siLang);
}

void TFraVuqStatistics::ShowStatistics(int periodId, bool partial, const QDate &firstDay,
                                       const QDate &dayAfterLast)
{
    // Checked before the mode: without a period the no-data page appears for a date range too.
    if (periodId == 0) {
        ShowPage(FillNoDataVuqPage(HtmlNoDataVelun(), Texts()));
        return;
    }
    if (!DMMain)
        return;

    TWaitScope wait;
    TStatVuqScope scope;
    scope.PeriodId = periodId;
    scope.Partial = partial;
    if (partial) {
        scope.PatientId = DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID"));
        scope.From = Midnight(firstDay);
        // The upper bound is the midnight that ends the last day: for 1 to 3 March, dayAfterLast
        // is 4 March and To is 4 March 00:00.
        scope.To = Midnight(dayAfterLast);
    }
    // The hours come from the current period also in date-range mode.
    const PeriodStartTimes starts = CurrentPeriodStarts(*DMMain->QryVelunPeriods);
    const int dayStart = starts.DayStart.hour();
    const int nightStart = starts.NightStart.hour();

    BpLimits limits; // a limit without its settings row has its default
    DMMain->ReadMonitorLimits(limits);
    const TStatVuqValues values = ReadStatVuqValues(*DMMain->Transaction, scope, limits);
    ShowPage(FillStatVuqPage(HtmlStatVelun(), values, PeriodTitle, dayStart, nightStart, Texts()));
}

void TFraVuqStatistics::ShowPage(const QString &page)
{
    // The page goes to the browser as text: no file in a folder that other users can write to.
    FPageHtml = page;
    WebBrowser->setHtml(page);
}

void TFraVuqStatistics::BtnPrintClick()
{
    PostWindowMessage(FraVelunEditHandle, WM_PRINTPROFILE, ViewIndex, this);
}
