/*
 * Turns exceptions into message texts and shows them, from a caught exception or from a stored
 * exception pointer. The pointer overloads rethrow to regain the type and pass a std::exception on
 * to the reference overloads. When reported, database errors go to ShowDbError(); the rest ends in
 * ShowErrorText().
 */
#include "UntErrorReport.h"

#include "DbErrorTexts.h"
#include "FbError.h"
#include "QelChannel.h"
#include "QelMisc.h"

#include <QtGlobal>

namespace
{

// Shown for an exception that carries no text of its own.
const QString UnknownErrorText = QStringLiteral("Unbekannter Fehler.");

void ShowErrorText(const QString &text, QWidget *owner)
{
    // MsgBox may be unset; the text then goes to the Qt log.
    if (MsgBox)
        MsgBox(text, MB_ICONERROR, owner);
    else
        qCritical("%s", qPrintable(text));
}

} // namespace

QString ExceptionText(const std::exception &error)
{
    if (const auto *database = dynamic_cast<const FbError *>(&error))
        return database->message();
    if (const auto *channel = dynamic_cast<const EChannelError *>(&error))
        return channel->Message();
    return QString::fromUtf8(error.what());
}

QString ExceptionText(const std::exception_ptr &error)
{
    // A null pointer gives an empty text, while an exception not derived from std::exception gives
    // UnknownErrorText.
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        return ExceptionText(caught);
    } catch (...) {
        return UnknownErrorText;
    }
}

void ReportException(const std::exception &error, QWidget *owner)
{
    if (const auto *database = dynamic_cast<const FbError *>(&error))
        ShowDbError(*database);
    else
        ShowErrorText(ExceptionText(error), owner);
}

void ReportException(const std::exception_ptr &error, QWidget *owner)
{
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        ReportException(caught, owner);
    } catch (...) {
        ShowErrorText(UnknownErrorText, owner);
    }
}
