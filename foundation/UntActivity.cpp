/*
 * Builds a fixed-size frameless dialog with a caption above an activity bar and centres it
 * whenever it is shown.
 */
#include "UntActivity.h"

#include "QelCmpStandard.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

TFrmActivity::TFrmActivity(QWidget *owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setFixedSize(440, 80);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    Label1 = new QLabel(QStringLiteral("Initialisierung AV8617..."), this);
    Label1->setGeometry(20, 12, 400, 21);

    ActivityBar = new TZekActivityBar(this);
    ActivityBar->setGeometry(20, 40, 400, 21);
    ActivityBar->SetColor(QColor(0, 0, 255));
    ActivityBar->SetBarWidth(12);
    ActivityBar->SetUpdateMsec(50);
    ActivityBar->SetSpeed(6);
}

void TFrmActivity::showEvent(QShowEvent *event)
{
    // The parent may be a widget inside a window, so its top-level window is used; without a
    // parent the primary screen serves.
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect area =
        owner ? owner->frameGeometry() : QGuiApplication::primaryScreen()->availableGeometry();
    // A centre of (500, 400) puts the 440 by 80 window at (280, 360).
    move(area.center() - QPoint(width() / 2, height() / 2));
    QDialog::showEvent(event);
}
