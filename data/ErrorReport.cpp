/*
 * Turns a caught exception into the text the user reads and shows it. The exception_ptr overloads
 * rethrow what they carry and pass a std::exception on to the reference overloads, which choose by
 * its dynamic type. In ReportException a database error branches off to ShowDbError, while other
 * errors get their text from ExceptionText and end in ShowErrorText.
 */
#include "ErrorReport.h"

#include "ByteChannel.h"
#include "DataModule.h"
#include "DbErrorTexts.h"
#include "FbError.h"
#include "ProgramSupport.h"
#include "SerialPort.h"
#include "Translation.h"

#include <QtGlobal>

namespace
{

// Shown for an exception that carries no text of its own.
const QString UnknownErrorText = QStringLiteral("Unbekannter Fehler.");

void ShowErrorText(const QString &text, QWidget *owner)
{
    // The log call passes the text as an argument of "%s", so a percent sign in it is not read as
    // a format.
    if (MsgBox)
        MsgBox(text, MB_ICONERROR, owner);
    else
        qCritical("%s", qPrintable(text));
}

// A serial port's failure in the program's language (the data module's table), the port named;
// the technical text follows where it says more than the sentence.
QString ComPortText(const SerialPortError &error)
{
    struct ErrorText {
        SerialPortFailure Failure;
        const char *Id;
        const char *German;
        bool Detail;
    };
    static const ErrorText texts[] = {
        {SerialPortFailure::NoName, "ComPort.NoName", "Es ist keine Schnittstelle angegeben.",
         false},
        {SerialPortFailure::UnknownDevice, "ComPort.UnknownDevice",
         "Die Schnittstelle %1 ist nicht vorhanden. Bitte prüfen Sie, ob das Gerät angeschlossen "
         "ist und die Schnittstelle in den Einstellungen stimmt.",
         false},
        {SerialPortFailure::Occupied, "ComPort.Occupied",
         "Die Schnittstelle %1 wird bereits von einem anderen Programm benutzt.", false},
        {SerialPortFailure::OpenFailed, "ComPort.OpenFailed",
         "Die Schnittstelle %1 kann nicht geöffnet werden.", true},
        {SerialPortFailure::NotOpen, "ComPort.NotOpen", "Die Schnittstelle ist nicht geöffnet.",
         true},
        {SerialPortFailure::TransferFailed, "ComPort.TransferFailed",
         "Die Übertragung über die Schnittstelle %1 ist fehlgeschlagen.", true},
    };
    // A failure kind that has no row here falls through to the port's technical message below.
    for (const ErrorText &text : texts) {
        if (text.Failure != error.Failure())
            continue;
        // DMMain may be null; the translator then gets no dispatcher, and the German text of the
        // row is the default.
        const FormTranslator table(DataModuleTableName(), nullptr,
                                   DMMain ? DMMain->siLangDispatcher : nullptr);
        QString sentence =
            table.GetTextOrDefault(QLatin1String(text.Id), QString::fromUtf8(text.German));
        // Only a sentence with the marker takes the port, since arg() warns when there is none to
        // replace. OpenFailed on COM3 gives "Die Schnittstelle COM3 kann nicht geöffnet werden.",
        // an empty line and the technical message.
        if (sentence.contains(QLatin1String("%1")))
            sentence = sentence.arg(error.Port());
        return text.Detail ? sentence + QStringLiteral("\n\n") + error.Message() : sentence;
    }
    return error.Message();
}

} // namespace

QString ExceptionText(const std::exception &error)
{
    // The specific types are tested first, because what() is the fallback for any std::exception.
    if (const auto *database = dynamic_cast<const FbError *>(&error))
        return database->message();
    if (const auto *port = dynamic_cast<const SerialPortError *>(&error))
        return ComPortText(*port);
    if (const auto *channel = dynamic_cast<const ChannelError *>(&error))
        return channel->Message();
    return QString::fromUtf8(error.what());
}

QString ExceptionText(const std::exception_ptr &error)
{
    if (!error)
        return QString();
    try {
        // Rethrowing is the standard way to reach the object behind the pointer and its type.
        std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        return ExceptionText(caught);
    } catch (...) {
        return UnknownErrorText;
    }
}

void ReportException(const std::exception &error, QWidget *owner)
{
    // The owner is not passed on for a database error.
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
