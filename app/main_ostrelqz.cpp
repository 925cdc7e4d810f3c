// OstrelQZ: blood-pressure measurements of a doctor's practice.
#include "OstrelApplication.h"
#include "ProgramStart.h"
#include "TimeZone.h"

int main(int argc, char **argv)
{
    // Local times are converted for every reading: the zone is read once.
    PinLocalTimeZone();
    OstrelApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Dral"));
    QApplication::setApplicationName(QStringLiteral("OstrelQZ"));
    return RunOstrelQZ();
}
