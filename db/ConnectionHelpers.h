// Small helpers around a database connection that both programs use: which database server a
// connection talks to, and a text written as an SQL literal.
#pragma once

#include <QString>

#include <array>
#include <functional>

class FbDatabase;

// Server version codes.
enum : int {
    svUnknown = 0,
    svInterBase60 = 1,
    svFirebird10 = 2,
    svFirebird15 = 3,
    svFirebird20 = 4,
    svFirebird21 = 5,
    svFirebird25 = 6,
    svFirebird30 = 7,
};

// Display names by version code ("?" for 0).
extern const std::array<QString, 8> ServerVersionNames;
// The namespaces of the server's context variables.
extern const std::array<QString, 3> ContextNamespaces;

// Optional provider of a default connection; empty at start and never set by the programs.
using DefaultConnectionFunc = std::function<FbDatabase *()>;
extern DefaultConnectionFunc DefaultConnection;

// The given connection; when it is null, the one DefaultConnection provides (or null).
FbDatabase *ConnectionOrDefault(FbDatabase *connection);

// The server's version code: 0 without an attached connection. Characters 5 to 7 of the
// Firebird version text decide ("2.5" gives 6, "3.0" gives 7, unknown releases 0); without a
// Firebird version text characters 5 to 7 of the server version text ("6.0" gives 1).
int GetDbServerVersion(FbDatabase *connection);
// The same decision on the two version texts alone.
int DbServerVersionOf(const QString &firebirdVersion, const QString &serverVersion);

// The text in single quotes with every inner single quote doubled; NULL for an empty text when
// nullWhenEmpty is set. Prefer bound parameters; this serves the few places that build literals.
QString QuotedStrOrNull(const QString &text, bool nullWhenEmpty);
