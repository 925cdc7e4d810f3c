// The texts a grid shows that its columns cut, measured apart from the program's own fitting:
// titles in the header's font with the header's margins (and the sort arrow's room on the sorted
// column), cells in the grid's font with the item view's text margins.
//
//     EXPECT_EQ(CutGridTexts(*grid, rows, [&](const QModelIndex &i) { return Shown(i); }),
//               QStringList());
#pragma once

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStringList>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <functional>

// cellText gives the text a cell shows (the model's display text when empty). Each cut text comes
// back as "title: text needs n, has m".
inline QStringList CutGridTexts(const QTableView &grid, int rows,
                                const std::function<QString(const QModelIndex &)> &cellText = {})
{
    QStringList cut;
    const QAbstractItemModel *model = grid.model();
    if (!model)
        return {QStringLiteral("no model")};
    const QHeaderView *header = grid.horizontalHeader();
    const QStyle *style = grid.style();
    const int headerMargin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int arrow = style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
    const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    const QFontMetrics titleMetrics(header->font());
    const QFontMetrics cellMetrics(grid.font());
    const auto check = [&](const QString &title, const QString &text, int needed, int has) {
        if (needed > has)
            cut << QStringLiteral("%1: %2 needs %3, has %4").arg(title, text).arg(needed).arg(has);
    };
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const int has = header->sectionSize(column);
        const QString title = model->headerData(column, Qt::Horizontal).toString();
        int titleNeeds = titleMetrics.horizontalAdvance(title) + 2 * headerMargin;
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == column)
            titleNeeds += arrow + headerMargin;
        check(title, title, titleNeeds, has);
        for (int row = 0; row < std::min(rows, model->rowCount()); ++row) {
            const QModelIndex index = model->index(row, column);
            const QString text = cellText ? cellText(index) : index.data().toString();
            check(title, text, cellMetrics.horizontalAdvance(text) + 2 * textMargin, has);
        }
    }
    return cut;
}
