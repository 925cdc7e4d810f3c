/*
 * Opens a source database and the destination, checks schema and server versions, and turns what
 * it finds or what goes wrong into log lines. Both connect functions close old connections first,
 * attach with the parameters built by ParamsFor and read the schema version through the same
 * query. A failed check throws CheckFailure, so it leaves the sequence the same way as a database
 * error but is logged by the second handler. The result combines a flag set after the last check
 * with the state of both connections.
 */
#include "ConnectionChecks.h"

#include "ConnectionHelpers.h"
#include "ConverterDatabases.h"
#include "FbError.h"

#include <QStringList>

#include <stdexcept>

namespace Konverter
{

namespace
{

const QString CrLf = QStringLiteral("\r\n");
const QString SchemaVersionSql =
    QStringLiteral("select content from settings where name = 'SCHEMA_VERSION'");

// A failed check: logged under the general heading, not as a database error.
class CheckFailure : public std::runtime_error
{
public:
    // The text is stored as UTF-8 and Text() decodes it as UTF-8 again, so the umlauts of the
    // messages survive the way through what().
    explicit CheckFailure(const QString &text) : std::runtime_error(text.toStdString()) {}
    QString Text() const { return QString::fromStdString(what()); }
};

// For a local connection the path alone names the database and the user is fixed, so Server and
// UserName are not read. Otherwise server and path are joined and the entered user is taken. The
// password is passed on in both cases.
FbConnectParams ParamsFor(const ConnectFields &fields, const QString &path)
{
    FbConnectParams params;
    params.charset = QStringLiteral("ISO8859_1");
    if (fields.Local) {
        params.database = path;
        params.user = QStringLiteral("Sysdba");
    } else {
        params.database = FbConnectParams::databaseName(fields.Server, path);
        params.user = fields.UserName;
    }
    params.password = fields.Password;
    return params;
}

QString OdsText(FbDatabase &connection)
{
    const FbAttachmentInfo info = connection.info();
    return QString::number(info.odsMajor) + QLatin1Char('.') + QString::number(info.odsMinor);
}

QString ServerVersionName(int version)
{
    // Entry 0 stands in for a code outside the table, negative ones included, so the log line and
    // the refusal can be built for whatever code arrives.
    return version >= 0 && version < int(ServerVersionNames.size())
               ? ServerVersionNames[size_t(version)]
               : ServerVersionNames[0];
}

// Firebird 2.1 or later, Firebird 3 included (it has a version code of its own).
void CheckServerVersion(FbDatabase &connection, const LogFunc &log)
{
    const int version = GetDbServerVersion(&connection);
    // The test relies on the version codes rising with the releases; a new code has to keep that
    // order.
    if (version < svFirebird21)
        throw CheckFailure(QStringLiteral("Sie benötigen mindestens Firebird Version 2.1 für den "
                                          "Betrieb mit dieser Software.") +
                           CrLf + QStringLiteral("Gefunden wurde ") + ServerVersionName(version));
    log(QStringLiteral("Firebird-Version: ") + ServerVersionName(version));
}

QString ExceptionText(const std::exception &error)
{
    // CheckFailure has to be asked for first: its text is UTF-8, and read as local 8-bit text it
    // would lose its umlauts where the local encoding is a different one.
    if (const auto *check = dynamic_cast<const CheckFailure *>(&error))
        return check->Text();
    return QString::fromLocal8Bit(error.what());
}

// Ends a transaction that only read; a connection that broke meanwhile is left to the next
// "Connect".
void EndReads(FbTransaction &transaction) noexcept
{
    // An exception must not leave a noexcept function, as that would end the program. A failed
    // rollback does not change what the checks found.
    try {
        transaction.rollback();
    } catch (...) {
    }
}

} // namespace

QString OldOdsHint()
{
    return QStringLiteral("Die Datenbankdatei hat ein älteres Format (On-Disk-Structure), das "
                          "Firebird 3 nicht öffnen kann. Abhilfe: Mit dem bisherigen "
                          "Datenbank-Server eine Datensicherung (Backup, gbak -b) erstellen und "
                          "diese mit gbak von Firebird 3 wiederherstellen (Restore, gbak -c).");
}

QString DbErrorDescription(const FbError &error)
{
    // Another engine holds the file: a server, or a program whose lock files are elsewhere.
    constexpr qint64 OpenedByAnotherEngine = 335545107;
    if (error.errorCode() == 0)
        return error.message();
    // An error can carry several codes, and the first match below decides. The narrower causes
    // therefore stand before the general ones: with both OpenedByAnotherEngine and IoError
    // present, the text about the other program is given.
    if (error.hasCode(FbCode::BadOds))
        return OldOdsHint();
    if (error.hasCode(OpenedByAnotherEngine))
        return QStringLiteral("Die Datenbank ist bereits von einem anderen Programm oder "
                              "Datenbank-Server geöffnet. Schließen Sie die Programme, die sie "
                              "benutzen, oder führen Sie die Übernahme auf dem Server durch.");
    if (error.hasCode(FbCode::LoginRefused))
        return QStringLiteral("Verbindung zur Datenbank kann nicht hergestellt werden. Es wurde "
                              "ein ungültiger Benutzername oder ein falsches Passwort angegeben.");
    if (error.isConnectionLoss())
        return QStringLiteral("Die Verbindung zum Datenbank-Server ist nicht möglich oder "
                              "unterbrochen.");
    if (error.hasCode(FbCode::IoError))
        return QStringLiteral("Fehler beim Öffnen der Datenbankdatei.");
    if (error.hasCode(FbCode::NoPermission))
        return QStringLiteral("Sie haben keine ausreichenden Benutzerrechte, um diese Aktion "
                              "durchzuführen.");
    if (error.hasCode(FbCode::Deadlock) || error.hasCode(FbCode::LockConflict))
        return QStringLiteral("Zugriffskonflikt: Ein anderer Benutzer hat dieselben Daten "
                              "verändert.");
    return QStringLiteral("Nicht näher spezifizierter Datenbankfehler.");
}

void LogDbError(const FbError &error, const LogFunc &log)
{
    const QString description = DbErrorDescription(error);
    if (description != error.message())
        log(description);
    log(error.message());
    QStringList codes;
    for (qint64 code : error.codes())
        codes << QString::number(code);
    // Without a code list the single code is shown, so an error with code 0 and no list gives
    // "Fehlercodes: 0".
    if (codes.isEmpty())
        codes << QString::number(error.errorCode());
    log(QStringLiteral("Fehlercodes: ") + codes.join(QStringLiteral(", ")));
    if (!error.sqlState().isEmpty())
        log(QStringLiteral("SQLSTATE: ") + error.sqlState());
}

// The order is source, destination, then the server behind the source connection; the first
// failure skips the rest. failed is raised here but not cleared, so the caller has to clear it
// before the call.
bool ConnectAbi(ConverterDatabases &dm, const ConnectFields &fields, const LogFunc &log,
                bool &failed)
{
    // Both are closed before the first attach, so a failure with the source cannot leave the
    // destination of an earlier call attached.
    dm.Disconnect(*dm.ConnSrcABI);
    dm.Disconnect(*dm.ConnDest);
    bool ranThrough = false;
    try {
        dm.ConnSrcABI->attach(ParamsFor(fields, fields.Source));
        log(QStringLiteral("Connect Quell-DB (ABI): OK."));
        const QString srcVersion = dm.SelectString(SchemaVersionSql, *dm.ConnSrcABI);
        if (srcVersion.trimmed().isEmpty())
            throw CheckFailure(
                QStringLiteral("Error: Keine Schema-Version der Quell-DB gefunden."));
        log(QStringLiteral("Schema-Version der Quell-DB (ABI): ") + srcVersion);
        log(QStringLiteral("Ondisk Structure (ODS) der Quell-DB (ABI): ") +
            OdsText(*dm.ConnSrcABI));

        dm.ConnDest->attach(ParamsFor(fields, fields.Dest));
        log(QStringLiteral("Connect Ziel-DB (OstrelQZ): OK."));
        const QString destVersion = dm.SelectString(SchemaVersionSql, *dm.ConnDest);
        // Blanks around the value do not matter, but the comparison is one of text: "42 " passes
        // and "042" does not.
        if (destVersion.trimmed() != QLatin1String("42"))
            throw CheckFailure(
                QStringLiteral("Error: Ziel-DB benötigt Schema-Version 42. Gefunden: ") +
                destVersion);
        log(QStringLiteral("Schema-Version der Ziel-DB (OstrelQZ): ") + destVersion);
        log(QStringLiteral("Ondisk Structure (ODS) der Ziel-DB (Ostrel 4): ") +
            OdsText(*dm.ConnDest));
        CheckServerVersion(*dm.ConnSrcABI, log);
        // Set only after the last check: a check that throws leaves the connections attached, so
        // isAttached() alone would not show the failure.
        ranThrough = true;
    } catch (const FbError &error) {
        failed = true;
        log(QStringLiteral("* ===== Check Quell-DB (ABI) ===== *"));
        LogDbError(error, log);
        log(QStringLiteral("* ===== Check Quell-DB (ABI) ===== *"));
    } catch (const std::exception &error) {
        failed = true;
        log(QStringLiteral("* ===== Check Databases  ===== *"));
        log(ExceptionText(error));
        log(QStringLiteral("* ===== Check Databases ===== *"));
    }
    // The reads of the checks end here, so that a take-over starts on fresh transactions.
    EndReads(*dm.TransSrcABI);
    EndReads(*dm.TransDest);
    return ranThrough && dm.ConnSrcABI->isAttached() && dm.ConnDest->isAttached();
}

// Unlike ConnectAbi, this reads the schema version and the server version from the destination
// only; the source just has to open. failed is raised but not cleared here either.
bool ConnectOstrel(ConverterDatabases &dm, const ConnectFields &fields, const LogFunc &log,
                   bool &failed)
{
    dm.Disconnect(*dm.ConnSrcVq3);
    dm.Disconnect(*dm.ConnDest);
    try {
        dm.ConnSrcVq3->attach(ParamsFor(fields, fields.Source));
        log(QStringLiteral("Connect Quell-DB (Ostrel 3): OK."));
    } catch (const FbError &error) {
        failed = true;
        log(QStringLiteral("* ===== Connect Quell-DB ===== *"));
        LogDbError(error, log);
        log(QStringLiteral("* ===== Connect Quell-DB ===== *"));
        // The destination is not tried without a source. No query has run yet, so there are no
        // reads to end.
        return false;
    }
    bool destOk = false;
    try {
        dm.ConnDest->attach(ParamsFor(fields, fields.Dest));
        log(QStringLiteral("Connect Ziel-DB: OK."));
        const QString version = dm.SelectString(SchemaVersionSql, *dm.ConnDest);
        if (version.trimmed() != QLatin1String("42"))
            throw CheckFailure(
                QStringLiteral(
                    "Ungültige Schema-Version der Ziel-DB. Benötigt: 42. Vorgefunden: ") +
                version);
        log(QStringLiteral("Schema-Version der Ziel-DB: ") + version + QStringLiteral(" (OK)"));
        CheckServerVersion(*dm.ConnDest, log);
        destOk = true;
    } catch (const FbError &error) {
        failed = true;
        log(QStringLiteral("* ===== Check Ziel-DB ===== *"));
        LogDbError(error, log);
        log(QStringLiteral("* ===== Check Ziel-DB ===== *"));
    } catch (const std::exception &error) {
        failed = true;
        log(QStringLiteral("* ===== Check Ziel-DB ===== *"));
        log(ExceptionText(error));
        log(QStringLiteral("* ===== Check Ziel-DB ===== *"));
    }
    EndReads(*dm.TransSrcVq3);
    EndReads(*dm.TransDest);
    return destOk && dm.ConnSrcVq3->isAttached() && dm.ConnDest->isAttached();
}

} // namespace Konverter
