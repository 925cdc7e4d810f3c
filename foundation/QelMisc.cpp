#include "QelMisc.h"

// ---- settings stores and form positions ---------------------------------------------------------

TRegistrySettings *RegSettings = nullptr;
TIniSettings *IniSettings = nullptr;

// ---- message boxes, wait cursor, status texts ---------------------------------------------------

TMsgBoxFunc MsgBox;
TMsgBoxExFunc MsgBoxEx;
