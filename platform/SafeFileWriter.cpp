/*
 * Writes a file through m_file so that the target is replaced only on commit. The order is open,
 * write as often as needed, then commit; startWriteBack may come in between. A failing step goes
 * through fail(), which keeps the reason, discards the data and sets m_done, after which write and
 * commit refuse until the next open. A process-wide folder, guarded by a mutex, can make writes
 * below it fail.
 */
#include "SafeFileWriter.h"

#include <QFileInfo>

#include <mutex>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{

// Function-local statics are built on first use, so the lock and the folder are ready even for
// calls made during static initialisation elsewhere.
std::mutex &FailingFolderLock()
{
    static std::mutex lock;
    return lock;
}

QString &FailingFolder()
{
    static QString folder;
    return folder;
}

bool WritesFailUnder(const QString &fileName)
{
    std::lock_guard<std::mutex> guard(FailingFolderLock());
    const QString &folder = FailingFolder();
    if (folder.isEmpty())
        return false;
    const QString path = QFileInfo(fileName).absoluteFilePath();
    // With the slash, "/tmp/a" matches "/tmp/a/x" but not "/tmp/ab".
    return path.startsWith(folder + QLatin1Char('/'));
}

// The data of the open file go to /dev/full from now on.
void RouteToFullDevice(int handle)
{
    // Writing to this device fails as on a full disk. dup2 puts it under the same descriptor
    // number, so m_file goes on using its handle unaware.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0)
        return;
    ::dup2(full, handle);
    ::close(full);
}

} // namespace

SafeFileWriter::SafeFileWriter(const QString &fileName) : m_file(fileName) {}

SafeFileWriter::~SafeFileWriter()
{
    if (!m_done && m_file.isOpen())
        m_file.cancelWriting();
}

void SafeFileWriter::setDirectWriteFallback(bool enabled)
{
    m_file.setDirectWriteFallback(enabled);
}

// Returns false so that callers can report and leave in one statement.
bool SafeFileWriter::fail(const QString &reason)
{
    m_error = reason;
    if (!m_done && m_file.isOpen())
        m_file.cancelWriting();
    m_done = true;
    return false;
}

bool SafeFileWriter::open()
{
    m_done = false;
    m_error.clear();
    if (!m_file.open(QIODevice::WriteOnly))
        return fail(m_file.errorString());
    if (WritesFailUnder(m_file.fileName()))
        RouteToFullDevice(int(m_file.handle()));
    return true;
}

bool SafeFileWriter::write(const QByteArray &bytes)
{
    if (m_done || !m_file.isOpen())
        return fail(QStringLiteral("not open for writing"));
    if (m_file.write(bytes) != bytes.size())
        return fail(m_file.errorString());
    return true;
}

// Optional head start: data written out now need not wait for the fsync in commit.
void SafeFileWriter::startWriteBack()
{
    if (!m_file.isOpen() || !m_file.flush())
        return; // the commit finds the fault
    const int handle = int(m_file.handle());
#ifdef __linux__
    // Only started, not waited for; a failure shows in the commit's sync.
    if (handle >= 0)
        ::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(handle);
#endif
}

bool SafeFileWriter::commit()
{
    if (m_done || !m_file.isOpen())
        return fail(QStringLiteral("not open for writing"));
    // What the device still buffers is written now, where a failure can still be seen.
    if (!m_file.flush())
        return fail(m_file.errorString());
    // A file system may accept the data into its cache and fail only when it writes them out.
    const int handle = int(m_file.handle());
    // EINVAL and ENOTSUP mean that the target cannot be synced, not that data were lost, so they
    // do not count as failures.
    if (handle >= 0 && ::fsync(handle) != 0 && errno != EINVAL && errno != ENOTSUP)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!m_file.commit()) {
        // Set first so that fail() does not cancel a write that commit has already ended.
        m_done = true;
        return fail(m_file.errorString());
    }
    m_done = true;
    return true;
}

void SafeFileWriter::cancel()
{
    if (!m_done && m_file.isOpen())
        m_file.cancelWriting();
    m_done = true;
}

bool WriteFileSafely(const QString &fileName, const QByteArray &bytes, QString *errorString)
{
    SafeFileWriter file(fileName);
    // Stops at the first failing step, so errorString still holds that step's reason.
    if (file.open() && file.write(bytes) && file.commit())
        return true;
    if (errorString)
        *errorString = file.errorString();
    return false;
}

void SafeFileWriterFailWritesUnder(const QString &folder)
{
    std::lock_guard<std::mutex> guard(FailingFolderLock());
    FailingFolder() = folder.isEmpty() ? QString() : QFileInfo(folder).absoluteFilePath();
}
