/*
 * Catches what event handlers throw before it can unwind through Qt's event loop, and shows its
 * text in a message box.
 */
#include "KonverterApplication.h"

#include "ConnectionChecks.h"
#include "FbError.h"
#include "ProgramSupport.h"

namespace Konverter
{

QString ErrorText(const std::exception &error)
{
    if (const auto *dbError = dynamic_cast<const FbError *>(&error)) {
        const QString description = DbErrorDescription(*dbError);
        // Without a separate description the message would otherwise appear twice.
        if (description == dbError->message())
            return description;
        return description + QStringLiteral("\r\n\r\n") + dbError->message();
    }
    return QString::fromLocal8Bit(error.what());
}

KonverterApplication::KonverterApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool KonverterApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        MsgBox(ErrorText(error), MB_ICONERROR, nullptr);
    } catch (...) {
        MsgBox(QStringLiteral("Unbekannter Fehler."), MB_ICONERROR, nullptr);
    }
    // Reached only after an exception; the event then counts as not handled.
    return false;
}

} // namespace Konverter
