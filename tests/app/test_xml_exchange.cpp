// Patient XML export and import without a window, on embedded databases: the exported bytes
// against hand-written files, the import of those files and of files other tools made, the
// user's choices for an existing patient number, and the velocities of older files.
#include "test_xml_support.h"

#include "DatePicture.h"
#include "PatientXmlExport.h"
#include "PatientXmlImport.h"
#include "SafeFileWriter.h"
#include "StringUtils.h"
#include "TempDatabase.h"
#include "XmlTree.h"

#include <QDir>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <sys/stat.h>

namespace
{

// Each call opens its own transaction for the one export, so a later export in the same test
// starts from a new one. An unknown patient id surfaces as XmlExportError, which the test with
// patient 99 relies on.
QByteArray Export(FbDatabase &db, int paId, XmlFileKind kind)
{
    FbTransaction tr(db, FbIsolation::ReadCommitted);
    return PatientXml(tr, paId, kind);
}

// Loads a complete document into a new tree. No element name is given to the constructor; after
// loading, root->m_name holds the name found in the document, which Import passes on. The XmlNode
// pointers the tests take from the tree last only as long as the returned unique_ptr.
std::unique_ptr<XmlTree> Tree(const QByteArray &document)
{
    auto tree = std::make_unique<XmlTree>(QByteArray(), xeWin1252);
    tree->LoadFromBytes(document);
    return tree;
}

// Stands in for the user: gives preset answers and records each question about an existing number.
// A test sets Choice and NextNumber before the import and reads Asked afterwards, both for the
// data shown to the user and for the number of times the question came.
class ScriptedQuestions : public XmlImportQuestions
{
public:
    XmlImportChoice AskExisting(const QString &patientNo, const PatData &existing) override
    {
        // One entry per question, such as "1001 Müller W": the file's number, then name and sex as
        // the database holds them.
        Asked << patientNo + QLatin1Char(' ') + existing.Name + QLatin1Char(' ') + existing.Sex;
        return Choice;
    }
    // The number is handed over as it stands; "00001003" ends up as patient number "1003-B". An
    // empty one means that no number is free, and the import then returns false.
    QString NextPatientNoB() override { return NextNumber; }

    // Cancel is the default, so a test that meets an existing number without having chosen an
    // answer gets false from the import instead of changed data.
    XmlImportChoice Choice = XmlImportChoice::Cancel;
    QString NextNumber = QStringLiteral("00001003");
    QStringList Asked;
};

// Imports the document as the main window does, read while it is stored; the import's result.
bool Import(FbDatabase &db, const QByteArray &document, ScriptedQuestions &questions)
{
    XmlPatientImport import(db, questions);
    // The expected root name is read from the document itself, so this helper cannot test a wrong
    // one. The temporary tree lives until the end of the full expression, which keeps m_name valid
    // during the whole import.
    return import.ImportXmlDocument(document, Tree(document)->root->m_name);
}

// For imports in which no question is expected: the questions object is local, so what it was
// asked is lost, and an existing number would cancel the import.
bool Import(FbDatabase &db, const QByteArray &document)
{
    ScriptedQuestions questions;
    return Import(db, document, questions);
}

// The patient 8 ("1002") with a recorder period 41 of `count` readings a minute apart and a
// later period 42 of 20, some with remarks that need escaping and the code page: files of several
// hundred kilobytes whose first period is read long before the end.
void AddLongPeriodPatient(FbDatabase &db, int count)
{
    // The patient and both periods go in before the readings, which refer to them by pe_id. The
    // key 8 is the one the tests pass to Export.
    XmlExec(db, QStringLiteral("insert into patients (pa_id, pa_no, name) values "
                               "(8, '1002', 'Schulz')"));
    AddPeriod(db, 41, "3", "2024-05-01T10:00:00", "2024-05-03T09:30:00", At("1899-12-30T07:00:00"),
              At("1899-12-30T22:00:00"));
    AddPeriod(db, 42, "3", "2024-06-01T10:00:00", "2024-06-01T10:19:00", At("1899-12-30T07:00:00"),
              At("1899-12-30T22:00:00"));
    // The loop runs inside the database as one statement, so thousands of rows need no round trip
    // each. The values depend on :i alone: reading 97, for example, has sys 147, pulse 60, exclude
    // 1 and a remark with markup characters and umlauts, while reading 100 has sys 100 and no
    // pulse.
    const QString readings = QStringLiteral(
        "execute block (pe integer = :pe, first integer = :first, n integer = :n, "
        "s timestamp = :s) as declare i integer = 0; begin while (i < n) do begin "
        "insert into single_measures (me_id, pe_id, sys, dia, pulse, map, ihb, exclude, remarks, "
        "ismanually, date_time, nightflag) values (:first + :i, :pe, 100 + mod(:i, 50), 70, "
        "iif(mod(:i, 5) = 0, null, 60), 80, 0, mod(:i, 2), iif(mod(:i, 97) = 0, "
        "'Nr. ' || :i || ' <&> \u00e4\u00df', null), 0, dateadd(:i minute to :s), 0); "
        "i = i + 1; end end");
    // The last reading lies count - 1 minutes after the start. The period's end is 2850 minutes
    // after it, so 2000 readings still fall inside.
    XmlExec(db, readings,
            {{QStringLiteral("pe"), 41},
             {QStringLiteral("first"), 1},
             {QStringLiteral("n"), count},
             {QStringLiteral("s"), At("2024-05-01T10:00:00")}});
    // Keys continue at count + 1, because the first period took 1 to count and me_id must not
    // repeat. Twenty readings from 10:00 fill the period exactly to its end at 10:19.
    XmlExec(db, readings,
            {{QStringLiteral("pe"), 42},
             {QStringLiteral("first"), count + 1},
             {QStringLiteral("n"), 20},
             {QStringLiteral("s"), At("2024-06-01T10:00:00")}});
}

// Reads with a transaction opened for this one query, after the import under test has returned, so
// it shows what the import left in the database and not what it had in progress.
QVariant Value(FbDatabase &db, const QString &sql)
{
    FbTransaction tr(db, FbIsolation::ReadCommitted);
    return FbSelectValue(tr, sql);
}

} // namespace

// ---- export -------------------------------------------------------------------------------------

TEST(XmlExport, AbiFileIsTheHandWrittenOne)
{
    TempDatabase temp;
    AddAbiPatient(temp.db());
    const QByteArray written = Export(temp.db(), 7, XmlFileKind::Abi);
    // Both sides become std::string because gtest then prints a mismatch as text. The comparison
    // is byte for byte, so indentation, line ends and code page count too.
    EXPECT_EQ(written.toStdString(), XmlFixture("abi_1001.xml").toStdString());
    // With --noout xmllint prints nothing for a well-formed document, so empty output is the
    // success case.
    EXPECT_EQ(Xmllint({QStringLiteral("--noout")}, written), QByteArray());
}

TEST(XmlExport, RecorderFileIsTheHandWrittenOne)
{
    TempDatabase temp;
    AddPeriodPatient(temp.db());
    // The patient also has periods 43 and 44 from other devices. The recorder file must leave them
    // out, or it would differ from the fixture.
    const QByteArray written = Export(temp.db(), 8, XmlFileKind::Recorder);
    EXPECT_EQ(written.toStdString(), XmlFixture("8617_1002.xml").toStdString());
    EXPECT_EQ(Xmllint({QStringLiteral("--noout")}, written), QByteArray());
}

TEST(XmlExport, HomeFileHoldsEveryPeriodButTheRecorders)
{
    TempDatabase temp;
    AddPeriodPatient(temp.db());
    const QByteArray written = Export(temp.db(), 8, XmlFileKind::Home);
    EXPECT_EQ(Xmllint({QStringLiteral("--noout")}, written), QByteArray());
    const auto tree = Tree(written);
    EXPECT_EQ(tree->root->m_name, "dral-velun");
    // The ABI document carries a schema_version element; the home document must not.
    EXPECT_EQ(XmlTree::FindChild(tree->root, "schema_version"), nullptr);
    const XmlNode *patient = XmlTree::FindChild(tree->root, "patient");
    ASSERT_NE(patient, nullptr);
    QStringList periods;
    // The third argument of FindChild counts matching children from 1, and a null result after the
    // last one ends the loop. Each entry joins the id attribute and the device text, "44:2" for
    // example; a period without a device would show as "?".
    for (int n = 1; const XmlNode *period = XmlTree::FindChild(patient, "period", n); ++n)
        periods << XmlTree::FindAttribute(period->Attributes, "id")->m_value + ":" +
                       XmlTree::GetChildText(period, "device", "?");
    // In the order of their start: the older model's period of 2023 first.
    EXPECT_EQ(periods, (QStringList{QStringLiteral("44:2"), QStringLiteral("43:C")}));
}

// "id:daystart-nightstart" of every period of the document, read with Qt's stream reader.
static QStringList PeriodStarts(const QByteArray &document)
{
    // Qt's reader is used here instead of XmlTree, so the project's own parser cannot hide a fault
    // in the exported text.
    QStringList periods;
    QXmlStreamReader reader(document);
    // Both are carried from one element to the next until nightstart completes the entry. This
    // needs daystart to come before nightstart within a period; otherwise an entry would show the
    // day start of the period before.
    QString id, day;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("period"))
            id = reader.attributes().value(QLatin1String("id")).toString();
        else if (reader.name() == QLatin1String("daystart"))
            day = reader.readElementText();
        else if (reader.name() == QLatin1String("nightstart"))
            periods << id + QLatin1Char(':') + day + QLatin1Char('-') + reader.readElementText();
    }
    // atEnd() is also true after a parse error, so without this check a broken document would
    // merely look like one with fewer periods.
    EXPECT_FALSE(reader.hasError()) << qPrintable(reader.errorString());
    return periods;
}

TEST(XmlExport, PeriodsWithoutStartTimesNameTheTimesTheirReadingsWereFlaggedBy)
{
    TempDatabase temp;
    AddPeriodPatient(temp.db());
    // 41 has its own starts; 42 (24-hour) and 44 (older recorder) have none: the night-flag rule
    // took both as 00:00; 43 (home) has none: home readings are split at noon.
    EXPECT_EQ(PeriodStarts(Export(temp.db(), 8, XmlFileKind::Recorder)),
              (QStringList{"41:0700-2200", "42:0000-0000"}));
    EXPECT_EQ(PeriodStarts(Export(temp.db(), 8, XmlFileKind::Home)),
              (QStringList{"44:0000-0000", "43:0000-1200"}));
}

TEST(XmlExport, PatientWithoutMeasurementsHasItsOwnElementsOnly)
{
    TempDatabase temp;
    XmlExec(temp.db(), QStringLiteral("insert into patients (pa_id, pa_no, name, date_of_birth) "
                                      "values (3, '77', 'Ohne', '1899-12-31')"));
    const QByteArray written = Export(temp.db(), 3, XmlFileKind::Abi);
    const auto tree = Tree(written);
    const XmlNode *patient = XmlTree::FindChild(tree->root, "patient");
    ASSERT_NE(patient, nullptr);
    // A birth date of 31 December 1899 (day number 1) is left out like a missing one.
    EXPECT_EQ(patient->Count(), 11);
    EXPECT_EQ(XmlTree::FindChild(patient, "pa_birthday"), nullptr);
    // A patient who does not exist is an error, not a document without a patient element.
    EXPECT_THROW(Export(temp.db(), 99, XmlFileKind::Abi), XmlExportError);
}

TEST(XmlExport, FileNamesStayInTheirFolder)
{
    // A missing slash after the folder is added. Separators and the other characters unfit for a
    // file name become one underscore each: after the "c" of the last case seven such characters,
    // the line break included, give seven underscores. Dots stay, which does no harm once no slash
    // is left to make ".." a folder of its own.
    const struct {
        QString Folder;
        XmlFileKind Kind;
        QString Number;
        QString Expected;
    } cases[] = {
        {QStringLiteral("/x/"), XmlFileKind::Abi, QStringLiteral("1001"),
         QStringLiteral("/x/abi_1001.xml")},
        {QStringLiteral("/x"), XmlFileKind::Recorder, QStringLiteral("12-B"),
         QStringLiteral("/x/8617_12-B.xml")},
        {QStringLiteral("/x/"), XmlFileKind::Home, QStringLiteral("../../etc/cron"),
         QStringLiteral("/x/velun_.._.._etc_cron.xml")},
        {QStringLiteral("/x/"), XmlFileKind::Abi, QStringLiteral("a\\b:c*?\"<>|\n"),
         QStringLiteral("/x/abi_a_b_c_______.xml")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(XmlExportFileName(c.Folder, c.Kind, c.Number), c.Expected);
    // The folder keeps its closing separator, so a file name can be appended directly. Slash and
    // backslash both count whatever the platform, and a bare file name gives an empty folder.
    EXPECT_EQ(FolderOfPath(QStringLiteral("/gdt/out/ostrel.gdt")), QStringLiteral("/gdt/out/"));
    EXPECT_EQ(FolderOfPath(QStringLiteral("C:\\gdt\\ostrel.gdt")), QStringLiteral("C:\\gdt\\"));
    EXPECT_EQ(FolderOfPath(QStringLiteral("ostrel.gdt")), QString());
}

TEST(XmlExport, SecondWriteReplacesTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("abi_1.xml"));
    // The first text is longer on purpose: if the second write went over the old file without
    // shortening it, the tail of the first would remain and show in the comparison.
    WriteXmlFile(file, "first, and longer than the second");
    WriteXmlFile(file, "second");
    EXPECT_EQ(ReadFileBytes(file), "second");
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"abi_1.xml"});
}

TEST(XmlExport, FailedWriteKeepsTheEarlierFileAndSaysSo)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/abi_1.xml");
    // The earlier export has to exist before the folder is closed to writing, since the test is
    // about what happens to it.
    WriteXmlFile(file, "earlier export");
    // A folder nothing may be written into: by its permissions, or for root by the immutable
    // attribute.
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    // Remembers which of the two ways was used, because the attribute has to be taken off again
    // before the permissions can change.
    bool immutable = false;
    // Root ignores the permission bits, so a trial file tells whether they hold. If it can be
    // opened they do not, and the attribute is needed. The trial file is removed at once, or it
    // would appear in the folder listing at the end.
    if (QFile probe(folder + QStringLiteral("/probe")); probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        immutable =
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) == 0;
        // The attribute can be refused by the file system or for lack of rights. The permissions
        // are restored before the skip, so that the temporary folder can be deleted.
        if (!immutable) {
            ::chmod(QFile::encodeName(folder).constData(), 0755);
            GTEST_SKIP() << "no way to make a folder unwritable here";
        }
    }
    // EXPECT and not ASSERT: a failure here must not leave the test before the folder is made
    // writable again.
    EXPECT_THROW(WriteXmlFile(file, "new export"), XmlExportError);
    // The attribute goes first, since the mode of an immutable folder cannot be changed; after
    // that the chmod works and the temporary folder can be removed.
    if (immutable)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(ReadFileBytes(file), "earlier export");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"abi_1.xml"});
}

// The file written while the rows are read holds the document byte for byte, also where it is
// larger than what is gathered before each write; a missing patient or a failing disk leaves the
// earlier file as it was.
TEST(XmlExport, FileWrittenWhileReadIsTheDocumentAndFailuresKeepTheEarlierOne)
{
    TempDatabase temp;
    // Enough readings for several writes.
    AddLongPeriodPatient(temp.db(), 2000);
    const QByteArray document = Export(temp.db(), 8, XmlFileKind::Recorder);
    // Guards the premise of the test: the document must exceed 786432 bytes, or it might be too
    // small to need several writes.
    ASSERT_GT(document.size(), 3 * 256 * 1024);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("8617_1002.xml"));
    {
        // The block ends the transaction before the file is examined, so the file must be complete
        // without it.
        FbTransaction tr(temp.db(), FbIsolation::ReadCommitted);
        WritePatientXmlFile(file, tr, 8, XmlFileKind::Recorder);
    }
    // Compared inside EXPECT_TRUE so that a mismatch does not print two documents of this size.
    EXPECT_TRUE(ReadFileBytes(file) == document);
    EXPECT_EQ(Xmllint({QStringLiteral("--noout")}, ReadFileBytes(file)), QByteArray());

    // One transaction serves both failing exports, so the first failure must leave it usable for
    // the second.
    FbTransaction tr(temp.db(), FbIsolation::ReadCommitted);
    EXPECT_THROW(WritePatientXmlFile(file, tr, 99, XmlFileKind::Recorder), XmlExportError);
    // Changes every reading, so that an export that did get through would differ from the earlier
    // file. Read committed lets the open transaction see the change.
    XmlExec(temp.db(), QStringLiteral("update single_measures set sys = 0"));
    // Makes writes below this folder fail as on a failing disk. The setting belongs to no object
    // and outlives the test, so it has to be reset as soon as the failing call is done.
    SafeFileWriterFailWritesUnder(dir.path());
    EXPECT_THROW(WritePatientXmlFile(file, tr, 8, XmlFileKind::Recorder), XmlExportError);
    SafeFileWriterFailWritesUnder(QString());
    EXPECT_TRUE(ReadFileBytes(file) == document);
    // Hidden files are listed as well, so a half-written temporary file under a dot name would be
    // noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"8617_1002.xml"});
}

// ---- texts of the file --------------------------------------------------------------------------

TEST(XmlImportTexts, DatesAndTimesByCharacterPositions)
{
    // Year, month and day are taken from positions 0, 4 and 6. A missing month or day counts as 1,
    // so "202407" is 1 July 2024.
    EXPECT_EQ(XmlDate(QStringLiteral("20240229")), QDate(2024, 2, 29));
    EXPECT_EQ(XmlDate(QStringLiteral("2024")), QDate(2024, 1, 1));
    EXPECT_EQ(XmlDate(QStringLiteral("202407")), QDate(2024, 7, 1));
    // A missing or zero year lies before the database's calendar.
    EXPECT_FALSE(XmlDate(QString()).isValid());
    EXPECT_FALSE(XmlDate(QStringLiteral("00000229")).isValid()); // year 0 is a leap year
    // The second argument of XmlTime is the position of the hour: in "202405011930" the text from
    // 8 on is "1930". Where nothing stands there, the time is noon, not midnight.
    EXPECT_EQ(XmlTime(QStringLiteral("0815")), QTime(8, 15));
    EXPECT_EQ(XmlTime(QString()), QTime(12, 0));
    EXPECT_EQ(XmlTime(QStringLiteral("202405011930"), 8), QTime(19, 30));
    EXPECT_EQ(XmlTime(QStringLiteral("20240501"), 8), QTime(12, 0));
    // A part that can be read but lies outside the calendar is refused: month 13 or 0, day 32, 29
    // February in a common year. A part that is no number takes its default instead, so "ab"
    // becomes January.
    for (const char *bad : {"20241301", "20240001", "20240132", "20230229", "2024ab01"}) {
        if (QString::fromLatin1(bad) == QLatin1String("2024ab01"))
            EXPECT_EQ(XmlDate(QString::fromLatin1(bad)), QDate(2024, 1, 1)); // default month
        else
            EXPECT_THROW(XmlDate(QString::fromLatin1(bad)), XmlImportError) << bad;
    }
    // Hour 24, minute 60 and hour -1. The last shows that a sign is read as part of the number and
    // then refused, not replaced by the default.
    for (const char *bad : {"2400", "1260", "-100"})
        EXPECT_THROW(XmlTime(QString::fromLatin1(bad)), XmlImportError) << bad;
    // The second argument is the result for text that is no number as well as for missing text.
    EXPECT_EQ(XmlInt(QStringLiteral("x"), 7), 7);
    EXPECT_EQ(XmlInt(QString(), 0), 0);
}

// ---- import -------------------------------------------------------------------------------------

TEST(XmlImport, ExportedPatientsArriveWholeInAnotherDatabase)
{
    TempDatabase source;
    AddAbiPatient(source.db());
    AddPeriodPatient(source.db());
    for (const auto &[kind, number] : {std::pair{XmlFileKind::Abi, QStringLiteral("1001")},
                                       std::pair{XmlFileKind::Recorder, QStringLiteral("1002")}}) {
        TempDatabase target;
        // Keys in the target differ from those of the file.
        XmlExec(target.db(), QStringLiteral("set generator gen_patients_id to 500"));
        // The key in the source database, which Export needs; the target is searched by patient
        // number, because its keys are its own.
        const int paId = number == QLatin1String("1001") ? 7 : 8;
        ASSERT_TRUE(Import(target.db(), Export(source.db(), paId, kind)));
        // What the format carries differently: seconds are not written; empty numbers and
        // times are written as zeros; a missing text is an empty one; the recorder file holds
        // the recorder's periods only.
        for (const char *normalise :
             {"update measures set date_pre = '2024-03-05 08:15:00' where me_id = 11",
              "update measures set current_pa_size = 0 where current_pa_size is null",
              "update single_measures set date_time = '2024-06-10 08:00:00' where me_id = 53",
              "update single_measures set pulse = 0 where pulse is null",
              "update periods set daystart = '1899-12-30 00:00', nightstart = '1899-12-30 00:00' "
              "where daystart is null",
              "delete from periods where device <> '3'",
              "update patients set prename = coalesce(prename, ''), street = coalesce(street, ''), "
              "plz = coalesce(plz, ''), city = coalesce(city, ''), insurance_no = "
              "coalesce(insurance_no, ''), pa_size = coalesce(pa_size, 0)"})
            XmlExec(source.db(), QString::fromLatin1(normalise));
        // Dumped by patient number, since the same patient has key 7 or 8 here and 501 in the
        // target.
        const QStringList expected = DumpPatient(source.db(), number);
        EXPECT_EQ(DumpPatient(target.db(), number).join(QLatin1Char('\n')).toStdString(),
                  expected.join(QLatin1Char('\n')).toStdString());
        // The generator stood at 500, so 501 proves that the key came from the target database and
        // not from the id in the file.
        EXPECT_EQ(Value(target.db(), QStringLiteral("select pa_id from patients")).toInt(), 501);
    }
}

// Long periods go in blocks of readings and a rest one by one: every value of every reading,
// whichever way it took, arrives, and the keys follow the order of the readings in the file.
TEST(XmlImport, LongPeriodsArriveWholeWithKeysInTheOrderOfTheFile)
{
    for (const int count : {15, 16, 35}) {
        SCOPED_TRACE(count);
        TempDatabase source;
        XmlExec(source.db(), QStringLiteral("insert into patients (pa_id, pa_no, name) values "
                                            "(8, '1002', 'Schulz')"));
        AddPeriod(source.db(), 41, "3", "2024-05-01T10:00:00", "2024-05-02T09:30:00",
                  At("1899-12-30T07:00:00"), At("1899-12-30T22:00:00"));
        // Each column follows its own rule, so a value that slips into a neighbouring reading or
        // column is noticed. Reading 5, for example, has the values "105, 65, null, 85, 1, 0, 0,
        // 0" and no remark. sys is 100 + i and therefore different for each reading, which the
        // order check below uses.
        for (int i = 0; i < count; ++i) {
            const QString values =
                QStringLiteral("%1, %2, %3, %4, %5, %6, %7, %8")
                    .arg(100 + i)
                    .arg(60 + i)
                    .arg(i % 5 == 0 ? QStringLiteral("null") : QString::number(50 + i))
                    .arg(80 + i)
                    .arg(i % 2)
                    .arg(i % 3 == 0 ? 1 : 0)
                    .arg(i % 4 == 0 ? 1 : 0)
                    .arg(i % 7 == 0 ? 1 : 0);
            // Readings lie ten minutes apart; the last of 35 is at 15:40, well within the period.
            // The text is kept in a variable because constData() points into it.
            const QByteArray when =
                At("2024-05-01T10:00:00").addSecs(600 * i).toString(Qt::ISODate).toLatin1();
            AddReading(source.db(), 100 + i, 41, when.constData(), values,
                       i % 6 == 0 ? QVariant(QStringLiteral("Nr. %1 <&>").arg(i)) : QVariant());
        }
        // The file carries a missing pulse as zero, so the source gets zeros too, or the two dumps
        // would differ in every fifth reading.
        XmlExec(source.db(), QStringLiteral("update single_measures set pulse = 0 where pulse "
                                            "is null"));
        TempDatabase target;
        ASSERT_TRUE(Import(target.db(), Export(source.db(), 8, XmlFileKind::Recorder)));
        // The period and its readings; the patient's empty fields differ by the format.
        const auto belowPatient = [](FbDatabase &db) {
            // Drops the first line of the dump, the patient's own, and keeps the period and its
            // readings.
            return DumpPatient(db, QStringLiteral("1002")).mid(1).join(QLatin1Char('\n'));
        };
        EXPECT_EQ(belowPatient(target.db()).toStdString(), belowPatient(source.db()).toStdString());
        // The readings in the order of their keys are those in the order of their times.
        FbTransaction tr(target.db(), FbIsolation::ReadCommitted);
        FbQuery q(tr, QStringLiteral("select sys from single_measures order by me_id"));
        q.open();
        // sys rises by one with the time, so reading by key must give 100, 101, 102 and so on. A
        // block stored after the rest, or stored in reverse, would break the row.
        int expected = 100;
        while (q.next())
            EXPECT_EQ(q.value(0).toInt(), expected++);
        // Catches lost and surplus readings, which the loop alone would not: with 16 readings the
        // counter must end at 116.
        EXPECT_EQ(expected, 100 + count);
    }
}

TEST(XmlImport, RemarkWithLineBreaksAndSpecialCharactersRoundTrips)
{
    TempDatabase source;
    AddAbiPatient(source.db());
    TempDatabase target;
    ASSERT_TRUE(Import(target.db(), Export(source.db(), 7, XmlFileKind::Abi)));
    // An XML parser turns a literal CR LF into LF, so a remark that returns with both characters
    // shows that export and import keep its line ends between them.
    EXPECT_EQ(Value(target.db(), QStringLiteral("select remarks from patients")).toString(),
              QStringLiteral("Erste Zeile\r\nZweite <Zeile> & \"mehr\""));
    EXPECT_EQ(Value(target.db(), QStringLiteral("select name from patients")).toString(),
              QStringLiteral("Müller"));
    EXPECT_EQ(Value(target.db(), QStringLiteral("select city from patients")).toString(),
              QStringLiteral("Köln"));
}

TEST(XmlImport, FileOfAnotherToolImportsTheSame)
{
    // Reindented by xmllint, in UTF-8 instead of Windows-1252, attributes in another order.
    QByteArray foreign =
        Xmllint({QStringLiteral("--format"), QStringLiteral("--encode"), QStringLiteral("UTF-8")},
                XmlFixture("abi_1001.xml"));
    // The helper reports a failed run as text beginning with "(failed". The next two checks make
    // sure that xmllint really changed the encoding, in the declaration and in the bytes of the
    // umlaut.
    ASSERT_FALSE(foreign.startsWith("(failed")) << foreign.toStdString();
    ASSERT_TRUE(foreign.contains("encoding=\"UTF-8\""));
    ASSERT_TRUE(foreign.contains("M\xC3\xBCller"));
    // Puts an unknown attribute in front of the id, so an import that took the first attribute for
    // the id would fail.
    foreign.replace("<measure id=", "<measure source=\"other\" id=");
    // Extra spaces, single quotes and a further attribute are all legal XML, and the remark's
    // white space must still be kept.
    foreign.replace("<remarks xml:space=\"preserve\">",
                    "<remarks note=\"x\"  xml:space = 'preserve' >");

    TempDatabase original;
    ASSERT_TRUE(Import(original.db(), XmlFixture("abi_1001.xml")));
    TempDatabase other;
    ASSERT_TRUE(Import(other.db(), foreign));
    EXPECT_EQ(DumpPatient(other.db(), QStringLiteral("1001")),
              DumpPatient(original.db(), QStringLiteral("1001")));
    // Two empty dumps would be equal as well; the expected size of 6 rules that out.
    EXPECT_EQ(DumpPatient(other.db(), QStringLiteral("1001")).size(), 6);
}

TEST(XmlImport, UpdateOverwritesThePatientAndAddsTheMeasurements)
{
    TempDatabase temp;
    AddAbiPatient(temp.db());
    QByteArray file = Export(temp.db(), 7, XmlFileKind::Abi);
    // The export is in Windows-1252, so the umlauts are single bytes here. If the text were not
    // found, the file would stay as it was and the check for "Meyer" would fail.
    file.replace("<pa_name>M\xFCller</pa_name>", "<pa_name>Meyer</pa_name>");
    file.replace("<pa_city>K\xF6ln</pa_city>", "<pa_city></pa_city>");
    ScriptedQuestions questions;
    questions.Choice = XmlImportChoice::Update;
    ASSERT_TRUE(Import(temp.db(), file, questions));
    // Asked with the database's patient, before the file's values replaced it.
    EXPECT_EQ(questions.Asked, QStringList{QStringLiteral("1001 Müller W")});
    EXPECT_EQ(CountRows(temp.db(), "patients"), 1);
    EXPECT_EQ(Value(temp.db(), QStringLiteral("select name from patients where pa_id = 7")),
              QStringLiteral("Meyer"));
    EXPECT_EQ(Value(temp.db(), QStringLiteral("select city from patients where pa_id = 7")),
              QString());
    // The two stored measurements plus the two from the file. They are added even though they
    // equal those already there; an update does not look for duplicates.
    EXPECT_EQ(Value(temp.db(), QStringLiteral("select count(*) from measures where pa_id = 7")), 4);
    EXPECT_EQ(CountRows(temp.db(), "osz_profiles"), 4);
    EXPECT_EQ(CountRows(temp.db(), "pwts"), 2);
}

TEST(XmlImport, NewPatientTakesTheNextBNumberAndTheMeasurements)
{
    TempDatabase temp;
    AddAbiPatient(temp.db());
    ScriptedQuestions questions;
    questions.Choice = XmlImportChoice::NewPatient;
    // Uses the other way in, with a complete tree, and keeps the import object so that
    // LastPatientNo can be read after it.
    const auto tree = Tree(Export(temp.db(), 7, XmlFileKind::Abi));
    XmlPatientImport import(temp.db(), questions);
    ASSERT_TRUE(import.ImportXmlPatient(*tree));
    // The answer "00001003" loses its leading zeros and gains "-B".
    EXPECT_EQ(import.LastPatientNo(), QStringLiteral("1003-B"));
    EXPECT_EQ(Value(temp.db(), QStringLiteral("select count(*) from measures m join patients p on "
                                              "p.pa_id = m.pa_id where p.pa_no = '1003-B'")),
              2);
    // The patient who had the number before keeps exactly the two measurements of the start.
    EXPECT_EQ(Value(temp.db(), QStringLiteral("select count(*) from measures where pa_id = 7")), 2);
    EXPECT_EQ(Value(temp.db(), QStringLiteral("select name from patients where pa_no = '1003-B'")),
              QStringLiteral("Müller"));
}

TEST(XmlImport, CancelOrNoFreeNumberStoresNothing)
{
    // Two ways to the same end: the user cancels, or chooses a new patient when no number is left.
    // Both make the import return false instead of throwing.
    for (const bool noNumber : {false, true}) {
        TempDatabase temp;
        AddAbiPatient(temp.db());
        const int before = AllRows(temp.db());
        ScriptedQuestions questions;
        questions.Choice = noNumber ? XmlImportChoice::NewPatient : XmlImportChoice::Cancel;
        questions.NextNumber.clear();
        // The file's first patient is new and stored before the second one is asked about.
        QByteArray file = Export(temp.db(), 7, XmlFileKind::Abi);
        // Cuts out the patient element together with its indentation: everything from its first
        // line to the end, less the 13 characters of the closing root tag and its line break. The
        // copy put in front of it gets number 2001, which the database does not know.
        QByteArray second = file.mid(file.indexOf("    <patient"));
        second.chop(int(qstrlen("</dral-abi>\r\n")));
        QByteArray first = second;
        first.replace("<pa_no>1001</pa_no>", "<pa_no>2001</pa_no>");
        file.replace(second, first + second);
        EXPECT_FALSE(Import(temp.db(), file, questions)) << noNumber;
        // Only 1001 exists already, so there is one question. It comes when 2001 has been stored,
        // and the unchanged row count then shows that this patient was taken back too.
        EXPECT_EQ(questions.Asked.size(), 1);
        EXPECT_EQ(AllRows(temp.db()), before) << noNumber;
    }
}

TEST(XmlImport, OlderFilesGetTheirVelocitiesFromThePulseWaveSamples)
{
    // The "@" is replaced by a schema version in each round. The samples are chosen to tell the
    // rules apart: the right side has no velocity but two transit times, the left side has both a
    // velocity and a sample that would give another value, and the size at the measurement differs
    // from the patient's.
    const QByteArray file = "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>\r\n"
                            "<dral-abi>\r\n"
                            "    <schema_version id=\"@\"></schema_version>\r\n"
                            "    <patient id=\"1\">\r\n"
                            "      <pa_no>5</pa_no>\r\n"
                            "      <pa_size>175.00</pa_size>\r\n"
                            "      <measure id=\"1\">\r\n"
                            "        <date_pre>20200101</date_pre>\r\n"
                            "        <bapwv_r>0.000000</bapwv_r>\r\n"
                            "        <bapwv_l>9.000000</bapwv_l>\r\n"
                            "        <cfpwv>3.000000</cfpwv>\r\n"
                            "        <current_pa_size>160.000000</current_pa_size>\r\n"
                            "        <pwt id=\"1\"><pos>AR</pos><pt>0.100000</pt></pwt>\r\n"
                            "        <pwt id=\"2\"><pos>AR</pos><pt>0.100000</pt></pwt>\r\n"
                            "        <pwt id=\"3\"><pos>AL</pos><pt>0.900000</pt></pwt>\r\n"
                            "      </measure>\r\n"
                            "    </patient>\r\n"
                            "</dral-abi>\r\n";
    // Returns right, left, cfPWV and size in this order, which the indices 0 to 3 below rely on.
    const auto stored = [](FbDatabase &db) {
        FbTransaction tr(db, FbIsolation::ReadCommitted);
        FbQuery q(tr, QStringLiteral("select bapwv_r, bapwv_l, cfpwv, current_pa_size, date_pre "
                                     "from measures"));
        q.open();
        EXPECT_TRUE(q.next());
        return std::array<double, 4>{
            q.asDouble(QStringLiteral("BAPWV_R")), q.asDouble(QStringLiteral("BAPWV_L")),
            q.asDouble(QStringLiteral("CFPWV")), q.asDouble(QStringLiteral("CURRENT_PA_SIZE"))};
    };
    // Schema 41: the right side from its samples (height 1.75 m, mean transit 0.1 s), the left
    // side's positive value kept, cfPWV from the greater, the patient's size.
    const double right = ((0.8129 * 1.75 + 0.12328) - (0.2195 * 1.75 - 0.020734)) / 0.1;
    // Worked out: (1.545855 - 0.363391) / 0.1 gives 11.82464 for the right side. The left side
    // stays at 9; its sample of 0.9 s would have given about 1.31. The greater of the two, the
    // right, gives a cfPWV of 0.833 * 11.82464 - 2.333, about 7.517, in place of the file's 3. A
    // version that is no number is treated like an old one.
    for (const char *version : {"41", "garbage"}) {
        TempDatabase temp;
        ASSERT_TRUE(Import(temp.db(), QByteArray(file).replace("@", version)));
        const auto v = stored(temp.db());
        EXPECT_NEAR(v[0], right, 1e-5) << version;
        EXPECT_NEAR(v[1], 9.0, 1e-9) << version;
        EXPECT_NEAR(v[2], 0.833 * right - 2.333, 1e-5) << version;
        EXPECT_NEAR(v[3], 175.0, 1e-9) << version;
    }
    // Schema 42 keeps the file's values; so does a patient size outside 10..300.
    for (const QByteArray &variant :
         {QByteArray(file).replace("@", "42"),
          QByteArray(file).replace("@", "41").replace("175.00", "300.00")}) {
        TempDatabase temp;
        // A size of exactly 300 already counts as outside, so the upper limit itself is excluded.
        // The right velocity then stays at the file's zero, and the size at the measurement stays
        // 160.
        ASSERT_TRUE(Import(temp.db(), variant));
        const auto v = stored(temp.db());
        EXPECT_NEAR(v[0], 0, 1e-9);
        EXPECT_NEAR(v[1], 9.0, 1e-9);
        EXPECT_NEAR(v[2], 3.0, 1e-9);
        EXPECT_NEAR(v[3], 160.0, 1e-9);
    }
}

TEST(XmlImport, MissingElementsTakeTheirDefaults)
{
    TempDatabase temp;
    // A document reduced to the bare minimum, without declaration, schema version or ids. It has
    // one measurement and one period with one reading, so each table gets one row and the queries
    // below need no condition.
    ASSERT_TRUE(Import(temp.db(), "<dral-velun><patient><pa_no>9</pa_no>"
                                  "<measure><date_pre>20200102</date_pre></measure>"
                                  "<period><start_date>202001020800</start_date>"
                                  "<end_date>20200103</end_date><device>C</device>"
                                  "<si-measure><date_time>202001020830</date_time><sys>x</sys>"
                                  "</si-measure></period></patient></dral-velun>"));
    FbTransaction tr(temp.db(), FbIsolation::ReadCommitted);
    const auto value = [&](const char *sql) { return FbSelectValue(tr, QLatin1String(sql)); };
    EXPECT_TRUE(value("select date_of_birth from patients").isNull());
    EXPECT_EQ(value("select pa_size from patients").toDouble(), 0.0);
    // The measurement has a date but no time, which gives noon, as XmlTime does for missing text.
    EXPECT_EQ(value("select date_pre from measures").toDateTime(), At("2020-01-02T12:00:00"));
    // Defaults differ by column: the factor is 1, the arrhythmia mark 0, and a pressure that is
    // not in the file stays null, so it cannot be taken for a measured zero.
    EXPECT_EQ(value("select osz_factor_left_top from measures").toDouble(), 1.0);
    EXPECT_EQ(value("select arrhythm_left_top from measures").toInt(), 0);
    EXPECT_TRUE(value("select sys_left_top from measures").isNull());
    EXPECT_TRUE(value("select remarks from measures").isNull());
    EXPECT_EQ(value("select end_date from periods").toDateTime(), At("2020-01-03T12:00:00"));
    // A time of day is stored as a timestamp on the database's zero date; the missing element
    // gives noon there too.
    EXPECT_EQ(value("select daystart from periods").toDateTime(),
              QDateTime(ZeroDate(), QTime(12, 0)));
    // The element is present but holds no number, which gives 0 and not null, unlike the pressures
    // above that are missing altogether.
    EXPECT_EQ(value("select sys from single_measures").toInt(), 0);
    EXPECT_TRUE(value("select remarks from single_measures").isNull());
}

TEST(XmlImport, FileWithoutPatientCommitsNothingAndSucceeds)
{
    TempDatabase temp;
    // True means that the import was not cancelled; it does not mean that anything was stored.
    EXPECT_TRUE(Import(temp.db(), "<dral-abi><schema_version id=\"42\"/></dral-abi>"));
    EXPECT_EQ(AllRows(temp.db()), 0);
}

// Errors after part of the file was stored: nothing stays.
TEST(XmlImport, AnErrorPartWayLeavesNothingStored)
{
    const QByteArray good = XmlFixture("8617_1002.xml");
    // Each case spoils one place in an otherwise good file. The faults differ in kind: values
    // outside the calendar or the clock, a patient number of eleven characters, and an element
    // that is gone.
    const struct {
        const char *Name;
        QByteArray From, To;
    } cases[] = {
        {"month 13", "<date_time>202406102000</date_time>", "<date_time>202413102000</date_time>"},
        {"hour 24", "<daystart>0000</daystart>", "<daystart>2400</daystart>"},
        {"number too long for its column", "<pa_no>1002</pa_no>", "<pa_no>12345678901</pa_no>"},
        {"missing start of a period", "<start_date>202406100800</start_date>", ""},
    };
    for (const auto &c : cases) {
        TempDatabase temp;
        QByteArray file = good;
        // Makes sure that the text to spoil is in the fixture; otherwise the file would remain
        // good and the case would test nothing.
        ASSERT_TRUE(file.contains(c.From)) << c.Name;
        file.replace(c.From, c.To);
        // Any exception type is accepted, because the test is about the rows left behind and not
        // about which layer refuses the value.
        EXPECT_ANY_THROW(Import(temp.db(), file)) << c.Name;
        EXPECT_EQ(AllRows(temp.db()), 0) << c.Name;
        // No transaction of the import is left: the tables can be changed at once.
        EXPECT_NO_THROW(XmlExec(temp.db(), QStringLiteral("delete from patients"))) << c.Name;
    }
}

// The Windows code page's characters arrive as they are; a text the database cannot hold (a
// character outside the code page, a control character, more than its column holds) refuses the
// file with the record and the field named, and nothing of it is stored.
TEST(XmlImport, TextsTheDatabaseCannotHoldRefuseTheFileNamingRecordAndField)
{
    // The document in UTF-8, which can carry any character.
    const auto utf8 = [](QByteArray document) {
        // Declaration and bytes must change together, or the parser would read the text by the
        // wrong table. Replacements written in Windows-1252 bytes therefore go in before this call
        // and those in UTF-8 bytes after it, as the cases below do.
        document.replace("encoding=\"windows-1252\"", "encoding=\"UTF-8\"");
        return Win1252ToUtf8(document);
    };
    const QByteArray abi = XmlFixture("abi_1001.xml");
    const QByteArray periods = XmlFixture("8617_1002.xml");
    const QByteArray firstRemark = "<remarks xml:space=\"preserve\">Ruhe 10 min</remarks>";
    const QByteArray readingRemark = "<me_remarks xml:space=\"preserve\">Kaffee &amp; Kuchen";
    // Replaces a piece of a fixture and reports a piece that is not there. It uses EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    const auto with = [](QByteArray file, const QByteArray &from, const QByteArray &to) {
        EXPECT_TRUE(file.contains(from)) << from.constData();
        return file.replace(from, to);
    };
    // The message goes on with the refused characters alone. For "Łód" followed by "ź" and "王" it
    // lists "Łź王", since "ó" exists in the code page.
    const QString refused =
        QStringLiteral("enthält Zeichen, die nicht gespeichert werden können: ");
    // Record numbers in the messages are positions counted from 1, not ids: the recorder periods
    // have the ids 41 and 42, yet the message says "period 1". A tab is accepted in a remark but
    // refused in the city. The reference &#x85; names the control character U+0085, not the
    // character the code page has at byte 85, and so is refused.
    const struct {
        const char *Name;
        QByteArray File;
        QString Error; // empty: imported
        QString Column, Value;
    } cases[] = {
        {"euro and quotes in the Windows code page",
         with(abi, firstRemark, "<remarks xml:space=\"preserve\">5 \x80 \x84gut\x93</remarks>"),
         {},
         QStringLiteral("select remarks from measures where remarks is not null"),
         QStringLiteral("5 € „gut“")},
        {"euro and quotes in UTF-8",
         utf8(with(abi, "<pa_name>M\xFCller</pa_name>", "<pa_name>\x8Aimek \x96 \x80</pa_name>")),
         {},
         QStringLiteral("select name from patients"),
         QStringLiteral("Šimek – €")},
        {"line breaks and tabs of a remark",
         with(abi, firstRemark, "<remarks xml:space=\"preserve\">a&#9;b\r\nc</remarks>"),
         {},
         QStringLiteral("select remarks from measures where remarks is not null"),
         QStringLiteral("a\tb\r\nc")},
        {"polish and chinese in a remark",
         utf8(with(
             abi, firstRemark,
             "<remarks xml:space=\"preserve\">Kontrolle &#x141;&#xF3;d&#x17A; &#x738B;</remarks>")),
         QStringLiteral("Patient 1001, measure 1: Das Feld \"remarks\" ") + refused +
             QStringLiteral("Łź王"),
         {},
         {}},
        {"polish in the name",
         with(utf8(abi), "<pa_name>M\xC3\xBCller</pa_name>", "<pa_name>\xC5\x81ukasz</pa_name>"),
         QStringLiteral("Patient 1001: Das Feld \"pa_name\" ") + refused + QStringLiteral("Ł"),
         {},
         {}},
        {"C1 control in the name",
         with(abi, "<pa_name>M\xFCller</pa_name>", "<pa_name>M&#x85;ller</pa_name>"),
         QStringLiteral("Patient 1001: Das Feld \"pa_name\" enthält Steuerzeichen."),
         {},
         {}},
        {"tab kept in the place",
         with(abi, "<pa_city>K\xF6ln</pa_city>",
              "<pa_city xml:space=\"preserve\">K&#9;ln</pa_city>"),
         QStringLiteral("Patient 1001: Das Feld \"pa_city\" enthält Steuerzeichen."),
         {},
         {}},
        {"unassigned byte of the code page in a reading's remark",
         with(periods, readingRemark, "<me_remarks xml:space=\"preserve\">Kaffee \x81"),
         QStringLiteral("Patient 1002, period 1, si-measure 2: Das Feld \"me_remarks\" enthält "
                        "Steuerzeichen."),
         {},
         {}},
        {"name longer than its column",
         with(abi, "<pa_name>M\xFCller</pa_name>",
              "<pa_name>" + QByteArray(61, 'x') + "</pa_name>"),
         QStringLiteral("Patient 1001: Das Feld \"pa_name\" darf höchstens 60 Zeichen enthalten."),
         {},
         {}},
        {"device longer than its column",
         with(periods, "<device>3</device>", "<device>33</device>"),
         QStringLiteral("Patient 1002, period 1: Das Feld \"device\" darf höchstens 1 Zeichen "
                        "enthalten."),
         {},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TempDatabase temp;
        // An empty Error marks the accepted texts; Column then holds the query and Value the text
        // it must return.
        if (c.Error.isEmpty()) {
            ASSERT_TRUE(Import(temp.db(), c.File));
            EXPECT_EQ(Value(temp.db(), c.Column).toString(), c.Value);
            continue;
        }
        // Caught by hand because the wording of the message is checked as well. An import that
        // succeeds is reported inside the block, and any other exception type leaves the test and
        // fails it.
        try {
            Import(temp.db(), c.File);
            ADD_FAILURE() << "imported";
        } catch (const XmlImportError &error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), c.Error);
        }
        EXPECT_EQ(AllRows(temp.db()), 0);
    }
}

// Files whose patient fields follow the measurements, or whose schema version follows the
// patient, are stored from the complete tree, with the user asked once.
TEST(XmlImport, ElementsInAnyOrderImportTheSame)
{
    TempDatabase source;
    AddAbiPatient(source.db());
    AddPeriodPatient(source.db());
    const QByteArray abi = Export(source.db(), 7, XmlFileKind::Abi);
    const QByteArray periods = Export(source.db(), 8, XmlFileKind::Recorder);
    // Moves one whole line, its CR LF included, to just before the last occurrence of the given
    // text. That place is looked up after the removal, because the removal shifts it. The file is
    // taken by value, so the export it came from stays as it was for the comparison run.
    const auto moved = [](QByteArray file, const QByteArray &element, const QByteArray &before) {
        const qsizetype from = file.indexOf(element);
        const qsizetype to = file.indexOf("\r\n", from) + 2;
        const QByteArray line = file.mid(from, to - from);
        file.remove(from, to - from);
        file.insert(file.lastIndexOf(before), line);
        return file;
    };
    const struct {
        const char *Name;
        QByteArray File, Number;
    } cases[] = {
        {"surname after the measurements", moved(abi, "<pa_name>", "    </patient>"), "1001"},
        {"number after the periods", moved(periods, "<pa_no>", "    </patient>"), "1002"},
        {"schema version after the patient", moved(abi, "<schema_version", "</dral-abi>"), "1001"},
    };
    for (const auto &c : cases) {
        // A moved file must differ from both exports, or the case would compare a file with
        // itself.
        ASSERT_NE(c.File, abi) << c.Name;
        ASSERT_NE(c.File, periods) << c.Name;
        TempDatabase ordered;
        TempDatabase reordered;
        // The same import runs twice, with the export as written and with the moved one, each in
        // its own database and with its own questions, so the count of questions belongs to one
        // import.
        for (TempDatabase *temp : {&ordered, &reordered}) {
            // The number exists already: the user chooses a new patient.
            XmlExec(temp->db(), QStringLiteral("insert into patients (pa_id, pa_no, name) values "
                                               "(90, '%1', 'Vorher')")
                                    .arg(QString::fromLatin1(c.Number)));
            ScriptedQuestions questions;
            questions.Choice = XmlImportChoice::NewPatient;
            // The number tells which of the two exports the moved file was made from.
            const QByteArray &file =
                temp == &ordered ? (c.Number == "1001" ? abi : periods) : c.File;
            ASSERT_TRUE(Import(temp->db(), file, questions)) << c.Name;
            EXPECT_EQ(questions.Asked.size(), 1) << c.Name;
        }
        // Both patients got "1003-B" from the scripted answer, so they can be compared under the
        // same number.
        EXPECT_EQ(DumpPatient(reordered.db(), QStringLiteral("1003-B")),
                  DumpPatient(ordered.db(), QStringLiteral("1003-B")))
            << c.Name;
        // More than the patient's own line must be there, so that two patients without
        // measurements do not pass as equal.
        EXPECT_GT(DumpPatient(ordered.db(), QStringLiteral("1003-B")).size(), 1) << c.Name;
    }
}

// A document refused after part of it was stored, or one with another element, stores nothing.
TEST(XmlImport, DocumentRefusedWhileStoredLeavesNothingStored)
{
    TempDatabase source;
    AddPeriodPatient(source.db());
    const QByteArray file = Export(source.db(), 8, XmlFileKind::Recorder);
    // Looks for the next period after the end of the first. A cut shortly behind this place leaves
    // the first period complete, so it can be stored before the document breaks off.
    const qsizetype secondPeriod = file.indexOf("<period", file.indexOf("</period>"));
    ASSERT_GT(secondPeriod, 0);
    TempDatabase longSource;
    AddLongPeriodPatient(longSource.db(), 1000);
    const QByteArray large = Export(longSource.db(), 8, XmlFileKind::Recorder);
    // More than 262144 bytes are needed for the cases in which the document is read in pieces.
    ASSERT_GT(large.size(), 4 * 64 * 1024);
    // The second text is the root name the import is told to expect. It matches the document
    // except in the case of another element, where a faultless file is refused for its root alone.
    // The added "<" follows the closing root tag, so the fault comes after all the data.
    const struct {
        const char *Name;
        QByteArray File, Root;
    } cases[] = {
        {"truncated after the first period", file.left(secondPeriod + 20), "dral-8617"},
        {"broken at the end", file + "<", "dral-8617"},
        {"another document element", file, "dral-abi"},
        // Read in several pieces: most of the readings are stored when the fault is found.
        {"large, broken at the end", large + "<", "dral-8617"},
        {"large, truncated in the last period's last reading",
         large.left(large.lastIndexOf("<si-measure") + 30), "dral-8617"},
    };
    for (const auto &c : cases) {
        TempDatabase temp;
        ScriptedQuestions questions;
        // Called without the Import helper, which would first parse the whole document with Tree
        // and take the root name from it. Here the import itself has to meet the fault, with a
        // root name that may be wrong.
        XmlPatientImport import(temp.db(), questions);
        EXPECT_THROW(import.ImportXmlDocument(c.File, c.Root), XmlParseError) << c.Name;
        // The import object still exists at this point, so the rows must have been taken back when
        // the exception left the import, not later by its destructor.
        EXPECT_EQ(AllRows(temp.db()), 0) << c.Name;
        EXPECT_NO_THROW(XmlExec(temp.db(), QStringLiteral("delete from patients"))) << c.Name;
    }
}
