// The PP profile: pulse pressure over time (view index 2); the controller sets the title.
#pragma once

#include "AmbulatoryProfileView.h"

#include <QPointer>

class AmbulatoryPulsePressureProfileView : public AmbulatoryProfileView
{
    Q_OBJECT

public:
    explicit AmbulatoryPulsePressureProfileView(QWidget *owner = nullptr);

    ProfileChart *CrtPP;
    QLabel *LblPPXPos;
    QLabel *LblPPYPos;

public slots:
    void CrtPPMouseMove(const QPoint &pos);
};

// The view on the main window's tab, kept for the whole run.
extern QPointer<AmbulatoryPulsePressureProfileView> Fra8617ProfilePP;
