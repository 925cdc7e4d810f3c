// The MAP profile: mean arterial pressure over time (view index 1); the controller sets the title.
#pragma once

#include "AmbulatoryProfileView.h"

#include <QPointer>

class AmbulatoryMapProfileView : public AmbulatoryProfileView
{
    Q_OBJECT

public:
    explicit AmbulatoryMapProfileView(QWidget *owner = nullptr);

    ProfileChart *CrtMap;
    QLabel *LblMapXPos;
    QLabel *LblMapYPos;

public slots:
    void CrtMapMouseMove(const QPoint &pos);
};

// The view on the main window's tab, kept for the whole run.
extern QPointer<AmbulatoryMapProfileView> Fra8617ProfileMap;
