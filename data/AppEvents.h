// The program's window messages: one QEvent type per message, numbered as WM_USER + n, so that
// WM_USER + n is QEvent::User + n. A message carries wParam and lParam; lParam is the sending
// view where a view sends to its controller, else empty.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

constexpr QEvent::Type WmUser(int n)
{
    return QEvent::Type(int(QEvent::User) + n);
}

constexpr QEvent::Type WM_BACKTOPATIENTS = WmUser(1);
constexpr QEvent::Type WM_UPDATECHARTTITLES = WmUser(2);
constexpr QEvent::Type WM_MEASUREMENTSTARTED = WmUser(3);
constexpr QEvent::Type WM_MEASUREMENTENDED = WmUser(4);
constexpr QEvent::Type WM_GDTIMPORT = WmUser(5);
constexpr QEvent::Type WM_FILTERCHOSEN = WmUser(6);
constexpr QEvent::Type WM_REFPERIODCHOSEN = WmUser(7);
constexpr QEvent::Type WM_SETTINGSCHANGED = WmUser(8);
constexpr QEvent::Type WM_TIMEWINDOWCHOSEN = WmUser(9);
constexpr QEvent::Type WM_PRINTPROFILE = WmUser(10);
constexpr QEvent::Type WM_TIMESCOPECHOSEN = WmUser(14);
constexpr QEvent::Type WM_SHOWPULSE = WmUser(16);
constexpr QEvent::Type WM_PARTIALCHANGED = WmUser(17);
constexpr QEvent::Type WM_DATERANGECHANGED = WmUser(18);
constexpr QEvent::Type WM_MODIFYPERIOD = WmUser(19);
constexpr QEvent::Type WM_RESETREFERENCE = WmUser(20);
constexpr QEvent::Type WM_SAFETYPROBLEM = WmUser(21);
constexpr QEvent::Type WM_REFRESHPWV = WmUser(24);
constexpr QEvent::Type WM_SHOWTESTSETTINGS = WmUser(25);

// One window message with its two parameters.
class AppEvent : public QEvent
{
public:
    explicit AppEvent(QEvent::Type type, qintptr wParam = 0, QObject *lParam = nullptr)
        : QEvent(type), WParam(wParam), LParam(lParam)
    {
    }

    const qintptr WParam;
    const QPointer<QObject> LParam;
};

// Queues the message for the receiver (PostMessage); nothing happens without a receiver.
inline bool PostWindowMessage(QObject *receiver, QEvent::Type type, qintptr wParam = 0,
                              QObject *lParam = nullptr)
{
    if (!receiver)
        return false;
    QCoreApplication::postEvent(receiver, new AppEvent(type, wParam, lParam));
    return true;
}

// Delivers the message at once and returns when the receiver has handled it (SendMessage).
inline bool SendWindowMessage(QObject *receiver, QEvent::Type type, qintptr wParam = 0,
                              QObject *lParam = nullptr)
{
    if (!receiver)
        return false;
    AppEvent event(type, wParam, lParam);
    QCoreApplication::sendEvent(receiver, &event);
    return true;
}
