// The home-monitor SysDia profile (view index 0).
#pragma once

#include "UntFraVuqProfile.h"

#include <QPointer>

class TFraVuqProfileSysDia : public TFraVuqProfile
{
    Q_OBJECT

public:
    explicit TFraVuqProfileSysDia(QWidget *owner = nullptr);

    ProfileChart *CrtSysDia;
    QLabel *LblSysDiaXPos;
    QLabel *LblSysDiaYPos;

public slots:
    void CrtSysDiaMouseMove(const QPoint &pos);
};

// The view on the main window's home-monitor tab, kept for the whole run.
extern QPointer<TFraVuqProfileSysDia> FraVuqProfileSysDia;
