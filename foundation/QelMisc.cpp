/*
 * Program-wide helpers for the GUI: the application title, the settings stores, saved window
 * positions, message boxes, the wait cursor and a stack of status texts. They share global state
 * that two calls set up. InitSettings creates the stores, and until then saving or loading a
 * position without a store of its own does nothing. InitMisc installs the message box functions
 * and resets the wait cursor and the status texts.
 */
#include "QelMisc.h"

// ---- settings stores and form positions ---------------------------------------------------------

#include "QelSettings.h"
#include "QelStrings.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>

namespace
{
const char *const ApplicationTitleProperty = "ostrelApplicationTitle";
} // namespace

QString ApplicationTitle()
{
    // The title lives as a property on the application object. Without such an object, or with an
    // empty title, the application name is used.
    const QCoreApplication *application = QCoreApplication::instance();
    const QString title =
        application ? application->property(ApplicationTitleProperty).toString() : QString();
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

void SetApplicationTitle(const QString &title)
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->setProperty(ApplicationTitleProperty, title);
}

TRegistrySettings *RegSettings = nullptr;
TIniSettings *IniSettings = nullptr;

namespace
{

void FreeSettings()
{
    // The pointers are set to null so that this can run again: InitSettings calls it before
    // creating new stores and SettingsCleanup at program end.
    delete RegSettings;
    RegSettings = nullptr;
    delete IniSettings;
    IniSettings = nullptr;
}

// Frees the program-wide stores when the program ends.
struct TSettingsCleanup {
    ~TSettingsCleanup() { FreeSettings(); }
} SettingsCleanup;

// A window without an object name is filed under its class name, so two unnamed windows of one
// class share a single saved position.
QString FormPosKey(const TSettings &store, const QWidget &form)
{
    QString name = form.objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(form.metaObject()->className());
    return store.FormsSection + QLatin1Char('\r') + name;
}

bool IsSizeable(const QWidget &form)
{
    return form.minimumSize() != form.maximumSize() &&
           !form.windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint);
}

// Keeps a window of the given size inside a screen of the given size along one axis.
void ClampToScreen(int screen, int &position, int &size)
{
    // On a screen of 1920, position 1800 with size 300 would end at 2100, so the position becomes
    // 1620. A size of 2000 at position 100 cannot fit; it becomes 400 at position 1520.
    if (screen >= position + size)
        return;
    if (screen < size) {
        size = 400;
        position = screen - 400;
    } else {
        position = screen - size;
    }
}

} // namespace

void InitSettings(const QString &path, bool writeDefaults, const QString &iniFileName)
{
    // The old stores are deleted here, so a pointer taken from RegSettings or IniSettings before
    // this call must not be used afterwards.
    FreeSettings();
    // The default path contains the application title, so SetApplicationTitle must be called
    // earlier to have an effect on it.
    const QString keyPath =
        path.isEmpty() ? QLatin1String("Software/Tarnik/") + ApplicationTitle() : path;
    const QString iniFile =
        SettingsIniFileName(iniFileName, QCoreApplication::applicationFilePath(),
                            QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
    IniSettings = new TIniSettings(iniFile, writeDefaults);
    RegSettings = new TRegistrySettings(keyPath, 1);
}

void SaveFormPos(QWidget *form, TSettings *store)
{
    if (!store)
        store = RegSettings;
    if (!store || !form)
        return;
    const Qt::WindowStates states = form->windowState();
    const int state = states.testFlag(Qt::WindowMinimized)   ? 1
                      : states.testFlag(Qt::WindowMaximized) ? 2
                                                             : 0;
    // The client area, as LoadFormPos puts it back: a window's frame (x(), y()) is the window
    // manager's and may only be known once the window is shown, so a position taken with the
    // frame and given back without it moves the window by the frame at every start.
    const QRect client = form->geometry();
    // Client area and state in the order LoadFormPos reads them: "100,80,640,480,0" is a normal
    // window of 640 by 480 at 100, 80.
    const QStringList fields = {QString::number(client.x()), QString::number(client.y()),
                                QString::number(client.width()), QString::number(client.height()),
                                QString::number(state)};
    store->WriteString(FormPosKey(*store, *form), fields.join(QLatin1Char(',')));
}

// Returns true when a saved entry was applied, and false without a store, a form or an entry. A
// screenSize that is not empty takes the place of the primary screen's size.
bool LoadFormPos(QWidget *form, TSettings *store, const QSize &screenSize)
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
    // An unknown state counts as normal, so the window still gets its saved position.
    if (state < 0 || state > 2)
        state = 0;
    // Only the minimized, maximized and full-screen bits are replaced; other state bits of the
    // window are kept.
    const Qt::WindowStates kept =
        form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    form->setWindowState(kept | (state == 1   ? Qt::WindowMinimized
                                 : state == 2 ? Qt::WindowMaximized
                                              : Qt::WindowNoState));
    // For a minimized or maximized window the state is all that is restored; the saved rectangle
    // is not applied.
    if (state != 0)
        return true;
    int left = GetFieldInt(text, comma, 1);
    int top = GetFieldInt(text, comma, 2);
    int width = GetFieldInt(text, comma, 3);
    int height = GetFieldInt(text, comma, 4);
    QSize screen = screenSize;
    if (screen.isEmpty() && QGuiApplication::primaryScreen())
        screen = QGuiApplication::primaryScreen()->size();
    if (!screen.isEmpty()) {
        ClampToScreen(screen.width(), left, width);
        ClampToScreen(screen.height(), top, height);
    }
    // A window of fixed size takes only the position from the entry and keeps its own size.
    if (!IsSizeable(*form)) {
        width = form->width();
        height = form->height();
    }
    form->setGeometry(left, top, width, height); // the client area, as SaveFormPos took it
    return true;
}

// ---- message boxes, wait cursor, status texts ---------------------------------------------------

#include "QelFrmPopupMsg.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

TMsgBoxFunc MsgBox;
TMsgBoxExFunc MsgBoxEx;
TMsgBoxDsaFunc MsgBoxDsa;
int WaitCount = 0;
TStack StatusStack;

namespace
{

// Tells whether this code has put its override cursor on Qt's stack. It is pushed only once, so a
// single restore is enough however deeply the waits are nested.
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
    // Each hex digit of the flags is a field of its own: the lowest selects the buttons, the
    // second the icon, the third the default button and the fourth the modality. With the usual
    // Windows values, MB_YESNO | MB_ICONWARNING is 0x34, which gives 0x30 here and 4 in
    // MessageBoxButtons.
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

struct TStandardButton {
    QMessageBox::StandardButton Button;
    int Result;
};

// The order of the list matters, since DefaultMsgBox picks the default button by its index.
QList<TStandardButton> MessageBoxButtons(int flags)
{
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
    return DefaultMsgBox(text, flags, nullptr);
}

} // namespace

int DefaultMsgBox(const QString &text, int flags, QWidget *owner)
{
    // The user has to click, so the wait cursor is taken away. WaitCount is left alone, and the
    // wait cursor comes back only with the next BeginWait.
    ShowNormalCursor();
    QMessageBox box(MessageBoxIcon(flags), ApplicationTitle(), text, QMessageBox::NoButton, owner);
    const QList<TStandardButton> buttons = MessageBoxButtons(flags);
    for (const TStandardButton &b : buttons)
        box.addButton(b.Button);
    const int defaultIndex = (flags & 0xF00) == MB_DEFBUTTON2   ? 1
                             : (flags & 0xF00) == MB_DEFBUTTON3 ? 2
                                                                : 0;
    // An index beyond the list falls back to the first button: MB_DEFBUTTON3 with MB_YESNO asks
    // for index 2 of two buttons and gets Yes.
    box.setDefaultButton(buttons.value(defaultIndex, buttons.first()).Button);
    if ((flags & 0xF000) == MB_SYSTEMMODAL || (flags & 0xF000) == MB_TASKMODAL)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    for (const TStandardButton &b : buttons)
        if (b.Button == pressed)
            return b.Result;
    // A box closed without one of the listed buttons counts as cancelled, even when no Cancel
    // button was offered.
    return IDCANCEL;
}

void InitMisc()
{
    MsgBox = DefaultMsgBox;
    // Has no default, unlike the other two, so it must be tested or set before it is called.
    MsgBoxEx = nullptr;
    MsgBoxDsa = PlainMsgBoxDsa;
    WaitCount = 0;
    ShowNormalCursor();
    StatusStack.Clear();
}

void BeginWait()
{
    ++WaitCount;
    if (!WaitCursorShown) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        WaitCursorShown = true;
    }
}

void EndWait()
{
    --WaitCount;
    if (WaitCount <= 0) {
        // A surplus EndWait must not leave a negative count, or later BeginWait calls would no
        // longer balance.
        WaitCount = 0;
        ShowNormalCursor();
    }
}

void PushStatus(const QString &text, QWidget *control)
{
    // The stack owns the node from here on; PopStatus or ClearStatus frees it.
    StatusStack.Push(new TTextNode(text));
    ShowPopupMsg(text, control);
}

void SetStatus(const QString &text)
{
    // The cast is unchecked, so nothing but TTextNode may be pushed on StatusStack.
    auto *top = static_cast<TTextNode *>(StatusStack.Tail());
    if (!top) {
        PushStatus(text, nullptr);
        return;
    }
    top->Text = text;
    ShowPopupMsg(text, nullptr);
}

void PopStatus()
{
    // Pop hands over the node, hence the delete. On an empty stack it returns null, which delete
    // ignores, and the popup is hidden.
    delete StatusStack.Pop();
    if (auto *top = static_cast<TTextNode *>(StatusStack.Tail()))
        ShowPopupMsg(top->Text, nullptr);
    else
        HidePopupMsg();
}

void ClearStatus()
{
    StatusStack.Clear();
    HidePopupMsg();
}

// Returns the first QMainWindow among the top-level windows, or null when there is none.
QWidget *MainFormWidget()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        if (qobject_cast<QMainWindow *>(window))
            return window;
    return nullptr;
}
