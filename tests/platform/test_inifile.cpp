// INI files read and written the way the profile functions do it: names without regard to case,
// enclosing quotes stripped, commas kept, comments kept on rewrite, hexadecimal integers.
#include "IniFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <vector>

namespace
{

// Runs IniFile on real files, mostly in temporary folders, and checks both what it reads back and
// the exact bytes on disk. A write goes to the file at once: the tests look at the bytes right
// after WriteString, and a second object or Python's configparser then reads the same file. The
// rule behind most tests is that a written value reads back unchanged apart from outer blanks and
// one enclosing pair of quotes, without disturbing other entries, or else the write raises
// IniFileError. The configparser tests need python3 on the path and the fixture script.
const QString Fixtures = QStringLiteral(OSTREL_FIXTURE_DIR "/settings/");

QByteArray ReadAll(const QString &path)
{
    // A file that cannot be opened gives the same empty array as an empty file, so the result
    // means something only when compared with text that is not empty.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString &path, const QByteArray &data)
{
    // WriteOnly empties an existing file first, and without the Text flag the bytes go out
    // untouched, so CR and LF stay as the test wrote them. The data is on disk once the QFile goes
    // out of scope.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// The file as Python's configparser reads it; an empty object when it cannot.
QJsonObject ConfigParserView(const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {Fixtures + QStringLiteral("ini_dump.py"), path});
    // waitForFinished also returns false when python3 could not be started. ADD_FAILURE marks the
    // test as failed but does not leave the function, which an ASSERT could not do here because a
    // value is returned.
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        ADD_FAILURE() << "configparser: " << python.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace

TEST(IniFile, ReadsAHandWrittenFileAsTheProfileFunctionsDo)
{
    const IniFile ini(Fixtures + QStringLiteral("legacy.ini"));
    struct Case {
        QString section, ident, expected;
    };
    // An entry that is there but empty gives "", not the default; only a missing name or section
    // gives "dflt". A single quote mark alone is no pair and stays.
    const std::vector<Case> cases = {
        {"Database", "Server", "dbhost"},
        {"DATABASE", "username", "sysdba"},            // one pair of double quotes stripped
        {"database", "Path", "C:\\Daten\\ostrel.fdb"}, // one pair of single quotes stripped
        {"Database", "Password", ""},
        {"Misc", "Columns", "Name,Vorname,Geburtsdatum"},
        {"Misc", "Quote", "'"},
        {"Misc", "Missing", "dflt"},
        {"Nowhere", "Server", "dflt"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.ident, "dflt"), c.expected)
            << c.section.toStdString() << "/" << c.ident.toStdString();

    EXPECT_EQ(ini.ReadInteger("Misc", "Apps", 2), 31);
    // A text that is no number gives the default, not 0 and not a number taken from its beginning.
    EXPECT_EQ(ini.ReadInteger("Misc", "Broken", 2), 2);
    EXPECT_EQ(ini.ReadInteger("Misc", "Columns", 2), 2);
    // Names come back in the file's own spelling and order, "misc" although it was asked for as
    // "Misc", and a section without entries is listed too.
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Database", "misc", "Empty"}));
    EXPECT_EQ(ini.ReadSection("MISC"), (QStringList{"Apps", "Columns", "Quote", "Broken"}));
    EXPECT_TRUE(ini.ReadSection("Empty").isEmpty());
}

TEST(IniFile, IntegerTexts)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("n.ini"));
    struct Case {
        QString text;
        qint32 expected;
    };
    // Hexadecimal texts fill 32 bits and are then taken as signed, so 0xFFFFFFFF is -1 while a
    // ninth digit gives the default. Decimal texts do not wrap: 2147483648, one above the largest
    // qint32, gives the default. A sign after 0x is refused.
    const std::vector<Case> cases = {
        {"0x1F", 31}, {"0X1f", 31},      {"12", 12},  {"-7", -7},         {"+7", 7},
        {"0x", 5},    {"abc", 5},        {"1.5", 5},  {"0xFFFFFFFF", -1}, {"0x100000000", 5},
        {"", 5},      {"2147483648", 5}, {"0x-1", 5},
    };
    for (const Case &c : cases) {
        // The same entry is overwritten in each round. The default 5 is no valid result of any
        // text in the table, so a 5 can only mean that the text was refused.
        ini.WriteString("N", "v", c.text);
        EXPECT_EQ(ini.ReadInteger("N", "v", 5), c.expected) << c.text.toStdString();
    }
}

TEST(IniFile, RewriteKeepsCommentsAndOneEntryPerName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.ini");
    WriteAll(path, "; comment at the top\n[A]\nx=1\n; comment in A\n\n[B]\ny=2\n");
    IniFile ini(path);
    ini.WriteString("a", "X", "10"); // the existing entry, other case
    ini.WriteString("A", "z", "3");  // new entry in A, before the blank line
    ini.WriteString("C", "w", "4");  // new section at the end
    ini.DeleteKey("B", "Y");
    // The changed entry keeps the file's spelling, x in [A], and takes only the new value. The new
    // entry z follows the last line of A that is not blank, here a comment. Deleting y leaves the
    // header of B standing, and a blank line separates the new section C.
    EXPECT_EQ(QString::fromUtf8(ReadAll(path)),
              "; comment at the top\n[A]\nx=10\n; comment in A\nz=3\n\n[B]\n\n[C]\nw=4\n");
    EXPECT_EQ(ini.ReadString("A", "x", ""), "10");
}

TEST(IniFile, ObjectsOnOneFileSeeEachOthersWrites)
{
    QTemporaryDir dir;
    IniFile first(dir.filePath("shared.ini"));
    const IniFile second(dir.filePath("shared.ini"));
    // This read comes before the write on purpose: had the second object kept what it found then,
    // the read after the write would still give "none".
    EXPECT_EQ(second.ReadString("S", "v", "none"), "none");
    first.WriteString("S", "v", "set");
    EXPECT_EQ(second.ReadString("S", "v", "none"), "set");
}

TEST(IniFile, Windows1252FileIsReadAndRewrittenAsUtf8)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ansi.ini");
    // The single byte FC is not valid UTF-8, which tells this file from a UTF-8 one.
    WriteAll(path, "[P]\nName=M\xFCller\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("P", "Name", ""), QStringLiteral("M\u00FCller"));
    ini.WriteString("P", "City", QStringLiteral("K\u00F6ln"));
    // The rewrite converts the untouched line as well: FC becomes C3 BC, and CR LF becomes LF.
    EXPECT_EQ(ReadAll(path), QByteArray("[P]\nName=M\xC3\xBCller\nCity=K\xC3\xB6ln\n"));
}

// Line ends converted twice (CR CR LF): no value keeps a CR, so a rewrite changes no value.
TEST(IniFile, ValuesOfLinesEndedByCrCrLfSurviveARewrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("twice.ini");
    // A CR inside a value belongs to it, while those at the line's end do not. In the last line a
    // blank follows the CR; both must go before the quotes are looked at, or the closing quote
    // would not be the last character and the pair would stay.
    WriteAll(path, "[Misc]\r\r\nColumns=Name,Vorname\r\r\nInner=a\rb\r\r\n"
                   "UserName=\"sysdba\"\r \n");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("Misc", "Columns", ""), "Name,Vorname");
    EXPECT_EQ(ini.ReadString("Misc", "Inner", ""), "a\rb");
    EXPECT_EQ(ini.ReadString("Misc", "UserName", ""), "sysdba");
    // A write to another section rewrites the whole file, so the three values have now passed
    // through reading and writing once.
    ini.WriteString("Other", "v", "1");
    EXPECT_EQ(ini.ReadString("Misc", "Columns", ""), "Name,Vorname");
    EXPECT_EQ(ini.ReadString("Misc", "Inner", ""), "a\rb");
    EXPECT_EQ(ini.ReadString("Misc", "UserName", ""), "sysdba");
}

TEST(IniFile, AWriteThatCannotReachTheFileRaises)
{
    QTemporaryDir dir;
    WriteAll(dir.filePath("plainfile"), "x");
    IniFile ini(dir.filePath("plainfile/sub/settings.ini")); // a file where a folder must be
    EXPECT_THROW(ini.WriteString("S", "v", "1"), IniFileError);
    // The refused value must not live on in the object either: the read gives the default, not
    // "1".
    EXPECT_EQ(ini.ReadString("S", "v", "dflt"), "dflt");
}

// A value is one line: a line break in it must not start entries or sections of its own.
TEST(IniFile, ValueWithLineBreaksStaysOneValue)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("inject.ini");
    IniFile ini(path);
    ini.WriteString("Database", "Password", "secret");
    // Written as it stands, this text would add a second Password entry and a section [Evil] with
    // an entry of its own.
    const QString injected = QStringLiteral("/data/ostrel.fdb\nPassword=x\n[Evil]\nX=1");
    ini.WriteString("Database", "Path", injected);

    // A new object has to take the value from the file, so a copy remembered by the writer cannot
    // hide a damaged line.
    const IniFile reader(path);
    EXPECT_EQ(reader.ReadString("Database", "Path", ""), injected);
    EXPECT_EQ(reader.ReadString("Database", "Password", ""), "secret");
    EXPECT_EQ(reader.ReadSections(), QStringList{"Database"});
    EXPECT_EQ(reader.ReadSection("Database"), (QStringList{"Password", "Path"}));
    EXPECT_EQ(reader.ReadString("Evil", "X", "none"), "none");

    // Another program reading the file sees the same two entries and no new section.
    const QJsonObject view = ConfigParserView(path);
    EXPECT_EQ(view.value("sections").toVariant().toStringList(), QStringList{"Database"});
    const QJsonObject database = view.value("values").toObject().value("Database").toObject();
    // QJsonObject sorts its keys, so this checks which entries there are, not their order in the
    // file.
    EXPECT_EQ(database.keys(), (QStringList{"Password", "Path"}));
    EXPECT_EQ(database.value("Password").toString(), "secret");
}

TEST(IniFile, LineBreaksAnywhereInAValueRoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("breaks.ini");
    std::vector<QString> values;
    for (const QString &brk :
         {QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("\r\n")}) {
        // The breaks stand at the start, in the middle, at the end, alone and doubled. Those at
        // the ends matter because blanks at the ends of a plain value are dropped, and a CR or LF
        // must not go with them.
        values.push_back(brk + "start");
        values.push_back("mid" + brk + "dle");
        values.push_back("end" + brk);
        values.push_back(brk);
        values.push_back(brk + brk);
    }
    // Backslashes and the escaped form's own look next to a line break.
    values.push_back(QStringLiteral("C:\\new\\r.fdb\n\\n"));
    // The first text has a line break and is escaped, the second only looks like an escaped value.
    // Both must come back as they were given.
    values.push_back(QStringLiteral("@String(a)\nb"));
    values.push_back(QStringLiteral("@String(a)"));
    // The last character is the CR and not a quote, so the quotes do not enclose the value and
    // stay.
    values.push_back(QStringLiteral("'quoted'\r"));

    IniFile ini(path);
    // Each write goes through the file again, so the early values also survive the rewrites made
    // for the later ones.
    for (size_t i = 0; i < values.size(); ++i)
        ini.WriteString("S", QString::number(i), values[i]);
    ini.WriteString("S", "after", "plain"); // a rewrite of the whole file
    ini.WriteString("T", "x", "1");
    const IniFile reader(path);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(reader.ReadString("S", QString::number(i), "dflt"), values[i])
            << "value " << i << ": " << values[i].toStdString();
    EXPECT_EQ(reader.ReadSections(), (QStringList{"S", "T"}));
    // The one extra entry is "after". A larger number would mean that part of a value had become
    // an entry.
    EXPECT_EQ(reader.ReadSection("S").size(), qsizetype(values.size() + 1));
    EXPECT_EQ(reader.ReadString("S", "after", ""), "plain");
}

// Values without line breaks are written as they always were, and a write leaves the other lines
// of an existing file byte for byte as they were, backslashes and "@" included.
TEST(IniFile, ValuesWithoutLineBreaksAreWrittenAsBefore)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("existing.ini");
    // In the file, Path holds a backslash followed by n and another followed by r. Read as escapes
    // they would turn into line breaks and spoil the path.
    const QByteArray existing = "; settings\n[Database]\nPath=C:\\new\\r.fdb\n"
                                "Server=db.example\nUser=\"sysdba\"\nMark=@home\n"
                                "Escaped=@Binary(00ff)\nTab=a\\tb\n\n[Forms]\n"
                                "FrmMain=10,20,800,600,0\n";
    WriteAll(path, existing);
    IniFile ini(path);
    ini.WriteString("Misc", "Apps", "2");
    EXPECT_EQ(ReadAll(path), existing + "\n[Misc]\nApps=2\n");
    EXPECT_EQ(ini.ReadString("Database", "Path", ""), "C:\\new\\r.fdb");
    EXPECT_EQ(ini.ReadString("Database", "Tab", ""), "a\\tb");
    EXPECT_EQ(ini.ReadString("Database", "Escaped", ""), "@Binary(00ff)");

    struct Case {
        QString value;
        QByteArray line;
    };
    // Outer blanks are dropped on writing unless quotes enclose them, so "  blanks  " becomes
    // "blanks" while the quoted text keeps its padding. An empty value still writes the line "v=".
    const std::vector<Case> cases = {
        {"C:\\Daten\\new.fdb", "C:\\Daten\\new.fdb"},
        {"@home", "@home"},
        {"a\\nb", "a\\nb"},
        {"'  padded '", "'  padded '"},
        {"  blanks  ", "blanks"},
        {"tab\tinside", "tab\tinside"},
        {QStringLiteral("K\u00F6ln"), "K\xC3\xB6ln"},
        {"", ""},
    };
    for (const Case &c : cases) {
        // The file is replaced behind the same object, so the write must start from what is on
        // disk now; older contents would bring back earlier entries.
        WriteAll(path, "[S]\n");
        ini.WriteString("S", "v", c.value);
        EXPECT_EQ(ReadAll(path), "[S]\nv=" + c.line + "\n") << c.value.toStdString();
    }
}

TEST(IniFile, WrittenFileIsReadByConfigParser)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("written.ini");
    IniFile ini(path);
    ini.WriteString("Database", "Server", "db.example");
    ini.WriteString("Database", "Columns", "a,b,c");
    ini.WriteString("Forms", "FrmMain", "10,20,800,600,0");
    ini.WriteString("Database", "Quoted", "'  padded '");
    ini.WriteInteger("Misc", "Apps", -3);
    // Section and name differ from the first write only in case, so the value is replaced in
    // place. A second section or entry would show in the lists below.
    ini.WriteString("DATABASE", "server", "db2.example");

    const QJsonObject view = ConfigParserView(path);
    const QJsonObject values = view.value("values").toObject();
    EXPECT_EQ(view.value("sections").toVariant().toStringList(),
              (QStringList{"Database", "Forms", "Misc"}));
    const QJsonObject database = values.value("Database").toObject();
    EXPECT_EQ(database.value("Server").toString(), "db2.example");
    EXPECT_EQ(database.value("Columns").toString(), "a,b,c");
    // configparser leaves the quotes in the value, so one pair is taken off here before comparing.
    EXPECT_EQ(StripIniQuotes(database.value("Quoted").toString()), "  padded ");
    EXPECT_EQ(values.value("Forms").toObject().value("FrmMain").toString(), "10,20,800,600,0");
    EXPECT_EQ(values.value("Misc").toObject().value("Apps").toString(), "-3");
}

// A name is written as it stands: one that would make another key or section of the file, or
// read back as another name, is refused before anything is written.
TEST(IniFile, NamesThatWouldNotReadBackAreRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("names.ini");
    const QByteArray earlier = "[Database]\nServer=dbhost\nPassword=secret\n";
    struct Case {
        QString section, key;
        bool refused;
    };
    // Each refused name would read back differently: "a=b" as the name a, ";comment" as a comment,
    // and a "]" would end the section header early. An opening bracket in a section name, or a
    // semicolon or brackets later in a key, does no harm, and an empty section name is allowed.
    const std::vector<Case> cases = {
        {"Forms", "FrmMain\nPassword", true},
        {"Forms", "FrmMain\r", true},
        {"Forms\n[Database]", "Server", true},
        {"Forms\r", "FrmMain", true},
        {"Forms]x", "FrmMain", true},
        {"Forms", "a=b", true},
        {"Forms", ";comment", true},
        {"Forms", " [Section]", true},
        {"Forms", "   ", true},
        {"Forms", "FrmMain", false},
        {"Grid\\Patients", "Count", false},
        {"[Nested", "@", false},
        {"Forms", "Frm Main;x[1]", false},
        {"", "NoSection", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.section.toStdString() + " / " + c.key.toStdString());
        WriteAll(path, earlier);
        IniFile ini(path);
        if (c.refused) {
            EXPECT_THROW(ini.WriteString(c.section, c.key, "1"), IniFileError);
            // Equal bytes show that the name was checked before the file was touched.
            EXPECT_EQ(ReadAll(path), earlier);
            continue;
        }
        ini.WriteString(c.section, c.key, "written");
        EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), "written");
        EXPECT_TRUE(ini.ReadSection(c.section).contains(c.key.trimmed()));
        // An accepted name must leave the earlier entries alone, above all the one that some
        // refused names would have added again.
        EXPECT_EQ(ini.ReadString("Database", "Password", ""), "secret");
    }
}

// A list item kept with its blanks is written in quotes; with a line break it is escaped too and
// reads back without the quotes, like any other quoted value.
TEST(IniFile, QuotedValueWithALineBreakLosesItsQuotesOnReading)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("quoted.ini"));
    const struct {
        QString written, read;
    } cases[] = {
        {"'  two\nlines  '", "  two\nlines  "}, {"'x\r'", "x\r"},       {"\"a\nb\"", "a\nb"},
        {"'only one\n", "'only one\n"},         {"'a'\n'b'", "a'\n'b"},
    };
    for (const auto &c : cases) {
        ini.WriteString("List", "1", c.written);
        EXPECT_EQ(ini.ReadString("List", "1", "dflt"), c.read) << c.written.toStdString();
    }
}
