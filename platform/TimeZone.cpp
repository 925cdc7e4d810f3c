#include "TimeZone.h"

#include <QByteArray>

#include <ctime>

void PinLocalTimeZone()
{
    // ":/etc/localtime" is the C library's own default zone, named, so that it is read once; Qt
    // takes it as the system's zone too. An empty TZ is a choice of its own (UTC) and stays.
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    qputenv("TZ", ":/etc/localtime");
    tzset();
}
