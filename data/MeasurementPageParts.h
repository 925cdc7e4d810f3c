// Parts both measurement page controllers (24-hour recorder and home monitor) build the same way:
// the splitter with the readings on the left and the periods on the right, the grids' look, the
// action buttons under the periods, the period's title and the exclude flag of a reading.
//
//     Splitter1 = BuildPageSplitter(this, BuildClientPanel(), BuildPeriodsPanel());
//     PreparePeriodsGrid(GrdPeriods);          // then the page's own delegate and events
//     PrepareMeasuresGrid(GrdVuqMeasures);
//     if (ToggleReadingExclude(*DMMain, meId)) // stored; the page reads its rows again
//         ...
#pragma once

#include <QColor>
#include <QList>
#include <QString>

class QAction;
class QDateTime;
class QObject;
class QSplitter;
class QTableView;
class QToolButton;
class QWidget;
class DataModule;

// The pale yellow of the grids.
QColor PageGridColor();
// Gives the grid's cells the pale yellow.
void PaintGridColour(QTableView *grid);

// An action with its object name and caption.
QAction *MakePageAction(const QString &name, const QString &caption, QObject *parent);
// A text button of the periods panel that shows and runs the action (none: an empty button that
// gets its action later).
QToolButton *MakePageButton(const QString &name, QAction *action, QWidget *parent);

// Read-only whole-row selection, one row at a time, a pop-up menu on request, the last column
// filling the grid.
void PrepareGrid(QTableView *grid);
// PrepareGrid, no row indicator, bold column titles.
void PreparePeriodsGrid(QTableView *grid);
// PrepareGrid, the fixed-pitch font, the row indicator 25 wide and right-aligned, the grid colour.
void PrepareMeasuresGrid(QTableView *grid);

// The periods grid over the buttons, in the panel (which gets the layout).
void LayOutPeriodsPanel(QWidget *panel, QTableView *grid, const QList<QToolButton *> &buttons);
// The periods grid's columns as wide as their titles and the texts of the first `rows` rows
// need, and the panel at least as wide as those columns side by side (210 at the least), so that
// neither titles nor dates are cut. Called whenever the grid has got its stored widths.
void FitPeriodsPanel(QWidget *panel, QTableView *grid, int rows);
// The splitter named "Splitter1" filling the page: the client panel takes the width, the periods
// panel keeps 210.
QSplitter *BuildPageSplitter(QWidget *page, QWidget *client, QWidget *periods);

// The user's short date of the date-time.
QString PageDateText(const QDateTime &dateTime);
// "<start>-<end>" in the user's short dates: the title of a period in the views and printouts.
QString PeriodTitleText(const QDateTime &start, const QDateTime &end);

// Stores the opposite of the reading's exclude flag as the database holds it now (not as a grid
// shows it), in a transaction of its own. A database error is rolled back and shown (the
// database refuses to exclude the last reading of a period, whose start and end follow its
// readings); false then, and nothing changed.
bool ToggleReadingExclude(DataModule &dm, int meId);
