#include "InstanceGuard.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

InstanceGuard::InstanceGuard(const QString &name, const QString &folder)
{
    const QString dir = folder.isEmpty() ? DefaultFolder() : folder;
    QDir().mkpath(dir);
    m_path = QDir(dir).filePath(name + QStringLiteral(".lock"));
    m_lock = std::make_unique<QLockFile>(m_path);
    // The lock is held for the whole run, so it must never count as stale by its age; only a
    // lock whose process has died is stale.
    m_lock->setStaleLockTime(0);
}

InstanceGuard::~InstanceGuard() = default;

bool InstanceGuard::TryAcquire()
{
    if (m_lock->isLocked())
        return true;
    m_heldByOther = false;
    if (m_lock->tryLock(0))
        return true;
    m_heldByOther = m_lock->error() == QLockFile::LockFailedError;
    return false;
}

bool InstanceGuard::IsHeld() const
{
    return m_lock->isLocked();
}

void InstanceGuard::Release()
{
    if (m_lock->isLocked())
        m_lock->unlock();
}

QString InstanceGuard::DefaultFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}
