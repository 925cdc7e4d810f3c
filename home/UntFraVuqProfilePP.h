// The home-monitor PP profile (view index 2).
#pragma once

#include "UntFraVuqProfile.h"

#include <QPointer>

class TFraVuqProfilePP : public TFraVuqProfile
{
    Q_OBJECT

public:
    explicit TFraVuqProfilePP(QWidget *owner = nullptr);

    ProfileChart *CrtPP;
    QLabel *LblPPXPos;
    QLabel *LblPPYPos;

public slots:
    void CrtPPMouseMove(const QPoint &pos);
};

// The view on the main window's home-monitor tab, kept for the whole run.
extern QPointer<TFraVuqProfilePP> FraVuqProfilePP;
