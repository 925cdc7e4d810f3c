// A second copy of the test program that holds the single-instance guard: the "first start" of
// the single-instance tests. The same test program runs itself with a filter that selects only
// the helper test below, which does nothing unless the environment names the lock folder.
#pragma once

#include "InstanceGuard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <iostream>
#include <string>

inline const char *DmChildLockDirVariable()
{
    return "OSTREL_DM_CHILD_LOCKDIR";
}

class DmChildProcess
{
public:
    ~DmChildProcess() { Finish(); }

    // Starts the child and waits until it holds the guard "VQ4" in the folder.
    bool StartHoldingGuard(const QString &folder)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(DmChildLockDirVariable()), folder);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=DmChildHelper.HoldInstanceGuard")});
        if (!m_process.waitForStarted(10000))
            return false;
        QByteArray seen;
        while (!seen.contains("LOCKED\n") && !seen.contains("REFUSED\n")) {
            if (!m_process.waitForReadyRead(20000))
                return false;
            seen += m_process.readAllStandardOutput();
        }
        return seen.contains("LOCKED\n");
    }

    // Lets the child end normally (it releases the guard).
    void Finish()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            Kill();
    }

    // Ends the child without a chance to clean up: its lock file stays behind.
    void Kill()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
};

// The child's side; skipped in ordinary runs.
#define DM_CHILD_HELPER_TESTS                                                                      \
    TEST(DmChildHelper, HoldInstanceGuard)                                                         \
    {                                                                                              \
        const QString folder = qEnvironmentVariable(DmChildLockDirVariable());                     \
        if (folder.isEmpty())                                                                      \
            GTEST_SKIP() << "runs only as the child of a single-instance test";                    \
        InstanceGuard guard(QStringLiteral("VQ4"), folder);                                        \
        std::cout << (guard.TryAcquire() ? "LOCKED" : "REFUSED") << std::endl;                     \
        std::string line;                                                                          \
        std::getline(std::cin, line);                                                              \
    }
