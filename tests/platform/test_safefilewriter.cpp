// Files written whole or not at all: on a full disk every writer of the program's files leaves
// the earlier file as it was and says that it failed; new files get the permissions the user's
// umask gives, existing files keep theirs.
#include "FullDisk.h"
#include "IniFile.h"
#include "RegistryStore.h"
#include "SafeFileWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <vector>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace
{

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void WriteAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(data), data.size());
}

mode_t ModeOf(const QString &path)
{
    struct stat info {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// The umask of the process for the lifetime of the scope.
class UmaskScope
{
public:
    explicit UmaskScope(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_old); }

private:
    mode_t m_old;
};

// An earlier settings file of about the size of the program's per-user file: well under the
// 16 KB that a write buffers.
QByteArray EarlierIni()
{
    QByteArray text = "[Misc]\nActiveLanguage=@DWORD(1)\n8617Port=/dev/ttyUSB0\n\n[Forms]\n";
    for (int i = 0; text.size() < 600; ++i)
        text += "FrmDialog" + QByteArray::number(i) + "=10,20,800,600,0\n";
    return text;
}

struct WriterCase {
    const char *Name;
    // Writes the file anew; false or an exception when it failed.
    std::function<bool(const QString &file)> Write;
};

} // namespace

// Each way the program writes a small file, on a full disk: the write fails where the caller sees
// it, the earlier file keeps every byte, and no temporary file is left behind.
TEST(SafeFileWriter, FullDiskLeavesTheEarlierFileWholeAndReportsTheFailure)
{
    const std::vector<WriterCase> cases = {
        {"bytes", [](const QString &file) { return WriteFileSafely(file, "new content\n"); }},
        {"streamed",
         [](const QString &file) {
             SafeFileWriter writer(file);
             if (!writer.open())
                 return false;
             writer.device()->write("first part, ");
             writer.device()->write("second part\n");
             return writer.commit();
         }},
        {"INI file",
         [](const QString &file) {
             IniFile ini(file);
             try {
                 ini.WriteString(QStringLiteral("Misc"), QStringLiteral("8617Port"),
                                 QStringLiteral("/dev/ttyS1"));
             } catch (const IniFileError &) {
                 return false;
             }
             return true;
         }},
        {"registry store",
         [](const QString &file) {
             // The per-user store's file of the key Software\Dral\OstrelQZ\Misc.
             const QString root = QFileInfo(file).absolutePath() + QStringLiteral("/..");
             RegistryStore registry(rrCurrentUser, root);
             try {
                 registry.WriteString(QStringLiteral("\\Software\\Dral\\OstrelQZ\\Misc"),
                                      QStringLiteral("8617Port"), QStringLiteral("/dev/ttyS1"));
             } catch (const RegistryError &) {
                 return false;
             }
             return true;
         }},
    };
    for (const WriterCase &c : cases) {
        SCOPED_TRACE(c.Name);
        FullDisk disk;
        SCOPED_TRACE(disk.Kind().toStdString());
        const QString folder = disk.Folder() + QStringLiteral("/Dral");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/OstrelQZ.conf");
        const QByteArray earlier = EarlierIni();
        WriteAll(file, earlier);

        disk.Fill();
        bool written = true;
        try {
            written = c.Write(file);
        } catch (const std::exception &) {
            written = false;
        }
        disk.Free();

        EXPECT_FALSE(written) << "a write on a full disk was reported as done";
        EXPECT_EQ(ReadAll(file), earlier);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"OstrelQZ.conf"});

        // With room again the same write succeeds.
        EXPECT_TRUE(c.Write(file));
        EXPECT_NE(ReadAll(file), earlier);
    }
}

TEST(SafeFileWriter, FailureGivesTheReasonAndCreatesNoFile)
{
    FullDisk disk;
    const QString file = disk.Folder() + QStringLiteral("/export.csv");
    disk.Fill();
    QString error;
    EXPECT_FALSE(WriteFileSafely(file, "a,b\r\n", &error));
    disk.Free();
    // The system's words for ENOSPC, in the language of the process.
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QDir(disk.Folder()).entryList(QDir::Files).isEmpty());
}

// A new file is created as any new file of the user (0666 less the umask); a file that exists
// keeps its permissions when it is written again.
TEST(SafeFileWriter, PermissionsFollowTheUmaskAndExistingFilesKeepTheirs)
{
    QTemporaryDir dir;
    struct Case {
        mode_t Umask;
        mode_t Expected;
    };
    for (const Case &c : {Case{022, 0644}, Case{027, 0640}, Case{077, 0600}, Case{002, 0664}}) {
        const QString file = dir.filePath(QStringLiteral("new-%1.txt").arg(c.Umask, 3, 8));
        {
            UmaskScope umask(c.Umask);
            ASSERT_TRUE(WriteFileSafely(file, "x"));
        }
        EXPECT_EQ(ModeOf(file), c.Expected) << "umask " << std::oct << c.Umask;
    }

    const QString existing = dir.filePath(QStringLiteral("existing.txt"));
    WriteAll(existing, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(existing).constData(), 0604), 0);
    {
        UmaskScope umask(077);
        ASSERT_TRUE(WriteFileSafely(existing, "new"));
    }
    EXPECT_EQ(ModeOf(existing), mode_t(0604));
    EXPECT_EQ(ReadAll(existing), "new");
}

// A writer that gives up (a report that fails half way) leaves the earlier file as it was.
TEST(SafeFileWriter, CancelledOrAbandonedWriteLeavesTheEarlierFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.pdf"));
    WriteAll(file, "earlier");
    {
        SafeFileWriter writer(file);
        ASSERT_TRUE(writer.open());
        writer.device()->write("half a docu");
        writer.cancel();
        EXPECT_FALSE(writer.commit());
    }
    {
        SafeFileWriter writer(file);
        ASSERT_TRUE(writer.open());
        writer.device()->write("half a docu");
    } // never committed
    EXPECT_EQ(ReadAll(file), "earlier");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"report.pdf"});
}
