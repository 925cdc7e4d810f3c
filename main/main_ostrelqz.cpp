// OstrelQZ: blood-pressure measurements of a doctor's practice.
#include "UntProgram.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Dral"));
    QApplication::setApplicationName(QStringLiteral("OstrelQZ"));
    return RunOstrelQZ();
}
