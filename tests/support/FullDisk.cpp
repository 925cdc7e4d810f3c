#include "FullDisk.h"

#include "SafeFileWriter.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace
{

const char *const FillerName = "filler";

} // namespace

FullDisk::FullDisk(int kilobytes)
{
    FFolder = FDir.path() + QStringLiteral("/disk");
    QDir().mkpath(FFolder);
    const QByteArray target = QFile::encodeName(FFolder);
    // Room for the files a test writes first, and quickly filled.
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
    FMounted = ::mount("tmpfs", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                       options.constData()) == 0;
}

FullDisk::~FullDisk()
{
    Free();
    if (FMounted)
        ::umount2(QFile::encodeName(FFolder).constData(), MNT_DETACH);
}

QString FullDisk::Kind() const
{
    return FMounted ? QStringLiteral("tmpfs") : QStringLiteral("/dev/full");
}

void FullDisk::Fill()
{
    if (FFilled)
        return;
    FFilled = true;
    if (!FMounted) {
        SafeFileWriterFailWritesUnder(FFolder);
        return;
    }
    // Written past the buffers of any library, straight to the file system, until it refuses.
    const QByteArray path = QFile::encodeName(FFolder + QLatin1Char('/') + FillerName);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QByteArray block(4096, 'x');
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    // The last partial block.
    while (::write(fd, block.constData(), 1) > 0) {
    }
    ::close(fd);
}

void FullDisk::Free()
{
    if (!FFilled)
        return;
    FFilled = false;
    if (!FMounted) {
        SafeFileWriterFailWritesUnder(QString());
        return;
    }
    QFile::remove(FFolder + QLatin1Char('/') + FillerName);
}
