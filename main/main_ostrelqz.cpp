// OstrelQZ: blood-pressure measurements of a doctor's practice.
#include "TimeZone.h"
#include "UntApplication.h"
#include "UntProgram.h"

int main(int argc, char **argv)
{
    // Local times are converted for every reading: the zone is read once.
    PinLocalTimeZone();
    TOstrelApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Dral"));
    QApplication::setApplicationName(QStringLiteral("OstrelQZ"));
    return RunOstrelQZ();
}
