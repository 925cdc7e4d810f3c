/*
 * Free functions that build and style the grids, buttons and splitter of a page, format its dates
 * and flip a reading's exclude flag in the database. The splitter and FitPeriodsPanel share one
 * panel width. LayOutPeriodsPanel should run before FitPeriodsPanel, which reads the margins from
 * the panel's layout.
 */
#include "MeasurementPageParts.h"

#include "DataModule.h"
#include "DbErrorTexts.h"
#include "FbError.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "GridQuery.h"
#include "TextFit.h"

#include <QAction>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

// The periods panel's design width.
constexpr int PeriodsPanelWidth = 210;

} // namespace

QColor PageGridColor()
{
    return QColor(253, 252, 234);
}

void PaintGridColour(QTableView *grid)
{
    // Works on a copy of the grid's palette and changes Base alone, so text and selection colours
    // stay.
    QPalette palette = grid->palette();
    palette.setColor(QPalette::Base, PageGridColor());
    grid->setPalette(palette);
}

QAction *MakePageAction(const QString &name, const QString &caption, QObject *parent)
{
    auto *action = new QAction(caption, parent);
    action->setObjectName(name);
    return action;
}

QToolButton *MakePageButton(const QString &name, QAction *action, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The default action gives the button its text and enabled state and is triggered by a click.
    if (action)
        button->setDefaultAction(action);
    return button;
}

void PrepareGrid(QTableView *grid)
{
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The grid then only emits customContextMenuRequested; the page must connect to it for a menu
    // to appear.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    grid->horizontalHeader()->setStretchLastSection(true);
}

void PreparePeriodsGrid(QTableView *grid)
{
    PrepareGrid(grid);
    grid->verticalHeader()->hide();
    QFont titleFont = grid->horizontalHeader()->font();
    titleFont.setBold(true);
    grid->horizontalHeader()->setFont(titleFont);
}

void PrepareMeasuresGrid(QTableView *grid)
{
    PrepareGrid(grid);
    QFont font(QStringLiteral("Courier New"));
    // Where Courier New is not installed, the hint steers Qt to another typewriter font, which
    // keeps figures aligned.
    font.setStyleHint(QFont::TypeWriter);
    grid->setFont(font);
    QHeaderView *indicator = grid->verticalHeader();
    indicator->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    indicator->setMinimumWidth(25);
    PaintGridColour(grid);
}

void LayOutPeriodsPanel(QWidget *panel, QTableView *grid, const QList<QToolButton *> &buttons)
{
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 0, 4, 4);
    // The stretch gives spare height to the grid; the buttons keep theirs.
    layout->addWidget(grid, 1);
    for (QToolButton *button : buttons)
        layout->addWidget(button);
}

void FitPeriodsPanel(QWidget *panel, QTableView *grid, int rows)
{
    const int columns = FitColumnsToTexts(grid, rows);
    const QMargins margins = panel->layout() ? panel->layout()->contentsMargins() : QMargins();
    // With margins of 4 on either side, a grid needing 240 makes the minimum 248; one needing 180
    // comes to 188 and is raised to 210.
    panel->setMinimumWidth(std::max(PeriodsPanelWidth, GridWidthFor(grid, columns) +
                                                           margins.left() + margins.right()));
}

QSplitter *BuildPageSplitter(QWidget *page, QWidget *client, QWidget *periods)
{
    constexpr int periodsWidth = PeriodsPanelWidth;
    auto *splitter = new QSplitter(Qt::Horizontal, page);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    // The order sets the indexes used below: 0 is the client, 1 the periods. The splitter becomes
    // the parent of both.
    splitter->addWidget(client);
    splitter->addWidget(periods);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    // A page 800 wide starts as 590 and 210; on later resizing the stretch factors give the change
    // to the client.
    splitter->setSizes({page->width() - periodsWidth, periodsWidth});
    // The page must not have a layout yet, as Qt will not install a second one.
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    return splitter;
}

QString PageDateText(const QDateTime &dateTime)
{
    return QLocale().toString(dateTime.date(), GridQuery::ShortDateFormat());
}

QString PeriodTitleText(const QDateTime &start, const QDateTime &end)
{
    return PageDateText(start) + QLatin1Char('-') + PageDateText(end);
}

bool ToggleReadingExclude(DataModule &dm, int meId)
{
    const QString current = dm.SelectOneString(
        QStringLiteral("select exclude from single_measures where me_id = :meid"),
        {{QStringLiteral("meid"), meId}});
    // "0" becomes 1; any other text, an empty one included, becomes 0.
    const int exclude = current.trimmed() == QLatin1String("0") ? 1 : 0;
    try {
        // Declared inside the try block, so it is already gone when the handler shows the error
        // and is not held open while the user reads it. The query comes after it and is therefore
        // destroyed first.
        FbTransaction transaction(*dm.Connection, FbIsolation::Concurrency);
        FbQuery update(transaction, QStringLiteral("update single_measures set exclude = :excl "
                                                   "where me_id = :meid"));
        update.setParam(QStringLiteral("excl"), exclude).setParam(QStringLiteral("meid"), meId);
        update.execute();
        transaction.commit();
    } catch (const FbError &error) {
        // Rolled back on the way out.
        ShowDbError(error);
        return false;
    }
    return true;
}
