/*
 * Keeps the program-wide state behind settings, form positions, message boxes, the wait cursor and
 * status texts, with the free functions that work on it. InitSettings makes the store that
 * SaveFormPos and LoadFormPos fall back on; on loading, the saved client rectangle is fitted, with
 * its frame, into the free area of a screen. InitMisc fills the hooks MsgBox and MsgBoxDsa, so it
 * has to run before anything calls through them. DefaultMsgBox and the wait functions share one
 * flag that tells whether the override cursor is on at the moment.
 */
#include "ProgramSupport.h"

// ---- settings stores and form positions ---------------------------------------------------------

#include "SettingsStores.h"
#include "StringUtils.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace
{
// The title is a dynamic property of the application object, so it lives exactly as long as that
// object and needs no global string.
const char *const ApplicationTitleProperty = "ostrelApplicationTitle";
} // namespace

QString ApplicationTitle()
{
    const QCoreApplication *application = QCoreApplication::instance();
    const QString title =
        application ? application->property(ApplicationTitleProperty).toString() : QString();
    // An unset property converts to an empty string, so setting an empty title also brings back
    // the application's name.
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

void SetApplicationTitle(const QString &title)
{
    // Without an application object there is nowhere to keep the title and the call does nothing.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->setProperty(ApplicationTitleProperty, title);
}

RegistrySettingsStore *RegSettings = nullptr;
IniSettingsStore *IniSettings = nullptr;

namespace
{

// The pointers are reset after the delete, so a second call, as from InitSettings and later from
// SettingsCleanup, finds nullptr and deletes nothing twice.
void FreeSettings()
{
    delete RegSettings;
    RegSettings = nullptr;
    delete IniSettings;
    IniSettings = nullptr;
}

// Frees the program-wide stores when the program ends.
struct SettingsStoresCleanup {
    ~SettingsStoresCleanup() { FreeSettings(); }
} SettingsCleanup;

// Saving and loading both take their key from here and so always agree on it. A form without an
// object name goes by its class name, which means that two unnamed forms of one class share a
// single stored position.
QString FormPosKey(const SettingsStore &store, const QWidget &form)
{
    QString name = form.objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(form.metaObject()->className());
    return store.FormsSection + QLatin1Char('\r') + name;
}

bool IsSizeable(const QWidget &form)
{
    // Equal minimum and maximum sizes are how Qt expresses a fixed size; the dialog hint is the
    // second way a form can rule out resizing.
    return form.minimumSize() != form.maximumSize() &&
           !form.windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint);
}

// Fits one axis of a window (its frame before and after the client part) into [low, high]: the
// client size shrinks only as far as needed, then the window moves in where it sticks out.
void FitAxis(int low, int high, int before, int after, int &position, int &size, bool sizeable)
{
    // What is left for the client part once the frame is taken off. Example: low 0, high 1000,
    // before 8, after 8 give room 984; a sizeable client of 1200 at position 100 becomes 984, then
    // moves to 1000 - 8 - 984 = 8, where its frame starts at 0.
    const int room = high - low - before - after;
    if (sizeable && size > room)
        size = std::max(room, 1);
    if (position + size + after > high)
        position = high - after - size;
    // Tested last so that the low edge wins: a fixed-size window too big for the area sticks out
    // at the right or bottom, while its left edge and title bar stay within reach.
    if (position - before < low)
        position = low + before;
}

// The screen a rectangle lands on: the one holding its centre, else the one it overlaps most,
// else the primary screen.
QScreen *ScreenOf(const QRect &rect)
{
    if (QScreen *screen = QGuiApplication::screenAt(rect.center()))
        return screen;
    QScreen *best = QGuiApplication::primaryScreen();
    qint64 bestArea = 0;
    // Rectangles that don't meet have an empty intersection with area 0, and the strict comparison
    // then keeps the primary screen. The product is taken in 64 bits so that large rectangles
    // can't overflow an int.
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect common = screen->geometry() & rect;
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = screen;
        }
    }
    return best;
}

QMargins KnownFrame(const QWidget &window)
{
    const QWindow *handle = window.windowHandle();
    // A widget has no window handle until its native window is made, and the margins count only
    // while it is visible; null margins tell FrameAround to look further.
    return handle && window.isVisible() ? handle->frameMargins() : QMargins();
}

// The frame the window manager puts around the form. A form not shown yet has none so far: the
// frame of another shown window stands in for it, or, without one, the style's title bar and
// frame width.
QMargins FrameAround(const QWidget &form)
{
    if (form.windowFlags().testFlag(Qt::FramelessWindowHint))
        return {};
    QMargins frame = KnownFrame(form);
    if (!frame.isNull())
        return frame;
    for (const QWidget *window : QApplication::topLevelWidgets()) {
        if (window == &form || window->windowFlags().testFlag(Qt::FramelessWindowHint))
            continue;
        frame = KnownFrame(*window);
        if (!frame.isNull())
            return frame;
    }
    const QStyle *style = form.style();
    const int side = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &form);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &form);
    // The title bar sits inside the frame's top edge, so the top margin is the sum of both.
    return QMargins(side, title + side, side, side);
}

} // namespace

void InitSettings(const QString &path, bool writeDefaults, const QString &iniFileName)
{
    // Deletes the stores of an earlier call, so code must not hold on to a copy of RegSettings or
    // IniSettings across InitSettings.
    FreeSettings();
    // With an empty path the title is read at this moment, so SetApplicationTitle has to come
    // first if it is to be part of the key.
    const QString keyPath =
        path.isEmpty() ? QLatin1String("Software/Tarnik/") + ApplicationTitle() : path;
    const QString iniFile =
        SettingsIniFileName(iniFileName, QCoreApplication::applicationFilePath(),
                            QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
    IniSettings = new IniSettingsStore(iniFile, writeDefaults);
    RegSettings = new RegistrySettingsStore(keyPath, 1);
}

void SaveFormPos(QWidget *form, SettingsStore *store)
{
    if (!store)
        store = RegSettings;
    if (!store || !form)
        return;
    const Qt::WindowStates states = form->windowState();
    // Minimised is tested first: a maximised window that is minimised at the time is kept as 1,
    // and its maximised state is not recorded.
    const int state = states.testFlag(Qt::WindowMinimized)   ? 1
                      : states.testFlag(Qt::WindowMaximized) ? 2
                                                             : 0;
    // The client area, as LoadFormPos puts it back: a window's frame (x(), y()) is the window
    // manager's and may only be known once the window is shown, so a position taken with the
    // frame and given back without it moves the window by the frame at every start.
    const QRect client = form->geometry();
    // A normal window of 640 by 480 at 120, 80 gives "120,80,640,480,0". LoadFormPos reads these
    // fields by number, counted from 1, so their order must not change.
    const QStringList fields = {QString::number(client.x()), QString::number(client.y()),
                                QString::number(client.width()), QString::number(client.height()),
                                QString::number(state)};
    store->WriteString(FormPosKey(*store, *form), fields.join(QLatin1Char(',')));
}

QRect FitWindowRect(const QRect &client, const QMargins &frame, const QRect &area, bool sizeable)
{
    if (area.isEmpty())
        return client;
    int left = client.x();
    int top = client.y();
    int width = client.width();
    int height = client.height();
    // The high end is one past the last pixel, hence left + width and not QRect::right(), which is
    // one less: an area from 0 with width 1920 ends at 1920 here, while right() gives 1919.
    FitAxis(area.left(), area.left() + area.width(), frame.left(), frame.right(), left, width,
            sizeable);
    FitAxis(area.top(), area.top() + area.height(), frame.top(), frame.bottom(), top, height,
            sizeable);
    return QRect(left, top, width, height);
}

bool LoadFormPos(QWidget *form, SettingsStore *store, const QRect &area)
{
    if (!store)
        store = RegSettings;
    if (!store || !form)
        return false;
    const QString text = store->ReadString(FormPosKey(*store, *form));
    if (text.isEmpty())
        return false;
    const QString comma = QStringLiteral(",");
    int state = GetFieldInt(text, comma, 5);
    // A state outside 0 to 2 counts as normal, so a damaged entry can still supply a position.
    if (state < 0 || state > 2)
        state = 0;
    // Only the three size states are cleared; other bits, such as the active one, stay as they
    // are.
    const Qt::WindowStates kept =
        form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    // The state goes on before the geometry, so that a form which was maximised is back to normal
    // when setGeometry places it.
    form->setWindowState(kept | (state == 1   ? Qt::WindowMinimized
                                 : state == 2 ? Qt::WindowMaximized
                                              : Qt::WindowNoState));
    if (state != 0)
        return true;
    const bool sizeable = IsSizeable(*form);
    // A form of fixed size keeps its present width and height, and only the position comes from
    // the store.
    QRect client(GetFieldInt(text, comma, 1), GetFieldInt(text, comma, 2),
                 sizeable ? GetFieldInt(text, comma, 3) : form->width(),
                 sizeable ? GetFieldInt(text, comma, 4) : form->height());
    // A size the form may not take (under its minimum, say) is what it will get anyway.
    client.setSize(client.size().expandedTo(form->minimumSize()).boundedTo(form->maximumSize()));
    // The screen is looked up with the corrected size, since that decides where the centre lies.
    // If there is no screen at all, the area stays empty and FitWindowRect returns the rectangle
    // as it is.
    QRect available = area;
    if (available.isEmpty())
        if (const QScreen *screen = ScreenOf(client))
            available = screen->availableGeometry();
    client = FitWindowRect(client, FrameAround(*form), available, sizeable);
    form->setGeometry(client); // the client area, as SaveFormPos took it
    return true;
}

// ---- message boxes, wait cursor, status texts ---------------------------------------------------

#include "StatusPopup.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

// An empty std::function throws when called. MsgBoxEx is still empty after InitMisc, so test it
// before use until a form has been installed.
MsgBoxFunc MsgBox;
MsgBoxExFunc MsgBoxEx;
MsgBoxDsaFunc MsgBoxDsa;
int WaitCount = 0;
LinkedStack StatusStack;

namespace
{

// Kept apart from WaitCount because a message box takes the cursor away while waits are still
// open. Qt stacks override cursors, so each one set must be restored exactly once, and this flag
// sees to that.
bool WaitCursorShown = false;

void ShowNormalCursor()
{
    if (WaitCursorShown) {
        QApplication::restoreOverrideCursor();
        WaitCursorShown = false;
    }
}

QMessageBox::Icon MessageBoxIcon(int flags)
{
    switch (flags & 0xF0) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// Pairs a Qt button with the identifier returned for it. The order in the list matters too, as
// MB_DEFBUTTON2 and MB_DEFBUTTON3 pick by position.
struct ButtonChoice {
    QMessageBox::StandardButton Button;
    int Result;
};

QList<ButtonChoice> MessageBoxButtons(int flags)
{
    // Values without a case of their own, MB_OK among them, get a single OK button, so the list is
    // never empty and first() may be called on it.
    switch (flags & 0xF) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT},
                {QMessageBox::Retry, IDRETRY},
                {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {
            {QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
        return {{QMessageBox::Ok, IDOK}};
    }
}

// Before the message-box form is installed: a plain box, the check box left out.
int PlainMsgBoxDsa(const QString &text, const QString &, bool &, int flags, int)
{
    // The caller's check state stays untouched and the options have no effect here.
    return DefaultMsgBox(text, flags, nullptr);
}

} // namespace

int DefaultMsgBox(const QString &text, int flags, QWidget *owner)
{
    // WaitCount keeps its value and the cursor isn't put back after the box; the next BeginWait
    // shows it again.
    ShowNormalCursor();
    QMessageBox box(MessageBoxIcon(flags), ApplicationTitle(), text, QMessageBox::NoButton, owner);
    const QList<ButtonChoice> buttons = MessageBoxButtons(flags);
    for (const ButtonChoice &b : buttons)
        box.addButton(b.Button);
    const int defaultIndex = (flags & 0xF00) == MB_DEFBUTTON2   ? 1
                             : (flags & 0xF00) == MB_DEFBUTTON3 ? 2
                                                                : 0;
    // Flags 0x124 mean Yes and No, a question icon and index 1, so No is the default. An index
    // past the end, such as MB_DEFBUTTON3 with two buttons, falls back to the first.
    box.setDefaultButton(buttons.value(defaultIndex, buttons.first()).Button);
    if ((flags & 0xF000) == MB_SYSTEMMODAL || (flags & 0xF000) == MB_TASKMODAL)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    for (const ButtonChoice &b : buttons)
        if (b.Button == pressed)
            return b.Result;
    // Reached when the box ended without one of the listed buttons; the caller gets IDCANCEL even
    // if the set has no Cancel button.
    return IDCANCEL;
}

void InitMisc()
{
    MsgBox = DefaultMsgBox;
    MsgBoxEx = nullptr;
    MsgBoxDsa = PlainMsgBoxDsa;
    WaitCount = 0;
    ShowNormalCursor();
    StatusStack.Clear();
}

void BeginWait()
{
    ++WaitCount;
    // Tests the flag and not the count. Example: BeginWait gives 1 and shows the cursor, a message
    // box removes it, a nested BeginWait gives 2 and shows it again, and it goes when the second
    // EndWait reaches 0.
    if (!WaitCursorShown) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        WaitCursorShown = true;
    }
}

void EndWait()
{
    --WaitCount;
    if (WaitCount <= 0) {
        // A count left at -1 would make the next nested wait reach 0 too early and lose the cursor
        // while the outer operation still runs.
        WaitCount = 0;
        ShowNormalCursor();
    }
}

void PushStatus(const QString &text, QWidget *control)
{
    // The node belongs to the stack until PopStatus takes it off and deletes it.
    StatusStack.Push(new XmlTextNode(text));
    ShowPopupMsg(text, control);
}

void SetStatus(const QString &text)
{
    // The cast is unchecked, so nothing but XmlTextNode objects may be pushed on this stack.
    auto *top = static_cast<XmlTextNode *>(StatusStack.Tail());
    if (!top) {
        PushStatus(text, nullptr);
        return;
    }
    top->Text = text;
    ShowPopupMsg(text, nullptr);
}

void PopStatus()
{
    delete StatusStack.Pop();
    // The node holds the text alone, not the control given to PushStatus, so a text that comes
    // back to the top is shown with a null control.
    if (auto *top = static_cast<XmlTextNode *>(StatusStack.Tail()))
        ShowPopupMsg(top->Text, nullptr);
    else
        HidePopupMsg();
}

void ClearStatus()
{
    StatusStack.Clear();
    HidePopupMsg();
}

QWidget *MainFormWidget()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    // The list also contains hidden windows, and a main window is returned whether or not it is
    // visible.
    for (QWidget *window : windows)
        if (qobject_cast<QMainWindow *>(window))
            return window;
    return nullptr;
}
