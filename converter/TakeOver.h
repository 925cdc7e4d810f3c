// The take-over of patients and their measurements from a source database into the destination
// of schema 42: the list of patients that cannot be taken over, the matching and numbering of
// patients, the ABI system's measurements, profiles and remark templates, and the previous
// version's periods and readings. Window-free: what it shows goes through TakeOverUi.
//
// Every destination read and write of a run is in the destination's one transaction, committed
// once at the end. On an error the transaction is rolled back, both connections are closed and
// the error is thrown on: nothing of the run is stored and no transaction stays open.
//
// A run goes over the source twice: first it matches, numbers and writes the patients, so that
// the list shown before the measurements are written names exactly the patients it leaves out;
// then it writes the measurements of the patients it took over. A second run over the same pair
// finds every row it wrote and writes only what differs; an empty source value never overwrites
// a value of the destination. Texts of the source lose their control characters (line breaks
// stay where a field holds several lines); a record with a text the destination cannot hold is
// left out and named in the log with the field.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

class FbQuery;
class FbTransaction;

namespace Konverter
{

class ConverterDatabases;

// What a run needs of its window.
class TakeOverUi
{
public:
    virtual ~TakeOverUi() = default;
    virtual void Log(const QString &line) = 0;
    virtual void SetStatus(const QString &text) = 0;
    virtual void SetProgressMax(int maximum) = 0;
    virtual void SetProgress(int position) = 0;
    // Lets the window repaint and take input between patients.
    virtual void ProcessMessages() = 0;
    // Shows the patients that cannot be taken over (entries: number, surname, first name, birth
    // date, separated by TAB). True: take the others over anyway; false: stop.
    virtual bool ConfirmRejected(const QStringList &patients) = 0;
    // A warning box (flags 0x30) with a headline.
    virtual void Warn(const QString &headline, const QString &text) = 0;
};

// The destination's period code of a source period's device: surrounding blanks removed, "W"
// (home monitors) becomes "C", every other code unchanged; NULL stays NULL.
QVariant DestDeviceCode(const QVariant &device);

// Night flag (1 = night) of a reading of a previous-version period. For the 24-hour recorders
// ("2", "3", compared after the blanks are removed) the time of day of the reading, one second
// later, against the times of day of the period's day and night start, as the main program
// stores its read-outs; for every other device night is after 12:00:00.
int PeriodNightFlag(const QString &trimmedDevice, const QDateTime &reading,
                    const QDateTime &dayStart, const QDateTime &nightStart);

// One source patient, read by name from either road's table; its texts without control
// characters.
struct SourcePatient {
    QVariant Key; // the key of the patient's measurements in the source
    QString Number;
    QString Name;
    QString PreName;
    QString Sex;
    QVariant Birth;
    QString InsuranceNo;
    double Height = 0;
    double Weight = 0;
    QString Street;
    QString Plz;
    QString City;
    QString Memo;
};

class ReadingBlockInsert;
struct ConvertedReading;
struct ImportedField;

class TakeOver
{
public:
    TakeOver(ConverterDatabases &dm, TakeOverUi &ui);
    ~TakeOver();
    TakeOver(const TakeOver &) = delete;
    TakeOver &operator=(const TakeOver &) = delete;

    // Patients of the last run that are not taken over.
    QStringList rejectedPatients;

    // The patients of the road's source (previousVersion: t_patients), each matched, numbered
    // and written in the destination's open transaction, so that rejectedPatients holds exactly
    // the patients the run does not take over: those that cannot be matched safely, that get no
    // number, or whose texts cannot be stored. The caller commits or rolls back.
    void CollectRejectedPatients(bool previousVersion);

    // The ABI page's take-over. Sets failed for a refused source version and a cancelled list;
    // closes both connections at the end. Throws on errors (see above).
    void ConvertAbi(bool &failed);
    // The previous-version page's take-over. False when the list was cancelled (nothing written,
    // the connections stay open); else both connections are closed at the end.
    bool ConvertOstrel();

    // Number of measurement rows of versions 0 and 10 whose second reading was taken over.
    int SecondReadings() const { return m_secondReadings; }

private:
    struct Statements;
    // A source patient that the run takes over, and where it went.
    struct TakenPatient {
        QVariant Key;
        int Row = 0; // the patient's row in the source, for the progress
        qint64 Id = 0;
        QString Number;
        bool New = false; // made by this run: it has nothing in the destination yet
        QString DestCity; // the destination's city of a matched patient
        QString Status;   // the status panel's text
        QString Record;   // how messages name the patient
        QString LogLine;
    };
    struct DestPeriod;
    struct DestReading;

    SourcePatient ReadPatient(const FbQuery &cursor, bool previousVersion) const;
    bool NameExists(const QString &name);
    bool IncompleteNamesake(const QString &name);
    void FindDestPatient(const SourcePatient &patient, TakenPatient &dest);
    void AssignPatientNumber(const SourcePatient &patient, TakenPatient &dest);
    // The next free number of the form digits + "-B"; empty when none is left.
    QString NextPatientNoB();
    // Takes a number a patient keeps into account for the next "-B" number.
    void NoteBNumber(const QString &number);
    void WritePatient(const SourcePatient &patient, bool previousVersion, const TakenPatient &dest);
    bool TakeOverRejectedCheck(bool previousVersion);
    // Logs what a text check of the record did; false when the record is refused.
    bool TextsStorable(const QString &record, const QVector<ImportedField> &fields);

    // The take-over of one source version; the four differ only in the columns they read and
    // write (version 0 as 10).
    void ConvertAbiV0(bool &failed) { ConvertAbiVersion(0, failed); }
    void ConvertAbiV10(bool &failed) { ConvertAbiVersion(10, failed); }
    void ConvertAbiV20(bool &failed) { ConvertAbiVersion(20, failed); }
    void ConvertAbiV21(bool &failed) { ConvertAbiVersion(21, failed); }
    void ConvertAbiVersion(int version, bool &failed);
    qint64 WriteAbiMeasure(const FbQuery &source, int version, qint64 patientId, bool second,
                           const QVariant &remarks);
    void WriteAbiProfiles(qint64 sourceMeasureId, qint64 destMeasureId, const QString &record);
    void WriteTemplates();

    void WriteOstrelPeriods(const TakenPatient &patient);
    QVector<DestPeriod> DestPeriods(qint64 patientId);
    qint64 PeriodWithReading(qint64 patientId, const QVariant &device, const QDateTime &reading,
                             const QSet<qint64> &taken);
    QVector<ConvertedReading> SourceReadings(const QVariant &seasonId, const QString &trimmedDevice,
                                             const QDateTime &dayStart, const QDateTime &nightStart,
                                             const QString &owner);
    // Writes what differs; true when a reading's exclusion changed (the trigger may then have
    // moved the period's start and end).
    bool WriteReadingsOfFoundPeriod(qint64 periodId, const QVector<ConvertedReading> &readings);

    int CountSource(bool previousVersion);
    // A statement of the run on the destination, or on a source transaction.
    FbQuery &Statement(const QString &key, const QString &sql);
    FbQuery &SourceStatement(const QString &key, FbTransaction &transaction, const QString &sql);
    qint64 NextId(const QString &generator);
    // Frees the statements of the run (they belong to its connections).
    void FreeStatements() noexcept;
    // Rolls the destination back and closes both connections of the road.
    void Abandon(bool previousVersion) noexcept;

    ConverterDatabases &m_dm;
    TakeOverUi &m_ui;
    std::unique_ptr<Statements> m_statements;
    std::unique_ptr<ReadingBlockInsert> m_newReadings;
    QVector<TakenPatient> m_taken;
    int m_secondReadings = 0;
    qint64 m_lastBNumber = -1; // the last "-B" number given in this run; -1: not asked yet
};

} // namespace Konverter
