// OstrelQZ: blood-pressure measurements of a doctor's practice.
#include "UntApplication.h"
#include "UntProgram.h"

int main(int argc, char **argv)
{
    TOstrelApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Dral"));
    QApplication::setApplicationName(QStringLiteral("OstrelQZ"));
    return RunOstrelQZ();
}
