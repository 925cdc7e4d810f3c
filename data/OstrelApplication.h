// The application object of the programs and of the test programs. An exception that escapes an
// event handler (a slot called from an event, a timer, a posted or sent event) ends there: it is
// written to the critical log and reported with ReportException (ErrorReport.h), the event
// counts as not handled and the program goes on. Each level of sent events catches its own, so a
// handler that sends an event to another object goes on after that object's error was shown.
#pragma once

#include <QApplication>

class OstrelApplication : public QApplication
{
public:
    OstrelApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
