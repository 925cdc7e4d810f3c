// The program's one way of telling the user about an error that ended an operation: database
// errors with the database texts (ShowDbError), channel errors with their message, every other
// exception with its what() text, read as UTF-8 (the program's own exceptions build what() from
// a QString with toStdString), under the error icon. The application object (OstrelApplication.h)
// reports what escapes an event handler this way; code that must report and go on calls it too:
//
//     ReportErrors(this, [&] { ReadTheRecorder(); });   // true when nothing was thrown
//
//     catch (...) { ReportException(std::current_exception(), this); }
//
// An error carried over from another thread (std::exception_ptr) is reported on the GUI thread.
#pragma once

#include <QString>

#include <exception>
#include <utility>

class QWidget;

// The text the user reads for the exception: a database error's engine message, a channel
// error's message, otherwise what() decoded as UTF-8.
QString ExceptionText(const std::exception &error);
// The same for a carried exception; a fixed text for one that is no std::exception, empty for
// a null pointer.
QString ExceptionText(const std::exception_ptr &error);

// Shows the error through the MsgBox hook: FbError with ShowDbError (its texts and icon), any
// other exception with ExceptionText and MB_ICONERROR over owner (may be null). Without an
// installed hook the text goes to the critical log. Must run on the GUI thread.
void ReportException(const std::exception &error, QWidget *owner);
// The same for a carried exception, one that is no std::exception included; a null pointer
// shows nothing.
void ReportException(const std::exception_ptr &error, QWidget *owner);

// Runs the handler and reports whatever it throws, then goes on. True when it ended normally.
template <class F> bool ReportErrors(QWidget *owner, F &&handler)
{
    try {
        std::forward<F>(handler)();
        return true;
    } catch (...) {
        ReportException(std::current_exception(), owner);
        return false;
    }
}
