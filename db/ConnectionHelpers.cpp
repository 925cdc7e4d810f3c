/*
 * Picks the connection to work with, maps a server's version texts to a version code and writes
 * texts as SQL literals. GetDbServerVersion() resolves the connection, reads both texts in one
 * info() call and leaves the decision to DbServerVersionOf(), which needs no database.
 */
#include "ConnectionHelpers.h"

#include "FbDatabase.h"
#include "FbError.h"

// The index is the version code, so the entries must stay in the order of the sv constants: entry
// 7 belongs to svFirebird30.
const std::array<QString, 8> ServerVersionNames = {QStringLiteral("?"),
                                                   QStringLiteral("InterBase 6.0"),
                                                   QStringLiteral("Firebird 1.0"),
                                                   QStringLiteral("Firebird 1.5"),
                                                   QStringLiteral("Firebird 2.0"),
                                                   QStringLiteral("Firebird 2.1"),
                                                   QStringLiteral("Firebird 2.5"),
                                                   QStringLiteral("Firebird 3.0")};

const std::array<QString, 3> ContextNamespaces = {
    QStringLiteral("USER_SESSION"), QStringLiteral("USER_TRANSACTION"), QStringLiteral("SYSTEM")};

DefaultConnectionFunc DefaultConnection;

FbDatabase *ConnectionOrDefault(FbDatabase *connection)
{
    if (connection)
        return connection;
    return DefaultConnection ? DefaultConnection() : nullptr;
}

int DbServerVersionOf(const QString &firebirdVersion, const QString &serverVersion)
{
    // Version texts look like "LI-V3.0.11.33637 Firebird 3.0": characters 5 to 7 are the release.
    if (!firebirdVersion.isEmpty()) {
        const QString release = firebirdVersion.mid(4, 3);
        if (release == QLatin1String("1.0"))
            return svFirebird10;
        if (release == QLatin1String("1.5"))
            return svFirebird15;
        if (release == QLatin1String("2.0"))
            return svFirebird20;
        if (release == QLatin1String("2.1"))
            return svFirebird21;
        if (release == QLatin1String("2.5"))
            return svFirebird25;
        if (release == QLatin1String("3.0"))
            return svFirebird30;
        // A Firebird text with another release, such as 4.0, ends here; the server version text is
        // not tried.
        return svUnknown;
    }
    return serverVersion.mid(4, 3) == QLatin1String("6.0") ? svInterBase60 : svUnknown;
}

int GetDbServerVersion(FbDatabase *connection)
{
    FbDatabase *db = ConnectionOrDefault(connection);
    // A lost connection also counts as not attached and gives 0, but info() can still throw
    // FbError when the link breaks during the call.
    if (!db || !db->isAttached())
        return svUnknown;
    const FbAttachmentInfo info = db->info();
    return DbServerVersionOf(info.firebirdVersion, info.serverVersion);
}

QString QuotedStrOrNull(const QString &text, bool nullWhenEmpty)
{
    if (text.isEmpty() && nullWhenEmpty)
        return QStringLiteral("NULL");
    QString quoted = text;
    // O'Neil becomes 'O''Neil'. The inner quotes are doubled before the outer ones are added,
    // which must stay single.
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
