/*
 * Copies patients with their measurements from an older database into the destination. A run first
 * lists the source patients that may be left out and asks whether to go on; then each patient is
 * read, matched to a destination row or given a new key, written, and followed by its dependent
 * rows. The writes go through TransDest, which is committed once after the last row. Rows already
 * there are looked up and written over, so that a repeated run does not double them. Prepared
 * statements are shared through FStatements and are freed before the connections close.
 */
#include "ConvTakeOver.h"

#include "ConvDM.h"
#include "FbError.h"
#include "FbQuery.h"
#include "FbTransaction.h"

#include <QLocale>
#include <QSet>

#include <map>

namespace Konverter
{

namespace
{

const QString CrLf = QStringLiteral("\r\n");
const QTime Noon(12, 0, 0);

// A text of the source without the pad blanks of a CHAR column.
QString SourceText(const QVariant &value)
{
    QString text = value.isNull() ? QString() : value.toString();
    int end = int(text.size());
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    text.truncate(end);
    return text;
}

// Upper case of the letters a to z only.
QString AsciiUpper(QString text)
{
    // Umlauts and other letters stay as they are: "mä" becomes "Mä".
    for (QChar &c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return text;
}

QVariant NullWhenEmpty(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QVariant NullWhenTiny(double value)
{
    // Takes back what DoubleOf made of a missing value: 0.0 becomes NULL again, and so does any
    // value up to and including 0.01, while 0.02 is kept.
    return value <= 0.01 ? QVariant() : QVariant(value);
}

bool IsYes(const QVariant &value)
{
    return SourceText(value).trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
}

// A missing number becomes 0, which the destination then holds as a value and not as NULL.
int IntOf(const QVariant &value)
{
    return value.isNull() ? 0 : value.toInt();
}

double DoubleOf(const QVariant &value)
{
    return value.isNull() ? 0.0 : value.toDouble();
}

// An invalid time counts as midnight, so a period without day and night times compares as 0 and 0.
qint64 MsecsOfDay(const QDateTime &stamp)
{
    return stamp.isValid() ? stamp.time().msecsSinceStartOfDay() : 0;
}

// Positions and measures of the ABI columns, in the order of the columns and of the parameters.
const char *const Positions[] = {"LEFT_TOP", "RIGHT_TOP", "LEFT_BOTTOM", "RIGHT_BOTTOM"};
// Positions and PositionParams run in parallel: index 1 is "RIGHT_TOP" in one and "rt" in the
// other. A change of order has to be made in both.
const char *const PositionParams[] = {"lt", "rt", "lb", "rb"};
const char *const Measures[] = {"SYS", "DIA", "PULS", "ARRHYTHM"};

// "SYS", "LEFT_TOP" and the infix "_PRE_" give "SYS_PRE_LEFT_TOP", a column of a version below 20;
// with "_" as infix they give "SYS_LEFT_TOP".
QString PressureColumn(const char *measure, const char *position, const QString &infix)
{
    return QLatin1String(measure) + infix + QLatin1String(position);
}

// The first letter of the measure and the position make the name, as "slt" for SYS at LEFT_TOP.
// This works as long as the measures start with different letters that are neither o nor m, which
// stand before the position in the oscillation and MAD parameters.
QString PressureParam(const char *measure, const char *positionParam)
{
    return QChar(QLatin1Char(measure[0])).toLower() + QLatin1String(positionParam);
}

// The destination write of an ABI measurement. New rows (isNew) get 0 in the three PWV columns,
// as a measurement stored without a pulse-wave phase has; the default of those columns (1)
// would read as a velocity of 1 m/s. A second reading of versions 0 and 10 gets no oscillation
// factors (NULL), as the schema upgrade gives it.
QString AbiMeasureSql(int version, bool isNew, bool second)
{
    // columns and values grow side by side and have to keep equal length and order, as the
    // statement pairs them by place. The parameter names have to agree with those WriteAbiMeasure
    // sets.
    QStringList columns{QStringLiteral("me_id"), QStringLiteral("pa_id"),
                        QStringLiteral("date_pre")};
    QStringList values{QStringLiteral(":meid"), QStringLiteral(":paid"), QStringLiteral(":dp")};
    for (int p = 0; p < 4; ++p)
        for (const char *measure : Measures) {
            columns << PressureColumn(measure, Positions[p], QStringLiteral("_")).toLower();
            values << QLatin1Char(':') + PressureParam(measure, PositionParams[p]);
        }
    columns << QStringLiteral("remarks");
    values << QStringLiteral(":rem");
    for (int p = 0; p < 4; ++p) {
        // A second reading is written for versions below 20 only, so the two conditions do not
        // meet. Writing null just for a new row leaves the factors of a row that is already in the
        // destination untouched.
        if (version >= 20 || (second && isNew)) {
            columns << QStringLiteral("osz_factor_") + QString::fromLatin1(Positions[p]).toLower();
            values << (version >= 20 ? QStringLiteral(":o") + QLatin1String(PositionParams[p])
                                     : QStringLiteral("null"));
        }
    }
    if (version >= 21)
        for (int p = 0; p < 4; ++p) {
            columns << QStringLiteral("mad_") + QString::fromLatin1(Positions[p]).toLower();
            values << QStringLiteral(":m") + QLatin1String(PositionParams[p]);
        }
    if (isNew) {
        columns << QStringLiteral("bapwv_l") << QStringLiteral("bapwv_r")
                << QStringLiteral("cfpwv");
        values << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("0");
    }
    // Without a matching clause the statement goes by the table's primary key. Columns that are
    // not named keep their values in an existing row, which is how its PWV values survive a
    // repeated run.
    return QStringLiteral("update or insert into measures (") + columns.join(QStringLiteral(", ")) +
           QStringLiteral(") values (") + values.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

// Null stays null, so the period search can compare it with "is not distinct from". Blanks are cut
// before the test: "W " becomes "C", and "2 " becomes "2".
QVariant DestDeviceCode(const QVariant &device)
{
    if (device.isNull() || !device.isValid())
        return QVariant();
    QString code = device.toString().trimmed();
    if (code == QLatin1String("W"))
        code = QStringLiteral("C");
    return code;
}

// The device codes "2" and "3" are judged by the period's own limits, others by noon: 12:00:00
// gives 0 and 12:00:01 gives 1. The caller passes the source's trimmed code, not the one changed
// by DestDeviceCode.
int PeriodNightFlag(const QString &trimmedDevice, const QDateTime &reading,
                    const QDateTime &dayStart, const QDateTime &nightStart)
{
    if (trimmedDevice == QLatin1String("2") || trimmedDevice == QLatin1String("3")) {
        // The second added is not wrapped past midnight (23:59:59 lies at the night's side).
        const qint64 t = MsecsOfDay(reading) + 1000;
        const qint64 ds = MsecsOfDay(dayStart);
        const qint64 ns = MsecsOfDay(nightStart);
        // With a day from 06:00 and a night from 22:00, a reading at 21:59:59 counts as 22:00:00
        // and is night, and one at 05:59:59 counts as 06:00:00 and is day. If the night starts at
        // 01:00 and the day at 07:00, the second form holds and only the times between them are
        // night. Equal limits make every reading day, since no time is both at or after ns and
        // before ds.
        const bool night = ns > ds ? (t < ds || t >= ns) : (t >= ns && t < ds);
        return night ? 1 : 0;
    }
    return reading.time() > Noon ? 1 : 0;
}

// The prepared statements of one run, made on first use and freed with the run.
struct TTakeOver::TStatements {
    // References handed out stay valid while further statements are added, since the map holds
    // pointers to the queries.
    std::map<QString, std::unique_ptr<FbQuery>> Queries;
};

TTakeOver::TTakeOver(TDM &dm, TTakeOverUi &ui) : FDM(dm), FUi(ui) {}

TTakeOver::~TTakeOver() = default;

// For statements on the destination; they share its one transaction, so a search sees the rows
// written earlier in the same run.
FbQuery &TTakeOver::Statement(const QString &key, const QString &sql)
{
    return SourceStatement(key, *FDM.TransDest, sql);
}

FbQuery &TTakeOver::SourceStatement(const QString &key, FbTransaction &transaction,
                                    const QString &sql)
{
    if (!FStatements)
        FStatements.reset(new TStatements);
    auto &slot = FStatements->Queries[key];
    // The first call with a key decides transaction and SQL; a later call with that key gets the
    // same query, and its sql argument is not looked at. One key must therefore mean one text. The
    // callers put "src:" before the keys of source statements to keep them apart from those of the
    // destination.
    if (!slot)
        slot.reset(new FbQuery(transaction, sql));
    return *slot;
}

// A generator name cannot be a parameter, so it is put into the text and into the key, and each
// generator gets a statement of its own. Generators stand outside transactions, so a run that is
// rolled back leaves gaps in the keys. 0 means that no row came.
qint64 TTakeOver::NextId(const QString &generator)
{
    FbQuery &query =
        Statement(QStringLiteral("gen:") + generator,
                  QStringLiteral("select gen_id(%1, 1) from rdb$database").arg(generator));
    query.open();
    const qint64 id = query.next() ? query.value(0).toLongLong() : 0;
    query.close();
    return id;
}

// Ends a run, whether it went well or not; it is also called from catch blocks and so must not
// throw. The statements go first because they belong to the connections closed after them.
void TTakeOver::Abandon(bool previousVersion) noexcept
{
    FStatements.reset();
    FDM.Disconnect(*FDM.ConnDest);
    FDM.Disconnect(previousVersion ? *FDM.ConnSrcVq3 : *FDM.ConnSrcABI);
}

// ---- patients ---------------------------------------------------------------------------------

TSourcePatient TTakeOver::ReadPatient(const FbQuery &cursor, bool previousVersion) const
{
    TSourcePatient patient;
    // The first name is the column of the previous version, the second that of ABI. Past this
    // point the take-over works with one structure for both sources.
    const auto field = [&](const char *vq3, const char *abi) {
        return cursor.value(QLatin1String(previousVersion ? vq3 : abi));
    };
    patient.Key = field("PATIENT_ID", "PA_ID");
    // Blanks go on both sides, since AssignPatientNumber pads the number with zeros and a leading
    // blank would end up inside the padded text.
    patient.Number = SourceText(field("PATNR", "PA_NO")).trimmed();
    patient.Name = SourceText(field("NAME", "NAME"));
    patient.PreName = SourceText(field("FIRSTNAME", "PRENAME"));
    patient.Sex = SourceText(field("SEX", "SEX"));
    patient.Birth = field("BIRTH", "DATE_OF_BIRTH");
    patient.InsuranceNo = SourceText(field("ASSNR", "INSURANCE_NO"));
    patient.Height = DoubleOf(field("HEIGHT_CM", "PA_SIZE"));
    patient.Weight = DoubleOf(field("WEIGHT_KG", "WEIGHT"));
    patient.Street = SourceText(field("STREET", "STREET"));
    patient.City = SourceText(field("CITY", "CITY"));
    const QVariant memo = field("MEMO", "REMARKS");
    patient.Memo = memo.isNull() ? QString() : memo.toString();
    return patient;
}

// Compares with the stored name_upper column. Patients written earlier in the run count as
// existing too, because the search runs in the writing transaction.
bool TTakeOver::NameExists(const QString &name)
{
    FbQuery &query =
        Statement(QStringLiteral("nameExists"),
                  QStringLiteral("select first 1 1 from patients where name_upper = ") +
                      NameUpperSql(QStringLiteral("name")));
    query.setParam(QStringLiteral("name"), name);
    query.open();
    const bool found = query.next();
    query.close();
    return found;
}

// A destination patient of this name without first name or birth date may or may not be the same
// person as the source patient. FindDestPatient therefore does not create a second record beside
// it.
bool TTakeOver::IncompleteNamesake(const QString &name)
{
    FbQuery &query =
        Statement(QStringLiteral("incomplete"),
                  QStringLiteral("select first 1 1 from patients where (name_upper = %1) and "
                                 "((coalesce(prename, '') = '') or (date_of_birth is null))")
                      .arg(NameUpperSql(QStringLiteral("name"))));
    query.setParam(QStringLiteral("name"), name);
    query.open();
    const bool found = query.next();
    query.close();
    return found;
}

int TTakeOver::CountSource(bool previousVersion)
{
    FbTransaction &source = previousVersion ? *FDM.TransSrcVq3 : *FDM.TransSrcABI;
    FbQuery count(source, previousVersion ? QStringLiteral("select count(*) from t_patients")
                                          : QStringLiteral("select count(*) from patients"));
    count.open();
    return count.next() ? count.value(0).toInt() : 0;
}

void TTakeOver::CollectRejectedPatients(bool previousVersion)
{
    // The list is made before anything is written and only predicts who may be left out;
    // FindDestPatient decides later. The count taken here also serves as the progress maximum of
    // the take-over loop, which reads the same table.
    FRejectedPatients.clear();
    FUi.SetProgressMax(CountSource(previousVersion));
    FbTransaction &source = previousVersion ? *FDM.TransSrcVq3 : *FDM.TransSrcABI;
    FbQuery cursor(source, previousVersion
                               ? QStringLiteral("select * from t_patients order by patnr")
                               : QStringLiteral("select * from patients order by pa_no"));
    cursor.open();
    int row = 0;
    while (cursor.next()) {
        FUi.SetProgress(++row);
        const TSourcePatient patient = ReadPatient(cursor, previousVersion);
        if (!NameExists(patient.Name))
            continue; // a new patient
        // The same test as the matching: a birth date on the null day (day number 1) or none at
        // all cannot be matched, so the patient is listed.
        const bool incompleteSource = patient.PreName.isEmpty() || DayNumber(patient.Birth) <= 1;
        if (incompleteSource || IncompleteNamesake(patient.Name)) {
            // Day number 1 counts as incomplete above (<= 1), but its date is still shown, as only
            // numbers below 1 give an empty text.
            const QString birth =
                DayNumber(patient.Birth) < 1 ? QString() : DbValueText(patient.Birth);
            FRejectedPatients << patient.Number + QLatin1Char('\t') + patient.Name +
                                     QLatin1Char('\t') + patient.PreName + QLatin1Char('\t') +
                                     birth;
        }
    }
}

// Leaves id at 0 when the patient must be skipped, and the callers test for that. An unknown name
// gets a new key at once. A known name needs first name and birth date: an exact match gives the
// key and number of that row, an incomplete namesake leads to a skip, and only when the namesakes
// are all complete and different is a new patient made.
void TTakeOver::FindDestPatient(const TSourcePatient &patient, bool previousVersion, qint64 &id,
                                QString &number)
{
    Q_UNUSED(previousVersion);
    id = 0;
    number.clear();
    if (!NameExists(patient.Name)) {
        AssignPatientNumber(patient, id, number);
        return;
    }
    if (patient.PreName.isEmpty() || DayNumber(patient.Birth) <= 1)
        return;
    FbQuery &match =
        Statement(QStringLiteral("match"),
                  QStringLiteral("select pa_id, pa_no from patients where (name_upper = %1) and "
                                 "(upper(prename) = upper(:pn)) and (date_of_birth = :dob)")
                      .arg(NameUpperSql(QStringLiteral("name"))));
    match.setParam(QStringLiteral("name"), patient.Name);
    match.setParam(QStringLiteral("pn"), patient.PreName);
    match.setParam(QStringLiteral("dob"), patient.Birth.toDate());
    match.open();
    if (match.next()) {
        id = match.value(0).toLongLong();
        number = match.value(1).toString();
        match.close();
        return;
    }
    // Asked after the exact match: a row that agrees in name, first name and birth date is taken
    // even if another namesake is incomplete.
    if (IncompleteNamesake(patient.Name))
        return;
    AssignPatientNumber(patient, id, number);
}

void TTakeOver::AssignPatientNumber(const TSourcePatient &patient, qint64 &id, QString &number)
{
    // Numbers are compared in the padded form of pa_no_sort: "123" is looked up as "0000000123". A
    // text of more than ten characters stays as it is.
    const QString candidate = patient.Number.rightJustified(10, QLatin1Char('0'));
    FbQuery &taken = Statement(QStringLiteral("numberTaken"),
                               QStringLiteral("select 1 from patients where pa_no_sort = :pns"));
    taken.setParam(QStringLiteral("pns"), candidate);
    taken.open();
    const bool isTaken = taken.next();
    taken.close();
    // A free number is kept as the source has it, without the zeros. A taken one is replaced, and
    // an empty result means that the patient cannot be stored.
    number = isTaken ? FDM.NextPatientNoB() : patient.Number;
    if (!number.isEmpty()) {
        id = NextId(QStringLiteral("gen_patients_id"));
        return;
    }
    id = 0;
    FUi.Warn(QStringLiteral("Konverter"),
             QStringLiteral("Keine weitere Patientennummer vefügbar.") + CrLf +
                 QStringLiteral("Patient ") + patient.Name +
                 QStringLiteral(" kann nicht übernommen werden."));
}

// For a matched patient this writes over the destination's data, and empty optional fields of the
// source become NULL there. id and number must come from FindDestPatient, so that a matched row
// keeps its own number.
void TTakeOver::WritePatient(const TSourcePatient &patient, bool previousVersion, qint64 id,
                             const QString &number)
{
    FbQuery &write = Statement(
        QStringLiteral("patient"),
        QStringLiteral("update or insert into patients (pa_id, pa_no, name, prename, sex, "
                       "date_of_birth, insurance_no, pa_size, weight, street, city, remarks) "
                       "values (:paid, :pano, :name, :prename, :sex, :dob, :ino, :pasize, "
                       ":weight, :street, :city, :rem)"));
    write.setParam(QStringLiteral("paid"), id);
    write.setParam(QStringLiteral("pano"), number);
    write.setParam(QStringLiteral("name"), patient.Name);
    write.setParam(QStringLiteral("prename"), patient.PreName);
    write.setParam(QStringLiteral("sex"),
                   previousVersion ? QLocale().toUpper(patient.Sex) : AsciiUpper(patient.Sex));
    QVariant dob;
    // A birth on day number 1 is written as NULL for the previous version but kept as a date for
    // ABI.
    if (!patient.Birth.isNull() && patient.Birth.isValid() &&
        (!previousVersion || DayNumber(patient.Birth) > 1))
        dob = patient.Birth.toDate();
    write.setParam(QStringLiteral("dob"), dob);
    write.setParam(QStringLiteral("ino"), NullWhenEmpty(patient.InsuranceNo));
    write.setParam(QStringLiteral("pasize"), NullWhenTiny(patient.Height));
    write.setParam(QStringLiteral("weight"), NullWhenTiny(patient.Weight));
    write.setParam(QStringLiteral("street"), NullWhenEmpty(patient.Street));
    write.setParam(QStringLiteral("city"), NullWhenEmpty(patient.City));
    write.setParam(QStringLiteral("rem"), NullWhenEmpty(patient.Memo));
    write.execute();
    // The log shows the source's number, which differs from the stored one when it was already
    // taken.
    FUi.Log(QStringLiteral("OK (Patient): ") + patient.Number + QLatin1Char(' ') + patient.Name +
            QLatin1Char(' ') + patient.PreName);
}

bool TTakeOver::TakeOverRejectedCheck(bool previousVersion)
{
    CollectRejectedPatients(previousVersion);
    if (FRejectedPatients.isEmpty())
        return true;
    return FUi.ConfirmRejected(FRejectedPatients);
}

// ---- ABI measurements -------------------------------------------------------------------------

void TTakeOver::ConvertAbi(bool &failed)
{
    FStatements.reset(); // statements of an earlier run belong to connections closed since
    try {
        const int version = FDM.GetSchemaVersion(*FDM.ConnSrcABI);
        // Tested before the single versions: 40 and above is refused as another kind of database,
        // while an unlisted number below that, such as 30, ends in the last branch as unknown.
        if (version >= 40) {
            failed = true;
            FUi.Log(QStringLiteral("Schemaversion ") + QString::number(version) +
                    QStringLiteral(" ist keine ABI-Datenbank. Keine Konvertierung möglich."));
        } else if (version == 0) {
            ConvertAbiV0(failed);
        } else if (version == 10) {
            ConvertAbiV10(failed);
        } else if (version == 20) {
            ConvertAbiV20(failed);
        } else if (version == 21) {
            ConvertAbiV21(failed);
        } else {
            failed = true;
            FUi.Log(QStringLiteral("Unbekannte Schemaversion ") + QString::number(version) +
                    QStringLiteral(". Keine Konvertierung möglich."));
        }
    } catch (...) {
        Abandon(false);
        throw;
    }
    Abandon(false); // nothing is left to roll back after the commit
}

void TTakeOver::ConvertAbiVersion(int version, bool &failed)
{
    FSecondReadings = 0;
    // Asked before the first write, so a refusal leaves the destination as it was. It counts as
    // failed here, while ConvertOstrel reports it through its result.
    if (!TakeOverRejectedCheck(false)) {
        failed = true;
        FUi.SetProgress(0);
        return;
    }
    FbQuery patients(*FDM.TransSrcABI, QStringLiteral("select * from patients"));
    FbQuery measures(*FDM.TransSrcABI,
                     QStringLiteral("select * from measures where pa_id = :paid"));
    patients.open();
    int row = 0;
    while (patients.next()) {
        FUi.SetProgress(++row);
        const TSourcePatient patient = ReadPatient(patients, false);
        FUi.SetStatus(patient.Number + QStringLiteral(" - ") + patient.Name);
        FUi.ProcessMessages();
        qint64 id = 0;
        QString number;
        FindDestPatient(patient, false, id, number);
        if (id < 1)
            continue;
        WritePatient(patient, false, id, number);
        measures.setParam(QStringLiteral("paid"), patient.Key);
        measures.open();
        while (measures.next()) {
            const qint64 measureId = WriteAbiMeasure(measures, version, id, false);
            // The profiles need both keys: ME_ID finds them in the source, and measureId is the
            // destination row they are stored under.
            if (version >= 20)
                WriteAbiProfiles(measures.asInt64(QStringLiteral("ME_ID")), measureId);
            // Versions 0 and 10 keep a second reading in the same row; the schema upgrade
            // gives it a row of its own, and so does the take-over.
            if (version < 20 && !measures.isNull(QStringLiteral("DATE_POST"))) {
                WriteAbiMeasure(measures, version, id, true);
                ++FSecondReadings;
            }
        }
    }
    if (version >= 21)
        WriteTemplates();
    // One commit for the whole take-over: an exception before it leaves nothing of these writes in
    // the destination, apart from used generator values.
    FDM.TransDest->commit();
}

// Returns the destination key of the row written. A measurement is known by patient and date, and
// one missing date equals another here. Two source rows of one patient with the same date thus end
// in one row, with the values of the later one.
qint64 TTakeOver::WriteAbiMeasure(const FbQuery &source, int version, qint64 patientId, bool second)
{
    const QVariant date = source.value(QLatin1String(second ? "DATE_POST" : "DATE_PRE"));
    FbQuery &find = Statement(QStringLiteral("findMeasure"),
                              QStringLiteral("select me_id from measures where (pa_id = :paid) "
                                             "and (date_pre is not distinct from :dp)"));
    find.setParam(QStringLiteral("paid"), patientId);
    find.setParam(QStringLiteral("dp"), date);
    find.open();
    qint64 id = find.next() ? find.value(0).toLongLong() : 0;
    find.close();
    const bool isNew = id == 0;
    if (isNew)
        id = NextId(QStringLiteral("gen_measures_id"));

    const QString sql = AbiMeasureSql(version, isNew, second);
    // The text serves as its own key, since version, isNew and second change the columns.
    FbQuery &write = Statement(sql, sql);
    write.setParam(QStringLiteral("meid"), id);
    write.setParam(QStringLiteral("paid"), patientId);
    write.setParam(QStringLiteral("dp"), date);
    const QString infix = version >= 20 ? QStringLiteral("_")
                          : second      ? QStringLiteral("_POST_")
                                        : QStringLiteral("_PRE_");
    for (int p = 0; p < 4; ++p)
        for (const char *measure : Measures)
            write.setParam(PressureParam(measure, PositionParams[p]),
                           IntOf(source.value(PressureColumn(measure, Positions[p], infix))));
    // A version-0 database may lack the remarks of its measurements (the upgrade to 10 adds
    // them): there are none to take over then.
    const int remarks = source.fieldIndex(QStringLiteral("REMARKS"));
    write.setParam(QStringLiteral("rem"), remarks < 0 && version == 0
                                              ? QVariant()
                                              : source.value(QStringLiteral("REMARKS")));
    if (version >= 20)
        for (int p = 0; p < 4; ++p)
            write.setParam(QStringLiteral("o") + QLatin1String(PositionParams[p]),
                           DoubleOf(source.value(QStringLiteral("OSZ_FACTOR_") +
                                                 QLatin1String(Positions[p]))));
    if (version >= 21)
        for (int p = 0; p < 4; ++p) {
            // A missing MAD value stays NULL, whereas a missing oscillation factor becomes 0.
            const QVariant mad = source.value(QStringLiteral("MAD_") + QLatin1String(Positions[p]));
            write.setParam(QStringLiteral("m") + QLatin1String(PositionParams[p]),
                           mad.isNull() ? QVariant() : QVariant(mad.toInt()));
        }
    write.execute();
    return id;
}

// prid_migrated keeps the source's PR_ID. Together with measurement and position it finds the
// profile again in a repeated run, so the row is updated and not added once more.
void TTakeOver::WriteAbiProfiles(qint64 sourceMeasureId, qint64 destMeasureId)
{
    FbQuery *profiles =
        &SourceStatement(QStringLiteral("src:profiles"), *FDM.TransSrcABI,
                         QStringLiteral("select * from osz_profiles where me_id = :meid"));
    FbQuery &find = Statement(
        QStringLiteral("findProfile"),
        QStringLiteral("select pr_id from osz_profiles where (me_id = :meid) and "
                       "(pos is not distinct from :pos) and (prid_migrated is not distinct from "
                       ":prmig)"));
    FbQuery &write = Statement(
        QStringLiteral("profile"),
        QStringLiteral("update or insert into osz_profiles (pr_id, me_id, pos, pl, pt, pr, "
                       "prid_migrated) values (:prid, :meid, :pos, :pl, :pt, :pr, :prmig)"));
    profiles->setParam(QStringLiteral("meid"), sourceMeasureId);
    profiles->open();
    while (profiles->next()) {
        const QVariant pos = profiles->value(QStringLiteral("POS"));
        const QVariant sourceId = profiles->value(QStringLiteral("PR_ID"));
        find.setParam(QStringLiteral("meid"), destMeasureId);
        find.setParam(QStringLiteral("pos"), pos);
        find.setParam(QStringLiteral("prmig"), sourceId);
        find.open();
        qint64 id = find.next() ? find.value(0).toLongLong() : 0;
        find.close();
        if (id == 0)
            id = NextId(QStringLiteral("gen_profile_id"));
        write.setParam(QStringLiteral("prid"), id);
        write.setParam(QStringLiteral("meid"), destMeasureId);
        write.setParam(QStringLiteral("pos"),
                       pos.isNull() ? QVariant() : QVariant(SourceText(pos)));
        write.setParam(QStringLiteral("pl"), IntOf(profiles->value(QStringLiteral("PL"))));
        write.setParam(QStringLiteral("pt"), DoubleOf(profiles->value(QStringLiteral("PT"))));
        write.setParam(QStringLiteral("pr"), IntOf(profiles->value(QStringLiteral("PR"))));
        write.setParam(QStringLiteral("prmig"), sourceId);
        write.execute();
    }
}

// Templates are matched by name without regard to case: a source "Text" writes over a destination
// "TEXT", in spelling as well as in content. Names that are missing on both sides match each other
// too.
void TTakeOver::WriteTemplates()
{
    FbQuery templates(*FDM.TransSrcABI, QStringLiteral("select * from rem_templates"));
    FbQuery &find = Statement(QStringLiteral("findTemplate"),
                              QStringLiteral("select te_id from rem_templates where "
                                             "(upper(te_name) is not distinct from upper(:name))"));
    FbQuery &write = Statement(QStringLiteral("template"),
                               QStringLiteral("update or insert into rem_templates (te_id, "
                                              "te_name, te_content) values (:teid, :name, "
                                              ":content)"));
    templates.open();
    while (templates.next()) {
        const QVariant name = templates.value(QStringLiteral("TE_NAME"));
        find.setParam(QStringLiteral("name"), name);
        find.open();
        qint64 id = find.next() ? find.value(0).toLongLong() : 0;
        find.close();
        if (id == 0)
            id = NextId(QStringLiteral("gen_te_id"));
        write.setParam(QStringLiteral("teid"), id);
        write.setParam(QStringLiteral("name"), name);
        write.setParam(QStringLiteral("content"), templates.value(QStringLiteral("TE_CONTENT")));
        write.execute();
    }
}

// ---- periods and readings ---------------------------------------------------------------------

bool TTakeOver::ConvertOstrel()
{
    FStatements.reset();
    try {
        // False is returned only for a refusal at this question. Errors leave as exceptions, and a
        // finished run gives true even when some patients were skipped.
        if (!TakeOverRejectedCheck(true)) {
            // Nothing was written; the reads of the list end, the connections stay open.
            FUi.SetProgress(0);
            // Freed before the rollbacks end the transactions they were prepared on.
            FStatements.reset();
            FDM.TransDest->rollback();
            FDM.TransSrcVq3->rollback();
            return false;
        }
        // The cursor lives inside the try block, so it is gone before Abandon closes the source,
        // on the normal way as well as after an exception.
        FbQuery patients(*FDM.TransSrcVq3,
                         QStringLiteral("select * from t_patients order by patnr"));
        patients.open();
        int row = 0;
        while (patients.next()) {
            FUi.SetProgress(++row);
            const TSourcePatient patient = ReadPatient(patients, true);
            FUi.SetStatus(patient.Number + QStringLiteral(" - ") + patient.Name);
            FUi.ProcessMessages();
            qint64 id = 0;
            QString number;
            FindDestPatient(patient, true, id, number);
            if (id < 1)
                continue;
            WritePatient(patient, true, id, number);
            WriteOstrelPeriods(patient.Key, id);
        }
        FDM.TransDest->commit();
    } catch (...) {
        Abandon(true);
        throw;
    }
    Abandon(true);
    return true;
}

// A period is known by patient, device, start and end; one with a different end date is a new
// period. The search uses the changed device code, because that is what the destination holds: a
// source "W" is looked up as "C".
void TTakeOver::WriteOstrelPeriods(const QVariant &sourcePatientKey, qint64 destPatientId)
{
    // This cursor stays open while WriteOstrelReadings runs for each row, so that method has to
    // use other keys for its statements.
    FbQuery *seasons =
        &SourceStatement(QStringLiteral("src:seasons"), *FDM.TransSrcVq3,
                         QStringLiteral("select * from t_seasons where patient_id = :paid"));
    FbQuery &find = Statement(
        QStringLiteral("findPeriod"),
        QStringLiteral("select pe_id from periods where (pa_id = :paid) and (device is not "
                       "distinct from :dev) and (start_date is not distinct from :sd) and "
                       "(end_date is not distinct from :ed)"));
    FbQuery &write = Statement(
        QStringLiteral("period"),
        QStringLiteral("update or insert into periods (pe_id, pa_id, start_date, end_date, "
                       "device, daystart, nightstart) values (:peid, :paid, :sd, :ed, :dev, :ds, "
                       ":ns)"));
    seasons->setParam(QStringLiteral("paid"), sourcePatientKey);
    seasons->open();
    while (seasons->next()) {
        const QVariant rawDevice = seasons->value(QStringLiteral("DEVICE"));
        const QVariant device = DestDeviceCode(rawDevice);
        const QVariant start = seasons->value(QStringLiteral("START_DATE"));
        const QVariant end = seasons->value(QStringLiteral("END_DATE"));
        const QVariant dayStart = seasons->value(QStringLiteral("DAYSTART"));
        const QVariant nightStart = seasons->value(QStringLiteral("NIGHTSTART"));
        find.setParam(QStringLiteral("paid"), destPatientId);
        find.setParam(QStringLiteral("dev"), device);
        find.setParam(QStringLiteral("sd"), start);
        find.setParam(QStringLiteral("ed"), end);
        find.open();
        qint64 id = find.next() ? find.value(0).toLongLong() : 0;
        find.close();
        const bool isNew = id == 0;
        if (isNew)
            id = NextId(QStringLiteral("gen_periods_id"));
        write.setParam(QStringLiteral("peid"), id);
        write.setParam(QStringLiteral("paid"), destPatientId);
        write.setParam(QStringLiteral("sd"), start);
        write.setParam(QStringLiteral("ed"), end);
        write.setParam(QStringLiteral("dev"), device);
        write.setParam(QStringLiteral("ds"), dayStart);
        write.setParam(QStringLiteral("ns"), nightStart);
        write.execute();
        FUi.Log(QStringLiteral("  OK (Period): ") + DbValueText(start) + QStringLiteral(" - ") +
                DbValueText(end));
        // The readings get the raw device code, since PeriodNightFlag tests the source's codes. Of
        // the day and night start only the time of day counts there.
        WriteOstrelReadings(seasons->value(QStringLiteral("SEASON_ID")), id, isNew,
                            rawDevice.isNull() ? QString() : rawDevice.toString().trimmed(),
                            dayStart.toDateTime(), nightStart.toDateTime());
    }
}

void TTakeOver::WriteOstrelReadings(const QVariant &seasonId, qint64 periodId, bool periodIsNew,
                                    const QString &trimmedDevice, const QDateTime &dayStart,
                                    const QDateTime &nightStart)
{
    // The readings a period already holds, by their date-time (the first of equal ones, as a
    // search would find it): one read per period instead of one search per reading. A period
    // made in this run holds only what this loop writes.
    QHash<QDateTime, qint64> existing;
    if (!periodIsNew) {
        FbQuery &held = Statement(QStringLiteral("heldReadings"),
                                  QStringLiteral("select me_id, date_time from single_measures "
                                                 "where pe_id = :peid order by me_id"));
        held.setParam(QStringLiteral("peid"), periodId);
        held.open();
        while (held.next()) {
            const QDateTime stamp = held.value(1).toDateTime();
            if (!existing.contains(stamp))
                existing.insert(stamp, held.value(0).toLongLong());
        }
    }
    FbQuery *readings =
        &SourceStatement(QStringLiteral("src:readings"), *FDM.TransSrcVq3,
                         QStringLiteral("select * from t_measures where season_id = :seid"));
    // New readings draw their key in the insert; known ones are written over by their key. A
    // date-time that comes twice in one source period finds the row written first, as a search
    // per reading would.
    QSet<QDateTime> inserted;
    FbQuery &findInserted = Statement(QStringLiteral("findReading"),
                                      QStringLiteral("select first 1 me_id from single_measures "
                                                     "where pe_id = :peid and date_time = :dt "
                                                     "order by me_id"));
    FbQuery &insert = Statement(
        QStringLiteral("readingNew"),
        QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, pulse, map, exclude, "
                       "remarks, ismanually, date_time, nightflag) values "
                       "(gen_id(gen_si_measures_id, 1), :peid, :sys, :dia, :pulse, :map, :excl, "
                       ":rem, :im, :dt, :nf)"));
    FbQuery &update = Statement(
        QStringLiteral("reading"),
        QStringLiteral("update or insert into single_measures (me_id, pe_id, sys, dia, pulse, "
                       "map, exclude, remarks, ismanually, date_time, nightflag) values (:meid, "
                       ":peid, :sys, :dia, :pulse, :map, :excl, :rem, :im, :dt, :nf)"));
    readings->setParam(QStringLiteral("seid"), seasonId);
    readings->open();
    const int fSys = readings->fieldIndex(QStringLiteral("SYS"));
    const int fDia = readings->fieldIndex(QStringLiteral("DIA"));
    const int fPulse = readings->fieldIndex(QStringLiteral("PULSE"));
    const int fMap = readings->fieldIndex(QStringLiteral("MAP"));
    const int fExclude = readings->fieldIndex(QStringLiteral("EXCLUDE"));
    const int fComment = readings->fieldIndex(QStringLiteral("COMMENT"));
    const int fManual = readings->fieldIndex(QStringLiteral("ISMANUALLY"));
    const int fDate = readings->fieldIndex(QStringLiteral("DATE_TIME"));
    const QStringList names{QStringLiteral("SYS"),        QStringLiteral("DIA"),
                            QStringLiteral("PULSE"),      QStringLiteral("MAP"),
                            QStringLiteral("EXCLUDE"),    QStringLiteral("COMMENT"),
                            QStringLiteral("ISMANUALLY"), QStringLiteral("DATE_TIME")};
    // Has to keep the order of names, so that the message below names the column that is missing.
    const int indexes[] = {fSys, fDia, fPulse, fMap, fExclude, fComment, fManual, fDate};
    // Runs before the first reading, so a missing column stops the take-over even for a period
    // without readings. Code 0 marks an error of the program's own, for which DbErrorDescription
    // gives the message as it stands.
    for (int i = 0; i < names.size(); ++i)
        if (indexes[i] < 0)
            throw FbError(
                QStringLiteral("Spalte %1 fehlt in t_measures der Quell-DB.").arg(names.at(i)), 0);
    while (readings->next()) {
        const QVariant stamp = readings->value(fDate);
        const QDateTime dateTime = stamp.toDateTime();
        qint64 known = existing.value(dateTime, 0);
        // Take two readings at 08:00 in a new period. The first is in neither container and is
        // inserted; the second is found in inserted, its row is looked up, and it writes over the
        // first. One row with the second's values remains.
        if (known == 0 && inserted.contains(dateTime)) {
            findInserted.setParam(QStringLiteral("peid"), periodId);
            findInserted.setParam(QStringLiteral("dt"), stamp);
            findInserted.open();
            known = findInserted.next() ? findInserted.value(0).toLongLong() : 0;
            findInserted.close();
        }
        // Both statements share their parameter names except for meid, which the insert does not
        // have.
        FbQuery &write = known != 0 ? update : insert;
        if (known != 0)
            write.setParam(QStringLiteral("meid"), known);
        write.setParam(QStringLiteral("peid"), periodId);
        // Missing values are passed on as they are, unlike the pressures of an ABI measurement,
        // which become 0.
        write.setParam(QStringLiteral("sys"), readings->value(fSys));
        write.setParam(QStringLiteral("dia"), readings->value(fDia));
        write.setParam(QStringLiteral("pulse"), readings->value(fPulse));
        write.setParam(QStringLiteral("map"), readings->value(fMap));
        write.setParam(QStringLiteral("excl"), IsYes(readings->value(fExclude)) ? 1 : 0);
        const QVariant comment = readings->value(fComment);
        write.setParam(QStringLiteral("rem"),
                       comment.isNull() || comment.toString().isEmpty() ? QVariant() : comment);
        write.setParam(QStringLiteral("im"), IsYes(readings->value(fManual)) ? 1 : 0);
        write.setParam(QStringLiteral("dt"), stamp);
        write.setParam(QStringLiteral("nf"),
                       PeriodNightFlag(trimmedDevice, dateTime, dayStart, nightStart));
        write.execute();
        if (known == 0)
            inserted.insert(dateTime);
        FUi.Log(QStringLiteral("    OK (Measures): ") + DbValueText(stamp));
    }
}

} // namespace Konverter
