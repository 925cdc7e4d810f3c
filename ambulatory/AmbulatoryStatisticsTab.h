// The statistics tab of the 24-hour page: the statistics of one stored period (counts, minimum,
// average, maximum, standard deviation and share above the limit of systolic and diastolic
// pressure, pulse, MAP and PP for the whole period, its day and its night, the morning surge and
// the day/night deviations), filled into the built-in template and shown in a text browser.
//
//     Fra8617Statistics->PeriodTitle = title;             // written by the page controller
//     Fra8617Statistics->ShowStatistics(peId);            // 0: the no-data page
//
// The buttons post WM_PRINTPROFILE and WM_MODIFYPERIOD (wParam 3, lParam this frame) to the page
// controller (Fra8617EditHandle).
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QTextBrowser;
class FormTranslator;
struct AmbulatoryStatisticsTexts;

class AmbulatoryStatisticsTab : public QWidget
{
    Q_OBJECT

public:
    // The view index of the statistics in WM_PRINTPROFILE and WM_MODIFYPERIOD.
    static constexpr int ViewIndex = 3;

    explicit AmbulatoryStatisticsTab(QWidget *owner = nullptr);

    // Fills the page for the 24-hour period with this pe_id and shows it; 0 shows the no-data
    // page. The day and night start labels show the current row of DMMain->Qry8617Periods.
    // Database errors throw FbError; the browser then keeps its page.
    void ShowStatistics(int periodId);

    // The period's start and end as the Sys/Dia profile's title shows them.
    QString PeriodTitle;

    // The page last handed to the browser.
    const QString &PageHtml() const { return m_pageHtml; }
    // The page texts in the active language.
    AmbulatoryStatisticsTexts Texts() const;

    QWidget *PnlBottom;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *LblDayStart;
    QLabel *LblNightStart;
    QPushButton *BtnModifyPeriod;
    QPushButton *BtnPrint;
    QWidget *PnlClient;
    QTextBrowser *WebBrowser;
    FormTranslator *siLang;

public slots:
    void BtnPrintClick();
    void BtnModifyPeriodClick();

private:
    void BuildFrame();
    void ShowPage(const QString &page);

    QString m_pageHtml;
};

// The one statistics frame of the main window, kept for the whole run.
extern QPointer<AmbulatoryStatisticsTab> Fra8617Statistics;
