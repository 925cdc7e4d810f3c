// The single-instance guard and the protected form of stored secrets.
#include "InstanceGuard.h"
#include "SecretProtection.h"

#include "test_dm_child.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

// ---- protected secrets --------------------------------------------------------------------------

class DmSecret : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so none of them finds a key that another one
    // created.
    QTemporaryDir Dir;
    // None of these folders exists at first, so ProtectSecret has to create the whole path along
    // with the key.
    QString KeyFile() const { return Dir.filePath(QStringLiteral("cfg/Dral/OstrelQZ/secret.key")); }
};

TEST_F(DmSecret, RoundTripCreatesPrivateKeyFile)
{
    // The umlaut and the space show that the text survives its conversion to bytes and back.
    const QString password = QStringLiteral("geheim-Pässwort 1");
    QString stored;
    ASSERT_TRUE(ProtectSecret(password, stored, KeyFile()));
    EXPECT_TRUE(IsProtectedSecret(stored));
    EXPECT_FALSE(stored.contains(password));

    struct stat info {
    };
    ASSERT_EQ(::stat(QFile::encodeName(KeyFile()).constData(), &info), 0);
    // The mask removes the file type bits from st_mode; what remains must be read and write for
    // the owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(QFileInfo(KeyFile()).size(), 32);

    QString plain;
    ASSERT_TRUE(UnprotectSecret(stored, plain, KeyFile()));
    EXPECT_EQ(plain, password);
}

TEST_F(DmSecret, SameSecretGivesDifferentTextsAndKeepsTheKey)
{
    QString first, second;
    ASSERT_TRUE(ProtectSecret(QStringLiteral("abc"), first, KeyFile()));
    // Running the lambda on the spot closes the key file before ProtectSecret uses it again.
    const QByteArray key = [&] {
        QFile f(KeyFile());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    ASSERT_TRUE(ProtectSecret(QStringLiteral("abc"), second, KeyFile()));
    EXPECT_NE(first, second); // fresh nonce each time
    QFile f(KeyFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The key has to stay the same, or texts protected earlier could no longer be read.
    EXPECT_EQ(f.readAll(), key);
}

TEST_F(DmSecret, PlainValueOfAnOlderFileIsReadAsItIs)
{
    for (const QString &old : {QString(), QStringLiteral("masterkey"), QStringLiteral("sbx")}) {
        // Starting from "x" proves that the empty value is really written to the result. "sbx"
        // resembles the start of the marker "sbx1:" but is still a plain value.
        QString plain = QStringLiteral("x");
        EXPECT_TRUE(UnprotectSecret(old, plain, KeyFile()));
        EXPECT_EQ(plain, old);
    }
    EXPECT_FALSE(QFile::exists(KeyFile())); // reading never creates a key
}

TEST_F(DmSecret, ProtectedValueWithoutItsKeyOrDamagedIsRefused)
{
    QString stored;
    ASSERT_TRUE(ProtectSecret(QStringLiteral("abc"), stored, KeyFile()));
    QString plain;

    // The same path serves two cases: at first no file is there, then protecting another secret
    // creates a different key in it.
    const QString otherKey = Dir.filePath(QStringLiteral("other.key"));
    EXPECT_FALSE(UnprotectSecret(stored, plain, otherKey)); // no key file
    QString viaOther;
    ASSERT_TRUE(ProtectSecret(QStringLiteral("zzz"), viaOther, otherKey));
    EXPECT_FALSE(UnprotectSecret(stored, plain, otherKey)); // another user's key
    EXPECT_TRUE(plain.isEmpty());

    QString damaged = stored;
    // Swaps in B where an A already stands, so the text is changed whatever the character was.
    damaged[damaged.size() - 3] =
        damaged[damaged.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    EXPECT_FALSE(UnprotectSecret(damaged, plain, KeyFile()));
    // Both values carry the marker without a usable content behind it. They must be refused, not
    // handed back as plain text.
    EXPECT_FALSE(UnprotectSecret(QStringLiteral("sbx1:!!"), plain, KeyFile()));
    EXPECT_FALSE(UnprotectSecret(QStringLiteral("sbx1:"), plain, KeyFile()));
}

TEST_F(DmSecret, UnusableKeyFileGivesNoProtectedText)
{
    // QFile does not create missing folders, and no earlier ProtectSecret has done so in this
    // test.
    QDir().mkpath(QFileInfo(KeyFile()).absolutePath());
    QFile f(KeyFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Five bytes cannot be a key, which is 32 bytes long.
    f.write("short");
    f.close();
    // The old content must be cleared on failure, so that a caller cannot store it as if it were
    // the new result.
    QString stored = QStringLiteral("left over");
    EXPECT_FALSE(ProtectSecret(QStringLiteral("abc"), stored, KeyFile()));
    EXPECT_TRUE(stored.isEmpty());
}

TEST(DmSecretDefault, KeyFileLivesInTheUsersConfigFolder)
{
    // Only the end is compared, as the folder before it depends on the user's environment.
    EXPECT_TRUE(DefaultSecretKeyFile().endsWith(QStringLiteral("/Dral/OstrelQZ/secret.key")));
}

// ---- instance guard -----------------------------------------------------------------------------

TEST(DmInstanceGuard, SecondGuardInTheSameFolderIsRefusedWhileTheFirstLives)
{
    QTemporaryDir dir;
    DmChildProcess child;
    // The first guard lives in a separate process, so the refusal is tested between processes as
    // it would occur between two running programs.
    ASSERT_TRUE(child.StartHoldingGuard(dir.path()));

    InstanceGuard second(QStringLiteral("VQ4"), dir.path());
    EXPECT_FALSE(second.TryAcquire());
    EXPECT_TRUE(second.HeldByOther());
    EXPECT_EQ(QFileInfo(second.LockFilePath()).fileName(), QStringLiteral("VQ4.lock"));

    child.Finish();
    // The same object may try again after a refusal; success also resets what HeldByOther reports.
    EXPECT_TRUE(second.TryAcquire());
    EXPECT_FALSE(second.HeldByOther());
}

TEST(DmInstanceGuard, StaleLockOfADeadProcessIsTakenOver)
{
    QTemporaryDir dir;
    DmChildProcess child;
    ASSERT_TRUE(child.StartHoldingGuard(dir.path()));
    // A killed process cannot clean up. The check that follows confirms that its lock file
    // remained, as otherwise acquiring it would prove nothing.
    child.Kill();
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("VQ4.lock"))));

    InstanceGuard guard(QStringLiteral("VQ4"), dir.path());
    EXPECT_TRUE(guard.TryAcquire());
    EXPECT_TRUE(guard.IsHeld());
    // Releasing removes the lock file, not just the hold on it.
    guard.Release();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("VQ4.lock"))));
}

TEST(DmInstanceGuard, HeldGuardDoesNotGoStaleWithAge)
{
    QTemporaryDir dir;
    DmChildProcess child;
    ASSERT_TRUE(child.StartHoldingGuard(dir.path()));
    // Age the lock file far beyond any stale time; its process still lives.
    QFile lock(dir.filePath(QStringLiteral("VQ4.lock")));
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    // Qt changes the time only on an open file, hence the open call before. Three days of age must
    // not matter while the owning process is alive.
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addDays(-3),
                                 QFileDevice::FileModificationTime));
    lock.close();

    InstanceGuard second(QStringLiteral("VQ4"), dir.path());
    EXPECT_FALSE(second.TryAcquire());
}

DM_CHILD_HELPER_TESTS
