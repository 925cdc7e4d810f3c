// File helpers: file names, a whole-file CRC, the long (stored) form of a path, the temporary
// folder and the program folder. Folders returned here end with "/".
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The file name without its folder and without the part from its last "." on ("a/b.tar.gz" gives
// "b.tar"; a name without "." is returned whole).
QString FileBaseName(const QString &path);

// The CRC-32 variant of the program-file check: most-significant bit first with the polynomial
// 0x04C11DB7, the register starting at 0xFFFFFFFF, each byte shifted in, then the four bytes of
// the seed (high byte first), no final inversion.
uint32_t Crc32(const char *data, qsizetype count, uint32_t seed);
inline uint32_t Crc32(const QByteArray &data, uint32_t seed)
{
    return Crc32(data.constData(), data.size(), seed);
}

// The file read in chunks of 1,048,576 bytes, each chunk's CRC seeded with the previous one's
// (0 for the first); reading stops after a short chunk or an empty read. 0 for an empty file or a
// file that cannot be opened.
uint32_t FileCrc32(const QString &path);

// The path with each component in the form the file system stores it (its case); components of
// at most 2 characters stay as they are. The input unchanged when a component does not exist.
QString LongPathName(const QString &path);

// The system's temporary folder, through LongPathName, with a trailing "/".
QString TempFolder();

// The program's folder, through LongPathName, with a trailing "/"; set when the program starts.
extern QString AppFolder;
