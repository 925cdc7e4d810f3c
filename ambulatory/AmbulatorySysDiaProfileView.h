// The Sys/Dia profile: systolic and diastolic pressure over time (view index 0). The controller
// sets the bottom axis's range (the chosen time window).
#pragma once

#include "AmbulatoryProfileView.h"

#include <QPointer>

class AmbulatorySysDiaProfileView : public AmbulatoryProfileView
{
    Q_OBJECT

public:
    explicit AmbulatorySysDiaProfileView(QWidget *owner = nullptr);

    ProfileChart *CrtSysDia;
    QLabel *LblSysDiaXPos;
    QLabel *LblSysDiaYPos;

public slots:
    void CrtSysDiaMouseMove(const QPoint &pos);
};

// The view on the main window's tab, kept for the whole run.
extern QPointer<AmbulatorySysDiaProfileView> Fra8617ProfileSysDia;
