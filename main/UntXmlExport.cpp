/*
 * Builds one patient's data as an indented XML text in Windows-1252 bytes and writes such bytes to
 * disk. PatientXml reads the patient row, then passes one TXmlLines buffer to WritePatient and, by
 * file kind, to WriteMeasures or WritePeriods, which append to it in document order. The patient
 * element stays open across these calls, so their order fixes the nesting. The document is
 * complete in memory before WriteXmlFile gets it; a missing patient or a failed write ends in
 * EXmlExportError.
 */
#include "UntXmlExport.h"

#include "FbQuery.h"
#include "FbTransaction.h"
#include "PeriodStarts.h"
#include "QelDateTime.h"
#include "QelStrings.h"
#include "QelXmlBaum.h"
#include "SafeFileWriter.h"

#include <QDateTime>
#include <QVariant>

#include <algorithm>
#include <array>

namespace
{

const QString CrLf = QStringLiteral("\r\n");

// The four cuff positions of an ABI measurement, in the order of the file.
const std::array<const char *, 4> Positions = {"left_top", "right_top", "left_bottom",
                                               "right_bottom"};

// A date-time column; NULL is the date-time value 0 (30 December 1899, 00:00).
QDateTime DateTimeOf(const QVariant &value)
{
    // A NULL column can still carry the QDateTime type, so validity is tested as well: an invalid
    // value falls through to the zero date-time at the end.
    if (value.metaType().id() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime();
    if (value.metaType().id() == QMetaType::QDate && value.toDate().isValid())
        return QDateTime(value.toDate(), QTime(0, 0));
    return QDateTime(ZeroDate(), QTime(0, 0));
}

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

QString DateTimeText(const QDateTime &when) // yyyymmddhhnn
{
    return DateText(when) + TimeText(when);
}

QString Fixed(const QVariant &value, int decimals)
{
    return FloatToTextFixed(decimals, QLatin1Char('.'), QChar(), value.toDouble());
}

// The lines of the document, one element or tag per line.
class TXmlLines
{
public:
    void Line(const QString &line) { FText += line + CrLf; }

    // The class keeps no stack of open elements, so each call needs a later Close with the same
    // indent and name. Only the id is escaped, not the name.
    void Open(int indent, const QString &name, const QString &id)
    {
        Line(Spaces(indent) + QLatin1Char('<') + name + QStringLiteral(" id=\"") + XmlEscape(id) +
             QStringLiteral("\">"));
    }
    void Close(int indent, const QString &name)
    {
        Line(Spaces(indent) + QStringLiteral("</") + name + QLatin1Char('>'));
    }
    // A leaf with a text value (escaped).
    void Leaf(int indent, const QString &name, const QString &value)
    {
        Raw(indent, name, XmlEscape(value));
    }
    // A leaf with a number formatted with decimals (nothing to escape).
    void Raw(int indent, const QString &name, const QString &value)
    {
        // The value goes in unescaped, so text from the database has to come through Leaf, which
        // escapes it first.
        Line(Spaces(indent) + QLatin1Char('<') + name + QLatin1Char('>') + value +
             QStringLiteral("</") + name + QLatin1Char('>'));
    }
    // A remark keeps its whitespace and line breaks.
    void Remark(int indent, const QString &name, const QString &value)
    {
        Line(Spaces(indent) + QLatin1Char('<') + name + QStringLiteral(" xml:space=\"preserve\">") +
             XmlEscape(value) + QStringLiteral("</") + name + QLatin1Char('>'));
    }

    // The encoding has to agree with the windows-1252 declaration that PatientXml writes as the
    // first line; change both together.
    QByteArray Bytes() const { return EncodeXmlText(FText, xeWin1252); }

private:
    QString FText;
};

QString Column(const FbQuery &q, const char *column)
{
    return q.value(QString::fromLatin1(column)).toString();
}

QString Name(const char *name)
{
    return QString::fromLatin1(name);
}

// Reads the row on which the query already stands, so next must have succeeded before. The patient
// element is left open: the measures or periods become its children, and PatientXml closes it.
void WritePatient(TXmlLines &out, const FbQuery &p)
{
    out.Open(4, QStringLiteral("patient"), Column(p, "PA_ID"));
    out.Leaf(6, QStringLiteral("pa_no"), Column(p, "PA_NO"));
    out.Leaf(6, QStringLiteral("pa_name"), Column(p, "NAME"));
    out.Leaf(6, QStringLiteral("pa_prename"), Column(p, "PRENAME"));
    out.Leaf(6, QStringLiteral("pa_gender"), Column(p, "SEX"));
    // A birth date is written only when its day number (days since 30 December 1899) is above 1.
    const QDateTime birth = DateTimeOf(p.value(QStringLiteral("DATE_OF_BIRTH")));
    // NULL gives 0 days and 31 December 1899 gives 1, so both are left out; 1 January 1900 gives 2
    // and is written as 19000101. Earlier dates give negative counts and are left out as well.
    if (ZeroDate().daysTo(birth.date()) > 1)
        out.Leaf(6, QStringLiteral("pa_birthday"), DateText(birth));
    out.Leaf(6, QStringLiteral("pa_insurance_no"), Column(p, "INSURANCE_NO"));
    out.Raw(6, QStringLiteral("pa_size"), Fixed(p.value(QStringLiteral("PA_SIZE")), 2));
    out.Raw(6, QStringLiteral("pa_weight"), Fixed(p.value(QStringLiteral("WEIGHT")), 2));
    out.Leaf(6, QStringLiteral("pa_street"), Column(p, "STREET"));
    out.Leaf(6, QStringLiteral("pa_zip"), Column(p, "PLZ"));
    out.Leaf(6, QStringLiteral("pa_city"), Column(p, "CITY"));
    out.Remark(6, QStringLiteral("pa_remarks"), Column(p, "REMARKS"));
}

// Writes the measures in order of date_pre, each with its profiles first and its pwts after them.
// The two child queries are built once and opened again for each measure with a new meid.
void WriteMeasures(TXmlLines &out, FbTransaction &transaction, int paId)
{
    FbQuery measures(
        transaction,
        QStringLiteral("select * from measures where pa_id = :paid order by date_pre"));
    FbQuery profiles(transaction, QStringLiteral("select * from osz_profiles where me_id = :meid "
                                                 "order by pr_id"));
    FbQuery pwts(transaction,
                 QStringLiteral("select * from pwts where me_id = :meid order by pwt_id"));
    measures.setParam(QStringLiteral("paid"), paId);
    measures.open();
    while (measures.next()) {
        const QString meId = Column(measures, "ME_ID");
        out.Open(6, QStringLiteral("measure"), meId);
        out.Leaf(8, QStringLiteral("pa_id"), Column(measures, "PA_ID"));
        const QDateTime taken = DateTimeOf(measures.value(QStringLiteral("DATE_PRE")));
        out.Leaf(8, QStringLiteral("date_pre"), DateText(taken));
        out.Leaf(8, QStringLiteral("time"), TimeText(taken));
        // Each suffix yields six names that serve as both column and element name: for left_top,
        // sys_left_top, dia_left_top, puls_left_top, arrhythm_left_top, osz_factor_left_top and
        // mad_left_top. Renaming one here therefore changes the query lookup and the file format
        // together.
        for (const char *position : Positions) {
            const QString suffix = Name(position);
            for (const char *value : {"sys_", "dia_", "puls_", "arrhythm_"}) {
                const QString name = Name(value) + suffix;
                out.Leaf(8, name, measures.value(name).toString());
            }
            const QString factor = QStringLiteral("osz_factor_") + suffix;
            out.Raw(8, factor, Fixed(measures.value(factor), 6));
            const QString mad = QStringLiteral("mad_") + suffix;
            out.Leaf(8, mad, measures.value(mad).toString());
        }
        for (const char *value : {"bapwv_r", "bapwv_l", "cfpwv", "current_pa_size"})
            out.Raw(8, Name(value), Fixed(measures.value(Name(value)), 6));
        out.Remark(8, QStringLiteral("remarks"), Column(measures, "REMARKS"));

        // The key is bound as the variant from the row, not as the text in meId, and is set before
        // each open.
        profiles.setParam(QStringLiteral("meid"), measures.value(QStringLiteral("ME_ID")));
        profiles.open();
        while (profiles.next()) {
            out.Open(8, QStringLiteral("profile"), Column(profiles, "PR_ID"));
            out.Leaf(10, QStringLiteral("me_id"), Column(profiles, "ME_ID"));
            out.Leaf(10, QStringLiteral("pos"), Column(profiles, "POS"));
            out.Leaf(10, QStringLiteral("pl"), Column(profiles, "PL"));
            out.Raw(10, QStringLiteral("pt"), Fixed(profiles.value(QStringLiteral("PT")), 6));
            out.Leaf(10, QStringLiteral("pr"), Column(profiles, "PR"));
            out.Close(8, QStringLiteral("profile"));
        }
        pwts.setParam(QStringLiteral("meid"), measures.value(QStringLiteral("ME_ID")));
        pwts.open();
        while (pwts.next()) {
            out.Open(8, QStringLiteral("pwt"), Column(pwts, "PWT_ID"));
            out.Leaf(10, QStringLiteral("me_id"), Column(pwts, "ME_ID"));
            out.Leaf(10, QStringLiteral("pos"), Column(pwts, "POS"));
            out.Leaf(10, QStringLiteral("pa"), Column(pwts, "PA"));
            out.Leaf(10, QStringLiteral("pl"), Column(pwts, "PL"));
            out.Raw(10, QStringLiteral("pt"), Fixed(pwts.value(QStringLiteral("PT")), 6));
            out.Close(8, QStringLiteral("pwt"));
        }
        out.Close(6, QStringLiteral("measure"));
    }
}

// Splits the periods by device: Recorder takes device 3, the other kinds take the rest. PatientXml
// calls this only when the kind is not Abi. In SQL a NULL device satisfies neither condition, so
// such a period is written for no kind.
void WritePeriods(TXmlLines &out, FbTransaction &transaction, int paId, TXmlFileKind kind)
{
    FbQuery periods(transaction,
                    kind == TXmlFileKind::Recorder
                        ? QStringLiteral("select * from periods where (pa_id = :paid) and "
                                         "(device = '3') order by start_date")
                        : QStringLiteral("select * from periods where (pa_id = :paid) and "
                                         "(device <> '3') order by start_date"));
    FbQuery readings(transaction, QStringLiteral("select * from single_measures where pe_id = "
                                                 ":peid order by date_time"));
    periods.setParam(QStringLiteral("paid"), paId);
    periods.open();
    while (periods.next()) {
        out.Open(6, QStringLiteral("period"), Column(periods, "PE_ID"));
        out.Leaf(8, QStringLiteral("pa_id"), Column(periods, "PA_ID"));
        out.Leaf(8, QStringLiteral("start_date"),
                 DateTimeText(DateTimeOf(periods.value(QStringLiteral("START_DATE")))));
        out.Leaf(8, QStringLiteral("end_date"),
                 DateTimeText(DateTimeOf(periods.value(QStringLiteral("END_DATE")))));
        out.Leaf(8, QStringLiteral("device"), Column(periods, "DEVICE"));
        // A period stored without its starts gets the ones its readings were flagged by.
        const PeriodStartTimes starts =
            StoredPeriodStarts(Column(periods, "DEVICE"), periods.value(QStringLiteral("DAYSTART")),
                               periods.value(QStringLiteral("NIGHTSTART")));
        // TimeText takes a date-time, so the bare time is joined to a day that is never written;
        // only hours and minutes reach the file, such as 2200 for 22:00.
        out.Leaf(8, QStringLiteral("daystart"), TimeText(QDateTime(ZeroDate(), starts.DayStart)));
        out.Leaf(8, QStringLiteral("nightstart"),
                 TimeText(QDateTime(ZeroDate(), starts.NightStart)));

        readings.setParam(QStringLiteral("peid"), periods.value(QStringLiteral("PE_ID")));
        readings.open();
        while (readings.next()) {
            out.Open(8, QStringLiteral("si-measure"), Column(readings, "ME_ID"));
            for (const char *column :
                 {"sys", "dia", "pulse", "map", "ihb", "exclude", "ismanually"})
                out.Leaf(10, Name(column), readings.value(Name(column)).toString());
            out.Leaf(10, QStringLiteral("date_time"),
                     DateTimeText(DateTimeOf(readings.value(QStringLiteral("DATE_TIME")))));
            out.Leaf(10, QStringLiteral("nightflag"), Column(readings, "NIGHTFLAG"));
            out.Remark(10, QStringLiteral("me_remarks"), Column(readings, "REMARKS"));
            out.Close(8, QStringLiteral("si-measure"));
        }
        out.Close(6, QStringLiteral("period"));
    }
}

} // namespace

// Home and any value outside the three cases share the last return, so a root name always comes
// back. Without a default label, compilers can warn when a new kind is not handled.
QByteArray XmlRootName(TXmlFileKind kind)
{
    switch (kind) {
    case TXmlFileKind::Abi:
        return "dral-abi";
    case TXmlFileKind::Recorder:
        return "dral-8617";
    case TXmlFileKind::Home:
        break;
    }
    return "dral-velun";
}

// Accepts both separator styles and cuts after the rightmost one, keeping it: C:\data\a.xml gives
// C:\data\, and a bare file name gives an empty text. XmlExportFileName takes both results without
// adding a slash.
QString FolderOfPath(const QString &path)
{
    const qsizetype last =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return last < 0 ? QString() : path.left(last + 1);
}

// Replaces separators, the other listed characters and control characters one for one by an
// underscore, so a slash in a patient number does not start a new folder: 12/3 becomes 12_3.
QString SafeFileNamePart(const QString &text)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString result = text;
    for (QChar &ch : result) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F || forbidden.contains(ch))
            ch = QLatin1Char('_');
    }
    return result;
}

// Only the patient number passes through SafeFileNamePart; the folder is used as given, with a
// slash added when it ends in neither separator. Folder out, kind Recorder and number 12/3 give
// out/8617_12_3.xml. An empty folder gives a bare file name.
QString XmlExportFileName(const QString &folder, TXmlFileKind kind, const QString &patientNo)
{
    const QString prefix = kind == TXmlFileKind::Abi        ? QStringLiteral("abi_")
                           : kind == TXmlFileKind::Recorder ? QStringLiteral("8617_")
                                                            : QStringLiteral("velun_");
    QString path = folder;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    return path + prefix + SafeFileNamePart(patientNo) + QStringLiteral(".xml");
}

QByteArray PatientXml(FbTransaction &transaction, int paId, TXmlFileKind kind)
{
    FbQuery patient(transaction, QStringLiteral("select * from patients where pa_id = :paid"));
    patient.setParam(QStringLiteral("paid"), paId);
    patient.open();
    if (!patient.next())
        throw EXmlExportError(
            QStringLiteral("Der Patient %1 ist nicht vorhanden.").arg(paId).toStdString());

    TXmlLines out;
    out.Line(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1252\" ?>"));
    const QString root = QString::fromLatin1(XmlRootName(kind));
    out.Line(QLatin1Char('<') + root + QLatin1Char('>'));
    if (kind == TXmlFileKind::Abi)
        out.Line(QStringLiteral("    <schema_version id=\"42\"></schema_version>"));
    WritePatient(out, patient);
    if (kind == TXmlFileKind::Abi)
        WriteMeasures(out, transaction, paId);
    else
        WritePeriods(out, transaction, paId, kind);
    // Ends the element that WritePatient opened, with the same indent of 4; only then may the root
    // close.
    out.Close(4, QStringLiteral("patient"));
    out.Close(0, root);
    return out.Bytes();
}

void WriteXmlFile(const QString &fileName, const QByteArray &content)
{
    QString reason;
    // The two-argument form of arg fills both places in one pass, so a %2 inside the file name is
    // not taken for a placeholder.
    if (!WriteFileSafely(fileName, content, &reason))
        throw EXmlExportError(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden: %2")
                                  .arg(fileName, reason)
                                  .toStdString());
}
