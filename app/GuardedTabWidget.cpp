#include "GuardedTabWidget.h"

#include <QScopedValueRollback>
#include <QTabBar>

GuardedTabWidget::GuardedTabWidget(QWidget *parent) : QTabWidget(parent)
{
    connect(this, &QTabWidget::currentChanged, this, &GuardedTabWidget::CurrentChanged);
}

void GuardedTabWidget::SetSilently(int index)
{
    const QScopedValueRollback<bool> silent(m_silent, true);
    setCurrentIndex(index);
    m_shown = currentIndex();
}

void GuardedTabWidget::SetActivePage(int index)
{
    if (index >= 0 && index < count())
        SetSilently(index);
}

void GuardedTabWidget::SetPageVisible(int index, bool visible)
{
    if (index < 0 || index >= count())
        return;
    const QScopedValueRollback<bool> silent(m_silent, true);
    setTabVisible(index, visible);
    // The tab bar's keyboard navigation skips disabled tabs, but not hidden ones. Only the tab is
    // disabled: the page itself keeps its state.
    tabBar()->setTabEnabled(index, visible);
    m_shown = currentIndex();
}

void GuardedTabWidget::CurrentChanged(int index)
{
    if (m_silent) {
        m_shown = index;
        return;
    }
    const int leaving = m_shown;
    if (index == leaving)
        return;
    // A hidden page is never entered.
    if (index >= 0 && !isTabVisible(index)) {
        SetSilently(leaving);
        return;
    }
    // The tab bar has already switched. Go back to the page being left before asking, so that
    // the page the user may not enter is never painted (a message box runs an event loop).
    if (leaving >= 0 && leaving < count())
        SetSilently(leaving);
    bool allow = true;
    if (leaving >= 0)
        emit Changing(leaving, allow);
    if (!allow)
        return;
    SetSilently(index);
    emit Change();
}
