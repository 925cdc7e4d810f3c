// A file of the fuzz input, for the parsers that read their bytes from disk: written anew for
// each input in a temporary folder that lives as long as the fuzz target.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// In memory where the system offers it: the settings files are written with a flush to disk
// each time, which would make the disk the pace of the fuzzer.
inline const QTemporaryDir &FuzzFolder()
{
    static const QTemporaryDir folder(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                          ? QStringLiteral("/dev/shm/ostrel-fuzz-XXXXXX")
                                          : QDir::tempPath() +
                                                QStringLiteral("/ostrel-fuzz-XXXXXX"));
    if (!folder.isValid())
        abort();
    return folder;
}

// Writes the input to the file (a path inside FuzzFolder, folders created) and returns its path.
inline QString WriteFuzzFile(const QString &relativePath, const uint8_t *data, size_t size)
{
    const QString path = FuzzFolder().filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    if (file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        abort();
    return path;
}
