/*
 * Gives tests a folder where writes can be made to run out of space and then work again. The
 * constructor tries once to mount a tmpfs, and m_mounted then picks the way for Fill(), Free() and
 * the destructor: a filler file, or a switch in SafeFileWriter. m_filled pairs Fill() with Free(),
 * so a repeated call does nothing.
 */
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
    m_folder = m_dir.path() + QStringLiteral("/disk");
    QDir().mkpath(m_folder);
    const QByteArray target = QFile::encodeName(m_folder);
    // Room for the files a test writes first, and quickly filled.
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
    m_mounted = ::mount("tmpfs", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                        options.constData()) == 0;
}

FullDisk::~FullDisk()
{
    // The SafeFileWriter switch is not part of this object, so it is reset here. The unmount must
    // come before m_dir deletes its tree, because a mount point cannot be removed.
    Free();
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

QString FullDisk::Kind() const
{
    return m_mounted ? QStringLiteral("tmpfs") : QStringLiteral("/dev/full");
}

void FullDisk::Fill()
{
    if (m_filled)
        return;
    m_filled = true;
    if (!m_mounted) {
        SafeFileWriterFailWritesUnder(m_folder);
        return;
    }
    // Written past the buffers of any library, straight to the file system, until it refuses.
    const QByteArray path = QFile::encodeName(m_folder + QLatin1Char('/') + FillerName);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QByteArray block(4096, 'x');
    // A short write still counts as progress; only zero or an error ends the loop.
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    // The last partial block.
    while (::write(fd, block.constData(), 1) > 0) {
    }
    ::close(fd);
}

void FullDisk::Free()
{
    if (!m_filled)
        return;
    m_filled = false;
    if (!m_mounted) {
        SafeFileWriterFailWritesUnder(QString());
        return;
    }
    QFile::remove(m_folder + QLatin1Char('/') + FillerName);
}
