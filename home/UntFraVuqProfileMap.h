// The home-monitor Map profile (view index 1).
#pragma once

#include "UntFraVuqProfile.h"

#include <QPointer>

class TFraVuqProfileMap : public TFraVuqProfile
{
    Q_OBJECT

public:
    explicit TFraVuqProfileMap(QWidget *owner = nullptr);

    ProfileChart *CrtMap;
    QLabel *LblMapXPos;
    QLabel *LblMapYPos;

public slots:
    void CrtMapMouseMove(const QPoint &pos);
};

// The view on the main window's home-monitor tab, kept for the whole run.
extern QPointer<TFraVuqProfileMap> FraVuqProfileMap;
