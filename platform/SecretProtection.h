// Protected form of a stored secret (the remote database password in the INI file): a libsodium
// secretbox under a random per-user key kept in a key file of mode 0600 in the user's config
// folder. Both programs use the same key file, so each reads what the other wrote.
//
// Stored form: "sbx1:" followed by the URL-safe Base64 of nonce and box. A stored value without
// that prefix is a plain secret written before protection existed and is read as it is.
#pragma once

#include <QString>

// <generic config folder>/Dral/OstrelQZ/secret.key
QString DefaultSecretKeyFile();

// True when the stored text is in the protected form (by its prefix).
bool IsProtectedSecret(const QString &stored);

// Encrypts the plain secret; creates the key file (mode 0600) on first use. False when no key is
// available or cannot be created; protectedText is then left empty, never the plain secret.
bool ProtectSecret(const QString &plain, QString &protectedText,
                   const QString &keyFile = DefaultSecretKeyFile());

// The plain secret of a stored value: a value not in the protected form is returned as it is;
// a protected value is decrypted. False (plain left empty) when a protected value cannot be
// opened (no key file, another user's key, damaged text).
bool UnprotectSecret(const QString &stored, QString &plain,
                     const QString &keyFile = DefaultSecretKeyFile());
