/*
 * Writes one patient, with either the ABI measurements or the periods and their readings, as a
 * Windows-1252 XML document, into memory or straight into a file. Both ways fetch the patient's
 * row first and then run the same document writer, which sends every element through one XmlLines
 * in file order. XmlLines only appends and does not check nesting, so each opened element needs
 * its own Close at the same indent. When writing to a file, the buffer goes out in pieces; Finish
 * must follow the document and precede the commit, or the last piece is missing. Failed writes and
 * an unknown patient surface as XmlExportError.
 */
#include "PatientXmlExport.h"

#include "DatePicture.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "PeriodStarts.h"
#include "SafeFileWriter.h"
#include "StringUtils.h"
#include "XmlTree.h"

#include <QDateTime>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace
{

// The four cuff positions of an ABI measurement, in the order of the file.
const std::array<const char *, 4> Positions = {"left_top", "right_top", "left_bottom",
                                               "right_bottom"};

// A date-time column; NULL is the date-time value 0 (30 December 1899, 00:00).
QDateTime DateTimeOf(const QVariant &value)
{
    // The validity test matters as much as the type: a typed but invalid value falls through to
    // the zero date, so callers can format the result without asking for NULL.
    if (value.metaType().id() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime();
    if (value.metaType().id() == QMetaType::QDate && value.toDate().isValid())
        return QDateTime(value.toDate(), QTime(0, 0));
    return QDateTime(ZeroDate(), QTime(0, 0));
}

// The zero padding keeps the width constant for years 0 to 9999: 7 May 2024 becomes "20240507".
QString DateText(const QDateTime &when) // yyyymmdd
{
    const QDate d = when.date();
    return QString::asprintf("%04d%02d%02d", d.year(), d.month(), d.day());
}

QString TimeText(const QDateTime &when) // hhnn
{
    const QTime t = when.time();
    return QString::asprintf("%02d%02d", t.hour(), t.minute());
}

// Seconds are dropped: 7 May 2024, 08:05:59 becomes "202405070805".
QString DateTimeText(const QDateTime &when) // yyyymmddhhnn
{
    return DateText(when) + TimeText(when);
}

QString Fixed(const QVariant &value, int decimals)
{
    return FloatToTextFixed(decimals, QLatin1Char('.'), QChar(), value.toDouble());
}

// The lines of the document, one element or tag per line, written straight as Windows-1252
// bytes. Names are ASCII. Values that are plain ASCII without markup characters (numbers, dates,
// most texts) are copied as they are; any other value takes the way through XmlEscape and the
// code page, with its substitutions.
//
// The bytes gather in a buffer; with a sink, every full buffer is handed to it (and the rest by
// Finish), so that a large document never lies in memory as a whole.
class XmlLines
{
public:
    using Sink = std::function<void(const char *data, qsizetype size)>;

    // The buffer gets its full size at once; m_out.size() is therefore the room there is, and
    // m_used tells how much of it is filled.
    explicit XmlLines(Sink sink = Sink()) : m_sink(std::move(sink)), m_out(BufferSize, '\0') {}

    // A line of ASCII markup as it stands.
    void Line(QLatin1String line)
    {
        Put(line.data(), line.size());
        // Put copies exactly the number of bytes given and knows no terminator, so each length
        // beside a literal has to be changed together with it.
        Put("\r\n", 2);
    }

    // Texts choose this overload by exact match; a QVariant straight from a query chooses the next
    // one, which can write integers without making a QString.
    void Open(int indent, QLatin1String name, const QString &id)
    {
        StartTag(indent, name);
        Put(" id=\"", 5);
        Text(id, true);
        Put("\">\r\n", 4);
    }
    // The same with a column's value as the id (see Value).
    void Open(int indent, QLatin1String name, const QVariant &id)
    {
        StartTag(indent, name);
        Put(" id=\"", 5);
        // Integer has already written the digits when it returns true; the text is the fallback
        // for every other type and must not be written in addition.
        if (!Integer(id))
            Text(id.toString(), true);
        Put("\">\r\n", 4);
    }
    void Close(int indent, QLatin1String name)
    {
        Indent(indent);
        Put("</", 2);
        Put(name.data(), name.size());
        Put(">\r\n", 3);
    }
    // A leaf with a text value (escaped).
    void Leaf(int indent, QLatin1String name, const QString &value)
    {
        StartTag(indent, name);
        Put(">", 1);
        Text(value, true);
        EndTag(name);
    }
    // A leaf with a column's value as its text: integers written directly, anything else as its
    // text (escaped); NULL is the empty text.
    void Value(int indent, QLatin1String name, const QVariant &value)
    {
        StartTag(indent, name);
        Put(">", 1);
        if (!Integer(value))
            Text(value.toString(), true);
        EndTag(name);
    }
    // A leaf with ASCII digits (a date, a time).
    void Digits(int indent, QLatin1String name, const char *digits, qsizetype length)
    {
        StartTag(indent, name);
        Put(">", 1);
        Put(digits, length);
        EndTag(name);
    }
    // A leaf with a number formatted with decimals (nothing to escape).
    void Raw(int indent, QLatin1String name, const QString &value)
    {
        StartTag(indent, name);
        Put(">", 1);
        // Unescaped, because a fixed-point number holds no markup character; a character outside
        // plain ASCII would still pass through the code page.
        Text(value, false);
        EndTag(name);
    }
    // A remark keeps its whitespace and line breaks.
    void Remark(int indent, QLatin1String name, const QString &value)
    {
        StartTag(indent, name);
        // The 22 bytes are the attribute with its leading space and the closing ">" of the start
        // tag, which StartTag leaves open for such additions.
        Put(" xml:space=\"preserve\">", 22);
        Text(value, true);
        EndTag(name);
    }

    // The document, without a sink.
    QByteArray Bytes()
    {
        // Cuts off the unused end of the buffer. Meant as the last call: with a sink it would
        // return only what has not been handed over yet.
        m_out.resize(m_used);
        return m_out;
    }
    // Hands the rest to the sink.
    void Finish()
    {
        // Needs a sink, as calling an empty std::function throws. The destructor does not do this,
        // so the caller has to, once the root element is closed.
        if (m_used > 0)
            m_sink(m_out.constData(), m_used);
        m_used = 0;
    }

private:
    static constexpr qsizetype BufferSize = 256 * 1024;

    // Room for `size` more bytes at the end of the buffer.
    char *Room(qsizetype size)
    {
        // Emptying comes before growing: with a sink the buffer grows only for a single piece
        // larger than all of it. With 262140 of 262144 bytes used and 10 wanted, the sink receives
        // the 262140 and the 10 go to the front. The sink must be done with the data when it
        // returns, because the same bytes are overwritten next.
        if (m_used + size > m_out.size()) {
            if (m_sink && m_used > 0) {
                m_sink(m_out.constData(), m_used);
                m_used = 0;
            }
            // Doubling keeps the number of copies small while a whole document gathers in memory:
            // the same 10 bytes without a sink raise the size from 262144 to 524288. The second
            // operand covers a piece larger than the doubled size.
            if (m_used + size > m_out.size())
                m_out.resize(std::max(m_out.size() * 2, m_used + size));
        }
        // The pointer holds only until the next call of Room, which may move or empty the buffer.
        // The bytes count as written only when the caller adds them to m_used.
        return m_out.data() + m_used;
    }
    void Put(const char *data, qsizetype size)
    {
        std::memcpy(Room(size), data, size_t(size));
        m_used += size;
    }
    void Put(const QByteArray &bytes) { Put(bytes.constData(), bytes.size()); }

    // Writes an integer value in decimal, as QVariant::toString does; false for other values.
    bool Integer(const QVariant &value)
    {
        qlonglong number = 0;
        // The exact type id is tested before the stored value is read through a pointer, so each
        // cast must name the very type of its case.
        switch (value.metaType().id()) {
        case QMetaType::Int:
            number = *static_cast<const int *>(value.constData());
            break;
        case QMetaType::Short:
            number = *static_cast<const short *>(value.constData());
            break;
        case QMetaType::LongLong:
            number = *static_cast<const qlonglong *>(value.constData());
            break;
        default:
            return false;
        }
        // Filled from the back, since the digits come out lowest first. A 64-bit number needs at
        // most 19 digits and a sign, so 24 bytes suffice.
        char digits[24];
        char *end = digits + sizeof digits;
        char *at = end;
        // Negative digits from the remainders, so that the smallest number needs no special case.
        const bool negative = number < 0;
        // The loop runs at least once, so that 0 gives "0". For -305 the remainders are -5, 0 and
        // -3, which fill in "305" from the right before the sign is put in front.
        do {
            const int digit = int(number % 10);
            *--at = char('0' + (negative ? -digit : digit));
            number /= 10;
        } while (number != 0);
        if (negative)
            *--at = '-';
        Put(at, end - at);
        return true;
    }

    void Indent(int indent)
    {
        std::memset(Room(indent), ' ', size_t(indent));
        m_used += indent;
    }
    void StartTag(int indent, QLatin1String name)
    {
        Indent(indent);
        Put("<", 1);
        Put(name.data(), name.size());
    }
    void EndTag(QLatin1String name)
    {
        Put("</", 2);
        Put(name.data(), name.size());
        Put(">\r\n", 3);
    }
    void Text(const QString &text, bool escape)
    {
        // Room for one byte per character, which is enough as long as the text is plain ASCII. The
        // characters are copied while they are tested, but m_used stays put until the whole text
        // has passed.
        char *out = Room(text.size());
        for (const QChar ch : text) {
            const char16_t unit = ch.unicode();
            const bool markup =
                unit == '"' || unit == '&' || unit == '\'' || unit == '<' || unit == '>';
            if (unit >= 0x80 || unit < 0x20 || (escape && markup)) {
                // The characters copied so far were never counted, so the encoded text simply
                // overwrites them. For "Müller" the "M" is already in the buffer when "ü" (0xFC)
                // is met; the whole text is then encoded and starts again at the place of that
                // "M". Control characters, such as the line breaks of a remark, take this way too.
                Put(EncodeXmlText(escape ? XmlEscape(text) : text, xeWin1252));
                return;
            }
            *out++ = char(unit);
        }
        m_used += text.size();
    }

    Sink m_sink;
    QByteArray m_out;
    qsizetype m_used = 0;
};

// Writes "yyyymmdd" (and "hhnn" after it) as the formats "%04d%02d%02d" and "%02d%02d" do;
// returns the number of characters.
qsizetype DateDigits(const QDateTime &when, bool withTime, char *out)
{
    const QDate d = when.date();
    const QTime t = when.time();
    // Outside 0 to 9999 the year no longer has four plain digits, so the formatted text is used
    // and the length varies: the year 12345 with time gives 13 characters. The caller's buffer
    // must have room for that, and must use the returned length, as no terminator is written.
    if (d.year() < 0 || d.year() > 9999) {
        const QByteArray text = (withTime ? DateTimeText(when) : DateText(when)).toLatin1();
        std::copy(text.begin(), text.end(), out);
        return text.size();
    }
    // Right only for 0 to 99, hence the year goes in as two halves: 2024 as 20 and 24.
    const auto two = [](int value, char *at) {
        at[0] = char('0' + value / 10);
        at[1] = char('0' + value % 10);
    };
    two(d.year() / 100, out);
    two(d.year() % 100, out + 2);
    two(d.month(), out + 4);
    two(d.day(), out + 6);
    if (!withTime)
        return 8;
    two(t.hour(), out + 8);
    two(t.minute(), out + 10);
    return 12;
}

QString Column(const FbQuery &q, const char *column)
{
    // A NULL column becomes an empty text, so its element is still written, but without content.
    return q.value(QString::fromLatin1(column)).toString();
}

QString Name(const char *name)
{
    return QString::fromLatin1(name);
}

void WritePatient(XmlLines &out, const FbQuery &p)
{
    // Left open on purpose: the measurements or periods belong inside this element, and
    // WriteDocument closes it after them.
    out.Open(4, QLatin1String("patient"), Column(p, "PA_ID"));
    out.Leaf(6, QLatin1String("pa_no"), Column(p, "PA_NO"));
    out.Leaf(6, QLatin1String("pa_name"), Column(p, "NAME"));
    out.Leaf(6, QLatin1String("pa_prename"), Column(p, "PRENAME"));
    out.Leaf(6, QLatin1String("pa_gender"), Column(p, "SEX"));
    // A birth date is written only when its day number (days since 30 December 1899) is above 1.
    const QDateTime birth = DateTimeOf(p.value(QStringLiteral("DATE_OF_BIRTH")));
    // NULL counts as day 0 and 31 December 1899 as day 1, so neither is written; 1 January 1900 is
    // day 2 and the first date that is. Earlier dates give negative numbers and are left out as
    // well.
    if (ZeroDate().daysTo(birth.date()) > 1)
        out.Leaf(6, QLatin1String("pa_birthday"), DateText(birth));
    out.Leaf(6, QLatin1String("pa_insurance_no"), Column(p, "INSURANCE_NO"));
    out.Raw(6, QLatin1String("pa_size"), Fixed(p.value(QStringLiteral("PA_SIZE")), 2));
    out.Raw(6, QLatin1String("pa_weight"), Fixed(p.value(QStringLiteral("WEIGHT")), 2));
    out.Leaf(6, QLatin1String("pa_street"), Column(p, "STREET"));
    out.Leaf(6, QLatin1String("pa_zip"), Column(p, "PLZ"));
    out.Leaf(6, QLatin1String("pa_city"), Column(p, "CITY"));
    out.Remark(6, QLatin1String("pa_remarks"), Column(p, "REMARKS"));
}

void WriteMeasures(XmlLines &out, FbTransaction &transaction, int paId)
{
    FbQuery measures(
        transaction,
        QStringLiteral("select * from measures where pa_id = :paid order by date_pre"));
    // The two inner queries are made once and opened again for each measurement with another key,
    // instead of being built anew in every pass.
    FbQuery profiles(transaction, QStringLiteral("select * from osz_profiles where me_id = :meid "
                                                 "order by pr_id"));
    FbQuery pwts(transaction,
                 QStringLiteral("select * from pwts where me_id = :meid order by pwt_id"));
    measures.setParam(QStringLiteral("paid"), paId);
    measures.open();
    while (measures.next()) {
        const QString meId = Column(measures, "ME_ID");
        out.Open(6, QLatin1String("measure"), meId);
        out.Leaf(8, QLatin1String("pa_id"), Column(measures, "PA_ID"));
        const QDateTime taken = DateTimeOf(measures.value(QStringLiteral("DATE_PRE")));
        out.Leaf(8, QLatin1String("date_pre"), DateText(taken));
        out.Leaf(8, QLatin1String("time"), TimeText(taken));
        for (const char *position : Positions) {
            for (const char *value : {"sys_", "dia_", "puls_", "arrhythm_"}) {
                // The joined name serves as both column and element: "sys_" and "left_top" give
                // "sys_left_top". The byte array must outlive the QLatin1String made from it,
                // which only points into it.
                const QByteArray name = QByteArray(value) + position;
                out.Value(8, QLatin1String(name), measures.value(QString::fromLatin1(name)));
            }
            const QByteArray factor = QByteArray("osz_factor_") + position;
            out.Raw(8, QLatin1String(factor),
                    Fixed(measures.value(QString::fromLatin1(factor)), 6));
            const QByteArray mad = QByteArray("mad_") + position;
            out.Value(8, QLatin1String(mad), measures.value(QString::fromLatin1(mad)));
        }
        // These names are also column and element at once, so a new entry needs a column of the
        // same name in the measures table.
        for (const char *value : {"bapwv_r", "bapwv_l", "cfpwv", "current_pa_size"})
            out.Raw(8, QLatin1String(value), Fixed(measures.value(Name(value)), 6));
        out.Remark(8, QLatin1String("remarks"), Column(measures, "REMARKS"));

        // The key is bound as the database delivered it, not as the text used for the id
        // attribute.
        profiles.setParam(QStringLiteral("meid"), measures.value(QStringLiteral("ME_ID")));
        profiles.open();
        while (profiles.next()) {
            out.Open(8, QLatin1String("profile"), Column(profiles, "PR_ID"));
            out.Leaf(10, QLatin1String("me_id"), Column(profiles, "ME_ID"));
            out.Leaf(10, QLatin1String("pos"), Column(profiles, "POS"));
            out.Leaf(10, QLatin1String("pl"), Column(profiles, "PL"));
            out.Raw(10, QLatin1String("pt"), Fixed(profiles.value(QStringLiteral("PT")), 6));
            out.Leaf(10, QLatin1String("pr"), Column(profiles, "PR"));
            out.Close(8, QLatin1String("profile"));
        }
        pwts.setParam(QStringLiteral("meid"), measures.value(QStringLiteral("ME_ID")));
        pwts.open();
        while (pwts.next()) {
            out.Open(8, QLatin1String("pwt"), Column(pwts, "PWT_ID"));
            out.Leaf(10, QLatin1String("me_id"), Column(pwts, "ME_ID"));
            out.Leaf(10, QLatin1String("pos"), Column(pwts, "POS"));
            out.Leaf(10, QLatin1String("pa"), Column(pwts, "PA"));
            out.Leaf(10, QLatin1String("pl"), Column(pwts, "PL"));
            out.Raw(10, QLatin1String("pt"), Fixed(pwts.value(QStringLiteral("PT")), 6));
            out.Close(8, QLatin1String("pwt"));
        }
        out.Close(6, QLatin1String("measure"));
    }
}

// The columns of a reading in the order of its elements: the key, the values written as they
// are, the time, the night flag, the remark.
const std::array<const char *, 11> ReadingColumns = {
    "me_id",   "sys",        "dia",       "pulse",     "map",    "ihb",
    "exclude", "ismanually", "date_time", "nightflag", "remarks"};

void WritePeriods(XmlLines &out, FbTransaction &transaction, int paId, XmlFileKind kind)
{
    // Only Recorder and Home reach this point; ABI documents go to WriteMeasures. The two
    // conditions exclude each other, so a period never appears in both kinds of file, and by SQL's
    // rules a NULL device would satisfy neither.
    FbQuery periods(transaction,
                    kind == XmlFileKind::Recorder
                        ? QStringLiteral("select * from periods where (pa_id = :paid) and "
                                         "(device = '3') order by start_date")
                        : QStringLiteral("select * from periods where (pa_id = :paid) and "
                                         "(device <> '3') order by start_date"));
    FbQuery readings(transaction, QStringLiteral("select * from single_measures where pe_id = "
                                                 ":peid order by date_time"));
    periods.setParam(QStringLiteral("paid"), paId);
    periods.open();
    // Filled at the first period and kept for the rest: the statement stays the same, only its
    // parameter changes, so the positions stay valid.
    std::vector<int> columns;
    while (periods.next()) {
        out.Open(6, QLatin1String("period"), Column(periods, "PE_ID"));
        out.Leaf(8, QLatin1String("pa_id"), Column(periods, "PA_ID"));
        out.Leaf(8, QLatin1String("start_date"),
                 DateTimeText(DateTimeOf(periods.value(QStringLiteral("START_DATE")))));
        out.Leaf(8, QLatin1String("end_date"),
                 DateTimeText(DateTimeOf(periods.value(QStringLiteral("END_DATE")))));
        out.Leaf(8, QLatin1String("device"), Column(periods, "DEVICE"));
        // A period stored without its starts gets the ones its readings were flagged by.
        const PeriodStartTimes starts =
            StoredPeriodStarts(Column(periods, "DEVICE"), periods.value(QStringLiteral("DAYSTART")),
                               periods.value(QStringLiteral("NIGHTSTART")));
        // TimeText takes a date-time, so the bare time is given the zero date, which does not show
        // in the result.
        out.Leaf(8, QLatin1String("daystart"), TimeText(QDateTime(ZeroDate(), starts.DayStart)));
        out.Leaf(8, QLatin1String("nightstart"),
                 TimeText(QDateTime(ZeroDate(), starts.NightStart)));

        readings.setParam(QStringLiteral("peid"), periods.value(QStringLiteral("PE_ID")));
        readings.open();
        // The columns by position, looked up once: this runs for every value of every reading.
        if (columns.empty()) {
            // Entry i of columns belongs to entry i of ReadingColumns. The fixed numbers 0, 1 to
            // 7, 8, 9 and 10 below rely on that order, so a column inserted there shifts them.
            for (const char *column : ReadingColumns)
                columns.push_back(readings.fieldIndex(Name(column)));
        }
        while (readings.next()) {
            out.Open(8, QLatin1String("si-measure"), readings.value(columns[0]));
            // Entries 1 to 7, "sys" to "ismanually", whose column names are also their element
            // names.
            for (size_t i = 1; i < 8; ++i)
                out.Value(10, QLatin1String(ReadingColumns[i]), readings.value(columns[i]));
            // Twelve characters in the usual case; the spare room takes the longer text of a year
            // above 9999.
            char digits[16];
            out.Digits(10, QLatin1String("date_time"), digits,
                       DateDigits(DateTimeOf(readings.value(columns[8])), true, digits));
            out.Value(10, QLatin1String("nightflag"), readings.value(columns[9]));
            // The one element here not named like its column: "remarks" is written as
            // "me_remarks".
            out.Remark(10, QLatin1String("me_remarks"), readings.value(columns[10]).toString());
            out.Close(8, QLatin1String("si-measure"));
        }
        out.Close(6, QLatin1String("period"));
    }
}

} // namespace

QByteArray XmlRootName(XmlFileKind kind)
{
    switch (kind) {
    case XmlFileKind::Abi:
        return "dral-abi";
    case XmlFileKind::Recorder:
        return "dral-8617";
    // Leaves the switch for the return at the end, so that the function has a result on every path
    // while the switch still names each kind.
    case XmlFileKind::Home:
        break;
    }
    return "dral-velun";
}

QString FolderOfPath(const QString &path)
{
    // Both separators count, even mixed in one path, and the later one wins: "C:\data/out.xml"
    // gives "C:\data/". Without any, both searches yield -1 and the folder is empty.
    const qsizetype last =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return last < 0 ? QString() : path.left(last + 1);
}

QString SafeFileNamePart(const QString &text)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString result = text;
    // One character for one, so the length stays: "12/34:5" becomes "12_34_5". Letters outside
    // ASCII are kept.
    for (QChar &ch : result) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F || forbidden.contains(ch))
            ch = QLatin1Char('_');
    }
    return result;
}

QString XmlExportFileName(const QString &folder, XmlFileKind kind, const QString &patientNo)
{
    const QString prefix = kind == XmlFileKind::Abi        ? QStringLiteral("abi_")
                           : kind == XmlFileKind::Recorder ? QStringLiteral("8617_")
                                                           : QStringLiteral("velun_");
    QString path = folder;
    // An empty folder gets no separator, which would otherwise turn a relative name into one at
    // the root. The folder "C:/out" with the ABI patient number "12/3" gives
    // "C:/out/abi_12_3.xml".
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    // Only the patient number is cleaned; the folder has to keep its separators and its drive
    // colon.
    return path + prefix + SafeFileNamePart(patientNo) + QStringLiteral(".xml");
}

namespace
{

// The patient with that PA_ID, its row current; XmlExportError when there is none.
void OpenPatient(FbQuery &patient, int paId)
{
    patient.setParam(QStringLiteral("paid"), paId);
    patient.open();
    // The row stays current after this call, and WritePatient reads its columns from there.
    if (!patient.next())
        throw XmlExportError(
            QStringLiteral("Der Patient %1 ist nicht vorhanden.").arg(paId).toStdString());
}

void WriteDocument(XmlLines &out, FbTransaction &transaction, const FbQuery &patient, int paId,
                   XmlFileKind kind)
{
    // The encoding named here has to agree with the code page XmlLines::Text encodes to.
    out.Line(QLatin1String("<?xml version=\"1.0\" encoding=\"windows-1252\" ?>"));
    const QByteArray root = XmlRootName(kind);
    // The joined bytes are a temporary that lives to the end of the statement; that is long
    // enough, as Line copies them into the buffer.
    out.Line(QLatin1String("<" + root + ">"));
    if (kind == XmlFileKind::Abi)
        out.Line(QLatin1String("    <schema_version id=\"42\"></schema_version>"));
    WritePatient(out, patient);
    if (kind == XmlFileKind::Abi)
        WriteMeasures(out, transaction, paId);
    else
        WritePeriods(out, transaction, paId, kind);
    out.Close(4, QLatin1String("patient"));
    out.Close(0, QLatin1String(root));
}

[[noreturn]] void WriteFailed(const QString &fileName, const QString &reason)
{
    // Both texts are filled in by one arg call, so a "%2" inside a file name is not taken for the
    // place of the reason.
    throw XmlExportError(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden: %2")
                             .arg(fileName, reason)
                             .toStdString());
}

} // namespace

QByteArray PatientXml(FbTransaction &transaction, int paId, XmlFileKind kind)
{
    FbQuery patient(transaction, QStringLiteral("select * from patients where pa_id = :paid"));
    OpenPatient(patient, paId);
    // Without a sink the buffer grows until it holds the whole document.
    XmlLines out;
    WriteDocument(out, transaction, patient, paId, kind);
    return out.Bytes();
}

void WritePatientXmlFile(const QString &fileName, FbTransaction &transaction, int paId,
                         XmlFileKind kind)
{
    FbQuery patient(transaction, QStringLiteral("select * from patients where pa_id = :paid"));
    // Comes before the file is opened, so an unknown patient ends the export without touching the
    // target.
    OpenPatient(patient, paId);
    // Cancelled by its destructor on every way out but the commit: the file stays as it was.
    SafeFileWriter file(fileName);
    if (!file.open())
        WriteFailed(fileName, file.errorString());
    // The lambda holds references to file and fileName; file is declared before out and therefore
    // outlives it, also when an exception unwinds.
    XmlLines out([&file, &fileName](const char *data, qsizetype size) {
        // fromRawData does not copy: the array points into the buffer of XmlLines, which is filled
        // anew after the sink returns. A failed write throws through WriteDocument and so ends the
        // reading of the database too.
        if (!file.write(QByteArray::fromRawData(data, size)))
            WriteFailed(fileName, file.errorString());
        file.startWriteBack();
    });
    WriteDocument(out, transaction, patient, paId, kind);
    // Hands over what is left in the buffer, which for a small patient is the entire document;
    // only then may the file be committed.
    out.Finish();
    if (!file.commit())
        WriteFailed(fileName, file.errorString());
}

void WriteXmlFile(const QString &fileName, const QByteArray &content)
{
    // For content that is complete already, such as the result of PatientXml; a failure is
    // reported in the same words as on the buffered way.
    QString reason;
    if (!WriteFileSafely(fileName, content, &reason))
        WriteFailed(fileName, reason);
}
