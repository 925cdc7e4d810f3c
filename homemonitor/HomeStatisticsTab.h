// The statistics tab of the home-monitor page: the statistics of one home period, or of all home
// readings of the patient in a date range, filled into the built-in template and shown in a text
// browser.
//
//     FraVuqStatistics->PeriodTitle = title;                       // written by the controller
//     FraVuqStatistics->ShowStatistics(peId, partial, from, to);   // peId 0: the no-data page
//
// The print button posts WM_PRINTPROFILE (wParam 3, lParam this frame) to FraVelunEditHandle.
#pragma once

#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>

class QPushButton;
class QTextBrowser;
class FormTranslator;
struct HomeStatisticsTexts;

class HomeStatisticsTab : public QWidget
{
    Q_OBJECT

public:
    // The view index of the statistics in WM_PRINTPROFILE.
    static constexpr int ViewIndex = 3;

    explicit HomeStatisticsTab(QWidget *owner = nullptr);

    // Fills the page for the home period with this pe_id, or with partial for the current patient
    // of DMMain->QryPatients from the first day up to the day after the last day (not included
    // beyond its midnight); the morning and afternoon hours come from the current row of
    // DMMain->QryVelunPeriods. Period 0 shows the no-data page, also with partial. Database
    // errors throw FbError; the browser then keeps its page.
    void ShowStatistics(int periodId, bool partial, const QDate &firstDay,
                        const QDate &dayAfterLast);

    // The first and last day shown, as the Sys/Dia profile's title shows them.
    QString PeriodTitle;

    // The page last handed to the browser.
    const QString &PageHtml() const { return m_pageHtml; }
    // The page texts in the active language.
    HomeStatisticsTexts Texts() const;

    QWidget *PnlBottom;
    QPushButton *BtnPrint;
    QWidget *PnlClient;
    QTextBrowser *WebBrowser;
    FormTranslator *siLang;

public slots:
    void BtnPrintClick();

private:
    void BuildFrame();
    void ShowPage(const QString &page);

    QString m_pageHtml;
};

// The one statistics frame of the main window's home-monitor tab, kept for the whole run.
extern QPointer<HomeStatisticsTab> FraVuqStatistics;
