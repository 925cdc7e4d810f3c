#include "PlatInstanceGuard.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

TInstanceGuard::TInstanceGuard(const QString &name, const QString &folder)
{
    const QString dir = folder.isEmpty() ? DefaultFolder() : folder;
    QDir().mkpath(dir);
    FPath = QDir(dir).filePath(name + QStringLiteral(".lock"));
    FLock = std::make_unique<QLockFile>(FPath);
    // The lock is held for the whole run, so it must never count as stale by its age; only a
    // lock whose process has died is stale.
    FLock->setStaleLockTime(0);
}

TInstanceGuard::~TInstanceGuard() = default;

bool TInstanceGuard::TryAcquire()
{
    if (FLock->isLocked())
        return true;
    FHeldByOther = false;
    if (FLock->tryLock(0))
        return true;
    FHeldByOther = FLock->error() == QLockFile::LockFailedError;
    return false;
}

bool TInstanceGuard::IsHeld() const
{
    return FLock->isLocked();
}

void TInstanceGuard::Release()
{
    if (FLock->isLocked())
        FLock->unlock();
}

QString TInstanceGuard::DefaultFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}
