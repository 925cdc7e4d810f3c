// One stored cuff profile enlarged: pulse level over time, and pulse level over cuff pressure
// (highest pressure on the left). "Rohdaten" shows the samples as a table.
#pragma once

#include <QDialog>
#include <QList>
#include <QPointF>

class QAction;
class QTabWidget;
class CuffChart;
class DataModule;
class CuffProfile;

class CuffZoomDialog : public QDialog
{
    Q_OBJECT

public:
    CuffZoomDialog(DataModule *dm, CuffProfile &profile, QWidget *owner = nullptr);

    // The bars as (x, level × factor): x in seconds since the first sample, and x the cuff
    // pressure in mmHg.
    QList<QPointF> TimeBars, PressureBars;
    QString Title;
    QTabWidget *PgcZoom;
    CuffChart *CrtProfile, *CrtAbsolute;
    QAction *ActRawData;

protected:
    void done(int result) override;

private:
    DataModule *m_dm;
    CuffProfile &m_profile;
};

int ShowZoom(QWidget *owner, DataModule *dm, CuffProfile &profile);
