/*
 * Joins prefix, form name and suffix without checking that the table exists.
 */
#include "OstrelResources.h"

QString TranslationTablePath(const QString &formName)
{
    return QStringLiteral(":/translations/") + formName + QStringLiteral(".tsv");
}
