#include "FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

using CrcTableSet = std::array<std::array<uint32_t, 256>, Slices>;

CrcTableSet MakeCrcTables()
{
    CrcTableSet tables{};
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

const CrcTableSet &CrcTables()
{
    static const CrcTableSet tables = MakeCrcTables();
    return tables;
}

inline uint32_t BigEndian32(const uchar *bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
           uint32_t(bytes[3]);
}

uint32_t DirectCrc(uint32_t crc, const uchar *data, qsizetype count)
{
    const CrcTableSet &t = CrcTables();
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

#if defined(__x86_64__)

// x^n modulo the polynomial.
uint64_t PowerOfX(int n)
{
    uint32_t value = 1;
    for (int i = 0; i < n; ++i)
        value = (value & 0x80000000u) ? (value << 1) ^ Polynomial : value << 1;
    return value;
}

// Folding with carry-less multiplication (processors with PCLMULQDQ): the data taken as one long
// polynomial, 128 bits at a time (the first byte's top bit the highest power), is kept congruent
// modulo the polynomial in four 128-bit accumulators: an accumulator A = H * x^64 + L moved on by
// k bits becomes H * (x^(k+64) mod P) + L * (x^k mod P), at most 96 bits. The start register is
// added to the first four bytes; what is left in the end, written out as 16 bytes and followed by
// the last bytes, goes through the tables from a zero register.
#define OSTREL_FOLDING __attribute__((target("pclmul,ssse3")))

// 16 bytes as a 128-bit number, the first byte highest.
OSTREL_FOLDING inline __m128i LoadBlock(const uchar *at)
{
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at)), reverse);
}

// The accumulator moved on by the distance of the constants {x^k mod P, x^(k+64) mod P}.
OSTREL_FOLDING inline __m128i Fold(__m128i value, __m128i by)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(value, by, 0x11),
                         _mm_clmulepi64_si128(value, by, 0x00));
}

OSTREL_FOLDING uint32_t FoldedCrc(uint32_t start, const uchar *data, qsizetype count)
{
    // By 512 bits (the loop), then 384, 256 and 128 (the accumulators joined, single blocks).
    static const std::array<std::array<uint64_t, 2>, 4> powers = [] {
        std::array<std::array<uint64_t, 2>, 4> made{};
        const int distances[] = {512, 384, 256, 128};
        for (size_t i = 0; i < made.size(); ++i)
            made[i] = {PowerOfX(distances[i]), PowerOfX(distances[i] + 64)};
        return made;
    }();
    __m128i by[4];
    for (size_t i = 0; i < powers.size(); ++i)
        by[i] = _mm_set_epi64x(qint64(powers[i][1]), qint64(powers[i][0]));
    __m128i a0 = _mm_xor_si128(LoadBlock(data), _mm_set_epi32(int(start), 0, 0, 0));
    __m128i a1 = LoadBlock(data + 16);
    __m128i a2 = LoadBlock(data + 32);
    __m128i a3 = LoadBlock(data + 48);
    data += 64;
    count -= 64;
    for (; count >= 64; count -= 64, data += 64) {
        a0 = _mm_xor_si128(Fold(a0, by[0]), LoadBlock(data));
        a1 = _mm_xor_si128(Fold(a1, by[0]), LoadBlock(data + 16));
        a2 = _mm_xor_si128(Fold(a2, by[0]), LoadBlock(data + 32));
        a3 = _mm_xor_si128(Fold(a3, by[0]), LoadBlock(data + 48));
    }
    __m128i sum = _mm_xor_si128(_mm_xor_si128(Fold(a0, by[1]), Fold(a1, by[2])),
                                _mm_xor_si128(Fold(a2, by[3]), a3));
    for (; count >= 16; count -= 16, data += 16)
        sum = _mm_xor_si128(Fold(sum, by[3]), LoadBlock(data));
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    alignas(16) uchar rest[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(rest), _mm_shuffle_epi8(sum, reverse));
    return DirectCrc(DirectCrc(0, rest, 16), data, count);
}

bool CanFold()
{
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return can;
}

#endif

constexpr qint64 CrcChunkSize = 1048576;

} // namespace

uint32_t Crc32(const char *data, qsizetype count, uint32_t seed)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data);
#if defined(__x86_64__)
    if (count >= 128 && CanFold())
        return FoldedCrc(DirectStart(), bytes, count) ^ seed;
#endif
    return DirectCrc(DirectStart(), bytes, count) ^ seed;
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
