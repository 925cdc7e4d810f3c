// Patient XML import: stores the patient of a file of the export's format (PatientXmlExport.h), its
// ABI measurements with oscillation profiles and pulse-wave samples, and its periods with their
// readings, in one transaction of its own: the whole file or nothing.
//
//     const QByteArray document = XmlTree::ReadDocumentFile(path);
//     XmlPatientImport import(*DMMain->Connection, questions);
//     if (import.ImportXmlDocument(document, "abi")) // refused documents throw XmlParseError;
//         locate(import.LastPatientNo());            // false: the user cancelled
//
// When a patient number of the file exists already, the questions object asks the user whether
// to update that patient, to store a new patient with the next free "-B" number, or to cancel.
// Measurements of files older than schema version 42 that carry pulse-wave samples get their
// pulse-wave velocities computed from the samples. Any error (a date outside the calendar, a
// database error) throws; the transaction is then rolled back.
//
// Every text taken into a text column is checked before its record is stored: a control
// character (but line breaks and tabs in a remark), a character the database's 8-bit text cannot
// hold or a text longer than its column refuses the file with an XmlImportError that names the
// record ("Patient 42, measure 2") and the field; nothing of the file is stored then.
#pragma once

#include "TextStorageCheck.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <stdexcept>

class FbDatabase;
class FbTransaction;
class XmlTree;

// Surname, first name and the first character of the sex of a database patient.
struct PatData {
    QString Name;
    QString PreName;
    QString Sex;
};

// "select name, prename, sex from patients where pa_id = :paid" in the transaction; empty
// fields when there is no such patient.
PatData LoadPatData(FbTransaction &transaction, int paId);

// A value of the file that cannot be stored (a date or time outside the calendar, a text the
// database cannot hold); what() is the text for the user (UTF-8).
class XmlImportError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// ---- texts of the file --------------------------------------------------------------------------

// Dates "yyyymmdd" (year 1-4, default 0; month 5-6 and day 7-8, default 1). A month or day outside
// the calendar throws XmlImportError. A year of 0 or below lies before the calendar the
// database can hold: the result is then the invalid date.
QDate XmlDate(const QString &text);
// Times "hhnn" from the character position (0-based) on: hour default 12, minute default 0.
// An hour or minute outside the clock throws XmlImportError.
QTime XmlTime(const QString &text, int from = 0);
// Integers: the default when the text is empty or no integer.
int XmlInt(const QString &text, int defaultValue);

// ---- the import ---------------------------------------------------------------------------------

enum class XmlImportChoice { Update, NewPatient, Cancel };

// What the import asks of the user and of the program.
class XmlImportQuestions
{
public:
    virtual ~XmlImportQuestions() = default;
    // The file's patient number exists already as the patient described by `existing`.
    virtual XmlImportChoice AskExisting(const QString &patientNo, const PatData &existing) = 0;
    // The number part of the next free "-B" patient number; empty when none is free (the user
    // was told then).
    virtual QString NextPatientNoB() = 0;
};

class XmlPatientImport
{
public:
    // The refusals of texts are told in the language of texts (German without it).
    XmlPatientImport(FbDatabase &connection, XmlImportQuestions &questions,
                     LanguageSwitcher *texts = nullptr);

    // Stores the patients of the tree's root in a concurrency transaction of its own and commits
    // it. False when the user cancelled (nothing stored). Throws on any error, after rolling
    // back: nothing of the file is stored then.
    bool ImportXmlPatient(const XmlTree &tree);
    // The same for a document not read yet: it is parsed on a worker thread while its patients
    // are stored on this one (the connection's). Throws XmlParseError when the document is
    // refused or its element is not named rootName (compared without regard to case); nothing
    // is stored then.
    bool ImportXmlDocument(const QByteArray &document, const QByteArray &rootName);

    // The number under which the last patient of the file was stored.
    QString LastPatientNo() const { return m_lastPatientNo; }

private:
    FbDatabase &m_connection;
    XmlImportQuestions &m_questions;
    TextStorageCheck m_check;
    QString m_lastPatientNo;
};
