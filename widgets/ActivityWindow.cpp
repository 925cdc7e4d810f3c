/*
 * Builds a small fixed-size window with a label and a moving bar, both children that Qt deletes
 * with it. The position is worked out at each show, so it follows an owner that has moved since.
 */
#include "ActivityWindow.h"

#include "StandardControls.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

ActivityWindow::ActivityWindow(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setFixedSize(440, 80);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    Label1 = new QLabel(QStringLiteral("Initialisierung AV8617..."), this);
    Label1->setGeometry(20, 12, 400, 21);

    Bar = new ActivityBar(this);
    Bar->setGeometry(20, 40, 400, 21);
    Bar->SetColor(QColor(0, 0, 255));
    Bar->SetBarWidth(12);
    Bar->SetUpdateMsec(50);
    Bar->SetSpeed(6);
}

void ActivityWindow::showEvent(QShowEvent *event)
{
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect area =
        owner ? owner->frameGeometry() : QGuiApplication::primaryScreen()->availableGeometry();
    // At 440 by 80 the top left corner lies 220 left of and 40 above the centre.
    move(area.center() - QPoint(width() / 2, height() / 2));
    QDialog::showEvent(event);
}
