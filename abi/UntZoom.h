// One stored cuff profile enlarged: pulse level over time, and pulse level over cuff pressure
// (highest pressure on the left). "Rohdaten" shows the samples as a table.
#pragma once

#include <QDialog>
#include <QList>
#include <QPointF>

class QAction;
class QTabWidget;
class TCuffChart;
class DataModule;
class TOszProfile;

class TFrmZoom : public QDialog
{
    Q_OBJECT

public:
    TFrmZoom(DataModule *dm, TOszProfile &profile, QWidget *owner = nullptr);

    // The bars as (x, level × factor): x in seconds since the first sample, and x the cuff
    // pressure in mmHg.
    QList<QPointF> FTimeBars, FPressureBars;
    QString Title;
    QTabWidget *PgcZoom;
    TCuffChart *CrtProfile, *CrtAbsolute;
    QAction *ActRawData;

protected:
    void done(int result) override;

private:
    DataModule *FDM;
    TOszProfile &FProfile;
};

int ShowZoom(QWidget *owner, DataModule *dm, TOszProfile &profile);
