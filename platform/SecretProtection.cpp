/*
 * Turns a secret into printable text and back with authenticated encryption under one key kept in
 * a file. Both directions first try to read that file; only protecting may create it, since a
 * newly made key could not open text sealed under another. The nonce travels in front of the box
 * inside the Base64 text, so the stored text and the key file together are enough to open it. A
 * value without the prefix passes through without touching libsodium or the key.
 */
#include "SecretProtection.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const QString ProtectedPrefix = QStringLiteral("sbx1:");
constexpr auto Base64Options = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

bool SodiumReady()
{
    // sodium_init() gives 1 when the library was already initialised, so 0 and 1 both count as
    // ready.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Wipes the key bytes when the buffer goes out of scope.
struct SecretKey {
    unsigned char Bytes[crypto_secretbox_KEYBYTES];
    SecretKey() { sodium_memzero(Bytes, sizeof Bytes); }
    ~SecretKey() { sodium_memzero(Bytes, sizeof Bytes); }
};

bool ReadKeyFile(const QString &keyFile, SecretKey &key)
{
    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // One byte more than the key is asked for, so that a file that is too long is refused as well:
    // 33 bytes read do not match a key of 32.
    const QByteArray bytes = file.read(sizeof key.Bytes + 1);
    if (bytes.size() != int(sizeof key.Bytes))
        return false;
    memcpy(key.Bytes, bytes.constData(), sizeof key.Bytes);
    return true;
}

// Creates the key file with mode 0600 from the start (O_EXCL, so that a key written at the same
// moment by the other program wins and is read back instead).
bool CreateKeyFile(const QString &keyFile, SecretKey &key)
{
    QDir().mkpath(QFileInfo(keyFile).absolutePath());
    const QByteArray path = QFile::encodeName(keyFile);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return ReadKeyFile(keyFile, key);
    crypto_secretbox_keygen(key.Bytes);
    const bool written = ::write(fd, key.Bytes, sizeof key.Bytes) == ssize_t(sizeof key.Bytes);
    const bool closed = ::close(fd) == 0;
    // A key written only in part is removed below; left there, it would fail the length check in
    // ReadKeyFile and make O_EXCL refuse a new one.
    if (written && closed)
        return true;
    ::unlink(path.constData());
    return false;
}

} // namespace

QString DefaultSecretKeyFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Dral/OstrelQZ/secret.key");
}

bool IsProtectedSecret(const QString &stored)
{
    return stored.startsWith(ProtectedPrefix);
}

bool ProtectSecret(const QString &plain, QString &protectedText, const QString &keyFile)
{
    protectedText.clear();
    SecretKey key;
    if (!SodiumReady() || !(ReadKeyFile(keyFile, key) || CreateKeyFile(keyFile, key)))
        return false;

    const QByteArray message = plain.toUtf8();
    // Nonce, tag and ciphertext in one buffer: a message of 10 bytes takes 24 + 16 + 10 = 50.
    QByteArray sealed(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + message.size(),
                      Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    // A nonce must not repeat under the same key; a random one also makes the same secret give a
    // different text each time.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(message.constData()),
                          quint64(message.size()), nonce, key.Bytes);
    protectedText = ProtectedPrefix + QString::fromLatin1(sealed.toBase64(Base64Options));
    return true;
}

bool UnprotectSecret(const QString &stored, QString &plain, const QString &keyFile)
{
    plain.clear();
    if (!IsProtectedSecret(stored)) {
        plain = stored;
        return true;
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.mid(ProtectedPrefix.size()).toLatin1(),
                                       Base64Options | QByteArray::AbortOnBase64DecodingErrors);
    // Checked before the subtraction below, which would otherwise give a negative message size.
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (!decoded || decoded.decoded.size() < overhead)
        return false;
    SecretKey key;
    if (!SodiumReady() || !ReadKeyFile(keyFile, key))
        return false;

    const auto *nonce = reinterpret_cast<const unsigned char *>(decoded.decoded.constData());
    QByteArray message(decoded.decoded.size() - overhead, Qt::Uninitialized);
    // Opening verifies the tag first, so a wrong key or an altered byte ends here with plain still
    // empty.
    if (crypto_secretbox_open_easy(
            reinterpret_cast<unsigned char *>(message.data()), nonce + crypto_secretbox_NONCEBYTES,
            quint64(decoded.decoded.size() - crypto_secretbox_NONCEBYTES), nonce, key.Bytes) != 0)
        return false;
    plain = QString::fromUtf8(message);
    sodium_memzero(message.data(), size_t(message.size()));
    return true;
}
