// The two "Connect" roads of the converter: open a source and the destination, check them and
// write what was found into the log. Window-free; the window asks for missing files first and
// enables its take-over button by the result.
#pragma once

#include <QString>

#include <exception>
#include <functional>

class FbError;

namespace Konverter
{

class ConverterDatabases;

using LogFunc = std::function<void(const QString &line)>;

// Where the databases are and how to reach them. The password is never logged.
struct ConnectFields {
    bool Local = true; // "LOC": the local protocol (embedded engine), else a server over TCP/IP
    QString Server;
    QString UserName;
    QString Password;
    QString Source; // the source database's path
    QString Dest;   // the destination database's path
};

// ABI page: source and destination, schema versions, on-disk structures and the source's server.
// True when both are connected and every check passed; failed is set otherwise.
bool ConnectAbi(ConverterDatabases &dm, const ConnectFields &fields, const LogFunc &log,
                bool &failed);
// Previous-version page: the source, then (only when that worked) the destination and its checks.
bool ConnectOstrel(ConverterDatabases &dm, const ConnectFields &fields, const LogFunc &log,
                   bool &failed);

// What a database error means, in German, for the log and the error box; the engine's own
// message follows it there as the technical detail. An error the program raised itself is its
// own message.
QString DbErrorDescription(const FbError &error);

// The lines a database error adds to the log between its two headings: what it means (for a
// file of an older on-disk structure how to bring it over), the engine's message lines, the
// error codes and the SQL state.
void LogDbError(const FbError &error, const LogFunc &log);

// The text of the refusal of a database file that Firebird 3 cannot open (on-disk structure
// older than 12).
QString OldOdsHint();

} // namespace Konverter
