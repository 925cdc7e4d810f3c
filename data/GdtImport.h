// The GDT request of the practice software: reading and checking the import file into a
// GdtRequestPatient, and taking that patient into the database. Nothing here shows a window; the
// main window asks the user and shows the messages (UntMainGdt).
//
// A GDT file is a sequence of lines "length (3 digits) + field id (4 digits) + content + CR LF",
// the length counting the whole line with its CR LF, so that no valid line is longer than 999
// bytes. The texts of the names and the address are in the IBM PC character set (code page 437)
// unless a 9206 line names another; every other content is read as Windows-1252.
//
// A text the request hands over (number, names, address, insurance number, sender id) must hold
// no control character, nothing the database's 8-bit text cannot hold and no more than its column
// does: such a request is refused as a whole, like any other invalid file, and Detail names the
// field, so that nothing of it is stored and the file stays for the practice software to mend.
//
//     const GdtImport request = ReadGdtImportFile(fileName);
//     if (!request.Accepted) ... "Ungültige Importdatei gefunden." (request.Problem in the log)
//     int paId = FindGdtPatient(*DMMain->Transaction, request.Patient.PatNo);
//     paId = StoreGdtPatient(*DMMain->Connection, paId, request.Patient); // own transaction
#pragma once

#include "DataModule.h"
#include "TextStorageCheck.h"

#include <QByteArray>
#include <QString>

class FbDatabase;
class FbTransaction;
class QIODevice;

// The application a request asks for (field 8410); the numbers are those of the test ident.
enum GdtRequestedApp : int {
    gdtAppNone = -1,
    gdtAppVelun = 0, // home monitor
    gdtApp8617 = 1,  // 24-hour recorder
    gdtAppABI = 2,
};

// The longest line the three-digit length field allows, CR LF included.
constexpr int GdtMaxLineLength = 999;

// What the import file says. When it was refused, Patient is all empty and zero, RequestedApp is
// gdtAppNone and Problem tells why (for the log; the user sees one message for every refusal).
struct GdtImport {
    bool Accepted = false;
    GdtRequestPatient Patient;
    int RequestedApp = gdtAppNone;
    bool HasSenderId = false; // the file has an 8316 line
    QString SenderId;
    int ProblemLine = 0; // 1-based line that was refused; 0 when the file was refused as a whole
    QString Problem;
    // For the user, beside the message of every refusal: the field whose text cannot be stored
    // and why (TextStorageCheck::FileProblem); empty for the other refusals.
    QString Detail;
};

// Reads and checks the import file; a file that cannot be opened is refused. The check gives
// the Detail of a refusal in the user's language.
GdtImport ReadGdtImportFile(const QString &fileName,
                            const TextStorageCheck &check = TextStorageCheck());
// Reads and checks a request from the device, whose size in bytes is fileSize (field 8100 must
// name it). Reads a line at most GdtMaxLineLength bytes ahead and stops at the first refusal.
GdtImport ReadGdtImport(QIODevice &device, qint64 fileSize,
                        const TextStorageCheck &check = TextStorageCheck());
// The same for a request held in memory.
GdtImport ParseGdtImport(const QByteArray &bytes,
                         const TextStorageCheck &check = TextStorageCheck());

// The pa_id of the patient whose number is exactly patNo (bound parameter); 0 when there is none.
int FindGdtPatient(FbTransaction &transaction, const QString &patNo);

// Clears the record and fills it from the database patient with that pa_id (nothing when there
// is none).
void ReadPatientRecord(FbTransaction &transaction, int paId, GdtRequestPatient &record);

// Writes the patient of the request with the pa_id given, or with a new one from the generator
// when paId is 0, in a transaction of its own that is committed here; returns the pa_id. The
// columns the file does not fill are written empty, PLZ and REMARKS are left alone. A new patient
// is inserted, never written over a row that already holds the generator's key. Throws FbError
// when the database refuses; nothing is written then.
int StoreGdtPatient(FbDatabase &database, int paId, const GdtRequestPatient &patient);
