// Qt's own texts in the program's language: the buttons, labels and messages of Qt's file,
// print and message dialogs ("Abbrechen", "Suchen in:", "Speichern unter") come from the
// translations Qt ships (qtbase_<language>.qm in Qt's translations folder).
//
//     InstallQtTranslations(QLocale(QLocale::German));
#pragma once

class QLocale;

// Installs the translation of the locale's language into the application object, in place of
// one installed earlier by this function (English, Qt's own language, needs none). False, with
// Qt's English texts, when there is no application object or no translation of that language is
// installed.
bool InstallQtTranslations(const QLocale &locale);
