#include "GdtImport.h"

#include "ColumnLengths.h"
#include "DatePicture.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "StringUtils.h"

#include <QBuffer>
#include <QDate>
#include <QFile>

#include <cmath>
#include <limits>

namespace
{

// The content of a field is at most this many bytes; the rest of a longer line is not read.
constexpr int MaxContentLength = 255;
// Earliest accepted birth date: the date-time value 10, 9 January 1900.
constexpr int EarliestBirthDay = 10;

// The record types of the practice software's requests, all treated alike.
bool IsRequestRecordType(int type)
{
    return type == 6301 || type == 6302 || type == 6311;
}

// The text read as a decimal integer with an optional sign; 0 when it is none (or too large).
int IntOrZero(const QByteArray &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return 0;
    // toInt takes blanks at both ends; a field's number has none.
    if (text.isEmpty() || text.front() == ' ' || text.back() == ' ')
        return 0;
    return value;
}

// The whole text as a number with "." as decimal point; NaN when it is none.
double CompleteFloat(const QByteArray &text)
{
    return TextToFloat(QString::fromLatin1(text), QLatin1Char('.'),
                       std::numeric_limits<double>::quiet_NaN());
}

// The birth date "ddmmyyyy" as a date-time value; 0 when the parts form no date.
double BirthDateValue(const QByteArray &content)
{
    const QDate date(IntOrZero(content.mid(4, 4)), IntOrZero(content.mid(2, 2)),
                     IntOrZero(content.left(2)));
    if (!date.isValid())
        return 0;
    return double(ZeroDate().daysTo(date));
}

// The required lines, each recorded once it occurred and passed its check.
enum Required : unsigned {
    rqRecordType = 1u << 0,
    rqFileLength = 1u << 1,
    rqVersion = 1u << 2,
    rqPatNo = 1u << 3,
    rqName = 1u << 4,
    rqPreName = 1u << 5,
    rqBirthDate = 1u << 6,
    rqAll = (1u << 7) - 1,
};

class GdtReader
{
public:
    GdtReader(QIODevice &device, qint64 fileSize, const TextStorageCheck &check)
        : m_device(device), m_fileSize(fileSize), m_check(check)
    {
    }

    GdtImport Read()
    {
        while (!m_device.atEnd()) {
            ++m_lineNo;
            QByteArray line;
            if (!ReadLine(line))
                return Refused(QStringLiteral("line longer than %1 bytes").arg(GdtMaxLineLength));
            const QString problem = TakeLine(line);
            if (!problem.isEmpty())
                return Refused(problem);
        }
        if (m_required != rqAll) {
            m_lineNo = 0;
            return Refused(QStringLiteral("a required line is missing"));
        }
        m_result.Accepted = true;
        return m_result;
    }

private:
    // The next line without its line end (LF, CR LF, or the end of the file); false when no line
    // end comes within the longest valid line. Reads no further than that.
    bool ReadLine(QByteArray &line)
    {
        // One byte more than the longest line, so that a line of exactly 999 bytes with its
        // CR LF is read whole and a longer one is seen to be longer.
        char buffer[GdtMaxLineLength + 2];
        const qint64 count = m_device.readLine(buffer, sizeof buffer);
        if (count < 0)
            return false;
        line = QByteArray(buffer, count);
        if (line.endsWith('\n'))
            line.chop(1);
        else if (!m_device.atEnd())
            return false;
        if (line.endsWith('\r'))
            line.chop(1);
        return line.size() + 2 <= GdtMaxLineLength;
    }

    // Checks one line and takes its field; the reason of a refusal, empty when the line passed.
    QString TakeLine(const QByteArray &line)
    {
        if (IntOrZero(line.left(3)) != line.size() + 2)
            return QStringLiteral("length field does not match the line");
        const int field = IntOrZero(line.mid(3, 4));
        const QByteArray content = line.mid(7, MaxContentLength);
        return TakeField(field, content);
    }

    QString TakeField(int field, const QByteArray &content)
    {
        GdtRequestPatient &patient = m_result.Patient;
        switch (field) {
        case 8000:
            if (!IsRequestRecordType(IntOrZero(content.left(4))))
                return QStringLiteral("record type is not a request");
            m_required |= rqRecordType;
            break;
        case 8100:
            if (IntOrZero(content) != m_fileSize)
                return QStringLiteral("file length does not match the file's size");
            m_required |= rqFileLength;
            break;
        case 8316:
            m_result.HasSenderId = true;
            m_result.SenderId = Plain(content);
            // Not stored, but written back into every result file.
            return Taken(field, m_result.SenderId, 0);
        case 8410:
            m_result.RequestedApp = RequestedApp(IntOrZero(content.mid(3, 2)));
            break;
        case 9206: {
            const QByteArray first = content.left(1);
            const bool digit = !first.isEmpty() && first[0] >= '0' && first[0] <= '9';
            m_convert = !digit || first[0] == '2';
            break;
        }
        case 9218:
            if (std::isnan(CompleteFloat(content)))
                return QStringLiteral("version is not a number");
            m_required |= rqVersion;
            break;
        case 3000:
            patient.PatNo = Plain(content);
            if (patient.PatNo.isEmpty())
                return QStringLiteral("patient number is empty");
            m_required |= rqPatNo;
            return Taken(field, patient.PatNo, ColumnLength::PatientNo);
        case 3101:
            patient.Name = Text(content);
            if (patient.Name.isEmpty())
                return QStringLiteral("name is empty");
            m_required |= rqName;
            return Taken(field, patient.Name, ColumnLength::PatientName);
        case 3102:
            patient.PreName = Text(content);
            if (patient.PreName.isEmpty())
                return QStringLiteral("first name is empty");
            m_required |= rqPreName;
            return Taken(field, patient.PreName, ColumnLength::PatientPreName);
        case 3103:
            patient.DateOfBirth = BirthDateValue(content);
            if (patient.DateOfBirth < EarliestBirthDay)
                return QStringLiteral("birth date is no date from 9 January 1900 on");
            m_required |= rqBirthDate;
            break;
        case 3105:
            patient.InsuranceNo = Plain(content);
            return Taken(field, patient.InsuranceNo, ColumnLength::PatientInsuranceNo);
        case 3106:
            patient.City = Text(content);
            return Taken(field, patient.City, ColumnLength::PatientCity);
        case 3107:
            patient.Street = Text(content);
            return Taken(field, patient.Street, ColumnLength::PatientStreet);
        case 3110:
            patient.Sex = content.startsWith('1') ? 0 : 1;
            break;
        case 3622:
        case 3623: {
            const double value = CompleteFloat(content);
            if (std::isnan(value))
                return QStringLiteral("height or weight is not a number");
            (field == 3622 ? patient.Size : patient.Weight) = value;
            break;
        }
        default:
            break; // a field the import does not read
        }
        return QString();
    }

    // A text the request hands over, checked as it will be stored (maxLength 0: not stored);
    // the reason of a refusal, empty when it passed. The user is told the field in Detail.
    QString Taken(int field, const QString &text, int maxLength)
    {
        const QString detail = m_check.FileProblem(text, maxLength, QString::number(field));
        if (detail.isEmpty())
            return QString();
        m_detail = detail;
        return QStringLiteral("field %1 cannot be stored: %2").arg(QString::number(field), detail);
    }

    static int RequestedApp(int testIdent)
    {
        switch (testIdent) {
        case gdtAppVelun:
        case gdtApp8617:
        case gdtAppABI:
            return testIdent;
        default:
            return gdtAppNone;
        }
    }

    // A content taken as it stands (Windows-1252).
    static QString Plain(const QByteArray &content) { return Win1252CodePage().ToWide(content); }

    // A name or address: from the IBM PC character set while the conversion is on.
    QString Text(const QByteArray &content) const
    {
        return m_convert ? Cp437CodePage().ToWide(content) : Plain(content);
    }

    GdtImport Refused(const QString &problem)
    {
        GdtImport refused;
        refused.ProblemLine = m_lineNo;
        refused.Problem = problem;
        refused.Detail = m_detail;
        return refused;
    }

    QIODevice &m_device;
    const qint64 m_fileSize;
    const TextStorageCheck &m_check;
    QString m_detail;
    GdtImport m_result;
    unsigned m_required = 0;
    bool m_convert = true;
    int m_lineNo = 0;
};

const QString SelectPaIdSql = QStringLiteral("select pa_id from patients where pa_no = :pano");

const QString SelectPatientSql = QStringLiteral("select * from patients where pa_id = :paid");

const QString NewPaIdSql = QStringLiteral("select gen_id (gen_patients_id, 1) from rdb$database");

// A new patient is inserted: a key from a generator that lags behind the table then fails
// instead of writing over the patient that holds it.
const QString InsertPatientSql = QStringLiteral(
    "insert into patients "
    "  (pa_id, pa_no, name, prename, sex, date_of_birth, insurance_no, pa_size, weight, street, "
    "city) values "
    "  (:paid, :pano, :name, :prename, :sex, :dob, :insno, :pasize, :weight, :street, :city)");

const QString StorePatientSql = QStringLiteral(
    "update or insert into patients "
    "  (pa_id, pa_no, name, prename, sex, date_of_birth, insurance_no, pa_size, weight, street, "
    "city) values "
    "  (:paid, :pano, :name, :prename, :sex, :dob, :insno, :pasize, :weight, :street, :city) "
    "matching (pa_id)");

// The height is stored only when it is more than 0.1 cm; below that the field was empty.
constexpr double SmallestSize = 0.1;

} // namespace

// ---- the request file ---------------------------------------------------------------------------

GdtImport ReadGdtImport(QIODevice &device, qint64 fileSize, const TextStorageCheck &check)
{
    return GdtReader(device, fileSize, check).Read();
}

GdtImport ParseGdtImport(const QByteArray &bytes, const TextStorageCheck &check)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadGdtImport(buffer, bytes.size(), check);
}

GdtImport ReadGdtImportFile(const QString &fileName, const TextStorageCheck &check)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        GdtImport refused;
        refused.Problem = QStringLiteral("cannot open the file: ") + file.errorString();
        return refused;
    }
    return ReadGdtImport(file, file.size(), check);
}

// ---- the patient in the database ----------------------------------------------------------------

int FindGdtPatient(FbTransaction &transaction, const QString &patNo)
{
    FbQuery query(transaction, SelectPaIdSql);
    query.setParam(QStringLiteral("pano"), patNo);
    query.open();
    return query.next() ? query.value(0).toInt() : 0;
}

void ReadPatientRecord(FbTransaction &transaction, int paId, GdtRequestPatient &record)
{
    record = GdtRequestPatient();
    FbQuery query(transaction, SelectPatientSql);
    query.setParam(QStringLiteral("paid"), paId);
    query.open();
    if (!query.next())
        return;
    const auto text = [&query](const char *column) {
        return query.value(QString::fromLatin1(column)).toString();
    };
    record.PatNo = text("PA_NO");
    record.Name = text("NAME");
    record.PreName = text("PRENAME");
    record.Sex = text("SEX") == QLatin1String("M") ? 0 : 1;
    const QVariant birth = query.value(QStringLiteral("DATE_OF_BIRTH"));
    if (!birth.isNull() && birth.toDate().isValid())
        record.DateOfBirth = double(ZeroDate().daysTo(birth.toDate()));
    record.InsuranceNo = text("INSURANCE_NO");
    record.Size = query.value(QStringLiteral("PA_SIZE")).toDouble();
    record.Weight = query.value(QStringLiteral("WEIGHT")).toDouble();
    record.Street = text("STREET");
    record.City = text("CITY");
    record.Remarks = text("REMARKS");
}

int StoreGdtPatient(FbDatabase &database, int paId, const GdtRequestPatient &patient)
{
    FbTransaction transaction(database, FbIsolation::Concurrency);
    const bool isNew = paId <= 0;
    if (isNew)
        paId = FbSelectValue(transaction, NewPaIdSql).toInt();
    FbQuery query(transaction, isNew ? InsertPatientSql : StorePatientSql);
    query.setParam(QStringLiteral("paid"), paId);
    query.setParam(QStringLiteral("pano"), patient.PatNo);
    query.setParam(QStringLiteral("name"), patient.Name);
    query.setParam(QStringLiteral("prename"), patient.PreName);
    query.setParam(QStringLiteral("sex"),
                   patient.Sex == 0 ? QStringLiteral("M") : QStringLiteral("F"));
    query.setParam(QStringLiteral("dob"),
                   ZeroDate().addDays(qint64(std::floor(patient.DateOfBirth))));
    query.setParam(QStringLiteral("insno"), patient.InsuranceNo);
    query.setParam(QStringLiteral("pasize"),
                   patient.Size <= SmallestSize ? QVariant() : QVariant(patient.Size));
    query.setParam(QStringLiteral("weight"), patient.Weight);
    query.setParam(QStringLiteral("street"), patient.Street);
    query.setParam(QStringLiteral("city"), patient.City);
    query.execute();
    transaction.commit();
    return paId;
    // On an error the transaction rolls back as it goes.
}
