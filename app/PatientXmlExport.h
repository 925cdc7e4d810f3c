// Patient XML export: one patient with every measurement of an application mode as an XML file
// in Windows-1252, one element per line, lines ended by CR LF. The ABI file holds the ABI
// measurements with their oscillation profiles and pulse-wave samples; the 24-hour file the
// periods of device "3", the home-monitor file every other period, each with its readings.
//
//     const QString file = XmlExportFileName(folder, XmlFileKind::Abi, patientNo);
//     WritePatientXmlFile(file, *DMMain->Transaction, paId, XmlFileKind::Abi);
//
// The document is written to a temporary file beside the target as it is read, and replaces the
// target only once it is complete: a failed write leaves an earlier file as it was.
// The import (PatientXmlImport.h) reads this format back.
#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

class FbTransaction;

enum class XmlFileKind { Abi, Recorder, Home };

// A file that could not be written; what() names the file and the reason (UTF-8).
class XmlExportError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The root element of the kind: "dral-abi", "dral-8617", "dral-velun".
QByteArray XmlRootName(XmlFileKind kind);

// The folder of a path: everything up to and including its last "/" or "\" (empty without one).
QString FolderOfPath(const QString &path);

// The patient number as a part of a file name: characters that would name another folder or are
// not allowed in file names on common systems (/ \ : * ? " < > | and control characters) become
// "_", so that the file always lands in the chosen folder.
QString SafeFileNamePart(const QString &text);

// folder + "abi_", "8617_" or "velun_" + the safe patient number + ".xml"; a "/" is put between
// a folder without a trailing separator and the name.
QString XmlExportFileName(const QString &folder, XmlFileKind kind, const QString &patientNo);

// The whole file of the patient with that PA_ID, read in the transaction. Throws FbError, and
// XmlExportError when there is no such patient.
QByteArray PatientXml(FbTransaction &transaction, int paId, XmlFileKind kind);

// The same document written into the file while it is read from the database, through a
// temporary file in the same folder that is renamed over the file once complete. Throws FbError,
// and XmlExportError when there is no such patient or the file cannot be written; the earlier
// file then stays as it was.
void WritePatientXmlFile(const QString &fileName, FbTransaction &transaction, int paId,
                         XmlFileKind kind);

// Writes the bytes to the file through a temporary file in the same folder, renamed over the
// file once complete. Throws XmlExportError; the earlier file then stays as it was.
void WriteXmlFile(const QString &fileName, const QByteArray &content);
