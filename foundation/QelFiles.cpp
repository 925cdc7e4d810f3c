#include "QelFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>

QString FileBaseName(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

namespace
{

// Remainder table of the polynomial 0x04C11DB7 for the most-significant-bit-first register.
std::array<uint32_t, 256> MakeCrc32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : value << 1;
        table[i] = value;
    }
    return table;
}

const std::array<uint32_t, 256> &Crc32Table()
{
    static const std::array<uint32_t, 256> table = MakeCrc32Table();
    return table;
}

inline uint32_t ShiftIn(uint32_t reg, uchar byte)
{
    return Crc32Table()[reg >> 24] ^ (reg << 8) ^ byte;
}

constexpr qint64 CrcChunkSize = 1048576;

} // namespace

uint32_t Crc32(const char *data, qsizetype count, uint32_t seed)
{
    uint32_t reg = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < count; ++i)
        reg = ShiftIn(reg, uchar(data[i]));
    for (int shift = 24; shift >= 0; shift -= 8)
        reg = ShiftIn(reg, uchar(seed >> shift));
    return reg;
}

uint32_t FileCrc32(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    QByteArray chunk(CrcChunkSize, Qt::Uninitialized);
    uint32_t crc = 0;
    for (;;) {
        const qint64 got = file.read(chunk.data(), CrcChunkSize);
        if (got <= 0)
            break;
        crc = Crc32(chunk.constData(), got, crc);
        if (got < CrcChunkSize)
            break;
    }
    return crc;
}

namespace
{

// The name under which the folder stores an entry that exists: the exact name when it is there,
// else the entry that equals it without regard to case (a case-insensitive file system).
QString StoredName(const QString &folder, const QString &name)
{
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot);
    if (entries.contains(name))
        return name;
    for (const QString &entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return name;
}

} // namespace

QString LongPathName(const QString &path)
{
    if (path.isEmpty())
        return path;
    const QStringList parts = path.split(QLatin1Char('/'));
    QString built;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        if (i > 0)
            built += QLatin1Char('/');
        if (part.isEmpty() || part.size() <= 2) {
            built += part;
            continue;
        }
        // The folder built so far, without the separator just added ("/" stays "/").
        const QString folder = i == 0                        ? QStringLiteral(".")
                               : built == QLatin1String("/") ? built
                                                             : built.chopped(1);
        const QString candidate = QDir(folder).filePath(part);
        if (!QFileInfo::exists(candidate))
            return path;
        built += StoredName(folder, part);
    }
    return built;
}

QString TempFolder()
{
    QString folder = LongPathName(QDir::tempPath());
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

namespace
{

QString ProgramFolder()
{
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (program.isEmpty())
        return QString();
    QString folder = LongPathName(QFileInfo(program).absolutePath());
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

QString AppFolder = ProgramFolder();
