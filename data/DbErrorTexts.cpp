#include "DbErrorTexts.h"

#include "DataModule.h"
#include "FbDatabase.h"
#include "FbError.h"
#include "ProgramSupport.h"

#include <QtGlobal>

namespace
{

const QString CRLF = QStringLiteral("\r\n");

// Texts of the data module's table by identifier (German).
QString IDS(int id)
{
    switch (id) {
    case 0:
        return QStringLiteral("Zugriffskonflikt. ");
    case 1:
        return QStringLiteral(
            "Ein anderer Benutzer hat Änderungen an diesem Datensatz vorgenommen ");
    case 2:
        return QStringLiteral("und diese noch nicht abgeschlossen.");
    case 4:
        return QStringLiteral(
            "Inzwischen wurde der Datensatz von einem anderen Benutzer verändert. ");
    case 5:
        return QStringLiteral("Abhilfe : Änderungen erneut eingeben.");
    case 6:
        return QStringLiteral("Fehler beim Öffnen der Datenbankdatei. ");
    case 7:
        return QStringLiteral("Datensatz konnte nicht eingefügt werden.");
    case 8:
        return QStringLiteral("Vermutlich ist der angegebene Wert bereits vergeben. ");
    case 10:
        return QStringLiteral("Sie haben keine ausreichenden Benutzerrechte, um diese Aktion ");
    case 11:
        return QStringLiteral("durchzuführen.");
    case 12:
        return QStringLiteral("Verbindung zur Datenbank kann nicht hergestellt werden.");
    case 13:
        return QStringLiteral(
            "Es wurde ein ungültiger Benutzername oder ein falsches Passwort angegeben.");
    case 14:
        return QStringLiteral("Datenbank-Konflikt. ");
    case 15:
        return QStringLiteral("Zu viele gleichzeitige Ausführungen der selben Anforderung.");
    case 16:
        return QStringLiteral("Datensatz konnte nicht eingefügt oder gelöscht werden. ");
    case 17:
        return QStringLiteral(
            "Vermutlich wurde eine unzulässige Verknüpfung zu einer Hilfstabelle verwendet. ");
    case 18:
        return QStringLiteral("(Foreign key violation)");
    case 19:
        return QStringLiteral("Das angegebene Passwort ist zu lang.");
    case 20:
        return QStringLiteral("Maximal sind 8 Zeichen zulässig.");
    case 21:
        return QStringLiteral("Nicht näher spezifizierter Datenbank-Zugriffskonflikt. ");
    case 22:
        return QStringLiteral("Meldung : ");
    case 23:
        return QStringLiteral("Primärschlüssel-Verletzung: Doppelter Primärschlüssel. ");
    default:
        return QString();
    }
}

// A text of the data module's table in the active language; the German text before the module
// exists.
QString Text(const char *id, const char *german)
{
    return DMMain ? DMMain->Text(id, german) : QString::fromUtf8(german);
}

// The link to the server broke, or the program gave it up because the server did not answer:
// nothing more can be read or stored in this run.
QString ConnectionLossText(const FbError &error)
{
    const int unanswered = error.linkLoss() ? error.linkLoss()->unansweredSeconds : 0;
    const QString reason =
        unanswered > 0
            ? Text("IDS_164", "Der Server hat %1 Sekunden lang nicht geantwortet; noch nicht "
                              "gespeicherte Änderungen sind verloren.")
                  .arg(unanswered)
            : Text("IDS_162", "Der Server ist beendet worden oder nicht mehr erreichbar; "
                              "noch nicht gespeicherte Änderungen sind verloren.");
    return CRLF + Text("IDS_161", "Die Verbindung zum Datenbank-Server ist unterbrochen. ") + CRLF +
           reason + CRLF + CRLF +
           Text("IDS_163", "Bitte beenden Sie das Programm und starten Sie es neu, sobald der "
                           "Datenbank-Server wieder läuft.") +
           CRLF + CRLF + IDS(22) + error.message();
}

// A headline of the program's own, a hint what to do, and the engine's text after them.
QString ExplainedText(const QString &headline, const QString &hint, const FbError &error)
{
    return CRLF + headline + CRLF + hint + CRLF + CRLF + IDS(22) + error.message();
}

// No server answers the connection request at that address (none runs there, a wrong name or
// port, no network).
bool ServerNotReachable(const FbError &error)
{
    return error.hasCode(FbCode::NetworkError) || error.hasCode(FbCode::NetConnectError);
}

// The server takes the connection but gives no answer within the connect time-out (a frozen or
// overloaded server).
bool ServerNotAnswering(const FbError &error)
{
    return error.errorCode() == FbCode::ConnectRejected;
}

// The database may only be read: set read-only, or a file the server may not write (the engine
// then refuses the read-write access to the database at the attach).
bool DatabaseReadOnly(const FbError &error)
{
    if (error.hasCode(FbCode::ReadOnlyDatabase))
        return true;
    const QStringList &arguments = error.arguments();
    return error.errorCode() == FbCode::NoPermission &&
           arguments.value(0).compare(QLatin1String("read-write"), Qt::CaseInsensitive) == 0 &&
           arguments.value(1).compare(QLatin1String("database"), Qt::CaseInsensitive) == 0;
}

// The disk of the database has no room left (or the user's quota is used up).
bool DiskFull(const FbError &error)
{
    constexpr int NoSpace = 28;        // ENOSPC
    constexpr int QuotaExceeded = 122; // EDQUOT
    return error.osError() == NoSpace || error.osError() == QuotaExceeded;
}

// Firebird 3 cannot open a file of an older on-disk structure at all.
QString OdsRefusalHint()
{
    return QStringLiteral("Die Datenbankdatei hat ein älteres Format (On-Disk-Structure), das "
                          "dieser Datenbank-Server nicht öffnen kann.") +
           CRLF +
           QStringLiteral("Abhilfe: Mit dem bisherigen Datenbank-Server eine Datensicherung "
                          "(Backup) erstellen und diese mit dem neuen Datenbank-Server "
                          "wiederherstellen (Restore).");
}

} // namespace

QString DbErrorText(const FbError &error)
{
    if (error.linkLoss())
        return ConnectionLossText(error);
    if (DiskFull(error))
        return ExplainedText(Text("IDS_171", "Der Datenträger der Datenbank ist voll. "),
                             Text("IDS_172", "Die Änderungen wurden nicht gespeichert. Bitte "
                                             "schaffen Sie Platz auf dem Datenträger des "
                                             "Datenbank-Servers."),
                             error);
    if (DatabaseReadOnly(error))
        return ExplainedText(Text("IDS_169", "Die Datenbank kann nur gelesen werden. "),
                             Text("IDS_170", "Die Datenbankdatei ist schreibgeschützt oder die "
                                             "Datenbank ist auf \"nur lesen\" gestellt; "
                                             "Änderungen können nicht gespeichert werden."),
                             error);
    if (ServerNotReachable(error))
        return ExplainedText(Text("IDS_165", "Der Datenbank-Server ist nicht erreichbar. "),
                             Text("IDS_166", "Bitte prüfen Sie den Servernamen, die "
                                             "Netzwerkverbindung und ob der Datenbank-Server "
                                             "läuft."),
                             error);
    if (ServerNotAnswering(error))
        return ExplainedText(Text("IDS_167", "Der Datenbank-Server antwortet nicht. "),
                             Text("IDS_168", "Er hat die Verbindung nicht angenommen: Er ist "
                                             "angehalten oder überlastet, oder die Verbindung "
                                             "wird unterwegs aufgehalten. Bitte versuchen Sie es "
                                             "später noch einmal."),
                             error);
    switch (error.errorCode()) {
    case FbCode::Deadlock:
        return CRLF + IDS(0) + CRLF + IDS(4) + CRLF + IDS(5);
    case FbCode::IoError:
        return CRLF + IDS(6) + CRLF + error.message();
    case FbCode::LockConflict:
        return CRLF + IDS(0) + CRLF + IDS(1) + IDS(2);
    case FbCode::NoDuplicate:
        return IDS(7) + CRLF + IDS(8) + CRLF + QStringLiteral("(Duplicate value in unique index)");
    case FbCode::NoPermission:
        return IDS(10) + IDS(11);
    case FbCode::BadOds:
        return error.message() + CRLF + CRLF + OdsRefusalHint();
    case FbCode::ForeignKey:
        return IDS(16) + IDS(17) + IDS(18);
    case FbCode::LoginRefused:
        return IDS(12) + CRLF + IDS(13);
    case FbCode::TooManyExecutions:
        return CRLF + IDS(14) + CRLF + IDS(15);
    case FbCode::UniqueKeyViolation:
        return CRLF + IDS(14) + CRLF + IDS(23);
    case FbCode::PasswordTooLong:
        return IDS(19) + CRLF + IDS(20);
    default:
        return CRLF + IDS(21) + CRLF + IDS(22) + error.message();
    }
}

void ShowDbError(const FbError &error)
{
    const QString text = DbErrorText(error);
    if (const std::shared_ptr<FbLinkLoss> &loss = error.linkLoss()) {
        // The user has been told to restart; later failures of the same loss only go to the log.
        if (loss->reported) {
            qWarning("%s", qPrintable(error.message()));
            return;
        }
        loss->reported = true;
    }
    if (MsgBox)
        MsgBox(text, 0x30, nullptr);
    else
        qWarning("%s", qPrintable(text));
}

bool ConnectionUsable(const FbDatabase &database)
{
    if (!database.isLost())
        return true;
    try {
        database.checkedAttachment();
    } catch (const FbError &error) {
        const QString text = DbErrorText(error);
        if (MsgBox)
            MsgBox(text, 0x30, nullptr);
        else
            qWarning("%s", qPrintable(text));
    }
    return false;
}
