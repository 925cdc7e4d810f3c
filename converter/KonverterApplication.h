// The converter's application object and its one error boundary: an exception that escapes an
// event handler (a take-over that failed, for example) is shown in an error box with its text,
// and the program goes on.
#pragma once

#include <QApplication>

#include <exception>

namespace Konverter
{

// The text shown for an error that ended a handler: for a database error what it means in
// German, then the engine's own message.
QString ErrorText(const std::exception &error);

class KonverterApplication : public QApplication
{
public:
    KonverterApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace Konverter
