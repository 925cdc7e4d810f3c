// Reads written workbooks and delimited text files back with independent readers: openpyxl and
// Python's csv module under the system's /usr/bin/python3 (the python3 on PATH may be another
// interpreter without openpyxl). A failed read gives an empty result and the reader's message.
#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

struct ReadBack {
    QJsonDocument Json;
    QString Error; // empty when the reader succeeded
};

inline ReadBack RunReader(const QString &script, const QStringList &arguments)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral(OSTREL_FIXTURE_DIR "/xlsx/") + script} + arguments);
    ReadBack result;
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        result.Error = QString::fromUtf8(python.readAllStandardError()) + python.errorString();
        return result;
    }
    QJsonParseError parseError{};
    result.Json = QJsonDocument::fromJson(python.readAllStandardOutput(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        result.Error = parseError.errorString();
    return result;
}

// {"sheets": [{"name", "max_row", "max_column", "cells": {"A1": {"type", "value", "format",
// "fill"}}}]}; with shapeOnly the cells are left out and "values" counts them.
inline ReadBack ReadWorkbook(const QString &fileName, bool shapeOnly = false)
{
    QStringList arguments;
    if (shapeOnly)
        arguments << QStringLiteral("--shape");
    return RunReader(QStringLiteral("xlsx_dump.py"), arguments << fileName);
}

// The rows of a file separated by "," (comma) or tab (tab).
inline ReadBack ReadDelimited(const QString &fileName, bool tab)
{
    return RunReader(QStringLiteral("csv_dump.py"),
                     {tab ? QStringLiteral("tab") : QStringLiteral("comma"), fileName});
}

// The office suite's converter, when one is installed; empty otherwise.
inline QString OfficeConverter()
{
    for (const char *name : {"soffice", "libreoffice"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

// Converts the workbook to CSV with the office suite, headless, into outFolder; true when the
// converted file appeared.
inline bool ConvertWithOffice(const QString &converter, const QString &fileName,
                              const QString &outFolder)
{
    QProcess office;
    office.start(converter,
                 {QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                  QStringLiteral("csv"), QStringLiteral("--outdir"), outFolder, fileName});
    if (!office.waitForFinished(180000) || office.exitCode() != 0)
        return false;
    const QString base = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    return QFile::exists(outFolder + QLatin1Char('/') + base.left(base.lastIndexOf('.')) +
                         QStringLiteral(".csv"));
}

inline QJsonObject SheetOf(const ReadBack &book, int index)
{
    return book.Json.object().value(QStringLiteral("sheets")).toArray().at(index).toObject();
}

inline QJsonObject CellOf(const QJsonObject &sheet, const QString &name)
{
    return sheet.value(QStringLiteral("cells")).toObject().value(name).toObject();
}
