// Database errors as the user reads them: a German text per engine error code (deadlock, lock
// conflict, duplicate value, missing rights, foreign key, refused login, an on-disk structure
// this engine cannot open, a lost link to the server, ...), the engine's own message for every
// other error.
#pragma once

#include <QString>

class FbDatabase;
class FbError;

// The message ShowDbError shows for the error (lines separated by CR LF).
QString DbErrorText(const FbError &error);

// Shows DbErrorText through the MsgBox hook with the warning icon (0x30) and no owner window;
// without an installed hook the text goes to the warning log. A lost connection is shown once:
// the later errors of the same loss (FbError::linkLoss) go to the warning log only.
void ShowDbError(const FbError &error);

// Before an action the user starts on the connection: false when the connection is lost, after
// showing the lost-connection message again (ShowDbError tells of a loss only once, and the
// action would otherwise end without a word).
bool ConnectionUsable(const FbDatabase &database);
