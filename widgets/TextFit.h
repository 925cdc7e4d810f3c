// Sizes taken from the texts they show, measured with the fonts in use, so that captions,
// column titles and cells read whole at any font and in any language:
//
//     const int columns = FitColumnsToTexts(grid, query->FetchedCount()); // after the stored
//     widths panel->setMinimumWidth(GridWidthFor(grid, columns)); // the columns side by side,
//     unscrolled FitWindowToTitle(dialog);                             // the title bar shows the
//     whole title
#pragma once

class QTableView;
class QWidget;

// Widens each visible column of the grid that is narrower than its title (the header's own
// measure, with room for a sort indicator where the header shows one) or than the texts of the
// first `rows` rows as the grid's delegates draw them. Wider columns keep their width. Returns the
// width of the visible columns side by side; a last column that stretches over the rest of the
// grid counts with the width its texts need, not with the width it was stretched to.
int FitColumnsToTexts(QTableView *grid, int rows);

// The width the grid takes to show columns of that total width without scrolling sideways: the
// columns, the row header, the frame and a vertical scroll bar.
int GridWidthFor(const QTableView *grid, int columns);

// The width a window's title bar needs for the whole title: the title in the window title font,
// the icon and the buttons beside it.
int TitleBarWidth(const QWidget *window);
// Gives the window at least that width (a larger minimum and a wider window stay).
void FitWindowToTitle(QWidget *window);
