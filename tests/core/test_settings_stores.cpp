// The settings stores: typed reads with defaults and write-back, typed writes, lists, sections,
// key paths; the INI store's file read back by Python's configparser.
#include "DatePicture.h"
#include "IniFile.h"
#include "RegistryStore.h"
#include "SettingsStores.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <vector>

// Readable QString values in failure messages.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace
{

// The same place in two spellings: the path a store is created with, and the key the platform
// layer expects. The key ends in a backslash, so a section name can be appended directly.
const QString ProductPath = QStringLiteral("Software/Dral/OstrelQZ");
const QString ProductKey = QStringLiteral("\\Software\\Dral\\OstrelQZ\\");

enum StoreKind { skIni, skRegistry };

// Names the two runs of each test. Test names may hold just letters, digits and underscores.
std::string KindName(const ::testing::TestParamInfo<StoreKind> &info)
{
    return info.param == skIni ? "Ini" : "Registry";
}

// Each test gets a store of the kind under test on a fresh temporary folder, and a look at what
// the store left behind through the platform layer below it.
class StoreTest : public ::testing::TestWithParam<StoreKind>
{
protected:
    QString IniPath() const { return Dir.filePath("store.ini"); }

    // A test may call this more than once: each store works on the same folder, so a later one
    // sees what an earlier one has written.
    std::unique_ptr<SettingsStore> MakeStore(bool writeDefaults = true) const
    {
        if (GetParam() == skIni)
            return std::make_unique<IniSettingsStore>(IniPath(), writeDefaults);
        // Root number 1 is the per-user store, the one StoredText and StoredNumber read through
        // rrCurrentUser.
        auto store = std::make_unique<RegistrySettingsStore>(ProductPath, 1, Dir.path());
        store->WriteDefaults = writeDefaults;
        return store;
    }

    // The stored text of a value (the INI file's text, the registry's text value).
    std::optional<QString> StoredText(const QString &section, const QString &ident) const
    {
        if (GetParam() == skIni) {
            // The INI read needs a default, so a marker text tells a missing value from one stored
            // as empty.
            const QString absent = QStringLiteral("\x01absent");
            const QString text = IniFile(IniPath()).ReadString(section, ident, absent);
            return text == absent ? std::nullopt : std::optional<QString>(text);
        }
        return RegistryStore(rrCurrentUser, Dir.path()).ReadString(ProductKey + section, ident);
    }

    // The stored number of a value: the INI file's text read as integer, the registry's number
    // value (a text value does not count).
    std::optional<qint32> StoredNumber(const QString &section, const QString &ident) const
    {
        if (GetParam() == skIni) {
            const std::optional<QString> text = StoredText(section, ident);
            // Text that is no number counts as 0 here; nothing is returned just for a missing
            // value.
            return text ? std::optional<qint32>(text->toInt()) : std::nullopt;
        }
        return RegistryStore(rrCurrentUser, Dir.path()).ReadInteger(ProductKey + section, ident);
    }

    // The file comes into being with the first write, so its absence shows that nothing was
    // written at all.
    bool AnythingStored() const
    {
        if (GetParam() == skIni)
            return QFile::exists(IniPath());
        return QFile::exists(Dir.filePath("Dral/OstrelQZ.conf"));
    }

    // The folder is new for each test and is removed with the fixture.
    QTemporaryDir Dir;
};

} // namespace

// Runs each StoreTest once per kind, so both stores have to behave alike wherever a test does not
// ask for the kind.
INSTANTIATE_TEST_SUITE_P(BothStores, StoreTest, ::testing::Values(skIni, skRegistry), KindName);

TEST_P(StoreTest, ReadIntegerOnAnEmptyStoreGivesTheDefaultAndWritesItBack)
{
    auto store = MakeStore();
    // Carriage returns split a key path into section, ident and default: this one asks for Apps in
    // section Misc and falls back to 2.
    EXPECT_EQ(store->ReadInteger("Misc\rApps\r2"), 2);
    store->Flush(); // the registry store writes its defaults back together
    EXPECT_EQ(StoredNumber("Misc", "Apps"), 2);
    if (GetParam() == skRegistry)
        EXPECT_EQ(StoredText("Misc", "Apps"), std::nullopt); // a number value, not a text
    else
        EXPECT_EQ(StoredText("Misc", "Apps"), QString("2"));
    store->WriteInteger("Misc\rApps", 4);
    // With 4 stored, the default 2 in the path no longer matters.
    EXPECT_EQ(store->ReadInteger("Misc\rApps\r2"), 4);
    EXPECT_EQ(StoredNumber("Misc", "Apps"), 4);
}

TEST_P(StoreTest, WithoutWriteDefaultsReadsLeaveTheStoreAlone)
{
    auto store = MakeStore(false);
    EXPECT_EQ(store->ReadInteger("Misc\rApps\r2"), 2);
    EXPECT_EQ(store->ReadString("Database\rMode\rLOC"), "LOC");
    EXPECT_DOUBLE_EQ(store->ReadFloat("Chart\rScale\r1.5"), 1.5);
    QStringList list;
    // The default of a list is one text whose line breaks separate the entries.
    store->ReadStrings("Recent", list, "a\nb");
    EXPECT_EQ(list, (QStringList{"a", "b"}));
    EXPECT_FALSE(AnythingStored());
}

TEST_P(StoreTest, ReadsWriteBackEveryResultThatEqualsTheDefault)
{
    auto store = MakeStore();
    EXPECT_EQ(store->ReadString("Misc\rNoDefault"), ""); // nothing stored, no default field
    store->Flush();
    // An empty text here differs from a missing value, for which StoredText gives nothing: the
    // empty default was really written.
    EXPECT_EQ(StoredText("Misc", "NoDefault"), QString(""));
    store->WriteString("Misc\rLanguage", "de");
    EXPECT_EQ(store->ReadString("Misc\rLanguage\ren"), "de");
    EXPECT_EQ(StoredText("Misc", "Language"), QString("de")); // a stored other value stays
    // Commas and blanks belong to the default, since just the carriage return separates fields.
    EXPECT_EQ(store->ReadString("Misc\rPrinter\rPDF, Seite 1"), "PDF, Seite 1");
    store->Flush();
    EXPECT_EQ(StoredText("Misc", "Printer"), QString("PDF, Seite 1"));
}

TEST_P(StoreTest, TypedValuesAsText)
{
    auto store = MakeStore(false);
    struct Case {
        double value;
        QString text;
    };
    // Trailing zeros and a bare decimal point are dropped, a third is cut to ten decimals, and
    // zero is stored as an empty text.
    const std::vector<Case> floats = {{1.50, "1.5"},
                                      {2.0, "2"},
                                      {0.0, ""},
                                      {-0.125, "-0.125"},
                                      {1234567.25, "1234567.25"},
                                      {1.0 / 3, "0.3333333333"}};
    for (const Case &c : floats) {
        store->WriteFloat("Chart\rScale", c.value);
        EXPECT_EQ(StoredText("Chart", "Scale"), c.text) << c.value;
    }
    store->WriteString("Chart\rScale", "");
    // Empty text reads as 0, which matches the way WriteFloat stores a zero.
    EXPECT_DOUBLE_EQ(store->ReadFloat("Chart\rScale"), 0);
    store->WriteString("Chart\rScale", "1,5");
    // A comma is no decimal separator, so the text is no number and the result is 0, as the path
    // names no default.
    EXPECT_DOUBLE_EQ(store->ReadFloat("Chart\rScale"), 0);
    store->WriteFloat("Chart\rScale", 2.75);
    EXPECT_DOUBLE_EQ(store->ReadFloat("Chart\rScale"), 2.75);

    // The number does not fit into 32 bits and is kept as text in both stores.
    store->WriteInt64("Misc\rBig", 9000000000LL);
    EXPECT_EQ(StoredText("Misc", "Big"), QString("9000000000"));
    EXPECT_EQ(store->ReadInt64("Misc\rBig\r5"), 9000000000LL);
    EXPECT_EQ(store->ReadInt64("Misc\rMissing\r5"), 5);
    store->WriteString("Misc\rHex64", "0x1F");
    // Hexadecimal digits need the 0x in front: 0x1F is 31, while a bare 1F is no number and gives
    // the default 5.
    EXPECT_EQ(store->ReadInt64("Misc\rHex64\r5"), 31);
    store->WriteString("Misc\rHex64", "1F");
    EXPECT_EQ(store->ReadInt64("Misc\rHex64\r5"), 5);

    store->WriteBool("Chart\rShowPulse", true);
    EXPECT_EQ(StoredNumber("Chart", "ShowPulse"), 1);
    // The default in the path is the opposite of the stored value, here and in the next read, so
    // the answer cannot come from the default.
    EXPECT_TRUE(store->ReadBool("Chart\rShowPulse\r0"));
    store->WriteBool("Chart\rShowPulse", false);
    EXPECT_FALSE(store->ReadBool("Chart\rShowPulse\r1"));
    EXPECT_TRUE(store->ReadBool("Chart\rMissing\r1"));
}

TEST_P(StoreTest, DatesAndDateTimesComeBackToWholeSeconds)
{
    auto store = MakeStore(false);
    const QDateTime when(QDate(2024, 3, 5), QTime(13, 45, 59, 987));
    store->WriteDateTime("Misc\rPartStart", when);
    const std::optional<QString> text = StoredText("Misc", "PartStart");
    ASSERT_TRUE(text.has_value());
    // The text keeps the milliseconds; the time in between is checked by reading it back.
    EXPECT_EQ(text->left(11), "2024-03-05 ");
    EXPECT_EQ(text->right(4), ".987");
    // The milliseconds are cut off, not rounded: rounding 13:45:59.987 would give 13:46:00.
    EXPECT_EQ(store->ReadDateTime("Misc\rPartStart"),
              QDateTime(QDate(2024, 3, 5), QTime(13, 45, 59)));

    store->WriteDate("Misc\rPartEnd", when);
    EXPECT_EQ(StoredText("Misc", "PartEnd"), QString("2024-03-05"));
    // WriteDate drops the time of day, so midnight comes back.
    EXPECT_EQ(store->ReadDate("Misc\rPartEnd"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));

    store->WriteDate("Misc\rNone", QDateTime());
    // An invalid date is stored as this day, which reads back as no date.
    EXPECT_EQ(StoredText("Misc", "None"), QString("1899-12-30"));
    EXPECT_FALSE(store->ReadDate("Misc\rNone").isValid());
    store->WriteString("Misc\rBad", "2024-02-30");
    // 30 February has the right form but does not exist, so it reads as no date, just like a
    // missing value.
    EXPECT_FALSE(store->ReadDate("Misc\rBad").isValid());
    EXPECT_FALSE(store->ReadDateTime("Misc\rMissing").isValid());
}

TEST_P(StoreTest, ReadStringsFallsBackToTheDefaultAndWritesItBack)
{
    auto store = MakeStore();
    QStringList list{"left over"};
    // Both kinds of line break separate entries, and the one at the end adds no empty entry. What
    // the list held before is replaced.
    store->ReadStrings("Recent", list, "first\r\nsecond\n");
    EXPECT_EQ(list, (QStringList{"first", "second"}));
    store->Flush();

    QStringList again;
    // A second store with an empty default can get these entries from the stored data alone.
    MakeStore(false)->ReadStrings("Recent", again, "");
    EXPECT_EQ(again, (QStringList{"first", "second"})); // the default was written back

    store->WriteStrings("Recent", {"other"}, false, false);
    store->ReadStrings("Recent", list, "first\nsecond");
    EXPECT_EQ(list, QStringList{"other"});
}

TEST_P(StoreTest, ReadStringsWithBlanksKept)
{
    auto store = MakeStore(false);
    // Blanks in front survive in both stores; the registry store trims the right end even so.
    const QStringList items = {"  two leading", "it's", "'quoted'", "a,b", "\"double\""};
    // The last argument asks for blanks to be kept. The entries with quotes of their own must come
    // back with them, so a store that adds quotes may remove no more than it added.
    store->WriteStrings("Items", items, false, true);
    QStringList read;
    store->ReadStrings("Items", read, "");
    EXPECT_EQ(read, items);
}

TEST_P(StoreTest, AStoreThatCannotBeWrittenStillReads)
{
    // A plain file stands where the stores need a folder, so nothing can be created below it,
    // whatever rights the test runs with.
    QFile blocker(Dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    std::unique_ptr<SettingsStore> store;
    if (GetParam() == skIni)
        store = std::make_unique<IniSettingsStore>(Dir.filePath("blocker/store.ini"), true);
    else
        store = std::make_unique<RegistrySettingsStore>(ProductPath, 1, Dir.filePath("blocker"));
    // Failing to write back a default must not spoil the read: the value is returned and nothing
    // is thrown.
    EXPECT_EQ(store->ReadInteger("Misc\rApps\r2"), 2);
    EXPECT_EQ(store->ReadString("Misc\rName\rx"), "x");
    QStringList list;
    store->ReadStrings("Recent", list, "a");
    EXPECT_EQ(list, QStringList{"a"});
    // An explicit write differs between the two: the INI store reports the failure, while the
    // registry store drops the value in silence.
    if (GetParam() == skRegistry) {
        EXPECT_NO_THROW(store->WriteString("Misc\rName", "y")); // the key cannot be opened
    } else {
        EXPECT_THROW(store->WriteString("Misc\rName", "y"), IniFileError);
    }
}

// ---- the INI store ------------------------------------------------------------------------------

TEST(IniSettings, HexadecimalTextReadsAsInteger)
{
    QTemporaryDir dir;
    IniSettingsStore store(dir.filePath("s.ini"), true);
    store.WriteString("Misc\rMask", "0x1F");
    // The number is worked out while reading; the file keeps the text 0x1F as it was written.
    EXPECT_EQ(store.ReadInteger("Misc\rMask\r7"), 31);
    EXPECT_EQ(IniFile(store.FileName()).ReadString("Misc", "Mask", ""), "0x1F");
    store.WriteString("Misc\rMask", "zz");
    // The text zz is no number, so the default 7 is returned and takes its place in the file.
    EXPECT_EQ(store.ReadInteger("Misc\rMask\r7"), 7);
    EXPECT_EQ(IniFile(store.FileName()).ReadString("Misc", "Mask", ""), "7"); // written back
    EXPECT_EQ(store.ReadInteger("Misc\rOther\rno number"), 0); // a default that is no number is 0
}

TEST(IniSettings, WriteStringsWithSkipEmptyRemovesLeftoverIdents)
{
    QTemporaryDir dir;
    IniSettingsStore store(dir.filePath("s.ini"), false);
    store.WriteStrings("Recent", {"w", "x", "y", "z"}, false, false);
    // The second list is shorter and its empty entry is skipped, so b moves up to ident 2. The
    // idents 3 and 4 of the first list must go, or the section would hold entries that Count does
    // not cover.
    store.WriteStrings("Recent", {"a", "", "b"}, true, false);
    const IniFile file(store.FileName());
    EXPECT_EQ(file.ReadInteger("Recent", "Count", -1), 2);
    EXPECT_EQ(file.ReadSection("Recent"), (QStringList{"1", "2", "Count"}));
    EXPECT_EQ(file.ReadString("Recent", "2", ""), "b");
    QStringList list;
    store.ReadStrings("Recent", list, "");
    EXPECT_EQ(list, (QStringList{"a", "b"}));

    store.WriteStrings("Recent", {"a", "", "b"}, false, false);
    store.ReadStrings("Recent", list, "");
    // Without skipping, the empty entry keeps its place and counts as one of the three.
    EXPECT_EQ(list, (QStringList{"a", "", "b"}));
}

TEST(IniSettings, ReadSectionListsIdentsOrSections)
{
    QTemporaryDir dir;
    IniSettingsStore store(dir.filePath("s.ini"), false);
    store.WriteString("Database\rServer", "db");
    store.WriteString("Database\rPath", "ostrel.fdb");
    store.WriteString("Forms\rFrmMain", "1,2,3,4,0");
    QStringList list{"stale"};
    // Blanks around the section name are ignored, and the idents come in the order they were
    // written.
    store.ReadSection(" Database \r", list);
    EXPECT_EQ(list, (QStringList{"Server", "Path"}));
    // A path of nothing but blanks names no section, so the sections themselves are listed.
    store.ReadSection(" \t", list);
    EXPECT_EQ(list, (QStringList{"Database", "Forms"}));
    store.ReadSection("Nothing", list);
    EXPECT_TRUE(list.isEmpty());
}

TEST(IniSettings, FileIsReadByConfigParser)
{
    QTemporaryDir dir;
    IniSettingsStore store(dir.filePath("ostrelqz.ini"), true);
    // Another process reads the file while this store is still open, so all values have to be on
    // disk by then.
    store.AutoFlush = true;
    // This read is really a write: the expected Path below comes from the default written back.
    store.ReadString("Database\rPath\rostrel.fdb");
    store.WriteString("Database\rServer", "db.example");
    store.WriteInteger("Misc\rApps", 6);
    store.WriteFloat("Chart\rScale", 1.5);
    store.WriteString("Forms\rFrmMain", "10,20,800,600,0");
    // Skipping the empty entry leaves three, and keeping blanks makes the store protect the ones
    // around " padded ".
    store.WriteStrings("Recent", {" padded ", "it's", "", "x=y"}, true, true);

    QProcess python;
    python.start("python3", {OSTREL_FIXTURE_DIR "/settings/ini_dump.py", store.FileName()});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject values =
        QJsonDocument::fromJson(python.readAllStandardOutput()).object().value("values").toObject();
    // A missing section or option gives an empty text here, so it shows up as a failed comparison.
    const auto value = [&](const char *section, const char *option) {
        return values.value(section).toObject().value(option).toString();
    };
    EXPECT_EQ(value("Database", "Path"), "ostrel.fdb");
    EXPECT_EQ(value("Database", "Server"), "db.example");
    EXPECT_EQ(value("Misc", "Apps"), "6");
    EXPECT_EQ(value("Chart", "Scale"), "1.5");
    EXPECT_EQ(value("Forms", "FrmMain"), "10,20,800,600,0");
    EXPECT_EQ(value("Recent", "Count"), "3");
    // Python's configparser leaves quotes in a value, so they are taken off here before comparing.
    EXPECT_EQ(StripIniQuotes(value("Recent", "1")), " padded ");
    EXPECT_EQ(StripIniQuotes(value("Recent", "2")), "it's");
    EXPECT_EQ(StripIniQuotes(value("Recent", "3")), "x=y");
}

// ---- the registry store -------------------------------------------------------------------------

TEST(RegistrySettings, BasePathAndKeyPaths)
{
    struct Case {
        QString path, base;
    };
    // Slashes and backslashes both separate keys. The base gets a backslash at each end, and an
    // empty path is a single one.
    const std::vector<Case> cases = {
        {"", "\\"},
        {"Software/Dral/OstrelQZ", "\\Software\\Dral\\OstrelQZ\\"},
        {"Software\\Dral\\ABI", "\\Software\\Dral\\ABI\\"},
    };
    // The folder does not exist and need not: these paths are worked out from the text alone.
    for (const Case &c : cases)
        EXPECT_EQ(RegistrySettingsStore(c.path, 1, "/nowhere").BasePath(), c.base)
            << c.path.toStdString();

    const RegistrySettingsStore store(ProductPath, 1, "/nowhere");
    // Ident and default are left out of the key. Slashes inside the section lead to subkeys,
    // backslashes around it are dropped, and an empty section means the base key.
    EXPECT_EQ(store.RegKeyPath("Grid/Patients\rLayout"), ProductKey + "Grid\\Patients");
    EXPECT_EQ(store.RegKeyPath("\\Misc\\\rApps\r2"), ProductKey + "Misc");
    EXPECT_EQ(store.RegKeyPath("\rTop"), ProductKey);
}

TEST(RegistrySettings, NumbersAreReadOnlyFromNumberValues)
{
    QTemporaryDir dir;
    RegistrySettingsStore store(ProductPath, 1, dir.path());
    store.WriteString("Misc\rApps", "4");
    // The 4 is stored as a text value, which does not count as a number, so the default 2 is
    // returned and replaces the text at the flush.
    EXPECT_EQ(store.ReadInteger("Misc\rApps\r2"), 2);
    store.Flush();
    EXPECT_EQ(RegistryStore(rrCurrentUser, dir.path()).ReadInteger(ProductKey + "Misc", "Apps"), 2);
}

TEST(RegistrySettings, ListsAreOneBinaryValue)
{
    QTemporaryDir dir;
    RegistrySettingsStore store(ProductPath, 1, dir.path());
    const RegistryStore registry(rrCurrentUser, dir.path());
    struct Case {
        QStringList items;
        bool skipEmpty, keepBlanks;
        QByteArray stored;
    };
    // Each entry ends in CR LF, the last one included. Skipping also drops entries made of blanks,
    // as the second row shows. Keeping blanks saves those on the left, while the right end is
    // trimmed even then.
    const std::vector<Case> cases = {
        {{" a ", "", "b"}, false, false, "a\r\n\r\nb\r\n"},
        {{" a ", "", "  ", "b"}, true, false, "a\r\nb\r\n"},
        {{" a ", "", "b "}, true, true, " a\r\nb\r\n"},
        {{}, false, false, ""},
    };
    for (const Case &c : cases) {
        store.WriteStrings("Recent", c.items, c.skipEmpty, c.keepBlanks);
        EXPECT_EQ(registry.ReadBinaryData(ProductKey + "Recent", ""), c.stored)
            << c.items.join('|').toStdString();
    }
    QStringList list{"stale"};
    store.ReadStrings("Recent", list, "default");
    EXPECT_TRUE(list.isEmpty()); // a value of size 0 is an empty list, not the default
}

TEST(RegistrySettings, ReadSectionListsSubkeysThenValues)
{
    QTemporaryDir dir;
    RegistrySettingsStore store(ProductPath, 1, dir.path());
    // An empty section puts the value directly into the product's own key.
    store.WriteString("\rVersion", "4.2");
    store.WriteInteger("Misc\rApps", 2);
    store.WriteString("Misc/Sub\rX", "1");
    store.WriteString("Forms\rFrmMain", "1,2,3,4,0");
    QStringList list{"stale"};
    store.ReadSection("\r", list);
    // Subkeys come before values in the order they were created, so Version stands last although
    // it was written first.
    EXPECT_EQ(list, (QStringList{"Misc", "Forms", "Version"}));
    store.ReadSection("Misc\r", list);
    EXPECT_EQ(list, (QStringList{"Sub", "Apps"}));
    store.ReadSection("Nothing\r", list);
    EXPECT_TRUE(list.isEmpty());
}

TEST(RegistrySettings, MachineStoreReadsTheSystemFolderAndNeverWritesDefaults)
{
    QTemporaryDir dir;
    // Root number 2 is the store for the whole machine, the one written below through
    // rrLocalMachine.
    RegistrySettingsStore machine(ProductPath, 2, dir.path());
    machine.WriteDefaults = false;
    EXPECT_EQ(machine.ReadString("Database\rMode\rLOC"), "LOC");
    EXPECT_FALSE(QFile::exists(dir.filePath("Dral/OstrelQZ.conf")));
    RegistryStore(rrLocalMachine, dir.path()).WriteString(ProductKey + "Database", "Mode", "REM");
    // The same store object finds the value written after its first read, so the earlier miss was
    // not remembered.
    EXPECT_EQ(machine.ReadString("Database\rMode\rLOC"), "REM");
    // The per-user store on another folder does not see it.
    QTemporaryDir user;
    EXPECT_EQ(RegistrySettingsStore(ProductPath, 1, user.path()).ReadString("Database\rMode\rLOC"),
              "LOC");
}

TEST(RegistrySettings, RootsWithoutAPlaceHoldNothing)
{
    // Root 0 has no place behind it: writes are accepted and lost, so each read gives the default.
    RegistrySettingsStore store(ProductPath, 0);
    EXPECT_EQ(store.ReadInteger("Misc\rApps\r2"), 2);
    EXPECT_NO_THROW(store.WriteInteger("Misc\rApps", 3));
    EXPECT_EQ(store.ReadInteger("Misc\rApps\r2"), 2);
}

// ---- writing only what changes ------------------------------------------------------------------

namespace
{

// The file's identity: every rewrite puts a new file in its place.
std::optional<ino_t> FileInode(const QString &path)
{
    struct stat info;
    // A file that does not exist has no inode, so nothing is returned.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info.st_ino;
}

} // namespace

// A start reads many options: the defaults it writes back reach the file together when the event
// loop runs, and a later start, reading what is stored, rewrites nothing.
TEST(RegistrySettings, DefaultsAreWrittenBackTogetherAndStoredValuesNotAgain)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Dral/OstrelQZ.conf");
    // A second view of the same folder, apart from the store, shows what has really reached the
    // file.
    RegistryStore registry(rrCurrentUser, dir.path());
    // The same reads run against an empty store and later against a filled one. Each default
    // equals what the first run leaves behind, so the second has nothing to write.
    const auto readAll = [](SettingsStore &store) {
        EXPECT_EQ(store.ReadInteger("Misc\rApps\r2"), 2);
        EXPECT_EQ(store.ReadString("Database\rServer\rlocalhost"), "localhost");
        EXPECT_TRUE(store.ReadBool("Chart\rLegend\r1"));
        EXPECT_EQ(store.ReadString("Forms\rFrmMain"), "");
        QStringList list;
        store.ReadStrings("Recent", list, "a\nb");
        EXPECT_EQ(list, (QStringList{"a", "b"}));
    };
    {
        RegistrySettingsStore store(ProductPath, 1, dir.path());
        readAll(store);
        EXPECT_FALSE(QFile::exists(file)); // nothing written while the reads go on
        // The gathered defaults are written when the event loop runs; the test has no loop of its
        // own and turns it once here.
        QCoreApplication::processEvents();
        EXPECT_EQ(registry.ReadInteger(ProductKey + "Misc", "Apps"), 2);
        EXPECT_EQ(registry.ReadString(ProductKey + "Database", "Server"), QString("localhost"));
        EXPECT_EQ(registry.ReadInteger(ProductKey + "Chart", "Legend"), 1);
        EXPECT_EQ(registry.ReadString(ProductKey + "Forms", "FrmMain"), QString(""));
        EXPECT_EQ(registry.ReadBinaryData(ProductKey + "Recent", ""), QByteArray("a\r\nb\r\n"));
    }
    // Taken after the first store is gone, so a write made by its destructor is already covered.
    const std::optional<ino_t> written = FileInode(file);
    ASSERT_TRUE(written.has_value());
    {
        RegistrySettingsStore store(ProductPath, 1, dir.path());
        readAll(store);
        QCoreApplication::processEvents();
        // Writes of the values stored change nothing either.
        store.WriteInteger("Misc\rApps", 2);
        store.WriteString("Database\rServer", "localhost");
        store.WriteStrings("Recent", {"a", "b"}, false, true);
    }
    // The same inode shows that neither the reads nor the writes of equal values put a new file in
    // place.
    EXPECT_EQ(FileInode(file), written);

    // A value of the wrong kind is no stored value: its default replaces it.
    registry.WriteString(ProductKey + "Misc", "Apps", "7");
    RegistrySettingsStore store(ProductPath, 1, dir.path());
    EXPECT_EQ(store.ReadInteger("Misc\rApps\r2"), 2);
    // A default gathered goes to the file with the next write, which the caller sees at once.
    EXPECT_EQ(store.ReadString("Misc\rLanguage\rde"), "de");
    // This write takes the gathered defaults along, so Apps and Language are in the file without a
    // flush or a turn of the event loop.
    store.WriteString("Database\rServer", "db.example");
    EXPECT_EQ(registry.ReadInteger(ProductKey + "Misc", "Apps"), 2);
    EXPECT_EQ(registry.ReadString(ProductKey + "Misc", "Language"), QString("de"));
    EXPECT_EQ(registry.ReadString(ProductKey + "Database", "Server"), QString("db.example"));
    // A write after a read of the same value wins over the default gathered for it.
    EXPECT_EQ(store.ReadString("Misc\rPrinter\rPDF"), "PDF");
    // The write has to remove PDF from the gathered defaults, or the next turn of the event loop
    // would put it over Laser.
    store.WriteString("Misc\rPrinter", "Laser");
    QCoreApplication::processEvents();
    EXPECT_EQ(registry.ReadString(ProductKey + "Misc", "Printer"), QString("Laser"));
    // The sections list the values gathered.
    EXPECT_EQ(store.ReadInteger("Misc\rCopies\r1"), 1);
    QStringList names;
    store.ReadSection("Misc\r", names);
    // Copies has not been written yet, so the list has to join the stored values with the gathered
    // ones.
    EXPECT_TRUE(names.contains("Copies"));
}

// A default gathered but not yet written reaches the file when the store goes.
TEST(RegistrySettings, DefaultsGatheredAreWrittenWhenTheStoreGoes)
{
    QTemporaryDir dir;
    {
        RegistrySettingsStore store(ProductPath, 1, dir.path());
        // No flush and no event loop follow, which leaves the destructor at the end of this block
        // as the one chance to write.
        EXPECT_EQ(store.ReadInteger("Misc\rApps\r2"), 2);
    }
    EXPECT_EQ(RegistryStore(rrCurrentUser, dir.path()).ReadInteger(ProductKey + "Misc", "Apps"), 2);
}

// The INI store leaves a file alone whose values the reads found there.
TEST(IniSettings, ReadsOfStoredValuesDoNotRewriteTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("s.ini");
    {
        QFile text(file);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        // The text is laid out as a person might write it, with a hexadecimal number, blanks
        // around the equals sign and quotes, so a rewrite in the store's own form would put a new
        // file in place.
        text.write("[Misc]\nApps=0x2\nName = \"x\"\nBad=zz\n\n[Recent]\nCount=1\n1=a\n");
    }
    IniSettingsStore store(file, true);
    const std::optional<ino_t> before = FileInode(file);
    // 0x2 equals the default 2 as a number, so it counts as stored and is not replaced by the text
    // 2.
    EXPECT_EQ(store.ReadInteger("Misc\rApps\r2"), 2);
    // The ident is found although its case differs, and the quotes are taken off before the
    // comparison with the default.
    EXPECT_EQ(store.ReadString("Misc\rname\rx"), "x");
    QStringList list;
    store.ReadStrings("Recent", list, "a");
    EXPECT_EQ(FileInode(file), before);
    // A text that is no number and a missing value are written.
    EXPECT_EQ(store.ReadInteger("Misc\rBad\r3"), 3);
    EXPECT_EQ(IniFile(file).ReadString("Misc", "Bad", ""), "3");
    EXPECT_EQ(store.ReadString("Misc\rNew\rn"), "n");
    EXPECT_EQ(IniFile(file).ReadString("Misc", "New", ""), "n");
    // The two writes above made new files but left the text of the other values as it was.
    EXPECT_EQ(IniFile(file).ReadString("Misc", "Apps", ""), "0x2");
}
