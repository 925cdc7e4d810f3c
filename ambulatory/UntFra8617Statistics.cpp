/*
 * Shows the statistics of one recording period as an HTML page above a bar with the day and night
 * start times. ShowStatistics() picks the no-data page or reads limits and values from the
 * database, has the page template filled in, and passes the result to ShowPage(), which keeps a
 * copy and displays it. The two buttons do no work here: they post a message with the view index
 * to the edit window.
 */
#include "UntFra8617Statistics.h"
#include "FormBuilders.h"

#include "DataModule.h"
#include "PeriodStarts.h"
#include "ProgramSupport.h"
#include "StatisticsTemplate.h"
#include "Translation.h"
#include "UntStat8617Page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

QPointer<TFra8617Statistics> Fra8617Statistics;

namespace
{

const QString FormTable = QStringLiteral("Fra8617Statistics");
const QString NoTime = QStringLiteral("--:--");

// Ends the wait cursor on every way out of the fill.
struct TWaitScope {
    TWaitScope() { BeginWait(); }
    ~TWaitScope() { EndWait(); }
    // A copy would call EndWait() a second time for a single BeginWait().
    TWaitScope(const TWaitScope &) = delete;
    TWaitScope &operator=(const TWaitScope &) = delete;
};

} // namespace

TFra8617Statistics::TFra8617Statistics(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("Fra8617Statistics"));
    // The widgets must exist before the translator is applied to this frame. Without DMMain the
    // translator gets a null dispatcher.
    BuildFrame();
    siLang = new FormTranslator(FormTable, this, DMMain ? DMMain->siLangDispatcher : nullptr);
    siLang->Apply();
}

void TFra8617Statistics::BuildFrame()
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
            &TFra8617Statistics::BtnModifyPeriodClick);
    connect(BtnPrint, &QPushButton::clicked, this, &TFra8617Statistics::BtnPrintClick);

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
    // A click on a link must not make the browser load another page in place of the statistics.
    WebBrowser->setOpenLinks(false);
    auto *client = new QVBoxLayout(PnlClient);
    client->setContentsMargins(0, 0, 0, 0);
    client->addWidget(WebBrowser);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch factor gives all spare height to the page; the bar below stays at its fixed 51
    // pixels.
    layout->addWidget(PnlClient, 1);
    layout->addWidget(PnlBottom);
}

TStat8617Texts TFra8617Statistics::Texts() const
{
    // Built anew for each page, so a page takes the texts that siLang holds at that moment.
    return TStat8617Texts::FromLang(siLang);
}

void TFra8617Statistics::ShowStatistics(int periodId)
{
    // Id 0 means that no period is chosen. This test comes before the DMMain check because the
    // no-data page needs no database.
    if (periodId == 0) {
        ShowPage(FillNoData8617Page(HtmlNoData8617(), Texts()));
        return;
    }
    if (!DMMain)
        return;

    const QString timeFormat = QStringLiteral("HH:mm");
    // The start times come from the current row of Qry8617Periods, whereas the values below are
    // selected by periodId. The caller must therefore have the query standing on that same period.
    const PeriodStartTimes starts = CurrentPeriodStarts(*DMMain->Qry8617Periods);
    LblDayStart->setText(starts.DayStart.toString(timeFormat));
    LblNightStart->setText(starts.NightStart.toString(timeFormat));

    TWaitScope wait;
    BpLimits limits; // a limit without its settings row has its default
    DMMain->ReadRecorderLimits(limits);
    const TStat8617Values values = ReadStat8617Values(*DMMain->Transaction, periodId, limits);
    ShowPage(FillStat8617Page(HtmlStat8617(), values, PeriodTitle, Texts()));
}

void TFra8617Statistics::ShowPage(const QString &page)
{
    // The page goes to the browser as text: no file in a folder that other users can write to.
    FPageHtml = page;
    WebBrowser->setHtml(page);
}

void TFra8617Statistics::BtnPrintClick()
{
    PostWindowMessage(Fra8617EditHandle, WM_PRINTPROFILE, ViewIndex, this);
}

void TFra8617Statistics::BtnModifyPeriodClick()
{
    PostWindowMessage(Fra8617EditHandle, WM_MODIFYPERIOD, ViewIndex, this);
}
