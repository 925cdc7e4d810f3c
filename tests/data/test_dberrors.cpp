// Database errors as the user sees them: the text per engine code, shown through the message-box
// hook with the warning icon and no owner; real engine errors give the codes of the table.
#include "DbErrorTexts.h"
#include "FbError.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "FullDisk.h"
#include "MsgBoxHook.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>

#include <functional>
#include <optional>
#include <vector>

#include <cerrno>
#include <sys/mount.h>

namespace
{

const QString CRLF = QStringLiteral("\r\n");

FbError errorWithCode(qint64 code)
{
    return FbError(QStringLiteral("engine says %1").arg(code), code);
}

} // namespace

TEST(DbErrorText, TextPerCode)
{
    struct Case {
        qint64 code;
        QString text;
    } cases[] = {
        {335544336, CRLF + "Zugriffskonflikt. " + CRLF +
                        "Inzwischen wurde der Datensatz von einem anderen Benutzer verändert. " +
                        CRLF + "Abhilfe : Änderungen erneut eingeben."},
        {335544344,
         CRLF + "Fehler beim Öffnen der Datenbankdatei. " + CRLF + "engine says 335544344"},
        {335544345, CRLF + "Zugriffskonflikt. " + CRLF +
                        "Ein anderer Benutzer hat Änderungen an diesem Datensatz vorgenommen "
                        "und diese noch nicht abgeschlossen."},
        {335544349, "Datensatz konnte nicht eingefügt werden." + CRLF +
                        "Vermutlich ist der angegebene Wert bereits vergeben. " + CRLF +
                        "(Duplicate value in unique index)"},
        {335544352, "Sie haben keine ausreichenden Benutzerrechte, um diese Aktion "
                    "durchzuführen."},
        {335544466, "Datensatz konnte nicht eingefügt oder gelöscht werden. "
                    "Vermutlich wurde eine unzulässige Verknüpfung zu einer Hilfstabelle "
                    "verwendet. (Foreign key violation)"},
        {335544472, "Verbindung zur Datenbank kann nicht hergestellt werden." + CRLF +
                        "Es wurde ein ungültiger Benutzername oder ein falsches Passwort "
                        "angegeben."},
        {335544663, CRLF + "Datenbank-Konflikt. " + CRLF +
                        "Zu viele gleichzeitige Ausführungen der selben Anforderung."},
        {335544665, CRLF + "Datenbank-Konflikt. " + CRLF +
                        "Primärschlüssel-Verletzung: Doppelter Primärschlüssel. "},
        {335544748,
         "Das angegebene Passwort ist zu lang." + CRLF + "Maximal sind 8 Zeichen zulässig."},
        {335544321, CRLF + "Nicht näher spezifizierter Datenbank-Zugriffskonflikt. " + CRLF +
                        "Meldung : engine says 335544321"},
        {0, CRLF + "Nicht näher spezifizierter Datenbank-Zugriffskonflikt. " + CRLF +
                "Meldung : engine says 0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DbErrorText(errorWithCode(c.code)), c.text) << c.code;
}

TEST(DbErrorText, OldOnDiskStructureTellsHowToMoveTheDatabase)
{
    const QString text = DbErrorText(errorWithCode(335544379));
    EXPECT_TRUE(text.startsWith("engine says 335544379" + CRLF));
    EXPECT_TRUE(text.contains("Backup"));
    EXPECT_TRUE(text.contains("Restore"));
}

TEST(ShowDbError, ThroughTheHookWithWarningIconAndNoOwner)
{
    MsgBoxHook boxes;
    ShowDbError(errorWithCode(335544665));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Flags, 0x30);
    EXPECT_EQ(boxes.Last().OwnerAtCall, nullptr);
    EXPECT_EQ(boxes.Last().Text, DbErrorText(errorWithCode(335544665)));
}

TEST(ShowDbError, WithoutHookTheTextGoesToTheLog)
{
    const MsgBoxFunc saved = MsgBox;
    MsgBox = nullptr;
    static QString logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &, const QString &message) {
            if (type == QtWarningMsg)
                logged += message;
        });
    ShowDbError(errorWithCode(335544349));
    qInstallMessageHandler(previous);
    MsgBox = saved;
    EXPECT_TRUE(logged.contains("Duplicate value in unique index"));
}

TEST(ShowDbError, EngineErrorsMeetTheirRows)
{
    TempDatabase temp;
    FbTransaction tr(temp.db());
    tr.executeImmediate("insert into patients (pa_id, pa_no) values (1, '1')");
    struct Case {
        const char *sql;
        const char *expected; // a part of the text shown
    } cases[] = {
        {"insert into patients (pa_id, pa_no) values (1, '2')", "Primärschlüssel-Verletzung"},
        {"insert into patients (pa_id, pa_no) values (2, '001')", "bereits vergeben"},
        {"insert into periods (pe_id, pa_id, start_date, end_date) values "
         "(1, 99, current_timestamp, current_timestamp)",
         "(Foreign key violation)"},
        {"select * from no_such_table", "Meldung : "},
    };
    for (const Case &c : cases) {
        MsgBoxHook boxes;
        try {
            FbQuery q(tr, c.sql);
            q.execute();
            ADD_FAILURE() << "no error: " << c.sql;
        } catch (const FbError &e) {
            ShowDbError(e);
        }
        ASSERT_EQ(boxes.Count(), 1) << c.sql;
        EXPECT_TRUE(boxes.Last().Text.contains(QString::fromUtf8(c.expected)))
            << c.sql << "\n"
            << boxes.Last().Text.toStdString();
    }
}

TEST(ShowDbError, ConflictOfTwoWritersIsAnAccessConflict)
{
    TempDatabase temp;
    {
        FbTransaction tr(temp.db());
        tr.executeImmediate("insert into patients (pa_id, pa_no) values (1, '1')");
        tr.commit();
    }
    FbTransaction first(temp.db());
    FbTransaction second(temp.db());
    first.executeImmediate("update patients set name = 'a'");
    MsgBoxHook boxes;
    try {
        second.executeImmediate("update patients set name = 'b'");
        FAIL() << "no conflict";
    } catch (const FbError &e) {
        ShowDbError(e);
    }
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Last().Text.contains("Zugriffskonflikt. "))
        << boxes.Last().Text.toStdString();
}

// The codes with which the client reports a broken link to the server, wherever in the status
// vector they stand; other codes, the refused login among them, are no loss.
TEST(DbErrorText, ConnectionLossCodes)
{
    struct Case {
        QVector<qint64> codes;
        bool loss;
    } cases[] = {
        {{335544726}, true},            // error reading data from the connection
        {{335544727}, true},            // error writing data to the connection
        {{335544721, 335544726}, true}, // unable to complete network request, read error
        {{335544741}, true},            // connection lost to database
        {{335544648}, true},            // connection lost to pipe server
        {{335544856}, true},            // connection shut down
        {{335544971}, true},            // the server is shutting down
        {{335544569, 335544726}, true}, // behind another code
        {{335544472}, false},           // login refused
        {{335544421}, false},           // connection rejected (no answer while attaching)
        {{335544345}, false},           // lock conflict
        {{}, false},
    };
    for (const Case &c : cases) {
        const FbError error(QStringLiteral("engine"), c.codes.value(0, 0), QString(), c.codes);
        EXPECT_EQ(error.isConnectionLoss(), c.loss) << c.codes.value(0) << " " << c.codes.size();
    }
}

// An error of a lost connection gets its own text, not the unspecified conflict; the user reads
// it once per loss, the later errors of the same loss go to the log, and a new loss is told again.
TEST(DbErrorText, LostConnectionIsToldOncePerLoss)
{
    auto loss = std::make_shared<FbLinkLoss>();
    FbError first(QStringLiteral("Error reading data from the connection."), 335544726);
    first.setLinkLoss(loss);
    const QString text = DbErrorText(first);
    EXPECT_TRUE(text.startsWith(CRLF + "Die Verbindung zum Datenbank-Server ist unterbrochen. "))
        << qPrintable(text);
    EXPECT_TRUE(text.contains("Bitte beenden Sie das Programm und starten Sie es neu"));
    EXPECT_TRUE(text.endsWith("Meldung : Error reading data from the connection."));
    EXPECT_FALSE(text.contains("Nicht näher spezifizierter"));

    MsgBoxHook boxes;
    ShowDbError(first);
    FbError later(QStringLiteral("The connection to the database server is lost."), 335544741);
    later.setLinkLoss(loss);
    ShowDbError(later);
    ShowDbError(first);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, text);
    EXPECT_EQ(boxes.Last().Flags, 0x30);

    FbError nextLoss(QStringLiteral("Error writing data to the connection."), 335544727);
    nextLoss.setLinkLoss(std::make_shared<FbLinkLoss>());
    ShowDbError(nextLoss);
    EXPECT_EQ(boxes.Count(), 2);

    // A network error while attaching belongs to no connection: no server could be reached.
    const FbError attaching(QStringLiteral("Unable to complete network request"), 335544721);
    EXPECT_TRUE(DbErrorText(attaching).startsWith(CRLF + "Der Datenbank-Server ist nicht "
                                                         "erreichbar. "));
}

// A loss because the server did not answer says so, and how long the program waited.
TEST(DbErrorText, LossOfAServerThatDidNotAnswerSaysHowLongItWaited)
{
    auto loss = std::make_shared<FbLinkLoss>();
    loss->unansweredSeconds = 30;
    FbError error(QStringLiteral("Error reading data from the connection."), 335544726);
    error.setLinkLoss(loss);
    const QString text = DbErrorText(error);
    EXPECT_TRUE(text.startsWith(CRLF + "Die Verbindung zum Datenbank-Server ist unterbrochen. " +
                                CRLF + "Der Server hat 30 Sekunden lang nicht geantwortet; "))
        << qPrintable(text);
    EXPECT_TRUE(text.contains("Bitte beenden Sie das Programm und starten Sie es neu"));
    EXPECT_TRUE(text.endsWith("Meldung : Error reading data from the connection."));
}

namespace
{

// The error the engine raises when the work runs; nothing when it does not fail.
std::optional<FbError> ErrorOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const FbError &error) {
        return error;
    }
    return std::nullopt;
}

// A port on 127.0.0.1 that nobody listens on.
int ClosedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 1;
    const int port = server.serverPort();
    server.close();
    return port;
}

// A folder mounted read-only on top of another one, while the object lives; not mounted where
// the test may not mount.
class ReadOnlyView
{
public:
    explicit ReadOnlyView(const QString &source) : m_target(m_dir.path())
    {
        const QByteArray from = QFile::encodeName(source);
        const QByteArray to = QFile::encodeName(m_target);
        m_mounted = ::mount(from.constData(), to.constData(), nullptr, MS_BIND, nullptr) == 0;
        if (m_mounted && ::mount(nullptr, to.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                                 nullptr) != 0) {
            ::umount2(to.constData(), MNT_DETACH);
            m_mounted = false;
        }
    }
    ~ReadOnlyView()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_target).constData(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }
    QString Path(const QString &name) const { return m_target + QLatin1Char('/') + name; }

private:
    QTemporaryDir m_dir;
    QString m_target;
    bool m_mounted = false;
};

void InsertPatient(FbDatabase &db, int paId, const QString &remarks = QString())
{
    FbTransaction tr(db);
    FbQuery insert(tr, QStringLiteral("insert into patients (pa_id, pa_no, name, remarks) values "
                                      "(:id, :no, 'Meier', :remarks)"));
    insert.setParam(QStringLiteral("id"), paId)
        .setParam(QStringLiteral("no"), QString::number(paId))
        .setParam(QStringLiteral("remarks"), remarks);
    insert.execute();
    tr.commit();
}

struct EngineCase {
    const char *Name;
    QString Headline;
    // The engine's error of the situation; where the test cannot bring it about (no right to
    // mount), the error as the engine raised it on a machine where it could.
    std::function<std::optional<FbError>()> Cause;
};

} // namespace

// Refusals the user can do something about get a text of their own with the engine's message
// after it, each brought about for real: a server that is not there, a database set to read-only,
// a database file that may not be written, a disk without room.
TEST(DbErrorText, EngineRefusalsGetTheirOwnTexts)
{
    const std::vector<EngineCase> cases = {
        {"no server at the address", "Der Datenbank-Server ist nicht erreichbar. ",
         [] {
             FbConnectParams params;
             params.database = QStringLiteral("127.0.0.1/%1:/srv/ostrel.fdb").arg(ClosedPort());
             params.user = QStringLiteral("SYSDBA");
             params.password = QStringLiteral("x");
             FbDatabase db;
             return ErrorOf([&] { db.attach(params); });
         }},
        {"database set to read-only", "Die Datenbank kann nur gelesen werden. ",
         [] {
             TempDatabase temp;
             temp.db().detach();
             QProcess gfix;
             gfix.start(QStringLiteral("gfix"),
                        {QStringLiteral("-mode"), QStringLiteral("read_only"),
                         QStringLiteral("-user"), QStringLiteral("SYSDBA"), temp.path()});
             EXPECT_TRUE(gfix.waitForFinished(60000) && gfix.exitCode() == 0)
                 << gfix.readAllStandardError().toStdString();
             temp.db().attach(temp.params());
             return ErrorOf([&] { InsertPatient(temp.db(), 1); });
         }},
        {"database file that may not be written", "Die Datenbank kann nur gelesen werden. ",
         []() -> std::optional<FbError> {
             TempDatabase temp;
             temp.db().detach();
             ReadOnlyView view(temp.folder());
             if (!view.Mounted()) {
                 FbError refused(QStringLiteral("no permission for read-write access to "
                                                "database /srv/ostrel.fdb"),
                                 335544352, QStringLiteral("28000"));
                 refused.setArguments({QStringLiteral("read-write"), QStringLiteral("database"),
                                       QStringLiteral("/srv/ostrel.fdb")});
                 return refused;
             }
             FbDatabase db;
             return ErrorOf(
                 [&] { db.attach(EmbeddedParams(view.Path(QFileInfo(temp.path()).fileName()))); });
         }},
        {"no room on the database's disk", "Der Datenträger der Datenbank ist voll. ",
         []() -> std::optional<FbError> {
             FullDisk disk(4096);
             if (!disk.Mounted()) {
                 FbError full(QStringLiteral("I/O error during \"write\" operation for file "
                                             "\"/srv/ostrel.fdb\"\n-Error while trying to write "
                                             "to file\n-No space left on device"),
                              335544344, QStringLiteral("08001"), {335544344, 335544737});
                 full.setOsError(ENOSPC);
                 return full;
             }
             const QString path = disk.Folder() + QStringLiteral("/ostrel.fdb");
             ([&] { ASSERT_TRUE(QFile::copy(TempDatabase().path(), path)); })();
             FbDatabase db;
             db.attach(EmbeddedParams(path));
             disk.Fill();
             // Rows until the file must grow.
             return ErrorOf([&] {
                 for (int paId = 1; paId < 100000; ++paId)
                     InsertPatient(db, paId, QString(2000, QLatin1Char('x')));
             });
         }},
    };
    for (const EngineCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::optional<FbError> error = c.Cause();
        ASSERT_TRUE(error.has_value()) << "the engine did not refuse";
        const QString text = DbErrorText(*error);
        EXPECT_TRUE(text.startsWith(CRLF + c.Headline)) << qPrintable(text);
        EXPECT_TRUE(text.endsWith("Meldung : " + error->message())) << qPrintable(text);
        EXPECT_FALSE(text.contains("Nicht näher spezifizierter"));
        EXPECT_FALSE(text.contains("keine ausreichenden Benutzerrechte"));
        EXPECT_FALSE(text.contains("Fehler beim Öffnen der Datenbankdatei"));
    }
    // Other refusals of the same codes keep the texts of the table.
    EXPECT_EQ(DbErrorText(FbError(QStringLiteral("no permission for INSERT access to TABLE "
                                                 "PATIENTS"),
                                  335544352)),
              "Sie haben keine ausreichenden Benutzerrechte, um diese Aktion durchzuführen.");
}
