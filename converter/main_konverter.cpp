// Konverter: takes patients and measurements of the separate ABI system and of the previous major
// version over into an OstrelQZ database.
#include "ConverterWindow.h"
#include "KonverterApplication.h"

#include "CNumericLocale.h"
#include "MessageBoxDialog.h"
#include "ProgramSupport.h"
#include "QtTranslationLoader.h"
#include "TimeZone.h"

#include <QLocale>

int main(int argc, char **argv)
{
    PinLocalTimeZone();
    Konverter::KonverterApplication application(argc, argv);
    UseCNumericLocale(); // numbers of the C library and the database engine with a point
    QApplication::setOrganizationName(QStringLiteral("Dral"));
    QApplication::setApplicationName(QStringLiteral("Konverter"));
    SetApplicationTitle(QStringLiteral("Konverter"));
    // Konverter speaks German; so do Qt's dialogs.
    InstallQtTranslations(QLocale(QLocale::German));
    InitMisc();
    InitFrmMsgBox();
    Konverter::ConverterWindow window;
    window.show();
    return application.exec();
}
