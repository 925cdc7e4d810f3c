// Qt's own texts in the program's language (QtTranslationLoader.h): the translations Qt ships,
// installed into the application object and replaced by the next call.
#include "QtTranslationLoader.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace
{

QString QtText(const char *context, const char *text)
{
    return QCoreApplication::translate(context, text);
}

// Puts Qt's English texts back after a test.
struct EnglishAfterwards {
    ~EnglishAfterwards() { InstallQtTranslations(QLocale(QLocale::English)); }
};

} // namespace

TEST(QtTranslations, TheLanguageOfTheLocaleReplacesTheOneBefore)
{
    const EnglishAfterwards english;
    const struct {
        QLocale::Language Language;
        const char *Cancel;
        const char *LookIn;
    } cases[] = {
        {QLocale::German, "Abbrechen", "Suchen in:"},
        {QLocale::French, "Annuler", "Voir dans :"},
        {QLocale::English, "Cancel", "Look in:"},
        {QLocale::German, "Abbrechen", "Suchen in:"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QLocale::languageToString(c.Language).toStdString());
        ASSERT_TRUE(InstallQtTranslations(QLocale(c.Language)))
            << "qtbase translations missing: scripts/setup.sh installs them";
        EXPECT_EQ(QtText("QPlatformTheme", "Cancel"), QString::fromUtf8(c.Cancel));
        EXPECT_EQ(QtText("QFileDialog", "Look in:"), QString::fromUtf8(c.LookIn));
        // One translator at a time, none for English.
        EXPECT_EQ(qApp->findChildren<QTranslator *>(QString(), Qt::FindDirectChildrenOnly).size(),
                  c.Language == QLocale::English ? 0 : 1);
    }
}

TEST(QtTranslations, ALanguageWithoutTranslationLeavesQtsEnglishTexts)
{
    const EnglishAfterwards english;
    ASSERT_TRUE(InstallQtTranslations(QLocale(QLocale::German)));
    EXPECT_FALSE(InstallQtTranslations(QLocale(QLocale::Swahili)));
    EXPECT_EQ(QtText("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}
