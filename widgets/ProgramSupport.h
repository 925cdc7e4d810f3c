// Program-wide helpers: the settings stores, form positions, message-box hooks, the nesting wait
// cursor and the stack of status pop-up texts.
#pragma once

#include <QString>

#include <functional>

class QWidget;
class RegistrySettingsStore;
class IniSettingsStore;

// ---- the program's title ------------------------------------------------------------------------

// The title of the program: the caption of message boxes without their own and part of the
// default settings path. It is kept apart from Qt's application display name, which the window
// system would append to every window title. The application's name until it is set; set it once
// the application object exists.
QString ApplicationTitle();
void SetApplicationTitle(const QString &title);

// ---- settings stores and form positions ---------------------------------------------------------
// (section owned by the settings-store work)

#include <QMargins>
#include <QRect>
#include <QSize>

class SettingsStore;

// The program-wide stores: nullptr until InitSettings runs, freed at program end.
extern RegistrySettingsStore *RegSettings;
extern IniSettingsStore *IniSettings;

// Frees earlier stores, then makes RegSettings on the per-user key path (empty: "Software/Tarnik/"
// + ApplicationTitle(); writes defaults back) and IniSettings on the INI file (empty:
// the program's name in lower case + ".ini", beside the program, or in the user's config folder
// when the program folder may not be written; see SettingsIniFileName) with the given
// write-defaults flag. The main program: InitSettings("Software/Dral/OstrelQZ", false).
void InitSettings(const QString &path, bool writeDefaults, const QString &iniFileName = QString());

// Keeps the form's left, top, width, height (of the client area, without the window frame) and
// window state (0 normal, 1 minimised,
// 2 maximised) as "l,t,w,h,s" under FormsSection and the form's object name. store nullptr:
// RegSettings (nothing happens while there is none).
void SaveFormPos(QWidget *form, SettingsStore *store = nullptr);
// Restores what SaveFormPos kept; false (form unchanged) when nothing is stored. A normal window
// is fitted, with its frame, into area (empty: the available area of the screen it lands on) by
// FitWindowRect. Width and height are restored only for a form that can be resized; a minimised
// or maximised window keeps its geometry and gets its state.
bool LoadFormPos(QWidget *form, SettingsStore *store = nullptr, const QRect &area = QRect());
// A window's client rectangle fitted, with the frame around it, into the area: the size kept
// where it fits, otherwise (for a sizeable window) the largest that fits; then moved in where it
// sticks out. An empty area changes nothing.
QRect FitWindowRect(const QRect &client, const QMargins &frame, const QRect &area, bool sizeable);

// ---- message boxes, wait cursor, status texts ---------------------------------------------------
// (section owned by the message-box work)

#include "LinkedList.h"

// Button identifiers returned by the message boxes (the values of the Windows message-box call).
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

using MsgBoxFunc = std::function<int(const QString &text, int flags, QWidget *owner)>;
using MsgBoxExFunc = std::function<int(const QString &headline, const QString &text,
                                       const QString &buttonCaptions, int flags, QWidget *owner)>;

extern MsgBoxFunc MsgBox;
extern MsgBoxExFunc MsgBoxEx;

// Message-box flags (the values of the Windows message-box call). Button set in the low nibble,
// icon in flags & 0xF0, default button in flags & 0xF00, modality in flags & 0xF000,
// foreground in flags & 0xF0000.
enum : int {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10, // stop sign
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30, // exclamation mark
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON1 = 0x0,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_SYSTEMMODAL = 0x1000, // stays on top
    MB_TASKMODAL = 0x2000,   // stays on top
    MB_SETFOREGROUND = 0x10000,
};

// Options of MsgBoxDsa (and of the message-box form).
enum : int {
    MBO_BLINKICON = 1,  // the icon blinks every 500 ms
    MBO_FLASH = 2,      // the window asks for attention once
    MBO_BEEP = 4,       // a beep when the box shows
    MBO_LIGHTYELLOW = 8 // light-yellow background, black text
};

// Message box with a check box ("don't show again", "open the file"): the box shows `checked`,
// which holds the state the user left afterwards. Returns the pressed button (IDOK, ...).
using MsgBoxDsaFunc = std::function<int(const QString &text, const QString &dsaCaption,
                                        bool &checked, int flags, int options)>;
extern MsgBoxDsaFunc MsgBoxDsa;

// The system's plain message box (QMessageBox) with the application name as caption; the wait
// cursor is taken away first. The hook MsgBox holds it until the message-box form is installed.
int DefaultMsgBox(const QString &text, int flags, QWidget *owner);

// Start of the message-box helpers: MsgBox := DefaultMsgBox, MsgBoxEx empty, MsgBoxDsa a plain
// box without the check box, WaitCount := 0, the status stack emptied.
// InitFrmMsgBox (MessageBoxDialog.h) then installs the message-box form into all three hooks.
void InitMisc();

// The nesting wait cursor: one application override cursor for the whole nesting.
extern int WaitCount;
void BeginWait();
void EndWait(); // more EndWait than BeginWait leaves WaitCount at 0 and the normal cursor

// Status texts shown in a pop-up window while long operations run; the top of the stack is shown.
struct XmlTextNode : ListNode {
    explicit XmlTextNode(const QString &text) : Text(text) {}
    QString Text;
};
extern LinkedStack StatusStack;
void PushStatus(const QString &text, QWidget *control = nullptr); // control: centre on main form
void SetStatus(const QString &text); // replaces the top text (pushes on an empty stack)
void PopStatus();                    // shows the text below, or hides the pop-up
void ClearStatus();

// The program's main window (the first top-level QMainWindow), nullptr when there is none.
// Message boxes and pop-ups take its font.
QWidget *MainFormWidget();
