// The home-monitor PP profile (view index 2).
#pragma once

#include "HomeProfileView.h"

#include <QPointer>

class HomePulsePressureProfileView : public HomeProfileView
{
    Q_OBJECT

public:
    explicit HomePulsePressureProfileView(QWidget *owner = nullptr);

    ProfileChart *CrtPP;
    QLabel *LblPPXPos;
    QLabel *LblPPYPos;

public slots:
    void CrtPPMouseMove(const QPoint &pos);
};

// The view on the main window's home-monitor tab, kept for the whole run.
extern QPointer<HomePulsePressureProfileView> FraVuqProfilePP;
