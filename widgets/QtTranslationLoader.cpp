#include "QtTranslationLoader.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace
{

// The translator this function installed: a child of the application object by this name.
const QString TranslatorName = QStringLiteral("QtTranslations");

} // namespace

bool InstallQtTranslations(const QLocale &locale)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return false;
    // A translator takes itself out of the application when it is deleted.
    delete application->findChild<QTranslator *>(TranslatorName, Qt::FindDirectChildrenOnly);
    // Qt's texts are English: nothing to load (the English file holds no text).
    if (locale.language() == QLocale::English)
        return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    translator->setObjectName(TranslatorName);
    translator->setParent(application);
    return QCoreApplication::installTranslator(translator.release());
}
