// Program-wide helpers: the settings stores, form positions, message-box hooks, the nesting wait
// cursor and the stack of status pop-up texts.
#pragma once

#include <QString>

#include <functional>

class QWidget;
class TRegistrySettings;
class TIniSettings;

// ---- settings stores and form positions ---------------------------------------------------------
// (section owned by the settings-store work)

extern TRegistrySettings *RegSettings;
extern TIniSettings *IniSettings;

// ---- message boxes, wait cursor, status texts ---------------------------------------------------
// (section owned by the message-box work)

// Button identifiers returned by the message boxes (the values of the Windows message-box call).
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

using TMsgBoxFunc = std::function<int(const QString &text, int flags, QWidget *owner)>;
using TMsgBoxExFunc = std::function<int(const QString &headline, const QString &text,
                                        const QString &buttonCaptions, int flags, QWidget *owner)>;

extern TMsgBoxFunc MsgBox;
extern TMsgBoxExFunc MsgBoxEx;
