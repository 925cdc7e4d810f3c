/*
 * Moves patients and their measurements out of one of two kinds of source database into the
 * destination. Both paths first run the patient pass, which matches or numbers each source
 * patient, writes its row at once and notes the accepted ones in m_taken; the second pass walks
 * m_taken and writes measurements, or periods with their readings, under the destination ids found
 * before. Destination writes go through one transaction that is committed once at the end, so a
 * run that stops earlier commits nothing. Prepared statements are shared by key for the length of
 * a run and have to be freed before their connections close. Rows found again are updated so that
 * empty source values keep what the destination holds.
 */
#include "TakeOver.h"

#include "ConverterDatabases.h"
#include "FbError.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "ImportedText.h"
#include "ReadingBlockInsert.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

#include <map>

namespace Konverter
{

namespace
{

const QString CrLf = QStringLiteral("\r\n");
// The limit PeriodNightFlag uses for devices other than 2 and 3. The comparison there is strict,
// so a reading at exactly 12:00:00 still gets 0.
const QTime Noon(12, 0, 0);
// The destination's patient numbers are at most this long (PA_NO and PA_NO_SORT).
constexpr int PatientNumberLength = 10;
// The highest number of the form digits + "-B".
constexpr qint64 LastBNumber = 99999999;

// A text of the source without the pad blanks of a CHAR column.
QString SourceText(const QVariant &value)
{
    QString text = value.isNull() ? QString() : value.toString();
    // Walks back from the end over blanks only: "AB  " shrinks from 4 to 2 characters. Leading
    // blanks and other white space stay, so callers that want both ends clean add trimmed().
    int end = int(text.size());
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    text.truncate(end);
    return text;
}

// Upper case of the letters a to z only.
QString AsciiUpper(QString text)
{
    // Letters outside a to z, such as umlauts, pass through unchanged, whatever the locale.
    for (QChar &c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return text;
}

// An empty text becomes NULL, which the update statements need: their coalesce(:x, x) keeps the
// stored value on NULL, while an empty string would replace it.
QVariant NullWhenEmpty(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// A missing height or weight arrives here as 0.0 from DoubleOf and leaves as NULL. The limit
// itself counts as missing: 0.01 gives NULL, 0.02 is kept, and negative values give NULL as well.
QVariant NullWhenTiny(double value)
{
    return value <= 0.01 ? QVariant() : QVariant(value);
}

bool IsNull(const QVariant &value)
{
    return value.isNull() || !value.isValid();
}

bool IsYes(const QVariant &value)
{
    // Trimmed at both ends and compared without regard to case, so " y " counts as yes.
    return SourceText(value).trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
}

// A "Y"/"N" flag of the source as 1 or 0; NULL when the source holds no value.
QVariant SourceFlag(const QVariant &value)
{
    // Blank text is treated like NULL, so that an update keeps the stored flag. Any other text
    // that is not a "Y" becomes 0.
    if (SourceText(value).trimmed().isEmpty())
        return QVariant();
    return IsYes(value) ? 1 : 0;
}

// For new rows, where an empty source value is stored as 0. Rows found again go through IntOrNull
// instead, since a 0 would get past coalesce and replace the stored value.
int IntOf(const QVariant &value)
{
    return IsNull(value) ? 0 : value.toInt();
}

double DoubleOf(const QVariant &value)
{
    return IsNull(value) ? 0.0 : value.toDouble();
}

// Keeps NULL as NULL, the counterpart of IntOf for values that a coalesce in the statement is to
// decide on.
QVariant IntOrNull(const QVariant &value)
{
    return IsNull(value) ? QVariant() : QVariant(value.toInt());
}

QVariant DoubleOrNull(const QVariant &value)
{
    return IsNull(value) ? QVariant() : QVariant(value.toDouble());
}

// The date part is dropped, leaving 0 to 86399999. An invalid stamp counts as midnight.
qint64 MsecsOfDay(const QDateTime &stamp)
{
    return stamp.isValid() ? stamp.time().msecsSinceStartOfDay() : 0;
}

// A date-time as a number, for hashing without the time zone lookups of QDateTime's own hash.
qint64 StampKey(const QDateTime &stamp)
{
    // Days times the 86,400,000 milliseconds of a day, plus the time of day, so each local date
    // and time has its own number. For 1970-01-01 01:00 it is 2440588 * 86400000 + 3600000 =
    // 210866806800000, far beyond 32 bits. All invalid stamps share the smallest qint64 as their
    // key.
    return stamp.isValid()
               ? stamp.date().toJulianDay() * 86400000 + stamp.time().msecsSinceStartOfDay()
               : std::numeric_limits<qint64>::min();
}

// Two values of a column, NULL equal to NULL.
bool SameValue(const QVariant &a, const QVariant &b)
{
    // The NULL case is settled before the comparison, so that two NULLs match and a NULL never
    // matches a value.
    if (IsNull(a) || IsNull(b))
        return IsNull(a) && IsNull(b);
    return a == b;
}

// A source value that would change the destination's: an empty one keeps it.
bool Overwrites(const QVariant &source, const QVariant &dest)
{
    // Both sides are compared as whole numbers, so a difference in the variants' types alone is no
    // change. A source 0 against a stored NULL does count as one.
    return !IsNull(source) && (IsNull(dest) || source.toLongLong() != dest.toLongLong());
}

QString BirthText(const QVariant &birth)
{
    // A day number below 1 stands for no birth date and gives an empty text in the list of
    // rejected patients.
    return DayNumber(birth) < 1 ? QString() : DbValueText(birth.toDate());
}

// Positions and measures of the ABI columns, in the order of the columns and of the parameters.
const char *const Positions[] = {"LEFT_TOP", "RIGHT_TOP", "LEFT_BOTTOM", "RIGHT_BOTTOM"};
// Index p pairs this array with Positions: "LEFT_TOP" goes with "lt", "RIGHT_BOTTOM" with "rb". A
// reordering of one array alone would send values to the wrong limb's column.
const char *const PositionParams[] = {"lt", "rt", "lb", "rb"};
const char *const Measures[] = {"SYS", "DIA", "PULS", "ARRHYTHM"};

// The infix tells the schemas apart: "SYS", "LEFT_TOP" and "_PRE_" give SYS_PRE_LEFT_TOP, and with
// "_" they give SYS_LEFT_TOP.
QString PressureColumn(const char *measure, const char *position, const QString &infix)
{
    return QLatin1String(measure) + infix + QLatin1String(position);
}

// First letter of the measure in lower case plus the position: "SYS" with "lt" gives "slt". The
// names stay distinct because the four measures start with S, D, P and A; a further measure
// sharing one of these letters would collide, as would one starting with O or M, used for the
// factors and mean pressures.
QString PressureParam(const char *measure, const char *positionParam)
{
    return QChar(QLatin1Char(measure[0])).toLower() + QLatin1String(positionParam);
}

// The columns of an ABI measurement the version writes beside its key, patient and date, each
// with its parameter: the sixteen pressures, the remarks, the oscillation factors (20 and later)
// and the mean arterial pressures (21).
QVector<QPair<QString, QString>> AbiValueColumns(int version)
{
    // The insert and the update are both built from this list, and WriteAbiMeasure sets a value
    // for each parameter in it. It holds 17 columns below version 20, 21 for version 20 and 25 for
    // version 21; a column added here needs its setParam there under the same version condition.
    QVector<QPair<QString, QString>> columns;
    for (int p = 0; p < 4; ++p)
        for (const char *measure : Measures)
            columns.append({PressureColumn(measure, Positions[p], QStringLiteral("_")).toLower(),
                            PressureParam(measure, PositionParams[p])});
    columns.append({QStringLiteral("remarks"), QStringLiteral("rem")});
    if (version >= 20)
        for (int p = 0; p < 4; ++p)
            columns.append(
                {QStringLiteral("osz_factor_") + QString::fromLatin1(Positions[p]).toLower(),
                 QStringLiteral("o") + QLatin1String(PositionParams[p])});
    if (version >= 21)
        for (int p = 0; p < 4; ++p)
            columns.append({QStringLiteral("mad_") + QString::fromLatin1(Positions[p]).toLower(),
                            QStringLiteral("m") + QLatin1String(PositionParams[p])});
    return columns;
}

// A new ABI measurement. It gets 0 in the three PWV columns, as a measurement stored without a
// pulse-wave phase has; the default of those columns (1) would read as a velocity of 1 m/s. A
// second reading of versions 0 and 10 gets no oscillation factors (NULL), as the schema upgrade
// gives it.
QString AbiInsertSql(int version, bool second)
{
    // The key comes from the generator inside the statement, and the returning clause at the end
    // hands it back to WriteAbiMeasure as value 0.
    QStringList columns{QStringLiteral("me_id"), QStringLiteral("pa_id"),
                        QStringLiteral("date_pre")};
    QStringList values{QStringLiteral("gen_id(gen_measures_id, 1)"), QStringLiteral(":paid"),
                       QStringLiteral(":dp")};
    for (const auto &column : AbiValueColumns(version)) {
        columns << column.first;
        values << QLatin1Char(':') + column.second;
    }
    // The NULL has to be written out: a column that the insert does not name gets its default. A
    // first reading of these versions leaves the factor columns unnamed and so takes the defaults.
    if (version < 20 && second)
        for (const char *position : Positions) {
            columns << QStringLiteral("osz_factor_") + QString::fromLatin1(position).toLower();
            values << QStringLiteral("null");
        }
    // Three names and three zeros, appended in step: columns and values must stay equally long and
    // in the same order, as the two lists are joined separately.
    columns << QStringLiteral("bapwv_l") << QStringLiteral("bapwv_r") << QStringLiteral("cfpwv");
    values << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("0");
    return QStringLiteral("insert into measures (") + columns.join(QStringLiteral(", ")) +
           QStringLiteral(") values (") + values.join(QStringLiteral(", ")) +
           QStringLiteral(") returning me_id");
}

// A measurement taken over before: every value the source holds, the empty ones keep the row's.
QString AbiUpdateSql(int version)
{
    // Patient and date are the values by which the row was found, so they are set without
    // coalesce.
    QStringList sets{QStringLiteral("pa_id = :paid"), QStringLiteral("date_pre = :dp")};
    // "%1" stands twice and both places are filled, giving for example "sys_left_top =
    // coalesce(:slt, sys_left_top)". The caller therefore has to pass NULL, not 0, for an empty
    // source value.
    for (const auto &column : AbiValueColumns(version))
        sets << QStringLiteral("%1 = coalesce(:%2, %1)").arg(column.first, column.second);
    return QStringLiteral("update measures set ") + sets.join(QStringLiteral(", ")) +
           QStringLiteral(" where me_id = :meid");
}

} // namespace

// Turns a source device into the code stored with a period: NULL stays NULL, blanks around the
// code are cut, and "W" becomes "C", so " W " also ends as "C". The test is case-sensitive.
// Periods must be compared by this result, not by the raw source value, to be found again on a
// later run.
QVariant DestDeviceCode(const QVariant &device)
{
    if (device.isNull() || !device.isValid())
        return QVariant();
    QString code = device.toString().trimmed();
    if (code == QLatin1String("W"))
        code = QStringLiteral("C");
    return code;
}

int PeriodNightFlag(const QString &trimmedDevice, const QDateTime &reading,
                    const QDateTime &dayStart, const QDateTime &nightStart)
{
    // For these two devices the period's own day and night limits decide; for the others dayStart
    // and nightStart are ignored and noon is the limit.
    if (trimmedDevice == QLatin1String("2") || trimmedDevice == QLatin1String("3")) {
        // The second added is not wrapped past midnight (23:59:59 lies at the night's side).
        const qint64 t = MsecsOfDay(reading) + 1000;
        const qint64 ds = MsecsOfDay(dayStart);
        const qint64 ns = MsecsOfDay(nightStart);
        // With day from 06:00 and night from 22:00 the night wraps past midnight, so it is
        // everything outside the day: 21:59:59 plus the second is 22:00:00 and gives night,
        // 05:59:59 becomes 06:00:00 and gives day. If the night starts earlier on the clock than
        // the day, say 00:30 and 07:00, it is the span between. Equal limits, also two missing
        // ones, leave no night at all.
        const bool night = ns > ds ? (t < ds || t >= ns) : (t >= ns && t < ds);
        return night ? 1 : 0;
    }
    return reading.time() > Noon ? 1 : 0;
}

// The prepared statements of one run, made on first use and freed with the run.
struct TakeOver::Statements {
    // Each query sits behind its own pointer, so a reference handed out by Statement stays valid
    // while further statements are added. Methods here rely on that when they hold a find, an
    // insert and an update side by side.
    std::map<QString, std::unique_ptr<FbQuery>> Queries;
};

// A period of the destination patient as the run found or wrote it.
struct TakeOver::DestPeriod {
    qint64 Id = 0;
    QVariant Device;
    QDateTime Start, End;
    // Kept as variants so that NULL remains visible: the period is compared with SameValue, which
    // treats two NULLs as equal.
    QVariant DayStart, NightStart;
};

// A reading of a period taken over before.
struct TakeOver::DestReading {
    qint64 Id = 0;
    // Variants rather than numbers, because Overwrites has to tell a stored NULL from a stored 0.
    QVariant Sys, Dia, Pulse, Map, Exclude, Manual, NightFlag;
    QString Remarks;
};

TakeOver::TakeOver(ConverterDatabases &dm, TakeOverUi &ui) : m_dm(dm), m_ui(ui) {}

TakeOver::~TakeOver()
{
    FreeStatements();
}

// The destination's short form of SourceStatement. The SQL counts only on the first call with a
// key; later calls get the statement already prepared, whatever text they pass. A key must
// therefore stand for exactly one text and one transaction, which is why source statements carry a
// "src:" prefix.
FbQuery &TakeOver::Statement(const QString &key, const QString &sql)
{
    return SourceStatement(key, *m_dm.TransDest, sql);
}

FbQuery &TakeOver::SourceStatement(const QString &key, FbTransaction &transaction,
                                   const QString &sql)
{
    // FreeStatements drops the whole container, so the next request after it starts a new one.
    if (!m_statements)
        m_statements.reset(new Statements);
    // operator[] leaves an empty slot for an unknown key. Should preparing the query throw, the
    // slot stays empty and a later call tries again.
    auto &slot = m_statements->Queries[key];
    if (!slot)
        slot.reset(new FbQuery(transaction, sql));
    return *slot;
}

// Draws the next value of a Firebird generator through a one-row system table. The generator's
// name is part of the SQL text, as an identifier cannot be a parameter, so every generator needs a
// statement key of its own. Values drawn are not given back by a rollback, which leaves gaps but
// no duplicates. Without a row the result is 0, which callers read as no id.
qint64 TakeOver::NextId(const QString &generator)
{
    FbQuery &query =
        Statement(QStringLiteral("gen:") + generator,
                  QStringLiteral("select gen_id(%1, 1) from rdb$database").arg(generator));
    query.open();
    const qint64 id = query.next() ? query.value(0).toLongLong() : 0;
    query.close();
    return id;
}

// Every reference obtained from Statement or SourceStatement is invalid after this call, so it may
// run only between passes or at the end of a run. The block insert goes as well, and ConvertOstrel
// makes a new one for each run.
void TakeOver::FreeStatements() noexcept
{
    m_newReadings.reset();
    m_statements.reset();
}

// Ends a run, both after the commit and after an exception. The statements go first because they
// belong to the connections closed next; of the two sources just the one this run used is closed.
// It is noexcept because it is called in catch blocks ahead of the rethrow, where a second
// exception would hide the first.
void TakeOver::Abandon(bool previousVersion) noexcept
{
    FreeStatements();
    m_dm.Disconnect(*m_dm.ConnDest);
    m_dm.Disconnect(previousVersion ? *m_dm.ConnSrcVq3 : *m_dm.ConnSrcABI);
}

// Messages are logged whether or not the check refuses the record; false tells the caller to leave
// the record out. The fields hold pointers to the caller's texts, so these must outlive the call,
// and callers build the values they write from those same variables afterwards.
bool TakeOver::TextsStorable(const QString &record, const QVector<ImportedField> &fields)
{
    const ImportedTextCheck check = CheckImportedTexts(fields);
    for (const QString &line : ImportedTextMessages(record, check))
        m_ui.Log(line);
    return !check.Refused();
}

// ---- patients ---------------------------------------------------------------------------------

SourcePatient TakeOver::ReadPatient(const FbQuery &cursor, bool previousVersion) const
{
    SourcePatient patient;
    // The two schemas name the same data differently: the first name applies to the previous
    // version's tables, the second to an ABI source. Both are given at each call so that the pairs
    // stay readable side by side.
    const auto field = [&](const char *vq3, const char *abi) {
        return cursor.value(QLatin1String(previousVersion ? vq3 : abi));
    };
    patient.Key = field("PATIENT_ID", "PA_ID");
    // Trimmed at both ends, unlike the names, because the number is later padded with zeros and
    // compared as a whole.
    patient.Number = SourceText(field("PATNR", "PA_NO")).trimmed();
    patient.Name = SourceText(field("NAME", "NAME"));
    patient.PreName = SourceText(field("FIRSTNAME", "PRENAME"));
    patient.Sex = SourceText(field("SEX", "SEX"));
    patient.Birth = field("BIRTH", "DATE_OF_BIRTH");
    patient.InsuranceNo = SourceText(field("ASSNR", "INSURANCE_NO"));
    // NULL becomes 0.0 here and NULL again in WritePatient through NullWhenTiny.
    patient.Height = DoubleOf(field("HEIGHT_CM", "PA_SIZE"));
    patient.Weight = DoubleOf(field("WEIGHT_KG", "WEIGHT"));
    patient.Street = SourceText(field("STREET", "STREET"));
    // The postal code goes with the city; a source without such a column has none.
    if (cursor.fieldIndex(QStringLiteral("PLZ")) >= 0)
        patient.Plz = SourceText(cursor.value(QStringLiteral("PLZ"))).trimmed();
    patient.City = SourceText(field("CITY", "CITY"));
    const QVariant memo = field("MEMO", "REMARKS");
    // The memo is free text and keeps its trailing blanks.
    patient.Memo = memo.isNull() ? QString() : memo.toString();
    return patient;
}

// Uses the same NameMatchSql condition as IncompleteNamesake and the match in FindDestPatient. The
// three must agree on when two names are equal, or a patient could count as known by one and
// unknown by another.
bool TakeOver::NameExists(const QString &name)
{
    FbQuery &query = Statement(QStringLiteral("nameExists"),
                               QStringLiteral("select first 1 1 from patients where ") +
                                   NameMatchSql(QStringLiteral("name")));
    query.setParam(QStringLiteral("name"), name);
    query.open();
    const bool found = query.next();
    query.close();
    return found;
}

// Tells whether a patient of this name lacks a first name or a birth date. Such a row might be the
// person looked for, so FindDestPatient then decides nothing and the source patient is rejected.
bool TakeOver::IncompleteNamesake(const QString &name)
{
    FbQuery &query =
        Statement(QStringLiteral("incomplete"),
                  QStringLiteral("select first 1 1 from patients where %1 and "
                                 "((coalesce(prename, '') = '') or (date_of_birth is null))")
                      .arg(NameMatchSql(QStringLiteral("name"))));
    query.setParam(QStringLiteral("name"), name);
    query.open();
    const bool found = query.next();
    query.close();
    return found;
}

// Counts the source patients just to size the progress bar; no row gives 0.
int TakeOver::CountSource(bool previousVersion)
{
    FbTransaction &source = previousVersion ? *m_dm.TransSrcVq3 : *m_dm.TransSrcABI;
    FbQuery count(source, previousVersion ? QStringLiteral("select count(*) from t_patients")
                                          : QStringLiteral("select count(*) from patients"));
    count.open();
    return count.next() ? count.value(0).toInt() : 0;
}

// Goes through all source patients and does more than fill the list: each accepted patient is also
// written to the destination here, before the user has been asked about the rejected ones. Those
// rows exist in the open transaction only, and a refusal has to end without a commit. It also
// resets what the patient pass keeps between rows, so it can start a new run on the same object.
void TakeOver::CollectRejectedPatients(bool previousVersion)
{
    rejectedPatients.clear();
    m_taken.clear();
    // Below 0 means that the destination has not yet been asked for its next "-B" number in this
    // run.
    m_lastBNumber = -1;
    m_ui.SetProgressMax(CountSource(previousVersion));
    FbTransaction &source = previousVersion ? *m_dm.TransSrcVq3 : *m_dm.TransSrcABI;
    // The order of this cursor is also the order in which new numbers are given, in which patients
    // stand in the rejected list and in which the second pass handles them.
    FbQuery cursor(source, previousVersion
                               ? QStringLiteral("select * from t_patients order by patnr")
                               : QStringLiteral("select * from patients order by pa_no"));
    cursor.open();
    int row = 0;
    while (cursor.next()) {
        m_ui.SetProgress(++row);
        SourcePatient patient = ReadPatient(cursor, previousVersion);
        // The check gets pointers to the members of patient, and the same object is searched and
        // written afterwards, so matching and writing see the same texts. The German names are the
        // ones that appear in the log.
        const ImportedTextCheck texts =
            CheckImportedTexts({{QStringLiteral("Nummer"), &patient.Number},
                                {QStringLiteral("Name"), &patient.Name},
                                {QStringLiteral("Vorname"), &patient.PreName},
                                {QStringLiteral("Geschlecht"), &patient.Sex},
                                {QStringLiteral("Versichertennummer"), &patient.InsuranceNo},
                                {QStringLiteral("Straße"), &patient.Street},
                                {QStringLiteral("PLZ"), &patient.Plz},
                                {QStringLiteral("Ort"), &patient.City},
                                {QStringLiteral("Bemerkung"), &patient.Memo, true}});
        // Carries what the second pass needs once the cursor has moved on: the source key to read
        // by, the destination id to write to, and the progress row and texts to show.
        TakenPatient taken;
        taken.Key = patient.Key;
        taken.Row = row;
        taken.Status = patient.Number + QStringLiteral(" - ") + patient.Name;
        m_ui.SetStatus(taken.Status);
        m_ui.ProcessMessages();
        taken.Record = (QStringLiteral("Patient ") + patient.Number + QLatin1Char(' ') +
                        patient.Name + QLatin1Char(' ') + patient.PreName)
                           .trimmed();
        for (const QString &line : ImportedTextMessages(taken.Record, texts))
            m_ui.Log(line);
        // A patient with a refused text is not looked up, so no destination id is assigned to it.
        if (!texts.Refused())
            FindDestPatient(patient, taken);
        if (taken.Id < 1) {
            // Four parts separated by tabs: number, name, first name and birth date. An empty part
            // keeps its tab, so the positions hold.
            rejectedPatients << patient.Number + QLatin1Char('\t') + patient.Name +
                                    QLatin1Char('\t') + patient.PreName + QLatin1Char('\t') +
                                    BirthText(patient.Birth);
            continue;
        }
        // Written before the next row is read, because the lookups run in the same transaction and
        // have to see it. If the source holds a person twice, the second row matches the first and
        // updates it; if two patients share a number, the second finds it taken.
        WritePatient(patient, previousVersion, taken);
        taken.LogLine = QStringLiteral("OK (Patient): ") + patient.Number + QLatin1Char(' ') +
                        patient.Name + QLatin1Char(' ') + patient.PreName;
        m_taken.append(taken);
    }
}

// Decides between three results: an existing patient (Id and Number from the destination), a new
// one (New set, Id and number assigned), or undecided, with Id left at 0, which the caller turns
// into a rejection.
void TakeOver::FindDestPatient(const SourcePatient &patient, TakenPatient &dest)
{
    dest.Id = 0;
    dest.Number.clear();
    // Nobody has this name, so there is nobody to mix the patient up with: it is new even without
    // a first name or birth date.
    if (!NameExists(patient.Name)) {
        AssignPatientNumber(patient, dest);
        return;
    }
    // The name is known, but without a first name and a usable birth date the source patient
    // cannot be told from its namesakes. A day number of 0 or 1 counts as no date.
    if (patient.PreName.isEmpty() || DayNumber(patient.Birth) <= 1)
        return;
    FbQuery &match =
        Statement(QStringLiteral("match"),
                  QStringLiteral("select pa_id, pa_no, city from patients where %1 and "
                                 "(upper(prename) = upper(:pn)) and (date_of_birth = :dob)")
                      .arg(NameMatchSql(QStringLiteral("name"))));
    match.setParam(QStringLiteral("name"), patient.Name);
    match.setParam(QStringLiteral("pn"), patient.PreName);
    match.setParam(QStringLiteral("dob"), patient.Birth.toDate());
    match.open();
    // If several rows match, the first one delivered is taken. The city is kept for the postal
    // code rule in WritePatient.
    if (match.next()) {
        dest.Id = match.value(0).toLongLong();
        dest.Number = match.value(1).toString();
        dest.DestCity = SourceText(match.value(2));
        match.close();
        return;
    }
    // Namesakes exist but none matches. If each of them has a first name and birth date, they are
    // other people and the patient is new; a single incomplete one leaves the question open.
    if (IncompleteNamesake(patient.Name))
        return;
    AssignPatientNumber(patient, dest);
}

void TakeOver::AssignPatientNumber(const SourcePatient &patient, TakenPatient &dest)
{
    // A source number the destination cannot take as it is (none at all, or longer than the
    // column) counts as taken: the patient gets the next "-B" number like any other new patient
    // whose number is in use.
    bool usable = !patient.Number.isEmpty() && patient.Number.size() <= PatientNumberLength;
    if (usable) {
        FbQuery &taken =
            Statement(QStringLiteral("numberTaken"),
                      QStringLiteral("select 1 from patients where pa_no_sort = :pns"));
        // The comparison uses the form padded with zeros to 10 places, so "123" is looked up as
        // "0000000123" and "45-B" as "00000045-B". Numbers that differ just in leading zeros count
        // as the same.
        taken.setParam(QStringLiteral("pns"),
                       patient.Number.rightJustified(PatientNumberLength, QLatin1Char('0')));
        taken.open();
        usable = !taken.next();
        taken.close();
    }
    // The result is empty when no "-B" number is left; the test below relies on that.
    dest.Number = usable ? patient.Number : NextPatientNoB();
    // Also run for a number the source patient keeps, so that the counter never gives out the same
    // one later in the run.
    NoteBNumber(dest.Number);
    if (!dest.Number.isEmpty()) {
        // The id is drawn here rather than in the insert, because m_taken carries it to the second
        // pass, where measurements and periods are written under it.
        dest.Id = NextId(QStringLiteral("gen_patients_id"));
        dest.New = true;
        return;
    }
    // Puts the patient among the rejected ones, in addition to the warning.
    dest.Id = 0;
    m_ui.Warn(QStringLiteral("Konverter"),
              QStringLiteral("Keine weitere Patientennummer verfügbar.") + CrLf +
                  QStringLiteral("Patient ") + patient.Name +
                  QStringLiteral(" kann nicht übernommen werden."));
}

QString TakeOver::NextPatientNoB()
{
    // The destination is asked once per run; the numbers this run gives follow on from it,
    // instead of a search through all patients for each new one.
    if (m_lastBNumber < 0) {
        const QString first = m_dm.NextPatientNoB();
        // The counter holds the last number given, so one is taken off the next free one: "17-B"
        // loses its last two characters, 17 becomes 16, and the increment below gives "17-B". An
        // empty answer sets the counter to the limit, so the rest of the run gets no number
        // either.
        m_lastBNumber = first.isEmpty() ? LastBNumber : first.chopped(2).toLongLong() - 1;
    }
    // The check comes before the increment, so "99999999-B" can still be given. With its 10
    // characters it just fills the column.
    if (m_lastBNumber >= LastBNumber)
        return QString();
    return QString::number(++m_lastBNumber) + QStringLiteral("-B");
}

// Moves the counter past a number in use: at 50, "80-B" makes the next one "81-B", while "45-B"
// changes nothing.
void TakeOver::NoteBNumber(const QString &number)
{
    // A source number of the same form that a patient keeps counts as given.
    static const QRegularExpression form(QStringLiteral("^0*(\\d{1,8})-B$"));
    const QRegularExpressionMatch match = form.match(number);
    // While the counter is still below 0 nothing is noted; setting it here would keep
    // NextPatientNoB from asking the destination.
    if (match.hasMatch() && m_lastBNumber >= 0)
        m_lastBNumber = std::max(m_lastBNumber, match.captured(1).toLongLong());
}

void TakeOver::WritePatient(const SourcePatient &patient, bool previousVersion,
                            const TakenPatient &dest)
{
    // A new patient gets every value of the source; a matched one keeps each value the source
    // leaves empty. The postal code goes with the city: a new city without a postal code ends
    // the old city's code.
    FbQuery &write =
        dest.New
            ? Statement(QStringLiteral("patientNew"),
                        QStringLiteral("insert into patients (pa_id, pa_no, name, prename, sex, "
                                       "date_of_birth, insurance_no, pa_size, weight, street, "
                                       "plz, city, remarks) values (:paid, :pano, :name, "
                                       ":prename, :sex, :dob, :ino, :pasize, :weight, :street, "
                                       ":plz, :city, :rem)"))
            : Statement(QStringLiteral("patient"),
                        QStringLiteral(
                            "update patients set name = :name, prename = :prename, sex = "
                            "coalesce(:sex, sex), date_of_birth = coalesce(:dob, date_of_birth), "
                            "insurance_no = coalesce(:ino, insurance_no), pa_size = "
                            "coalesce(:pasize, pa_size), weight = coalesce(:weight, weight), "
                            "street = coalesce(:street, street), plz = iif(:endplz = 1, null, "
                            "coalesce(:plz, plz)), city = coalesce(:city, city), remarks = "
                            "coalesce(:rem, remarks) where pa_id = :paid"));
    // Both statements use the same parameter names apart from one each: the insert alone has
    // :pano, the update alone :endplz. A matched patient therefore keeps its own number.
    write.setParam(QStringLiteral("paid"), dest.Id);
    // The flag is 1 only if the source names a city, gives no postal code and the city differs
    // from the stored one. With Bonn stored, a source with Köln and no code clears the code; one
    // with Bonn, or with no city, keeps it.
    if (dest.New)
        write.setParam(QStringLiteral("pano"), dest.Number);
    else
        write.setParam(QStringLiteral("endplz"), patient.Plz.isEmpty() && !patient.City.isEmpty() &&
                                                         patient.City != dest.DestCity
                                                     ? 1
                                                     : 0);
    write.setParam(QStringLiteral("name"), patient.Name);
    // No coalesce guards the first name in the update. None is needed, as FindDestPatient matches
    // nobody without one; the source's spelling replaces the stored one, which may differ in case.
    write.setParam(QStringLiteral("prename"), patient.PreName);
    write.setParam(
        QStringLiteral("sex"),
        NullWhenEmpty(previousVersion ? QLocale().toUpper(patient.Sex) : AsciiUpper(patient.Sex)));
    // Stays an invalid variant, written as NULL, when there is no usable date. For the previous
    // version a day number of 0 or 1 is no date; from an ABI source every date that is not NULL is
    // taken.
    QVariant dob;
    if (!IsNull(patient.Birth) && (!previousVersion || DayNumber(patient.Birth) > 1))
        dob = patient.Birth.toDate();
    write.setParam(QStringLiteral("dob"), dob);
    write.setParam(QStringLiteral("ino"), NullWhenEmpty(patient.InsuranceNo));
    write.setParam(QStringLiteral("pasize"), NullWhenTiny(patient.Height));
    write.setParam(QStringLiteral("weight"), NullWhenTiny(patient.Weight));
    write.setParam(QStringLiteral("street"), NullWhenEmpty(patient.Street));
    write.setParam(QStringLiteral("plz"), NullWhenEmpty(patient.Plz));
    write.setParam(QStringLiteral("city"), NullWhenEmpty(patient.City));
    write.setParam(QStringLiteral("rem"), NullWhenEmpty(patient.Memo));
    write.execute();
}

// Runs the patient pass and asks the user only if somebody was rejected. False means the user
// declined; the accepted patients are then already written, and the caller must not commit.
bool TakeOver::TakeOverRejectedCheck(bool previousVersion)
{
    CollectRejectedPatients(previousVersion);
    if (rejectedPatients.isEmpty())
        return true;
    return m_ui.ConfirmRejected(rejectedPatients);
}

// ---- ABI measurements -------------------------------------------------------------------------

void TakeOver::ConvertAbi(bool &failed)
{
    FreeStatements(); // statements of an earlier run belong to connections closed since
    try {
        // The text goes into the messages, the number picks the path. Only 0, 10, 20 and 21 can be
        // converted.
        const QString versionText = m_dm.SchemaVersionText(*m_dm.ConnSrcABI);
        const int version = m_dm.GetSchemaVersion(*m_dm.ConnSrcABI);
        if (version >= 40) {
            // This method only ever raises the flag and never clears it, so the caller has to pass
            // it in as false.
            failed = true;
            m_ui.Log(QStringLiteral("Schemaversion ") + versionText +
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
            m_ui.Log(QStringLiteral("Unbekannte Schemaversion ") + versionText +
                     QStringLiteral(". Keine Konvertierung möglich."));
        }
    } catch (...) {
        // Closes the connections before the exception travels on, so the caller gets the error
        // with no statement of this run left alive.
        Abandon(false);
        throw;
    }
    Abandon(false); // nothing is left to roll back after the commit
}

// The shared body for ABI sources; the version decides which columns are read and whether profiles
// and templates exist. It commits only at its very end, so leaving early, by a refusal or an
// exception, commits nothing.
void TakeOver::ConvertAbiVersion(int version, bool &failed)
{
    m_secondReadings = 0;
    if (!TakeOverRejectedCheck(false)) {
        failed = true;
        m_ui.SetProgress(0);
        return;
    }
    // One query for all patients, opened again for each with a new key.
    FbQuery measures(*m_dm.TransSrcABI,
                     QStringLiteral("select * from measures where pa_id = :paid"));
    for (const TakenPatient &patient : qAsConst(m_taken)) {
        m_ui.SetProgress(patient.Row);
        m_ui.SetStatus(patient.Status);
        m_ui.ProcessMessages();
        m_ui.Log(patient.LogLine);
        // Key is the patient's id in the source, Id the one in the destination. Reads use the
        // first, writes the second.
        measures.setParam(QStringLiteral("paid"), patient.Key);
        measures.open();
        // A version-0 database may lack the remarks of its measurements (the upgrade to 10 adds
        // them): there are none to take over then.
        const bool hasRemarks = measures.fieldIndex(QStringLiteral("REMARKS")) >= 0;
        while (measures.next()) {
            const QVariant sourceRemarks =
                hasRemarks ? measures.value(QStringLiteral("REMARKS")) : QVariant();
            // Kept beside the variant: the check needs a text it can point to, while the variant
            // remembers whether the source had NULL or an empty remark.
            QString remarks = IsNull(sourceRemarks) ? QString() : sourceRemarks.toString();
            const QString record = QStringLiteral("Messung ") +
                                   DbValueText(measures.value(QStringLiteral("DATE_PRE"))) +
                                   QStringLiteral(" (") + patient.Record + QLatin1Char(')');
            // Leaves out this one measurement, with its second reading and profiles, and goes on
            // with the next.
            if (!TextsStorable(record, {{QStringLiteral("Bemerkung"), &remarks, true}}))
                continue;
            const QVariant rem = IsNull(sourceRemarks) ? QVariant() : QVariant(remarks);
            const qint64 measureId = WriteAbiMeasure(measures, version, patient.Id, false, rem);
            // The profiles are read by the source's measurement id and attached to the id just
            // written or found.
            if (version >= 20)
                WriteAbiProfiles(measures.asInt64(QStringLiteral("ME_ID")), measureId, record);
            // Versions 0 and 10 keep a second reading in the same row; the schema upgrade
            // gives it a row of its own, and so does the take-over.
            if (version < 20 && !measures.isNull(QStringLiteral("DATE_POST"))) {
                // A version 10 row with DATE_PRE 09:00 and DATE_POST 09:20 ends as two destination
                // rows with date_pre 09:00 and 09:20, both with the same remarks.
                WriteAbiMeasure(measures, version, patient.Id, true, rem);
                ++m_secondReadings;
            }
        }
    }
    if (version >= 21)
        WriteTemplates();
    // The single commit for patients, measurements, profiles and templates together.
    m_dm.TransDest->commit();
}

// Writes one reading as a row of its own and returns its destination id. The row is looked up by
// patient and date first, so a repeated run updates it instead of adding a copy.
qint64 TakeOver::WriteAbiMeasure(const FbQuery &source, int version, qint64 patientId, bool second,
                                 const QVariant &remarks)
{
    const QVariant date = source.value(QLatin1String(second ? "DATE_POST" : "DATE_PRE"));
    // "is not distinct from" also lets a missing date find a row without a date; with "=" NULL
    // would match nothing and every run would add another row.
    FbQuery &find = Statement(QStringLiteral("findMeasure"),
                              QStringLiteral("select me_id from measures where (pa_id = :paid) "
                                             "and (date_pre is not distinct from :dp)"));
    find.setParam(QStringLiteral("paid"), patientId);
    find.setParam(QStringLiteral("dp"), date);
    find.open();
    const qint64 found = find.next() ? find.value(0).toLongLong() : 0;
    find.close();
    const bool isNew = found == 0;

    // A new row gets 0 for an empty value of the source, a found one keeps its own.
    const QString sql = isNew ? AbiInsertSql(version, second) : AbiUpdateSql(version);
    // The text itself serves as the key, since it varies with the version, with first or second
    // reading and with insert or update. A fixed key would return the statement of whichever case
    // came first.
    FbQuery &write = Statement(sql, sql);
    if (!isNew)
        write.setParam(QStringLiteral("meid"), found);
    write.setParam(QStringLiteral("paid"), patientId);
    write.setParam(QStringLiteral("dp"), date);
    // Applies to the source's column names alone. A second reading of version 10 is read from
    // SYS_POST_LEFT_TOP, one of version 20 from SYS_LEFT_TOP; both go to sys_left_top.
    const QString infix = version >= 20 ? QStringLiteral("_")
                          : second      ? QStringLiteral("_POST_")
                                        : QStringLiteral("_PRE_");
    for (int p = 0; p < 4; ++p)
        for (const char *measure : Measures) {
            const QVariant value = source.value(PressureColumn(measure, Positions[p], infix));
            write.setParam(PressureParam(measure, PositionParams[p]),
                           isNew ? QVariant(IntOf(value)) : IntOrNull(value));
        }
    // An empty remark becomes NULL for a found row, so that coalesce keeps the stored one; a new
    // row takes the source's value as it is.
    write.setParam(QStringLiteral("rem"),
                   !isNew && remarks.toString().isEmpty() ? QVariant() : remarks);
    // This condition and the next must be the same as in AbiValueColumns, which decides whether
    // the statement has these parameters at all.
    if (version >= 20)
        for (int p = 0; p < 4; ++p) {
            const QVariant factor =
                source.value(QStringLiteral("OSZ_FACTOR_") + QLatin1String(Positions[p]));
            write.setParam(QStringLiteral("o") + QLatin1String(PositionParams[p]),
                           isNew ? QVariant(DoubleOf(factor)) : DoubleOrNull(factor));
        }
    // Unlike the pressures and factors, a missing mean pressure stays NULL in a new row too, and
    // does not become 0.
    if (version >= 21)
        for (int p = 0; p < 4; ++p)
            write.setParam(
                QStringLiteral("m") + QLatin1String(PositionParams[p]),
                IntOrNull(source.value(QStringLiteral("MAD_") + QLatin1String(Positions[p]))));
    write.execute();
    // The insert returns the generated id; an update has no result row, so the id found above is
    // passed back.
    return isNew ? write.value(0).toLongLong() : found;
}

void TakeOver::WriteAbiProfiles(qint64 sourceMeasureId, qint64 destMeasureId, const QString &record)
{
    FbQuery &profiles =
        SourceStatement(QStringLiteral("src:profiles"), *m_dm.TransSrcABI,
                        QStringLiteral("select * from osz_profiles where me_id = :meid"));
    // prid_migrated holds the profile's id from the source. Together with measurement and position
    // it identifies a profile taken over before, so a repeated run updates it.
    FbQuery &find = Statement(
        QStringLiteral("findProfile"),
        QStringLiteral("select pr_id from osz_profiles where (me_id = :meid) and "
                       "(pos is not distinct from :pos) and (prid_migrated is not distinct from "
                       ":prmig)"));
    FbQuery &insert =
        Statement(QStringLiteral("profileNew"),
                  QStringLiteral("insert into osz_profiles (pr_id, me_id, pos, pl, pt, pr, "
                                 "prid_migrated) values (gen_id(gen_profile_id, 1), :meid, :pos, "
                                 ":pl, :pt, :pr, :prmig)"));
    FbQuery &update = Statement(
        QStringLiteral("profile"),
        QStringLiteral("update osz_profiles set pl = coalesce(:pl, pl), pt = coalesce(:pt, pt), "
                       "pr = coalesce(:pr, pr) where pr_id = :prid"));
    profiles.setParam(QStringLiteral("meid"), sourceMeasureId);
    profiles.open();
    while (profiles.next()) {
        const QVariant sourcePos = profiles.value(QStringLiteral("POS"));
        QString pos = SourceText(sourcePos);
        // A refused position text leaves out this profile alone; the measurement stays.
        if (!TextsStorable(QStringLiteral("Profil ") + pos + QStringLiteral(" der ") + record,
                           {{QStringLiteral("Position"), &pos}}))
            continue;
        const QVariant posValue = IsNull(sourcePos) ? QVariant() : QVariant(pos);
        const QVariant sourceId = profiles.value(QStringLiteral("PR_ID"));
        find.setParam(QStringLiteral("meid"), destMeasureId);
        find.setParam(QStringLiteral("pos"), posValue);
        find.setParam(QStringLiteral("prmig"), sourceId);
        find.open();
        const qint64 id = find.next() ? find.value(0).toLongLong() : 0;
        find.close();
        const QVariant pl = profiles.value(QStringLiteral("PL"));
        const QVariant pt = profiles.value(QStringLiteral("PT"));
        const QVariant pr = profiles.value(QStringLiteral("PR"));
        if (id == 0) {
            // A new profile gets 0 for values the source lacks. The update below passes NULL
            // instead and so keeps the stored ones.
            insert.setParam(QStringLiteral("meid"), destMeasureId);
            insert.setParam(QStringLiteral("pos"), posValue);
            insert.setParam(QStringLiteral("pl"), IntOf(pl));
            insert.setParam(QStringLiteral("pt"), DoubleOf(pt));
            insert.setParam(QStringLiteral("pr"), IntOf(pr));
            insert.setParam(QStringLiteral("prmig"), sourceId);
            insert.execute();
        } else {
            update.setParam(QStringLiteral("prid"), id);
            update.setParam(QStringLiteral("pl"), IntOrNull(pl));
            update.setParam(QStringLiteral("pt"), DoubleOrNull(pt));
            update.setParam(QStringLiteral("pr"), IntOrNull(pr));
            update.execute();
        }
    }
}

void TakeOver::WriteTemplates()
{
    FbQuery templates(*m_dm.TransSrcABI, QStringLiteral("select * from rem_templates"));
    // Templates are matched by name without regard to case, and a template without a name matches
    // another without one.
    FbQuery &find = Statement(QStringLiteral("findTemplate"),
                              QStringLiteral("select te_id from rem_templates where "
                                             "(upper(te_name) is not distinct from upper(:name))"));
    FbQuery &insert = Statement(QStringLiteral("templateNew"),
                                QStringLiteral("insert into rem_templates (te_id, te_name, "
                                               "te_content) values (gen_id(gen_te_id, 1), :name, "
                                               ":content)"));
    // The name is set without coalesce, so a found template takes over the source's upper and
    // lower case.
    FbQuery &update = Statement(QStringLiteral("template"),
                                QStringLiteral("update rem_templates set te_name = :name, "
                                               "te_content = coalesce(:content, te_content) "
                                               "where te_id = :teid"));
    templates.open();
    while (templates.next()) {
        const QVariant sourceName = templates.value(QStringLiteral("TE_NAME"));
        const QVariant sourceContent = templates.value(QStringLiteral("TE_CONTENT"));
        QString name = IsNull(sourceName) ? QString() : sourceName.toString();
        QString content = IsNull(sourceContent) ? QString() : sourceContent.toString();
        if (!TextsStorable(
                QStringLiteral("Bemerkungsvorlage ") + name,
                {{QStringLiteral("Name"), &name}, {QStringLiteral("Text"), &content, true}}))
            continue;
        const QVariant nameValue = IsNull(sourceName) ? QVariant() : QVariant(name);
        find.setParam(QStringLiteral("name"), nameValue);
        find.open();
        const qint64 id = find.next() ? find.value(0).toLongLong() : 0;
        find.close();
        // Both statements share :name and :content, which lets one piece of code fill either; only
        // the update has :teid.
        FbQuery &write = id == 0 ? insert : update;
        if (id != 0)
            write.setParam(QStringLiteral("teid"), id);
        write.setParam(QStringLiteral("name"), nameValue);
        // For a found template an empty text counts like NULL and keeps the stored content. A new
        // template stores an empty text as such.
        write.setParam(QStringLiteral("content"),
                       IsNull(sourceContent) || (id != 0 && content.isEmpty()) ? QVariant()
                                                                               : QVariant(content));
        write.execute();
    }
}

// ---- periods and readings ---------------------------------------------------------------------

bool TakeOver::ConvertOstrel()
{
    // Statements left from an earlier run would belong to connections that may be closed by now.
    FreeStatements();
    try {
        if (!TakeOverRejectedCheck(true)) {
            // Nothing is kept; the reads of the list end, the connections stay open.
            m_ui.SetProgress(0);
            // The statements are released before the two transactions they were prepared in end.
            // The rollback then removes the patients that the check has already written.
            FreeStatements();
            m_dm.TransDest->rollback();
            m_dm.TransSrcVq3->rollback();
            return false;
        }
        // Made only after the check, because a refusal frees everything anyway. WriteOstrelPeriods
        // needs it from the first patient on.
        m_newReadings.reset(new ReadingBlockInsert(*m_dm.TransDest));
        for (const TakenPatient &patient : qAsConst(m_taken)) {
            m_ui.SetProgress(patient.Row);
            m_ui.SetStatus(patient.Status);
            m_ui.ProcessMessages();
            m_ui.Log(patient.LogLine);
            WriteOstrelPeriods(patient);
        }
        // New readings are queued and written in blocks; without this call the last ones would
        // still be waiting when the transaction commits.
        m_newReadings->Flush();
        m_dm.TransDest->commit();
    } catch (...) {
        Abandon(true);
        throw;
    }
    Abandon(true);
    return true;
}

// Reads all periods of one patient into memory, sorted by id, so that of several equal periods the
// search in WriteOstrelPeriods takes the one with the lowest id.
QVector<TakeOver::DestPeriod> TakeOver::DestPeriods(qint64 patientId)
{
    FbQuery &query =
        Statement(QStringLiteral("destPeriods"),
                  QStringLiteral("select pe_id, device, start_date, end_date, daystart, "
                                 "nightstart from periods where pa_id = :paid"));
    query.setParam(QStringLiteral("paid"), patientId);
    query.open();
    QVector<DestPeriod> periods;
    while (query.next()) {
        DestPeriod period;
        period.Id = query.value(0).toLongLong();
        period.Device = query.value(1);
        period.Start = query.value(2).toDateTime();
        period.End = query.value(3).toDateTime();
        period.DayStart = query.value(4);
        period.NightStart = query.value(5);
        periods.append(period);
    }
    // Sorted here: an ORDER BY in the statement would walk the key's index through every
    // period of the table.
    std::sort(periods.begin(), periods.end(),
              [](const DestPeriod &a, const DestPeriod &b) { return a.Id < b.Id; });
    return periods;
}

// Finds a period of the patient and device that holds a reading at this time and to which no
// source period of this run has gone yet. The result is 0 if there is none.
qint64 TakeOver::PeriodWithReading(qint64 patientId, const QVariant &device,
                                   const QDateTime &reading, const QSet<qint64> &taken)
{
    // A period may hold the same time twice, hence distinct; the ordering makes the lowest id win
    // among several candidates.
    FbQuery &query = Statement(
        QStringLiteral("periodWithReading"),
        QStringLiteral("select distinct s.pe_id from single_measures s join periods p on "
                       "p.pe_id = s.pe_id where (s.date_time = :dt) and (p.pa_id = :paid) and "
                       "(p.device is not distinct from :dev) order by 1"));
    query.setParam(QStringLiteral("dt"), reading);
    query.setParam(QStringLiteral("paid"), patientId);
    query.setParam(QStringLiteral("dev"), device);
    query.open();
    qint64 id = 0;
    while (id == 0 && query.next())
        if (!taken.contains(query.value(0).toLongLong()))
            id = query.value(0).toLongLong();
    query.close();
    return id;
}

// Takes over one patient's periods with their readings. For each source period it reads the
// readings, looks for the period in the destination, then either brings the found one up to date
// or inserts a new one and queues its readings.
void TakeOver::WriteOstrelPeriods(const TakenPatient &patient)
{
    // The patient's periods in the destination: none for a patient this run made, else read
    // once. A period is found again by device, start and end; when a trigger or an edit has
    // moved its start or end since, by a reading of the source period that it holds.
    QVector<DestPeriod> periods;
    if (!patient.New)
        periods = DestPeriods(patient.Id);
    QSet<qint64> taken; // destination periods that a source period of this run went to

    // This cursor stays open while the readings are fetched within the loop, which therefore use a
    // statement with a key of their own.
    FbQuery &seasons =
        SourceStatement(QStringLiteral("src:seasons"), *m_dm.TransSrcVq3,
                        QStringLiteral("select * from t_seasons where patient_id = :paid"));
    FbQuery &insert = Statement(
        QStringLiteral("periodNew"),
        QStringLiteral("insert into periods (pe_id, pa_id, start_date, end_date, device, "
                       "daystart, nightstart) values (gen_id(gen_periods_id, 1), :paid, :sd, "
                       ":ed, :dev, :ds, :ns) returning pe_id"));
    // The device is absent from the update, since a period is only ever found with the same
    // device.
    FbQuery &update = Statement(
        QStringLiteral("period"),
        QStringLiteral("update periods set start_date = :sd, end_date = :ed, daystart = "
                       "coalesce(:ds, daystart), nightstart = coalesce(:ns, nightstart) where "
                       "pe_id = :peid"));
    seasons.setParam(QStringLiteral("paid"), patient.Key);
    seasons.open();
    while (seasons.next()) {
        const QVariant rawDevice = seasons.value(QStringLiteral("DEVICE"));
        QVariant device = DestDeviceCode(rawDevice);
        const QVariant start = seasons.value(QStringLiteral("START_DATE"));
        const QVariant end = seasons.value(QStringLiteral("END_DATE"));
        const QVariant dayStart = seasons.value(QStringLiteral("DAYSTART"));
        const QVariant nightStart = seasons.value(QStringLiteral("NIGHTSTART"));
        const QString record = QStringLiteral("Zeitraum ") + DbValueText(start) +
                               QStringLiteral(" - ") + DbValueText(end) + QStringLiteral(" (") +
                               patient.Record + QLatin1Char(')');
        // The check needs a text to point to; the result is put back below unless the device was
        // NULL, which must stay NULL for the comparison.
        QString deviceText = device.toString();
        if (!TextsStorable(record, {{QStringLiteral("Gerät"), &deviceText}}))
            continue;
        if (!IsNull(device))
            device = deviceText;
        // Read before the search, because the fallback needs the first and last reading. The
        // device is passed as the source has it, without the change DestDeviceCode makes.
        const QVector<ConvertedReading> readings =
            SourceReadings(seasons.value(QStringLiteral("SEASON_ID")),
                           IsNull(rawDevice) ? QString() : rawDevice.toString().trimmed(),
                           dayStart.toDateTime(), nightStart.toDateTime(), patient.Record);

        const DestPeriod *found = nullptr;
        for (const DestPeriod &period : qAsConst(periods))
            if (SameValue(period.Device, device) && period.Start == start.toDateTime() &&
                period.End == end.toDateTime()) {
                found = &period;
                break;
            }
        // The fallback makes sense just for patients who were in the destination before this run.
        // It tries the first reading, then the last, so one of the two may have been removed
        // since; without readings a new period is inserted.
        if (!found && !patient.New && !readings.isEmpty()) {
            qint64 id = PeriodWithReading(patient.Id, device, readings.first().DateTime, taken);
            if (id == 0)
                id = PeriodWithReading(patient.Id, device, readings.last().DateTime, taken);
            for (const DestPeriod &period : qAsConst(periods))
                if (period.Id == id)
                    found = &period;
        }

        if (found) {
            const DestPeriod period = *found;
            // From here on PeriodWithReading passes over this period, so a second source period
            // cannot claim it by a shared reading time.
            taken.insert(period.Id);
            // The readings first: a trigger that moves the period's start or end when a
            // reading's exclusion changes has had its say when the period gets its own values.
            const bool moved = WriteReadingsOfFoundPeriod(period.Id, readings);
            // A changed exclusion forces the update even if the dates read earlier were equal,
            // since they may have been moved meanwhile. A missing day or night start is no change,
            // as coalesce keeps the stored one.
            const bool changed = moved || period.Start != start.toDateTime() ||
                                 period.End != end.toDateTime() ||
                                 (!IsNull(dayStart) && !SameValue(period.DayStart, dayStart)) ||
                                 (!IsNull(nightStart) && !SameValue(period.NightStart, nightStart));
            if (changed) {
                update.setParam(QStringLiteral("sd"), start);
                update.setParam(QStringLiteral("ed"), end);
                update.setParam(QStringLiteral("ds"), dayStart);
                update.setParam(QStringLiteral("ns"), nightStart);
                update.setParam(QStringLiteral("peid"), period.Id);
                update.execute();
            }
        } else {
            insert.setParam(QStringLiteral("paid"), patient.Id);
            insert.setParam(QStringLiteral("sd"), start);
            insert.setParam(QStringLiteral("ed"), end);
            insert.setParam(QStringLiteral("dev"), device);
            insert.setParam(QStringLiteral("ds"), dayStart);
            insert.setParam(QStringLiteral("ns"), nightStart);
            insert.execute();
            // The new period joins the list, so a later source period with the same device, start
            // and end goes to it as well instead of making a twin.
            DestPeriod period;
            period.Id = insert.value(0).toLongLong();
            period.Device = device;
            period.Start = start.toDateTime();
            period.End = end.toDateTime();
            period.DayStart = dayStart;
            period.NightStart = nightStart;
            periods.append(period);
            taken.insert(period.Id);
            for (const ConvertedReading &reading : readings)
                m_newReadings->Add(period.Id, reading);
        }
        // Logged for found and new periods alike. The count is that of the readings after equal
        // times were merged, not of the rows changed.
        m_ui.Log(QStringLiteral("  OK (Period): ") + DbValueText(start) + QStringLiteral(" - ") +
                 DbValueText(end));
        m_ui.Log(QStringLiteral("    OK (Measures): ") + QString::number(readings.size()) +
                 QStringLiteral(" Messwerte"));
    }
}

QVector<ConvertedReading> TakeOver::SourceReadings(const QVariant &seasonId,
                                                   const QString &trimmedDevice,
                                                   const QDateTime &dayStart,
                                                   const QDateTime &nightStart,
                                                   const QString &owner)
{
    // One statement serves all periods of the run, each with its own season id.
    FbQuery &cursor =
        SourceStatement(QStringLiteral("src:readings"), *m_dm.TransSrcVq3,
                        QStringLiteral("select * from t_measures where season_id = :seid"));
    cursor.setParam(QStringLiteral("seid"), seasonId);
    cursor.open();
    const char *const names[] = {"SYS",     "DIA",        "PULSE",   "MAP",
                                 "EXCLUDE", "ISMANUALLY", "COMMENT", "DATE_TIME"};
    // The positions are looked up once per period instead of by name in every row. The order of
    // names fixes the indices used below: at[0] is SYS, at[7] is DATE_TIME.
    int at[8];
    for (int i = 0; i < 8; ++i) {
        at[i] = cursor.fieldIndex(QLatin1String(names[i]));
        // A missing column ends the whole run: the exception passes up to ConvertOstrel, which
        // closes the connections without a commit.
        if (at[i] < 0)
            throw FbError(QStringLiteral("Spalte %1 fehlt in t_measures der Quell-DB.")
                              .arg(QLatin1String(names[i])),
                          0);
    }
    // A date-time that comes twice in one source period is one reading, with the values read
    // last.
    QVector<ConvertedReading> readings;
    // Maps the key of a date-time to its position in readings, so a repeated one is found without
    // a search through the list.
    QHash<qint64, int> index;
    while (cursor.next()) {
        ConvertedReading reading;
        reading.DateTime = cursor.value(at[7]).toDateTime();
        const QVariant comment = cursor.value(at[6]);
        reading.Remarks = IsNull(comment) ? QString() : comment.toString();
        // Only a remark that is not empty is checked. A refused one drops the whole reading, so an
        // earlier row with the same time then keeps its values.
        if (!reading.Remarks.isEmpty() &&
            !TextsStorable(QStringLiteral("Messwert ") + DbValueText(reading.DateTime) +
                               QStringLiteral(" (") + owner + QLatin1Char(')'),
                           {{QStringLiteral("Bemerkung"), &reading.Remarks, true}}))
            continue;
        reading.Sys = cursor.value(at[0]);
        reading.Dia = cursor.value(at[1]);
        reading.Pulse = cursor.value(at[2]);
        reading.Map = cursor.value(at[3]);
        // "Y" and "N" become 1 and 0, and blank becomes NULL, which an update later treats as no
        // change.
        reading.Exclude = SourceFlag(cursor.value(at[4]));
        reading.Manual = SourceFlag(cursor.value(at[5]));
        // Worked out from the time, not read from the source, so it is set for every reading.
        reading.NightFlag = PeriodNightFlag(trimmedDevice, reading.DateTime, dayStart, nightStart);
        const qint64 key = StampKey(reading.DateTime);
        const auto known = index.constFind(key);
        if (known != index.constEnd()) {
            // Replaced in its old place: rows at 08:00, 08:15 and 08:00 give two readings, the
            // first with the values of the third row.
            readings[*known] = reading;
        } else {
            index.insert(key, int(readings.size()));
            readings.append(reading);
        }
    }
    return readings;
}

// Brings a period that is already in the destination up to the source's readings: unknown times
// are queued as new, differing rows are updated and equal ones left alone. Rows the source does
// not have stay. The result tells whether an exclusion changed, which makes the caller write the
// period's dates again.
bool TakeOver::WriteReadingsOfFoundPeriod(qint64 periodId,
                                          const QVector<ConvertedReading> &readings)
{
    // Readings of this run still queued may belong to the period.
    m_newReadings->Flush();
    // The period's readings by their date-time (of equal ones the first by key, as a search
    // would find it), read at once. No ORDER BY: it would walk the key's index through every
    // reading of the table.
    FbQuery &held = Statement(QStringLiteral("heldReadings"),
                              QStringLiteral("select me_id, date_time, sys, dia, pulse, map, "
                                             "exclude, ismanually, nightflag, remarks from "
                                             "single_measures where pe_id = :peid"));
    held.setParam(QStringLiteral("peid"), periodId);
    held.open();
    QHash<qint64, DestReading> existing;
    while (held.next()) {
        const qint64 stamp = StampKey(held.value(1).toDateTime());
        const auto known = existing.constFind(stamp);
        // Without an ordering the rows may come in any sequence. Of ids 7 and 5 at the same time,
        // 5 ends up in the hash whichever is read first.
        if (known != existing.constEnd() && known->Id < held.value(0).toLongLong())
            continue;
        DestReading row;
        row.Id = held.value(0).toLongLong();
        row.Sys = held.value(2);
        row.Dia = held.value(3);
        row.Pulse = held.value(4);
        row.Map = held.value(5);
        row.Exclude = held.value(6);
        row.Manual = held.value(7);
        row.NightFlag = held.value(8);
        const QVariant remarks = held.value(9);
        row.Remarks = IsNull(remarks) ? QString() : remarks.toString();
        existing.insert(stamp, row);
    }

    // Every value is guarded by coalesce except the night flag, which is always worked out and
    // never empty.
    FbQuery &update = Statement(
        QStringLiteral("reading"),
        QStringLiteral("update single_measures set sys = coalesce(:sys, sys), dia = "
                       "coalesce(:dia, dia), pulse = coalesce(:pulse, pulse), map = "
                       "coalesce(:map, map), exclude = coalesce(:excl, exclude), remarks = "
                       "coalesce(:rem, remarks), ismanually = coalesce(:im, ismanually), "
                       "nightflag = :nf where me_id = :meid"));
    // Rows that change, the ones that become excluded last: the destination's trigger moves the
    // period's start and end to its readings that are not excluded, and refuses a period left
    // without any, so it sees the new readings and the ones taken back in first.
    QVector<QPair<const ConvertedReading *, qint64>> changes, excluding;
    bool exclusionChanged = false;
    // The lists below hold pointers into readings, which is not changed until the updates have
    // run.
    for (const ConvertedReading &reading : readings) {
        const auto known = existing.constFind(StampKey(reading.DateTime));
        if (known == existing.constEnd()) {
            m_newReadings->Add(periodId, reading);
            continue;
        }
        const DestReading &row = *known;
        // A row with no difference gets no update, so repeating a take-over neither rewrites it
        // nor fires its triggers.
        const bool changed =
            Overwrites(reading.Sys, row.Sys) || Overwrites(reading.Dia, row.Dia) ||
            Overwrites(reading.Pulse, row.Pulse) || Overwrites(reading.Map, row.Map) ||
            Overwrites(reading.Exclude, row.Exclude) || Overwrites(reading.Manual, row.Manual) ||
            Overwrites(reading.NightFlag, row.NightFlag) ||
            (!reading.Remarks.isEmpty() && reading.Remarks != row.Remarks);
        if (!changed)
            continue;
        // Also true when a stored NULL becomes 0. The line after it sorts the row: one going to 1
        // from 0 or NULL is excluded last, the others go first.
        exclusionChanged = exclusionChanged || Overwrites(reading.Exclude, row.Exclude);
        (IntOf(reading.Exclude) == 1 && IntOf(row.Exclude) == 0 ? excluding : changes)
            .append({&reading, row.Id});
    }
    // Appending the second list behind the first is what puts the newly excluded rows at the end.
    changes += excluding;
    // The new readings have to be in the table before the first update, so that the trigger can
    // count them.
    m_newReadings->Flush();
    for (const auto &change : qAsConst(changes)) {
        const ConvertedReading &reading = *change.first;
        update.setParam(QStringLiteral("sys"), reading.Sys);
        update.setParam(QStringLiteral("dia"), reading.Dia);
        update.setParam(QStringLiteral("pulse"), reading.Pulse);
        update.setParam(QStringLiteral("map"), reading.Map);
        update.setParam(QStringLiteral("excl"), reading.Exclude);
        // An empty remark goes in as NULL, so that coalesce keeps the stored one.
        update.setParam(QStringLiteral("rem"), NullWhenEmpty(reading.Remarks));
        update.setParam(QStringLiteral("im"), reading.Manual);
        update.setParam(QStringLiteral("nf"), reading.NightFlag);
        update.setParam(QStringLiteral("meid"), change.second);
        update.execute();
    }
    return exclusionChanged;
}

} // namespace Konverter
