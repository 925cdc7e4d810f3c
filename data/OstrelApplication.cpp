#include "OstrelApplication.h"

#include "CNumericLocale.h"
#include "ErrorReport.h"

#include <QEvent>
#include <QtGlobal>

#include <exception>

OstrelApplication::OstrelApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // QApplication took the C library's locale from the environment: numbers that the C library
    // (and the embedded database engine) write are to have a point on a German desktop too.
    UseCNumericLocale();
}

bool OstrelApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // The receiver may be gone by now; the event still belongs to whoever delivered it.
        const std::exception_ptr error = std::current_exception();
        try {
            qCritical("Exception in the handler of event type %d: %s", int(event->type()),
                      qPrintable(ExceptionText(error)));
            ReportException(error, nullptr);
        } catch (...) {
            qCritical("The exception could not be reported");
        }
        return false;
    }
}
