#include "TextFit.h"

#include <QAbstractItemDelegate>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <algorithm>

int FitColumnsToTexts(QTableView *grid, int rows)
{
    const QAbstractItemModel *model = grid ? grid->model() : nullptr;
    if (!model)
        return 0;
    QHeaderView *header = grid->horizontalHeader();
    rows = std::clamp(rows, 0, model->rowCount());
    QStyleOptionViewItem option;
    option.initFrom(grid->viewport());
    option.font = grid->font();
    option.fontMetrics = QFontMetrics(option.font);
    // The grid draws its lines inside the cells' room.
    const int gridLine = grid->showGrid() ? 1 : 0;
    int lastShown = -1;
    for (int visual = header->count() - 1; visual >= 0 && lastShown < 0; --visual)
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            lastShown = header->logicalIndex(visual);
    int total = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        int needed = header->sectionSizeHint(column);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = model->index(row, column);
            if (const QAbstractItemDelegate *delegate = grid->itemDelegateForIndex(index))
                needed = std::max(needed, delegate->sizeHint(option, index).width() + gridLine);
        }
        // A stretching last column takes what its texts need as its own width: the header
        // gives it that width back whenever the columns do not fill the grid.
        const bool stretched = column == lastShown && header->stretchLastSection();
        if (stretched || header->sectionSize(column) < needed)
            header->resizeSection(column, needed);
        total += stretched ? needed : header->sectionSize(column);
    }
    return total;
}

int GridWidthFor(const QTableView *grid, int columns)
{
    if (!grid)
        return 0;
    int width = columns + 2 * grid->frameWidth();
    if (!grid->verticalHeader()->isHidden())
        width += grid->verticalHeader()->sizeHint().width();
    return width + grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
}

int TitleBarWidth(const QWidget *window)
{
    if (!window)
        return 0;
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    // Window managers commonly set the title in bold; measuring bold never falls short.
    font.setBold(true);
    const int text = QFontMetrics(font).horizontalAdvance(window->windowTitle());
    const QStyle *style = window->style();
    // The icon on the left, close, maximise and minimise on the right, each a title bar high.
    const int button = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    const int margin = style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, window);
    return text + 4 * button + 2 * margin;
}

void FitWindowToTitle(QWidget *window)
{
    if (!window)
        return;
    const int width = TitleBarWidth(window);
    if (window->minimumWidth() < width)
        window->setMinimumWidth(std::min(width, window->maximumWidth()));
}
