// The Sys/Dia profile: systolic and diastolic pressure over time (view index 0). The controller
// sets the bottom axis's range (the chosen time window).
#pragma once

#include "UntFra8617Profile.h"

#include <QPointer>

class TFra8617ProfileSysDia : public TFra8617Profile
{
    Q_OBJECT

public:
    explicit TFra8617ProfileSysDia(QWidget *owner = nullptr);

    ProfileChart *CrtSysDia;
    QLabel *LblSysDiaXPos;
    QLabel *LblSysDiaYPos;

public slots:
    void CrtSysDiaMouseMove(const QPoint &pos);
};

// The view on the main window's tab, kept for the whole run.
extern QPointer<TFra8617ProfileSysDia> Fra8617ProfileSysDia;
