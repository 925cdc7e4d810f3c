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

// Shifting a byte into the register (reg = reg * x^8 + byte, modulo the polynomial) is the same as
// the usual direct CRC step on a register that started four bytes earlier, with the byte entering
// at the top (crc = crc * x^8 + byte * x^32); the seed's four bytes, shifted in last, then add the
// seed itself. So a chunk's value is the direct CRC from the register that 0xFFFFFFFF becomes after
// four zero bytes, XOR the seed, and the direct CRC can go sixteen bytes a step with sixteen tables
// (Table[k][i] = i * x^(32 + 8k) modulo the polynomial).
constexpr uint32_t Polynomial = 0x04C11DB7u;
constexpr int Slices = 16;

using TCrcTables = std::array<std::array<uint32_t, 256>, Slices>;

TCrcTables MakeCrcTables()
{
    TCrcTables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x80000000u) ? (value << 1) ^ Polynomial : value << 1;
        tables[0][i] = value;
    }
    for (int k = 1; k < Slices; ++k)
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t previous = tables[size_t(k - 1)][i];
            tables[size_t(k)][i] = tables[0][previous >> 24] ^ (previous << 8);
        }
    return tables;
}

const TCrcTables &CrcTables()
{
    static const TCrcTables tables = MakeCrcTables();
    return tables;
}

inline uint32_t BigEndian32(const uchar *bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
           uint32_t(bytes[3]);
}

uint32_t DirectCrc(uint32_t crc, const uchar *data, qsizetype count)
{
    const TCrcTables &t = CrcTables();
    for (; count >= Slices; count -= Slices, data += Slices) {
        const uint32_t top = crc ^ BigEndian32(data);
        const uint32_t b = BigEndian32(data + 4);
        const uint32_t c = BigEndian32(data + 8);
        const uint32_t d = BigEndian32(data + 12);
        crc = t[15][top >> 24] ^ t[14][(top >> 16) & 0xFF] ^ t[13][(top >> 8) & 0xFF] ^
              t[12][top & 0xFF] ^ t[11][b >> 24] ^ t[10][(b >> 16) & 0xFF] ^ t[9][(b >> 8) & 0xFF] ^
              t[8][b & 0xFF] ^ t[7][c >> 24] ^ t[6][(c >> 16) & 0xFF] ^ t[5][(c >> 8) & 0xFF] ^
              t[4][c & 0xFF] ^ t[3][d >> 24] ^ t[2][(d >> 16) & 0xFF] ^ t[1][(d >> 8) & 0xFF] ^
              t[0][d & 0xFF];
    }
    for (; count > 0; --count, ++data)
        crc = (crc << 8) ^ t[0][(crc >> 24) ^ *data];
    return crc;
}

// 0xFFFFFFFF with four zero bytes shifted in.
uint32_t DirectStart()
{
    static const uint32_t start = [] {
        uint32_t reg = 0xFFFFFFFFu;
        for (int i = 0; i < 4; ++i)
            reg = CrcTables()[0][reg >> 24] ^ (reg << 8);
        return reg;
    }();
    return start;
}

constexpr qint64 CrcChunkSize = 1048576;

} // namespace

uint32_t Crc32(const char *data, qsizetype count, uint32_t seed)
{
    return DirectCrc(DirectStart(), reinterpret_cast<const uchar *>(data), count) ^ seed;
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
