// The PP profile: pulse pressure over time (view index 2); the controller sets the title.
#pragma once

#include "UntFra8617Profile.h"

#include <QPointer>

class TFra8617ProfilePP : public TFra8617Profile
{
    Q_OBJECT

public:
    explicit TFra8617ProfilePP(QWidget *owner = nullptr);

    ProfileChart *CrtPP;
    QLabel *LblPPXPos;
    QLabel *LblPPYPos;

public slots:
    void CrtPPMouseMove(const QPoint &pos);
};

// The view on the main window's tab, kept for the whole run.
extern QPointer<TFra8617ProfilePP> Fra8617ProfilePP;
