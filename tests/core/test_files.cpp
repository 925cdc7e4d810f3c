// File helpers: base names, the program-file CRC against an independent reference, long path
// names, the temporary and program folders.
#include "FileUtils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <vector>

namespace
{

// Must return void because of the ASSERT macros, which leave only this helper: after a failure
// here the calling test still runs on. The file is closed when the QFile goes out of scope, so the
// data can be read as soon as the call returns.
void WriteFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(data), data.size());
}

QByteArray RandomBytes(qsizetype count, quint32 seed)
{
    QRandomGenerator generator(seed);
    // fillRange writes whole 32-bit words, so the size is rounded up to a multiple of 4 and cut
    // back afterwards: 9 bytes become 12, then 9 again. The fixed seed gives the same bytes on
    // every run.
    QByteArray data((count + 3) / 4 * 4, Qt::Uninitialized);
    generator.fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
    data.truncate(count);
    return data;
}

// The CRC of each file as the reference script (tests/fixtures/crc) computes it.
QStringList ReferenceCrcs(const QStringList &files)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 QStringList{QStringLiteral(OSTREL_FIXTURE_DIR "/crc/crc32_chunks.py")} + files);
    // A script that can't start, takes over a minute or fails gives an empty list, which the
    // caller notices by comparing the number of results with the number of files.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {};
    return QString::fromLatin1(python.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

TEST(Files, FileBaseNameDropsFolderAndLastExtension)
{
    struct Case {
        QString path, base;
    };
    // Only a dot in the last path component counts, so the one in "/a.b/readme" is ignored. In
    // ".hidden" the leading dot already starts the extension and leaves an empty base.
    const std::vector<Case> cases = {
        {"/opt/ostrel/export.xls", "export"},
        {"export.tar.gz", "export.tar"},
        {"/a.b/readme", "readme"},
        {"noext", "noext"},
        {"/folder/.hidden", ""},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FileBaseName(c.path), c.base) << c.path.toStdString();
}

TEST(Files, FileCrc32MatchesTheReferenceScript)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qsizetype MiB = 1048576;
    // FileCrc32 reads in chunks of 1 MiB, so the sizes lie just below, on and just above that
    // boundary, and one needs three chunks.
    const std::vector<qsizetype> sizes = {0, 1, 9, 4096, MiB - 1, MiB, MiB + 1, 2 * MiB + 100};
    QStringList files;
    for (qsizetype size : sizes) {
        const QString path = dir.filePath(QStringLiteral("f%1.bin").arg(size));
        WriteFile(path, size == 9 ? QByteArray("123456789") : RandomBytes(size, quint32(size)));
        files << path;
    }
    const QStringList expected = ReferenceCrcs(files);
    ASSERT_EQ(expected.size(), files.size()) << "python3 reference failed";
    // Padded with zeros to eight upper-case hex digits, because the script's output is compared as
    // text.
    for (qsizetype i = 0; i < files.size(); ++i)
        EXPECT_EQ(QStringLiteral("%1").arg(FileCrc32(files[i]), 8, 16, QLatin1Char('0')).toUpper(),
                  expected[i])
            << sizes[size_t(i)] << " bytes";
}

// The register shifted one bit at a time, as the check is described: every length around the
// sizes the routine takes in steps (16 and 64 bytes and more), at every alignment in memory.
TEST(Files, Crc32MatchesTheBitwiseRegisterAtEveryLengthAndAlignment)
{
    // Message bits enter at the low end of the register, so the last 32 bits need something behind
    // them to push them through. The seed does that: it follows the data, high byte first, so
    // 0x89ABCDEF enters as 89, AB, CD, EF. The register starts with all bits set and is returned
    // without inversion.
    const auto bitwise = [](const char *data, qsizetype count, uint32_t seed) {
        uint32_t reg = 0xFFFFFFFFu;
        const auto shiftIn = [&reg](uchar byte) {
            for (int bit = 7; bit >= 0; --bit) {
                // The top bit has to be read before the shift, which pushes it out of the
                // register.
                const bool top = reg & 0x80000000u;
                reg = (reg << 1) | ((byte >> bit) & 1u);
                if (top)
                    reg ^= 0x04C11DB7u;
            }
        };
        for (qsizetype i = 0; i < count; ++i)
            shiftIn(uchar(data[i]));
        for (int shift = 24; shift >= 0; shift -= 8)
            shiftIn(uchar(seed >> shift));
        return reg;
    };
    // The longest read ends at byte 615 (length 600 at offset 15), so 700 bytes are enough.
    const QByteArray data = RandomBytes(700, 7);
    for (qsizetype length = 0; length <= 600; ++length)
        for (qsizetype offset = 0; offset < 16; offset += length < 200 ? 1 : 5)
            for (const uint32_t seed : {0u, 0x89ABCDEFu}) {
                const char *at = data.constData() + offset;
                ASSERT_EQ(Crc32(at, length, seed), bitwise(at, length, seed))
                    << length << " bytes at " << offset << ", seed " << seed;
            }
}

TEST(Files, FileCrc32ChainsChunksAndStopsAtTheEmptyRead)
{
    QTemporaryDir dir;
    const qsizetype MiB = 1048576;
    const QByteArray first = RandomBytes(MiB, 1);
    const QByteArray rest = RandomBytes(10, 2);

    const QString exact = dir.filePath("exact.bin");
    WriteFile(exact, first);
    EXPECT_EQ(FileCrc32(exact), Crc32(first, 0)); // the second, empty read changes nothing

    const QString longer = dir.filePath("longer.bin");
    WriteFile(longer, first + rest);
    // The CRC of one chunk is the seed of the next: here 1 MiB, then the remaining 10 bytes.
    EXPECT_EQ(FileCrc32(longer), Crc32(rest, Crc32(first, 0)));

    const QString empty = dir.filePath("empty.bin");
    WriteFile(empty, QByteArray());
    // An empty file and a missing one both give 0, so the result alone can't tell them apart.
    EXPECT_EQ(FileCrc32(empty), 0u);
    EXPECT_EQ(FileCrc32(dir.filePath("missing.bin")), 0u);
    // No final inversion: an empty chunk with seed 0 leaves the register after four zero bytes.
    EXPECT_NE(Crc32(QByteArray(), 0), 0xFFFFFFFFu);
}

TEST(Files, LongPathNameKeepsExistingPathsAndGivesUpOnMissingOnes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("Sub Folder/ab/Inner"));
    const QString existing = dir.path() + "/Sub Folder/ab/Inner";
    EXPECT_EQ(LongPathName(existing), existing);
    EXPECT_EQ(LongPathName(existing + "/"), existing + "/");
    // Although "Sub Folder" exists, a path with a missing part comes back unchanged as a whole,
    // not converted up to the gap.
    const QString missing = dir.path() + "/Sub Folder/nothing/here";
    EXPECT_EQ(LongPathName(missing), missing);
    EXPECT_EQ(LongPathName(QString()), QString());
    EXPECT_EQ(LongPathName("no-such-entry-here/x"), "no-such-entry-here/x"); // relative
    EXPECT_EQ(LongPathName("/"), "/");
}

TEST(Files, FoldersEndWithASlash)
{
    // Callers can append a file name directly, without adding a separator.
    EXPECT_TRUE(TempFolder().endsWith('/'));
    EXPECT_TRUE(QDir(TempFolder()).exists());
    // applicationDirPath() needs a QCoreApplication, so the test program must have created one
    // before this runs.
    EXPECT_EQ(AppFolder, QCoreApplication::applicationDirPath() + "/");
}
