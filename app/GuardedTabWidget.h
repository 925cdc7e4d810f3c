// The main window's page control: a tab widget that asks before the user changes the page and
// reports the change afterwards, like a page control's OnChanging and OnChange. Pages set from
// code (SetActivePage, and tab visibility) change silently.
//
//     connect(pgc, &GuardedTabWidget::Changing, this, [](int leaving, bool &allow) { ... });
//     connect(pgc, &GuardedTabWidget::Change, this, [pgc] { ... pgc->currentIndex() ... });
//     pgc->SetActivePage(0);   // neither Changing nor Change
#pragma once

#include <QTabWidget>

class GuardedTabWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit GuardedTabWidget(QWidget *parent = nullptr);

    // Shows the page without asking and without reporting the change.
    void SetActivePage(int index);
    void SetActivePage(QWidget *page) { SetActivePage(indexOf(page)); }
    // Shows or hides a page's tab without asking; a hidden current page gives way silently.
    void SetPageVisible(int index, bool visible);
    void SetPageVisible(QWidget *page, bool visible) { SetPageVisible(indexOf(page), visible); }

signals:
    // The user is about to leave the page `leaving`; clear allowChange to stay on it. The page
    // being left is still the current one while this runs.
    void Changing(int leaving, bool &allowChange);
    // The user changed the page; currentIndex() is the new one.
    void Change();

private:
    void CurrentChanged(int index);
    void SetSilently(int index);

    int m_shown = -1; // the page the user sees
    bool m_silent = false;
};
