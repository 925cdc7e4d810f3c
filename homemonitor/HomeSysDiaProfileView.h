// The home-monitor SysDia profile (view index 0).
#pragma once

#include "HomeProfileView.h"

#include <QPointer>

class HomeSysDiaProfileView : public HomeProfileView
{
    Q_OBJECT

public:
    explicit HomeSysDiaProfileView(QWidget *owner = nullptr);

    ProfileChart *CrtSysDia;
    QLabel *LblSysDiaXPos;
    QLabel *LblSysDiaYPos;

public slots:
    void CrtSysDiaMouseMove(const QPoint &pos);
};

// The view on the main window's home-monitor tab, kept for the whole run.
extern QPointer<HomeSysDiaProfileView> FraVuqProfileSysDia;
