// Guard against a second running copy of the program: a lock file held for the whole run.
// A lock left behind by a process that no longer runs is taken over.
#pragma once

#include <QString>

#include <memory>

class QLockFile;

class InstanceGuard
{
public:
    // name: the guard's name ("VQ4" gives "VQ4.lock"); folder: where the lock file lives, the
    // user's runtime folder when empty.
    explicit InstanceGuard(const QString &name, const QString &folder = QString());
    ~InstanceGuard();

    InstanceGuard(const InstanceGuard &) = delete;
    InstanceGuard &operator=(const InstanceGuard &) = delete;

    // True when this process now holds the guard (also when it held it already); false when a
    // living process holds it, or when the lock file cannot be written at all.
    bool TryAcquire();
    // True after TryAcquire found the guard held by another living process.
    bool HeldByOther() const { return m_heldByOther; }
    bool IsHeld() const;
    void Release();
    QString LockFilePath() const { return m_path; }

    static QString DefaultFolder();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    bool m_heldByOther = false;
};
