// The MAP profile: mean arterial pressure over time (view index 1); the controller sets the title.
#pragma once

#include "UntFra8617Profile.h"

#include <QPointer>

class TFra8617ProfileMap : public TFra8617Profile
{
    Q_OBJECT

public:
    explicit TFra8617ProfileMap(QWidget *owner = nullptr);

    ProfileChart *CrtMap;
    QLabel *LblMapXPos;
    QLabel *LblMapYPos;

public slots:
    void CrtMapMouseMove(const QPoint &pos);
};

// The view on the main window's tab, kept for the whole run.
extern QPointer<TFra8617ProfileMap> Fra8617ProfileMap;
