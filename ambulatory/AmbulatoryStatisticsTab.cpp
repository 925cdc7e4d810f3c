/*
 * Shows the statistics of one period in a text browser, above a bar with the day and night start
 * and two buttons. The constructor builds the widgets, then translates them; after that
 * ShowStatistics drives everything: it reads the starts and limits through DMMain, has the values
 * read and the template filled, and hands the finished HTML to ShowPage. The frame prints and
 * edits nothing itself: its buttons post messages to the page controller. PeriodTitle is set from
 * outside and must be current before each ShowStatistics call.
 */
#include "AmbulatoryStatisticsTab.h"
#include "FormBuilders.h"

#include "AmbulatoryStatistics.h"
#include "DataModule.h"
#include "PeriodStarts.h"
#include "ProgramSupport.h"
#include "StatisticsTemplate.h"
#include "Translation.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

QPointer<AmbulatoryStatisticsTab> Fra8617Statistics;

namespace
{

const QString FormTable = QStringLiteral("Fra8617Statistics");
const QString NoTime = QStringLiteral("--:--");

// Ends the wait cursor on every way out of the fill.
struct WaitScope {
    WaitScope() { BeginWait(); }
    ~WaitScope() { EndWait(); }
    // A copy would call EndWait a second time for a single BeginWait.
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;
};

} // namespace

AmbulatoryStatisticsTab::AmbulatoryStatisticsTab(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("Fra8617Statistics"));
    BuildFrame();
    // Comes after BuildFrame, since the translator works on widgets that must already exist.
    // Without a data module it gets no dispatcher.
    siLang = new FormTranslator(FormTable, this, DMMain ? DMMain->siLangDispatcher : nullptr);
    siLang->Apply();
}

void AmbulatoryStatisticsTab::BuildFrame()
{
    PnlBottom = new QWidget(this);
    PnlBottom->setObjectName(QStringLiteral("PnlBottom"));
    PnlBottom->setFixedHeight(51);
    Label1 = MakeLabel(QStringLiteral("Label1"), QStringLiteral("Beginn Tagperiode"), PnlBottom);
    Label2 = MakeLabel(QStringLiteral("Label2"), QStringLiteral("Beginn Nachtperiode"), PnlBottom);
    LblDayStart = MakeLabel(QStringLiteral("LblDayStart"), NoTime, PnlBottom);
    LblNightStart = MakeLabel(QStringLiteral("LblNightStart"), NoTime, PnlBottom);
    BtnModifyPeriod =
        MakeButton(QStringLiteral("BtnModifyPeriod"), QStringLiteral("Ändern"), PnlBottom);
    BtnPrint = MakeButton(QStringLiteral("BtnPrint"), QStringLiteral("&Drucken..."), PnlBottom);
    connect(BtnModifyPeriod, &QPushButton::clicked, this,
            &AmbulatoryStatisticsTab::BtnModifyPeriodClick);
    connect(BtnPrint, &QPushButton::clicked, this, &AmbulatoryStatisticsTab::BtnPrintClick);

    auto *times = new QGridLayout;
    times->addWidget(Label1, 0, 0);
    times->addWidget(LblDayStart, 0, 1);
    times->addWidget(Label2, 1, 0);
    times->addWidget(LblNightStart, 1, 1);
    auto *bottom = new QHBoxLayout(PnlBottom);
    bottom->setContentsMargins(8, 2, 8, 2);
    bottom->addLayout(times);
    bottom->addWidget(BtnModifyPeriod);
    bottom->addStretch();
    bottom->addWidget(BtnPrint, 0, Qt::AlignTop | Qt::AlignRight);

    PnlClient = new QWidget(this);
    PnlClient->setObjectName(QStringLiteral("PnlClient"));
    WebBrowser = new QTextBrowser(PnlClient);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    // A click on a link in the page must not make the browser load something else in its place.
    WebBrowser->setOpenLinks(false);
    auto *client = new QVBoxLayout(PnlClient);
    client->setContentsMargins(0, 0, 0, 0);
    client->addWidget(WebBrowser);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch gives all spare height to the page; the bottom bar keeps its fixed 51 pixels.
    layout->addWidget(PnlClient, 1);
    layout->addWidget(PnlBottom);
}

AmbulatoryStatisticsTexts AmbulatoryStatisticsTab::Texts() const
{
    return AmbulatoryStatisticsTexts::FromLang(siLang);
}

void AmbulatoryStatisticsTab::ShowStatistics(int periodId)
{
    // Handled before the DMMain check because the no-data page needs no database. The start labels
    // keep what they showed.
    if (periodId == 0) {
        ShowPage(FillNoData8617Page(HtmlNoData8617(), Texts()));
        return;
    }
    if (!DMMain)
        return;

    const QString timeFormat = QStringLiteral("HH:mm");
    // The starts come from the current row of the periods query, not from periodId, so the caller
    // must have that row on the same period.
    const PeriodStartTimes starts = CurrentPeriodStarts(*DMMain->Qry8617Periods);
    LblDayStart->setText(starts.DayStart.toString(timeFormat));
    LblNightStart->setText(starts.NightStart.toString(timeFormat));

    // Its destructor also runs when a read throws; ShowPage is then never reached.
    WaitScope wait;
    BpLimits limits; // a limit without its settings row has its default
    DMMain->ReadRecorderLimits(limits);
    const AmbulatoryStatistics values = ReadStat8617Values(*DMMain->Transaction, periodId, limits);
    ShowPage(FillStat8617Page(HtmlStat8617(), values, PeriodTitle, Texts()));
}

void AmbulatoryStatisticsTab::ShowPage(const QString &page)
{
    // The page goes to the browser as text: no file in a folder that other users can write to.
    m_pageHtml = page;
    WebBrowser->setHtml(page);
}

void AmbulatoryStatisticsTab::BtnPrintClick()
{
    PostWindowMessage(Fra8617EditHandle, WM_PRINTPROFILE, ViewIndex, this);
}

void AmbulatoryStatisticsTab::BtnModifyPeriodClick()
{
    PostWindowMessage(Fra8617EditHandle, WM_MODIFYPERIOD, ViewIndex, this);
}
