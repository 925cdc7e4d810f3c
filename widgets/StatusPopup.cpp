/*
 * Keeps one borderless window that shows a status text while its caller holds the GUI thread.
 * ShowPopupMsg makes the window on first use, keeps it in FrmPopupMsg and afterwards only changes
 * its text, repainting at once instead of waiting for the event loop. SetText derives the window
 * height from the text, and paintEvent draws with the same margins and flags, so the layout
 * constants must change together.
 */
#include "StatusPopup.h"

#include "ProgramSupport.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

QPointer<StatusPopup> FrmPopupMsg;

namespace
{

constexpr int kClientWidth = 400;
constexpr int kTextWidth = 360;
constexpr int kMargin = 20;
constexpr int kMaxTextHeight = 440;
constexpr int kMaxClientHeight = 480;
constexpr int kTextFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

QString PopupText(const QString &text)
{
    QString trimmed = text.trimmed();
    // The pairs go first: replacing single CRs before them would turn one CR LF into two line
    // breaks.
    trimmed.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    trimmed.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return trimmed;
}

void CentreOn(QWidget *popup, const QRect &area)
{
    popup->move(area.center() - QPoint(popup->width() / 2, popup->height() / 2));
}

} // namespace

StatusPopup::StatusPopup(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    resize(392, 70);
}

void StatusPopup::SetText(const QString &text)
{
    m_text = PopupText(text);
    // The rectangle limits only the width; text running past its zero height is still measured. A
    // text 100 high gives a window of 140, one of 441 or more a window of 480.
    const int textHeight =
        QFontMetrics(font()).boundingRect(QRect(0, 0, kTextWidth, 0), kTextFlags, m_text).height();
    setFixedSize(kClientWidth,
                 textHeight > kMaxTextHeight ? kMaxClientHeight : textHeight + 2 * kMargin);
}

void StatusPopup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &pal = palette();
    const int w = width();
    const int h = height();
    painter.fillRect(0, 0, w, 2, pal.color(QPalette::Light));
    painter.fillRect(0, 0, 2, h, pal.color(QPalette::Light));
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(0, h - 1, w - 1, h - 1);
    painter.drawLine(1, h - 2, w - 2, h - 2);
    painter.drawLine(w - 1, 0, w - 1, h - 1);
    painter.drawLine(w - 2, 1, w - 2, h - 2);
    painter.setPen(pal.color(QPalette::ButtonText));
    painter.drawText(rect().adjusted(kMargin, kMargin, -kMargin, -kMargin), kTextFlags, m_text);
}

void StatusPopup::closeEvent(QCloseEvent *event)
{
    // HidePopupMsg is not held up by this, since deleting a widget sends no close event.
    event->ignore();
}

void ShowPopupMsg(const QString &text, QWidget *control)
{
    const bool created = !FrmPopupMsg;
    if (created) {
        FrmPopupMsg = new StatusPopup;
        QWidget *mainForm = MainFormWidget();
        if (mainForm)
            FrmPopupMsg->setFont(mainForm->font());
        // The font must be set before the text is measured, and the resulting size must be known
        // before centring.
        FrmPopupMsg->SetText(text);
        QWidget *centreOn = control ? (mainForm ? mainForm : control->window()) : nullptr;
        CentreOn(FrmPopupMsg, centreOn ? centreOn->frameGeometry()
                                       : QGuiApplication::primaryScreen()->availableGeometry());
    } else {
        FrmPopupMsg->SetText(text);
    }
    FrmPopupMsg->show();
    FrmPopupMsg->raise();
    FrmPopupMsg->repaint();
    // A window shown for the first time needs the event loop once to appear while the caller
    // keeps the GUI thread busy; user input stays queued.
    if (created)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void HidePopupMsg()
{
    // Deleting null does nothing, so a call without a pop-up is harmless; the QPointer becomes
    // null by itself.
    delete FrmPopupMsg.data();
}
