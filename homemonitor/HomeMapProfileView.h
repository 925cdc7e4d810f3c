// The home-monitor Map profile (view index 1).
#pragma once

#include "HomeProfileView.h"

#include <QPointer>

class HomeMapProfileView : public HomeProfileView
{
    Q_OBJECT

public:
    explicit HomeMapProfileView(QWidget *owner = nullptr);

    ProfileChart *CrtMap;
    QLabel *LblMapXPos;
    QLabel *LblMapYPos;

public slots:
    void CrtMapMouseMove(const QPoint &pos);
};

// The view on the main window's home-monitor tab, kept for the whole run.
extern QPointer<HomeMapProfileView> FraVuqProfileMap;
