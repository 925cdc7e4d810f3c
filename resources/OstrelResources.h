// Where the resources compiled into the programs are found.
#pragma once

#include <QString>

// Resource path of a form's translation table: ":/translations/<formName>.tsv".
QString TranslationTablePath(const QString &formName);
