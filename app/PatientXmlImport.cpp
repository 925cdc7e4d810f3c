#include "PatientXmlImport.h"

#include "ColumnLengths.h"
#include "DatePicture.h"
#include "DeviceHelpers.h"
#include "FbDatabase.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "PatientXmlExport.h"
#include "StringUtils.h"
#include "XmlTree.h"

#include <QDateTime>
#include <QVariant>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

const std::array<const char *, 4> Positions = {"left_top", "right_top", "left_bottom",
                                               "right_bottom"};

const QString FindSql = QStringLiteral("select pa_id from patients where pa_no = :pano");
const QString PatientSql = QStringLiteral(
    "update or insert into patients   (pa_id, pa_no, name, prename, sex, date_of_birth, "
    "insurance_no, pa_size, weight, street, plz, city, remarks) values (   :pa_id, :pa_no, :name, "
    ":prename, :sex, :date_of_birth, :insurance_no, :pa_size, :weight, :street, :plz, :city, "
    ":remarks) matching (pa_id)");

// The keys are drawn in the inserts: one prepared statement per table instead of a generator
// select per row.
QString MeasureSql()
{
    QStringList columns{QStringLiteral("pa_id"), QStringLiteral("date_pre")};
    for (const char *value : {"sys_", "dia_", "puls_", "arrhythm_"})
        for (const char *position : Positions)
            columns << QLatin1String(value) + QLatin1String(position);
    columns << QStringLiteral("remarks");
    for (const char *value : {"osz_factor_", "mad_"})
        for (const char *position : Positions)
            columns << QLatin1String(value) + QLatin1String(position);
    columns << QStringLiteral("bapwv_l") << QStringLiteral("bapwv_r") << QStringLiteral("cfpwv");
    QStringList params;
    for (const QString &column : columns)
        params << QLatin1Char(':') + column;
    columns << QStringLiteral("current_pa_size");
    params << QStringLiteral(":cps");
    return QStringLiteral("insert into measures (me_id, ") + columns.join(QStringLiteral(", ")) +
           QStringLiteral(") values (gen_id(gen_measures_id, 1), ") +
           params.join(QStringLiteral(", ")) + QStringLiteral(") returning me_id");
}

const QString PwvUpdateSql = QStringLiteral(
    "update measures set   bapwv_l = :bapwv_l,   bapwv_r =  :bapwv_r,   cfpwv = :cfpwv,   "
    "current_pa_size = :cps where me_id = :me_id");
const QString ProfileSql =
    QStringLiteral("insert into osz_profiles (pr_id, me_id, pos, pl, pt, pr) values "
                   "(gen_id(gen_profile_id, 1), :me_id, :pos, :pl, :pt, :pr)");
const QString PeriodSql = QStringLiteral(
    "insert into periods (pe_id, pa_id, start_date, end_date, device, daystart, nightstart) "
    "values (gen_id(gen_periods_id, 1), :pa_id, :sd, :ed, :dev, :ds, :ns) returning pe_id");
const QString ReadingSql = QStringLiteral(
    "insert into single_measures (me_id, pe_id, sys, dia, pulse, map, ihb, exclude, remarks, "
    "ismanually, date_time, nightflag) values (gen_id(gen_si_measures_id, 1), :pe_id, :sys, :dia, "
    ":puls, :map, :ihb, :excl, :rem, :im, :dt, :nf)");
const QString PwtSql = QStringLiteral("insert into pwts (pwt_id, me_id, pos, pa, pl, pt) values "
                                      "(gen_id(gen_pwt_id, 1), :me_id, :pos, :pa, :pl, :pt)");
const QString PwvSql = QStringLiteral("select * from pwv_20(:me_id, :pos, 0.04, 0.2)");

// The fields of a reading element, in the order of the reading statements' values.
enum ReadingField {
    rfSys,
    rfDia,
    rfPulse,
    rfMap,
    rfIhb,
    rfExclude,
    rfRemarks,
    rfIsManually,
    rfDateTime,
    rfNightFlag,
    rfCount
};
const std::array<const char *, rfCount> ReadingFieldNames = {
    "sys",     "dia",        "pulse",      "map",       "ihb",
    "exclude", "me_remarks", "ismanually", "date_time", "nightflag"};
// The parameters of the single insert, in the same order.
const std::array<const char *, rfCount> ReadingParamNames = {"sys",  "dia", "puls", "map", "ihb",
                                                             "excl", "rem", "im",   "dt",  "nf"};

// Readings written by one statement: a block of inserts whose values come as its parameters, so
// that a period of hundreds of readings costs a few engine calls instead of one per reading. The
// inserts run in the order of the rows, so the keys follow the order of the readings.
constexpr int ReadingsPerBlock = 16;

QString BlockParamName(int row, int field)
{
    return QStringLiteral("v%1_%2").arg(row).arg(field);
}

QString ReadingsBlockSql()
{
    QStringList declarations{QStringLiteral("pe integer = :pe_id")};
    QString inserts;
    for (int row = 0; row < ReadingsPerBlock; ++row) {
        QStringList values;
        for (int field = 0; field < rfCount; ++field) {
            const QString name = BlockParamName(row, field);
            const char *type = field == rfRemarks    ? "blob sub_type text"
                               : field == rfDateTime ? "timestamp"
                                                     : "integer";
            declarations << name + QStringLiteral(" ") + QLatin1String(type) +
                                QStringLiteral(" = :") + name;
            values << QLatin1Char(':') + name;
        }
        inserts += QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, pulse, "
                                  "map, ihb, exclude, remarks, ismanually, date_time, nightflag) "
                                  "values (gen_id(gen_si_measures_id, 1), :pe, ") +
                   values.join(QStringLiteral(", ")) + QStringLiteral("); ");
    }
    return QStringLiteral("execute block (") + declarations.join(QStringLiteral(", ")) +
           QStringLiteral(") as begin ") + inserts + QStringLiteral("end");
}

// A text of the tree in its encoding. The import reads documents into UTF-8 trees, which hold
// every character of the document, so that nothing is replaced by "?" before it is checked.
QString TreeText(const QByteArray &bytes, int encoding)
{
    switch (encoding) {
    case xeUtf8:
        return QString::fromUtf8(bytes);
    case xeWin1252:
        return Win1252CodePage().ToWide(bytes);
    default:
        return DecodeXmlText(bytes, encoding);
    }
}

QString ChildText(const XmlNode *node, const char *name, int encoding)
{
    // Looked up without copying the name: this runs for every value of every reading.
    const QByteArray key = QByteArray::fromRawData(name, qsizetype(std::strlen(name)));
    return TreeText(XmlTree::GetChildText(node, key, QByteArray()), encoding);
}

double Number(const XmlNode *node, const char *name, double defaultValue, int encoding)
{
    return TextToFloat(ChildText(node, name, encoding), QLatin1Char('.'), defaultValue);
}

// A text for a column of another type: the engine converts it; the empty text is NULL.
QVariant TextOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// A date and a time as a time stamp; NULL for a date before the calendar the database holds.
QVariant Stamp(const QDate &date, const QTime &time)
{
    return date.isValid() ? QVariant(QDateTime(date, time)) : QVariant();
}

QVariant DateTimeValue(const QString &text) // yyyymmddhhnn
{
    const QDate date = XmlDate(text);
    return Stamp(date, XmlTime(text, 8));
}

bool NameIs(const QByteArray &name, const char *expected, bool ignoreCase)
{
    return ignoreCase ? qstricmp(name.constData(), expected) == 0 : name == expected;
}

[[noreturn]] void Invalid(const char *what, const QString &text)
{
    throw XmlImportError(QStringLiteral("Ungültige %1 in der Importdatei: \"%2\"")
                             .arg(QLatin1String(what), text)
                             .toStdString());
}

// The values of a reading element, in the order of ReadingField. Its children are looked at
// once each (the first of a name counts), not searched for by name once per value.
std::array<QVariant, rfCount> ReadingValues(const XmlNode *reading, int encoding)
{
    std::array<const QByteArray *, rfCount> texts{};
    for (const XmlNode *child = reading->FirstChild(); child; child = child->NextSibling()) {
        for (size_t field = 0; field < texts.size(); ++field) {
            if (!texts[field] && child->m_name == ReadingFieldNames[field]) {
                texts[field] = &child->m_text;
                break;
            }
        }
    }
    const auto text = [&texts, encoding](ReadingField field) {
        const QByteArray *bytes = texts[size_t(field)];
        return bytes ? TreeText(*bytes, encoding) : QString();
    };
    std::array<QVariant, rfCount> values;
    for (ReadingField field :
         {rfSys, rfDia, rfPulse, rfMap, rfIhb, rfExclude, rfIsManually, rfNightFlag})
        values[size_t(field)] = XmlInt(text(field), 0);
    values[rfRemarks] = TextOrNull(text(rfRemarks));
    values[rfDateTime] = DateTimeValue(text(rfDateTime));
    return values;
}

// The prepared statements of one import, all in its transaction.
struct Statements {
    explicit Statements(FbTransaction &tr)
        : Find(tr, FindSql), Patient(tr, PatientSql), Measure(tr, MeasureSql()),
          PwvUpdate(tr, PwvUpdateSql), Profile(tr, ProfileSql), Period(tr, PeriodSql),
          Reading(tr, ReadingSql), Pwt(tr, PwtSql), Pwv(tr, PwvSql)
    {
    }
    FbQuery Find, Patient, Measure, PwvUpdate, Profile, Period, Reading, Pwt, Pwv;
};

class ImportRun
{
public:
    ImportRun(FbTransaction &tr, XmlImportQuestions &questions, int encoding,
              const TextStorageCheck &check)
        : m_tr(tr), m_questions(questions), m_encoding(encoding), m_check(check), m_sql(tr)
    {
    }

    // False when the user cancelled.
    bool Patient(const XmlNode *patient, QString &storedNo);
    // The patient's own row from its fields (the children `patient` holds); its key in paId and
    // its size in size. False when the user cancelled.
    bool PatientRow(const XmlNode *patient, QString &storedNo, int &paId, double &size);
    // A child of a patient: a measurement or a period is stored, anything else ignored.
    void PatientChild(const XmlNode *child, int paId, double patientSize);
    // Prepares the statements that the records of a file of periods (or of ABI measurements)
    // need, before the first record arrives.
    void PrepareAhead(bool periods);
    bool KeepPwv = false;

private:
    // The statement that writes a block of readings, prepared on first use.
    FbQuery &ReadingBlock();
    QString TextOf(const XmlNode *node, const char *name) const
    {
        return ChildText(node, name, m_encoding);
    }
    double Num(const XmlNode *node, const char *name, double defaultValue) const
    {
        return Number(node, name, defaultValue, m_encoding);
    }
    // The text of the field, refused (XmlImportError naming the record and the field) when
    // the database cannot store it; maxLength 0 for a text blob. The record is the patient's,
    // or, with a part, that of its part'th element of that name ("Patient 42, measure 2").
    QString Checked(const XmlNode *node, const char *name, int maxLength, const QString &record,
                    const char *part = nullptr, qsizetype number = 0) const
    {
        const QString text = TextOf(node, name);
        CheckText(text, name, maxLength, record, part, number);
        return text;
    }
    void CheckText(const QString &text, const char *name, int maxLength, const QString &record,
                   const char *part = nullptr, qsizetype number = 0) const;
    void Measure(const XmlNode *measure, int paId, double patientSize);
    void Period(const XmlNode *period, int paId);
    double PwvOf(int meId, const char *position);
    void InsertReadings(int peId, const std::vector<std::array<QVariant, rfCount>> &readings);

    FbTransaction &m_tr;
    XmlImportQuestions &m_questions;
    const int m_encoding;
    const TextStorageCheck &m_check;
    // The patient being stored ("Patient 42"), and its measurements and periods so far.
    QString m_record;
    int m_measures = 0;
    int m_periods = 0;
    Statements m_sql;
    // Made on first use (ahead of the records for files of periods): ABI imports never need it.
    std::unique_ptr<FbQuery> m_readingBlock;
    std::vector<std::array<int, rfCount>> m_blockSlots;
};

void ImportRun::CheckText(const QString &text, const char *name, int maxLength,
                          const QString &record, const char *part, qsizetype number) const
{
    // Only the remarks hold several lines.
    const QString problem =
        m_check.FileProblem(text, maxLength, QString::fromLatin1(name), maxLength == 0);
    if (problem.isEmpty())
        return;
    const QString where =
        part ? QStringLiteral("%1, %2 %3").arg(record, QLatin1String(part), QString::number(number))
             : record;
    throw XmlImportError((where + QStringLiteral(": ") + problem).toStdString());
}

bool ImportRun::Patient(const XmlNode *patient, QString &storedNo)
{
    int paId = 0;
    double size = 0;
    if (!PatientRow(patient, storedNo, paId, size))
        return false;
    for (const XmlNode *child = patient->FirstChild(); child; child = child->NextSibling())
        PatientChild(child, paId, size);
    return true;
}

void ImportRun::PatientChild(const XmlNode *child, int paId, double patientSize)
{
    if (child->m_name == "measure")
        Measure(child, paId, patientSize);
    else if (child->m_name == "period")
        Period(child, paId);
}

bool ImportRun::PatientRow(const XmlNode *patient, QString &storedNo, int &paId, double &size)
{
    QString number = TextOf(patient, "pa_no");
    m_record = QStringLiteral("Patient ") + number;
    m_measures = m_periods = 0;
    // Every text of the patient's row is checked before anything of the patient is stored.
    CheckText(number, "pa_no", ColumnLength::PatientNo, m_record);
    const QString name = Checked(patient, "pa_name", ColumnLength::PatientName, m_record);
    const QString preName = Checked(patient, "pa_prename", ColumnLength::PatientPreName, m_record);
    const QString sex = Checked(patient, "pa_gender", ColumnLength::PatientSex, m_record);
    const QString insuranceNo =
        Checked(patient, "pa_insurance_no", ColumnLength::PatientInsuranceNo, m_record);
    const QString street = Checked(patient, "pa_street", ColumnLength::PatientStreet, m_record);
    const QString plz = Checked(patient, "pa_zip", ColumnLength::PatientPlz, m_record);
    const QString city = Checked(patient, "pa_city", ColumnLength::PatientCity, m_record);
    const QString remarks = Checked(patient, "pa_remarks", 0, m_record);
    FbQuery &find = m_sql.Find;
    find.setParam(QStringLiteral("pano"), number);
    find.open();
    paId = find.next() ? find.asInt(QStringLiteral("PA_ID")) : 0;
    find.close();
    if (paId < 1) {
        paId = int(FbGenId(m_tr, QStringLiteral("GEN_PATIENTS_ID")));
    } else {
        switch (m_questions.AskExisting(number, LoadPatData(m_tr, paId))) {
        case XmlImportChoice::Update:
            break;
        case XmlImportChoice::NewPatient: {
            const QString next = m_questions.NextPatientNoB();
            // Without a free number there is nothing sensible to store the patient under.
            if (next.isEmpty())
                return false;
            paId = int(FbGenId(m_tr, QStringLiteral("GEN_PATIENTS_ID")));
            number = next + QStringLiteral("-B");
            while (number.startsWith(QLatin1Char('0')))
                number.remove(0, 1);
            break;
        }
        case XmlImportChoice::Cancel:
            return false;
        }
    }

    const QDate birth = XmlDate(TextOf(patient, "pa_birthday"));
    const bool birthKnown = birth.isValid() && ZeroDate().daysTo(birth) >= 1;
    size = Num(patient, "pa_size", 0);
    FbQuery &q = m_sql.Patient;
    q.setParam(QStringLiteral("pa_id"), paId)
        .setParam(QStringLiteral("pa_no"), number)
        .setParam(QStringLiteral("name"), name)
        .setParam(QStringLiteral("prename"), preName)
        .setParam(QStringLiteral("sex"), sex)
        .setParam(QStringLiteral("date_of_birth"), birthKnown ? QVariant(birth) : QVariant())
        .setParam(QStringLiteral("insurance_no"), insuranceNo)
        .setParam(QStringLiteral("pa_size"), size)
        .setParam(QStringLiteral("weight"), Num(patient, "pa_weight", 0))
        .setParam(QStringLiteral("street"), street)
        .setParam(QStringLiteral("plz"), plz)
        .setParam(QStringLiteral("city"), city)
        .setParam(QStringLiteral("remarks"), TextOrNull(remarks));
    q.execute();
    storedNo = number;
    return true;
}

void ImportRun::Measure(const XmlNode *measure, int paId, double patientSize)
{
    const QString record =
        QStringLiteral("%1, measure %2").arg(m_record, QString::number(++m_measures));
    const QString remarks = Checked(measure, "remarks", 0, record);
    FbQuery &q = m_sql.Measure;
    q.setParam(QStringLiteral("pa_id"), paId);
    q.setParam(QStringLiteral("date_pre"),
               Stamp(XmlDate(TextOf(measure, "date_pre")), XmlTime(TextOf(measure, "time"))));
    for (const char *position : Positions) {
        for (const char *value : {"sys_", "dia_", "puls_", "mad_"}) {
            const QByteArray name = QByteArray(value) + position;
            q.setParam(QString::fromLatin1(name), TextOrNull(TextOf(measure, name.constData())));
        }
        // The flag column holds no NULL: an empty text takes its default.
        const QByteArray arrhythm = QByteArray("arrhythm_") + position;
        const QString flag = TextOf(measure, arrhythm.constData());
        q.setParam(QString::fromLatin1(arrhythm), flag.isEmpty() ? QVariant(0) : QVariant(flag));
        const QByteArray factor = QByteArray("osz_factor_") + position;
        q.setParam(QString::fromLatin1(factor), Num(measure, factor.constData(), 1));
    }
    q.setParam(QStringLiteral("remarks"), TextOrNull(remarks));
    const double baPwvLeft = Num(measure, "bapwv_l", 0);
    const double baPwvRight = Num(measure, "bapwv_r", 0);
    q.setParam(QStringLiteral("bapwv_l"), baPwvLeft)
        .setParam(QStringLiteral("bapwv_r"), baPwvRight)
        .setParam(QStringLiteral("cfpwv"), Num(measure, "cfpwv", 0))
        .setParam(QStringLiteral("cps"), Num(measure, "current_pa_size", 0));
    q.execute();
    const int meId = q.asInt(QStringLiteral("ME_ID"));

    int samples = 0;
    int profiles = 0;
    for (const XmlNode *child = measure->FirstChild(); child; child = child->NextSibling()) {
        if (child->m_name == "profile") {
            const QString pos =
                Checked(child, "pos", ColumnLength::ProfilePos, record, "profile", ++profiles);
            m_sql.Profile.setParam(QStringLiteral("me_id"), meId)
                .setParam(QStringLiteral("pos"), TextOrNull(pos))
                .setParam(QStringLiteral("pl"), TextOrNull(TextOf(child, "pl")))
                .setParam(QStringLiteral("pt"), Num(child, "pt", 0))
                .setParam(QStringLiteral("pr"), TextOrNull(TextOf(child, "pr")));
            m_sql.Profile.execute();
        } else if (child->m_name == "pwt") {
            const QString pos =
                Checked(child, "pos", ColumnLength::PwtPos, record, "pwt", samples + 1);
            m_sql.Pwt.setParam(QStringLiteral("me_id"), meId)
                .setParam(QStringLiteral("pos"), TextOrNull(pos))
                .setParam(QStringLiteral("pa"), TextOrNull(TextOf(child, "pa")))
                .setParam(QStringLiteral("pl"), TextOrNull(TextOf(child, "pl")))
                .setParam(QStringLiteral("pt"), Num(child, "pt", 0));
            m_sql.Pwt.execute();
            ++samples;
        }
    }

    // Files before schema version 42 stored no usable velocities: computed from the samples.
    if (samples == 0 || KeepPwv || patientSize <= 10 || patientSize >= 300)
        return;
    const double right = baPwvRight > 0 ? baPwvRight : PwvOf(meId, "AR");
    const double left = baPwvLeft > 0 ? baPwvLeft : PwvOf(meId, "AL");
    m_sql.PwvUpdate.setParam(QStringLiteral("bapwv_l"), left)
        .setParam(QStringLiteral("bapwv_r"), right)
        .setParam(QStringLiteral("cfpwv"), EstimateCfPwv(right, left))
        .setParam(QStringLiteral("cps"), patientSize)
        .setParam(QStringLiteral("me_id"), meId);
    m_sql.PwvUpdate.execute();
}

double ImportRun::PwvOf(int meId, const char *position)
{
    FbQuery &q = m_sql.Pwv;
    q.setParam(QStringLiteral("me_id"), meId)
        .setParam(QStringLiteral("pos"), QString::fromLatin1(position));
    q.open();
    const double value = q.next() ? q.asDouble(QStringLiteral("PWV_20")) : 0;
    q.close();
    return value;
}

void ImportRun::Period(const XmlNode *period, int paId)
{
    const QString record =
        QStringLiteral("%1, period %2").arg(m_record, QString::number(++m_periods));
    const QString device = Checked(period, "device", ColumnLength::PeriodDevice, record);
    FbQuery &q = m_sql.Period;
    q.setParam(QStringLiteral("pa_id"), paId)
        .setParam(QStringLiteral("sd"), DateTimeValue(TextOf(period, "start_date")))
        .setParam(QStringLiteral("ed"), DateTimeValue(TextOf(period, "end_date")))
        .setParam(QStringLiteral("dev"), device)
        .setParam(QStringLiteral("ds"), QDateTime(ZeroDate(), XmlTime(TextOf(period, "daystart"))))
        .setParam(QStringLiteral("ns"),
                  QDateTime(ZeroDate(), XmlTime(TextOf(period, "nightstart"))));
    q.execute();
    const int peId = q.asInt(QStringLiteral("PE_ID"));

    std::vector<std::array<QVariant, rfCount>> readings;
    for (const XmlNode *child = period->FirstChild(); child; child = child->NextSibling()) {
        if (child->m_name != "si-measure")
            continue;
        readings.push_back(ReadingValues(child, m_encoding));
        const QVariant &remarks = readings.back()[rfRemarks];
        if (!remarks.isNull())
            CheckText(remarks.toString(), "me_remarks", 0, record, "si-measure", readings.size());
    }
    InsertReadings(peId, readings);
}

void ImportRun::PrepareAhead(bool periods)
{
    m_sql.Find.prepare();
    m_sql.Patient.prepare();
    if (periods) {
        m_sql.Period.prepare();
        ReadingBlock().prepare();
    } else {
        m_sql.Measure.prepare();
        m_sql.Profile.prepare();
        m_sql.Pwt.prepare();
    }
}

FbQuery &ImportRun::ReadingBlock()
{
    if (!m_readingBlock) {
        m_readingBlock = std::make_unique<FbQuery>(m_tr, ReadingsBlockSql());
        for (int row = 0; row < ReadingsPerBlock; ++row) {
            std::array<int, rfCount> positions{};
            for (int field = 0; field < rfCount; ++field)
                positions[size_t(field)] = m_readingBlock->paramIndex(BlockParamName(row, field));
            m_blockSlots.push_back(positions);
        }
    }
    return *m_readingBlock;
}

void ImportRun::InsertReadings(int peId, const std::vector<std::array<QVariant, rfCount>> &readings)
{
    const size_t inBlocks = readings.size() - readings.size() % ReadingsPerBlock;
    size_t written = 0;
    if (inBlocks > 0) {
        FbQuery &block = ReadingBlock();
        block.setParam(QStringLiteral("pe_id"), peId);
        while (written < inBlocks) {
            for (size_t row = 0; row < size_t(ReadingsPerBlock); ++row)
                for (size_t field = 0; field < size_t(rfCount); ++field)
                    block.setParamAt(m_blockSlots[row][field], readings[written + row][field]);
            block.execute();
            written += ReadingsPerBlock;
        }
    }
    FbQuery &r = m_sql.Reading;
    for (; written < readings.size(); ++written) {
        r.setParam(QStringLiteral("pe_id"), peId);
        for (size_t field = 0; field < size_t(rfCount); ++field)
            r.setParam(QLatin1String(ReadingParamNames[field]), readings[written][field]);
        r.execute();
    }
}

// The pulse-wave velocities of the file are kept from schema version 42 on.
bool SchemaKeepsPwv(const XmlNode *schemaVersion, int encoding)
{
    const XmlAttribute *id = XmlTree::FindAttribute(schemaVersion->Attributes, "id");
    return XmlInt(id ? TreeText(id->m_value, encoding) : QString(), 0) > 41;
}

void CheckRootName(const XmlTree &tree, const QByteArray &rootName)
{
    if (qstricmp(tree.root->m_name.constData(), rootName.constData()) != 0)
        throw XmlParseError(("The document element is not <" + rootName + ">.").toStdString());
}

// The user's answers, recorded so that an import started over asks nothing twice.
class RecordedQuestions : public XmlImportQuestions
{
public:
    explicit RecordedQuestions(XmlImportQuestions &questions) : m_questions(questions) {}

    XmlImportChoice AskExisting(const QString &patientNo, const PatData &existing) override
    {
        if (m_nextChoice == m_choices.size())
            m_choices.push_back(m_questions.AskExisting(patientNo, existing));
        return m_choices[m_nextChoice++];
    }
    QString NextPatientNoB() override
    {
        if (m_nextNumber == m_numbers.size())
            m_numbers.push_back(m_questions.NextPatientNoB());
        return m_numbers[m_nextNumber++];
    }
    // The recorded answers are given again, in their order.
    void Replay() { m_nextChoice = m_nextNumber = 0; }

private:
    XmlImportQuestions &m_questions;
    std::vector<XmlImportChoice> m_choices;
    std::vector<QString> m_numbers;
    size_t m_nextChoice = 0;
    size_t m_nextNumber = 0;
};

// A tree read on a worker thread. The children of the document element and their children are
// handed over one by one as soon as each has been read completely, so that they can be stored
// while the rest of the document is still being parsed. Handed-over elements do not change any
// more; the elements holding them do until the reading has ended.
//
// The measurements and periods of a patient leave the tree when they are handed over: the taker
// owns them and gives them back through Take once stored, and the worker frees them while it
// reads on. A large file so never lies in memory as a whole tree, and the worker keeps reusing
// the same warm memory for its next elements.
class StreamedTree : public XmlTree
{
public:
    struct Item {
        const XmlNode *Element;
        const XmlNode *Parent;
        int Depth;
        std::unique_ptr<XmlNode> Owned; // the element, when it left the tree
    };

    StreamedTree() : XmlTree(QByteArray(), xeUtf8) {}
    ~StreamedTree() override { Stop(); }
    StreamedTree(const StreamedTree &) = delete;
    StreamedTree &operator=(const StreamedTree &) = delete;

    void Start(const QByteArray &document)
    {
        m_thread = std::thread([this, document] { Read(document); });
    }

    // Gives back the elements of the items taken last, then waits for elements read since and
    // moves them into `items`; false when the reading has ended and everything was taken.
    bool Take(std::deque<Item> &items)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (Item &item : items) {
            if (item.Owned)
                m_spent.push_back(std::move(item.Owned));
        }
        items.clear();
        m_changed.wait(lock, [this] { return !m_items.empty() || m_ended; });
        if (m_items.empty())
            return false;
        items.swap(m_items);
        return true;
    }

    // Waits for the end of the reading; throws what refused the document.
    void Finish()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_error)
            std::rethrow_exception(m_error);
    }

    // Ends the reading early; what it read is left as it is.
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

protected:
    void ElementRead(XmlNode *element, XmlNode *parent, int depth) override
    {
        if (m_stop.load(std::memory_order_relaxed))
            throw XmlParseError("The reading was stopped.");
        if (depth != 2 && depth != 3)
            return;
        Item item{element, parent, depth, nullptr};
        if (depth == 3 && IsPatientRecord(*element, *parent)) {
            parent->Unlink(element);
            item.Owned.reset(element);
        }
        std::vector<std::unique_ptr<XmlNode>> spent;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            spent.swap(m_spent);
            m_items.push_back(std::move(item));
            m_changed.notify_one();
        }
        // Freed outside the lock, on this thread, whose next elements reuse the memory.
        spent.clear();
    }

private:
    static bool IsPatientRecord(const XmlNode &element, const XmlNode &parent)
    {
        return (element.m_name == "measure" || element.m_name == "period") &&
               NameIs(parent.m_name, "patient", true);
    }

    void Read(const QByteArray &document)
    {
        std::exception_ptr error;
        try {
            XmlTreeParser parser(document, Encoding);
            LoadFromParser(parser);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_error = error;
        m_ended = true;
        m_changed.notify_one();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Item> m_items;
    std::vector<std::unique_ptr<XmlNode>> m_spent; // stored, to be freed by the worker
    bool m_ended = false;
    std::exception_ptr m_error;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A patient field after the patient's first measurement or period, or a schema version after
// the first patient: the file is stored again from its complete tree.
struct OutOfOrder {
};

// The patients of a complete tree stored in one transaction; false when the user cancelled.
bool ImportTree(FbDatabase &connection, const XmlTree &tree, XmlImportQuestions &questions,
                const TextStorageCheck &check, QString &lastNo)
{
    // Rolled back by its destructor on every way out but the commit.
    FbTransaction transaction(connection, FbIsolation::Concurrency);
    ImportRun run(transaction, questions, tree.Encoding, check);

    for (const XmlNode *child = tree.root->FirstChild(); child; child = child->NextSibling()) {
        if (NameIs(child->m_name, "schema_version", true))
            run.KeepPwv = SchemaKeepsPwv(child, tree.Encoding);
    }
    for (const XmlNode *child = tree.root->FirstChild(); child; child = child->NextSibling()) {
        if (!NameIs(child->m_name, "patient", true))
            continue;
        QString storedNo;
        if (!run.Patient(child, storedNo)) {
            transaction.rollback();
            return false;
        }
        lastNo = storedNo;
    }
    transaction.commit();
    return true;
}

// The patients stored in one transaction while the worker reads the tree; false when the user
// cancelled. Throws OutOfOrder for a file whose order does not allow it.
bool ImportStreamed(FbDatabase &connection, StreamedTree &tree, const QByteArray &rootName,
                    XmlImportQuestions &questions, const TextStorageCheck &check, QString &lastNo)
{
    FbTransaction transaction(connection, FbIsolation::Concurrency);
    ImportRun run(transaction, questions, tree.Encoding, check);
    // Prepared while the worker reads the first records: the first statements of a connection
    // load the tables' definitions, which would otherwise hold up the first records.
    run.PrepareAhead(!NameIs(rootName, XmlRootName(XmlFileKind::Abi).constData(), true));

    // The patient being read: its fields so far in a node of their own, since the worker still
    // adds children to the patient's element.
    const XmlNode *patient = nullptr;
    XmlNode fields;
    bool rowStored = false;
    bool anyPatient = false;
    int paId = 0;
    double size = 0;
    // The patient's row, stored before its first measurement or period or at its end.
    const auto storeRow = [&]() {
        if (rowStored)
            return true;
        QString storedNo;
        if (!run.PatientRow(&fields, storedNo, paId, size))
            return false;
        rowStored = true;
        lastNo = storedNo;
        return true;
    };
    const auto enterPatient = [&](const XmlNode *element) {
        if (element == patient)
            return;
        patient = element;
        fields.Clear();
        rowStored = false;
        anyPatient = true;
    };

    bool rootChecked = false;
    std::deque<StreamedTree::Item> items;
    while (tree.Take(items)) {
        // The document element's name is known before any of its children is handed over.
        if (!rootChecked) {
            CheckRootName(tree, rootName);
            rootChecked = true;
        }
        for (const StreamedTree::Item &item : items) {
            if (item.Depth == 3 && NameIs(item.Parent->m_name, "patient", true)) {
                enterPatient(item.Parent);
                const XmlNode *child = item.Element;
                if (child->m_name != "measure" && child->m_name != "period") {
                    if (rowStored)
                        throw OutOfOrder();
                    fields.AddChild(child->m_name)->m_text = child->m_text;
                    continue;
                }
                if (!storeRow())
                    return false;
                run.PatientChild(child, paId, size);
            } else if (item.Depth == 2 && NameIs(item.Element->m_name, "patient", true)) {
                enterPatient(item.Element);
                if (!storeRow())
                    return false;
            } else if (item.Depth == 2 && NameIs(item.Element->m_name, "schema_version", true)) {
                if (anyPatient)
                    throw OutOfOrder();
                run.KeepPwv = SchemaKeepsPwv(item.Element, tree.Encoding);
            }
        }
    }
    tree.Finish();
    CheckRootName(tree, rootName);
    transaction.commit();
    return true;
}

} // namespace

PatData LoadPatData(FbTransaction &transaction, int paId)
{
    FbQuery q(transaction,
              QStringLiteral("select name, prename, sex from patients where pa_id = :paid"));
    q.setParam(QStringLiteral("paid"), paId);
    q.open();
    PatData data;
    if (q.next()) {
        data.Name = q.asString(QStringLiteral("NAME"));
        data.PreName = q.asString(QStringLiteral("PRENAME"));
        data.Sex = q.asString(QStringLiteral("SEX")).left(1);
    }
    return data;
}

int XmlInt(const QString &text, int defaultValue)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : defaultValue;
}

QDate XmlDate(const QString &text)
{
    const int year = XmlInt(text.mid(0, 4), 0);
    const int month = XmlInt(text.mid(4, 2), 1);
    const int day = XmlInt(text.mid(6, 2), 1);
    // Years before the calendar follow its 400-year cycle for the length of February.
    const int leapCheckYear = year > 0 ? year : 2000 + ((year % 400) + 400) % 400;
    if (month < 1 || month > 12 || day < 1 || day > QDate(leapCheckYear, month, 1).daysInMonth())
        Invalid("Datumsangabe", text);
    return year > 0 ? QDate(year, month, day) : QDate();
}

QTime XmlTime(const QString &text, int from)
{
    const int hour = XmlInt(text.mid(from, 2), 12);
    const int minute = XmlInt(text.mid(from + 2, 2), 0);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        Invalid("Zeitangabe", text);
    return QTime(hour, minute);
}

XmlPatientImport::XmlPatientImport(FbDatabase &connection, XmlImportQuestions &questions,
                                   LanguageSwitcher *texts)
    : m_connection(connection), m_questions(questions), m_check(texts)
{
}

bool XmlPatientImport::ImportXmlPatient(const XmlTree &tree)
{
    QString lastNo;
    if (!ImportTree(m_connection, tree, m_questions, m_check, lastNo))
        return false;
    m_lastPatientNo = lastNo;
    return true;
}

bool XmlPatientImport::ImportXmlDocument(const QByteArray &document, const QByteArray &rootName)
{
    RecordedQuestions questions(m_questions);
    StreamedTree tree;
    tree.Start(document);
    QString lastNo;
    try {
        if (!ImportStreamed(m_connection, tree, rootName, questions, m_check, lastNo))
            return false;
        m_lastPatientNo = lastNo;
        return true;
    } catch (const OutOfOrder &) {
        // Nothing of the first attempt is stored: its transaction was rolled back. The streamed
        // tree gave its measurements and periods away: the document is read again as a whole.
    }
    tree.Stop();
    XmlTree whole(QByteArray(), xeUtf8);
    whole.LoadFromBytes(document);
    CheckRootName(whole, rootName);
    questions.Replay();
    if (!ImportTree(m_connection, whole, questions, m_check, lastNo))
        return false;
    m_lastPatientNo = lastNo;
    return true;
}
