// Registry keys and values kept in INI-format files: where a key lives, typed values, names
// without regard to case, subkeys, roots that hold nothing.
#include "RegistryStore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <vector>

namespace
{

// Ends in a backslash so that tests can append a subkey directly. Passed on its own it names the
// product's own key, whose values belong to the section "\".
const QString Product = QStringLiteral("\\Software\\Dral\\OstrelQZ\\");

// An unreadable or missing file gives an empty array, the same as an empty file, so a comparison
// only proves something when non-empty content is expected.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(Registry, KeysMapToFileAndSection)
{
    const RegistryStore registry(rrCurrentUser, "/cfg");
    struct Case {
        QString key;
        bool holdsValues;
        QString file, section;
    };
    const std::vector<Case> cases = {
        {"\\Software\\Dral\\OstrelQZ\\Misc", true, "/cfg/Dral/OstrelQZ.conf", "Misc"},
        {"\\software\\Dral\\ABI\\Database", true, "/cfg/Dral/ABI.conf", "Database"},
        {"\\Software\\Dral\\OstrelQZ\\", true, "/cfg/Dral/OstrelQZ.conf", "\\"},
        {"\\Software\\Dral\\OstrelQZ\\Grid\\Patients\\", true, "/cfg/Dral/OstrelQZ.conf",
         "Grid\\Patients"},
        {"\\Software\\Tarnik\\Some Title\\X", true, "/cfg/Tarnik/Some Title.conf", "X"},
        {"\\Software\\Dral", false, "", ""},
        {"\\", false, "", ""},
        {"\\Software\\..\\etc\\X", false, "", ""},
    };
    for (const Case &c : cases) {
        QString file, section;
        EXPECT_EQ(registry.KeyLocation(c.key, file, section), c.holdsValues) << c.key.toStdString();
        // When there is no location, the two output strings are left unchecked, so callers must go
        // by the returned bool.
        if (c.holdsValues) {
            EXPECT_EQ(file, c.file) << c.key.toStdString();
            EXPECT_EQ(section, c.section) << c.key.toStdString();
        }
    }
    QString file, section;
    // The same key has a location under the current user's root, so here it is the root alone that
    // makes the call fail.
    EXPECT_FALSE(RegistryStore(rrClassesRoot).KeyLocation(Product + "Misc", file, section));
    EXPECT_FALSE(RegistryStore(rrPerformanceData).CreateKey(Product + "Misc"));
}

TEST(Registry, TextsOfEveryShapeComeBackUnchanged)
{
    QTemporaryDir dir;
    RegistryStore registry(rrCurrentUser, dir.path());
    // Texts that could be mistaken for the file's own notation: a leading @ marks a typed value,
    // so "@DWORD(5)" must come back as text and not as the number 5. Line breaks would end an
    // entry, outer spaces could be trimmed, and a literal backslash followed by n must not turn
    // into a line break.
    const QStringList texts = {
        "",
        "plain",
        "  leading and trailing  ",
        "@starts with at",
        "line\nbreak\r\nand\ttab",
        "back\\slash \\n literally",
        "\"quoted\"",
        "'single'",
        "a,b,c",
        "semi;colon = equals",
        QStringLiteral("Gr\u00FC\u00DFe \u20AC"),
        "\x01\x7F",
        "@String(x)",
        "@DWORD(5)",
    };
    // All texts, t0 to t13, are written before the first is read, so one that damages a
    // neighbouring entry is noticed too.
    for (int i = 0; i < texts.size(); ++i)
        registry.WriteString(Product + "Texts", QStringLiteral("t%1").arg(i), texts[i]);
    for (int i = 0; i < texts.size(); ++i) {
        const auto read = registry.ReadString(Product + "Texts", QStringLiteral("t%1").arg(i));
        // Stops the test before an empty optional is dereferenced. It also shows that the empty
        // text t0 is a stored value, distinct from a missing one.
        ASSERT_TRUE(read.has_value()) << i;
        EXPECT_EQ(*read, texts[i]) << i;
    }
}

TEST(Registry, ValuesKeepTheirType)
{
    QTemporaryDir dir;
    RegistryStore registry(rrCurrentUser, dir.path());
    const QString key = Product + "Misc";
    registry.WriteInteger(key, "Apps", 2);
    registry.WriteInteger(key, "Negative", -5);
    // Looks like a number but is written as text; the reads below show that the type comes from
    // the write and is not guessed from the content.
    registry.WriteString(key, "Text", "2");
    registry.WriteBinaryData(key, "List", QByteArray("a\r\nb\r\n"));
    registry.WriteBinaryData(key, "Nothing", QByteArray());

    EXPECT_EQ(registry.ReadInteger(key, "Apps"), 2);
    EXPECT_EQ(registry.ReadInteger(key, "Negative"), -5);
    // Reading with the wrong type gives nullopt and never converts, in either direction between
    // text and integer.
    EXPECT_EQ(registry.ReadInteger(key, "Text"), std::nullopt);
    EXPECT_EQ(registry.ReadString(key, "Apps"), std::nullopt);
    EXPECT_EQ(registry.ReadString(key, "Text"), QString("2"));
    EXPECT_EQ(registry.ReadBinaryData(key, "List"), QByteArray("a\r\nb\r\n"));
    // An empty binary value still counts as present: nullopt would not compare equal to an empty
    // QByteArray.
    EXPECT_EQ(registry.ReadBinaryData(key, "Nothing"), QByteArray());
    EXPECT_EQ(registry.ReadBinaryData(key, "Text"), std::nullopt);
    EXPECT_EQ(registry.GetDataType(key, "Apps"), RegistryDataType::rdInteger);
    EXPECT_EQ(registry.GetDataType(key, "List"), RegistryDataType::rdBinary);
    EXPECT_EQ(registry.GetDataType(key, "Missing"), RegistryDataType::rdUnknown);

    EXPECT_EQ(registry.ReadInteger(key.toUpper(), "APPS"), 2); // names without regard to case
    // Writing as "apps" must replace the value in place: the list keeps five names, with "Apps"
    // still first and in its first spelling.
    registry.WriteInteger(key.toLower(), "apps", 4);
    EXPECT_EQ(registry.GetValueNames(key),
              (QStringList{"Apps", "Negative", "Text", "List", "Nothing"}));
    EXPECT_EQ(registry.ReadInteger(key, "Apps"), 4);
    EXPECT_TRUE(registry.DeleteValue(key, "apps"));
    EXPECT_FALSE(registry.ValueExists(key, "Apps"));
}

TEST(Registry, SubkeysAndTheProductKeyItself)
{
    QTemporaryDir dir;
    RegistryStore registry(rrCurrentUser, dir.path());
    EXPECT_FALSE(registry.KeyExists(Product));
    EXPECT_TRUE(registry.GetKeyNames(Product).isEmpty());
    // A key without any values must still be stored, since KeyExists and GetKeyNames are expected
    // to find Forms below.
    EXPECT_TRUE(registry.CreateKey(Product + "Forms"));
    registry.WriteString(Product + "Grid\\Patients", "Layout", "x");
    // Spelled "grid" on purpose: it has to join the Grid key of the line above, so that one Grid
    // is listed with both Patients and Visits under it.
    registry.WriteString(Product + "grid\\Visits", "Layout", "y");
    registry.WriteString(Product, "Top", "level");
    // The empty name is a value of its own, listed as "" beside Top.
    registry.WriteString(Product, "", "unnamed");

    EXPECT_TRUE(registry.KeyExists(Product + "Forms"));
    EXPECT_TRUE(registry.KeyExists(Product + "Grid")); // exists through its subkeys
    // Parents are matched by whole key parts; "Gr" is merely the beginning of "Grid" and so is no
    // key.
    EXPECT_FALSE(registry.KeyExists(Product + "Gr"));
    // Only direct children are listed, each once, although Grid has two subkeys and no values of
    // its own.
    EXPECT_EQ(registry.GetKeyNames(Product), (QStringList{"Forms", "Grid"}));
    EXPECT_EQ(registry.GetKeyNames(Product + "Grid"), (QStringList{"Patients", "Visits"}));
    EXPECT_EQ(registry.GetValueNames(Product), (QStringList{"Top", ""}));
    EXPECT_EQ(registry.ReadString(Product, ""), QString("unnamed"));
    EXPECT_EQ(registry.ReadString(Product + "Grid\\Patients", "Layout"), QString("x"));
}

TEST(Registry, HandWrittenMachineFileIsRead)
{
    QTemporaryDir dir;
    // QFile does not create missing folders, so the open below would fail without this.
    QDir(dir.path()).mkpath("Dral");
    QFile file(dir.filePath("Dral/OstrelQZ.conf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Spaces around "=" are dropped while the one inside "se cret" stays. Bad carries the integer
    // mark with something that is no number: it exists as a value but reads neither as integer nor
    // as text.
    file.write("[Database]\nMode = REM\nLocalPassword=se cret\nBad=@DWORD(x)\n");
    file.close();
    const RegistryStore registry(rrLocalMachine, dir.path());
    EXPECT_EQ(registry.ReadString(Product + "Database", "mode"), QString("REM"));
    EXPECT_EQ(registry.ReadString(Product + "Database", "LocalPassword"), QString("se cret"));
    EXPECT_TRUE(registry.ValueExists(Product + "Database", "Bad"));
    EXPECT_EQ(registry.ReadInteger(Product + "Database", "Bad"), std::nullopt);
    EXPECT_EQ(registry.ReadString(Product + "Database", "Bad"), std::nullopt);
}

TEST(Registry, StoreFileIsPlainIni)
{
    QTemporaryDir dir;
    RegistryStore registry(rrCurrentUser, dir.path());
    registry.WriteInteger(Product + "Misc", "Apps", 2);
    registry.WriteString(Product + "Forms", "FrmMain", "1,2,3,4,0");
    registry.WriteString(Product + "Forms", "Padded", " x ");
    registry.WriteString(Product, "Top", "level");
    const QString path = dir.filePath("Dral/OstrelQZ.conf");
    // Pins the exact bytes: sections and entries in the order written, a blank line between
    // sections, and ordinary text left bare. Only " x " is wrapped in @String( ), which keeps its
    // outer spaces from being lost.
    EXPECT_EQ(QString::fromUtf8(ReadAll(path)),
              "[Misc]\nApps=@DWORD(2)\n\n[Forms]\nFrmMain=1,2,3,4,0\nPadded=@String( x )\n\n"
              "[\\]\nTop=level\n");

    QProcess python;
    // Reads the same file with a parser outside the store, so that a mistake shared by the store's
    // own writer and reader cannot hide.
    python.start("python3", {OSTREL_FIXTURE_DIR "/settings/ini_dump.py", path});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject values =
        QJsonDocument::fromJson(python.readAllStandardOutput()).object().value("values").toObject();
    // A missing section or name yields an empty string here, so it fails the comparison instead of
    // crashing the test.
    EXPECT_EQ(values.value("Misc").toObject().value("Apps").toString(), "@DWORD(2)");
    EXPECT_EQ(values.value("Forms").toObject().value("FrmMain").toString(), "1,2,3,4,0");
    EXPECT_EQ(values.value("\\").toObject().value("Top").toString(), "level");
}

TEST(Registry, UnwritableRootRefusesToOpenKeysForWriting)
{
    QTemporaryDir dir;
    // A plain file in the root's place stops folders from being made below it whatever the
    // permissions, so the test also works when run as root.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RegistryStore registry(rrLocalMachine,
                           dir.filePath("blocker")); // a file where the root must be
    // The three calls fail differently: CreateKey returns false, WriteString throws, and
    // ReadString just finds no value.
    EXPECT_FALSE(registry.CreateKey(Product + "Database"));
    EXPECT_THROW(registry.WriteString(Product + "Database", "Mode", "LOC"), RegistryError);
    EXPECT_EQ(registry.ReadString(Product + "Database", "Mode"), std::nullopt);
}

// A key whose name the INI format cannot hold as a section ("]" would end it) is refused with the
// store's own error, as a file that cannot be written is; the file keeps what it had, and CreateKey
// says no.
TEST(Registry, KeyNameTheFileCannotHoldIsRefusedWithTheStoresError)
{
    QTemporaryDir dir;
    RegistryStore registry(rrCurrentUser, dir.path());
    registry.WriteString(Product + "Misc", "Kept", "1");
    const QString file = dir.filePath("Dral/OstrelQZ.conf");
    // Taken after a successful write, so there is content to lose; with no file, both reads would
    // be empty and the comparison below would prove nothing.
    const QByteArray before = ReadAll(file);
    for (const QString &key : {Product + "Odd]Name", Product + "Line\nBreak"}) {
        EXPECT_THROW(registry.WriteString(key, "Value", "x"), RegistryError) << qPrintable(key);
        EXPECT_THROW(registry.WriteInteger(key, "Value", 1), RegistryError) << qPrintable(key);
        EXPECT_FALSE(registry.CreateKey(key)) << qPrintable(key);
        EXPECT_EQ(ReadAll(file), before) << qPrintable(key);
    }
}
