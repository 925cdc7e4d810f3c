// Every text the program looks up by a fixed identifier has a row in its form's translation table,
// with a German and an English text.
//
// The check reads the program's sources: a small scanner finds the lookups in each unit (.cpp file)
// and the unit table below says which form's table they go to. A unit that looks texts up but is
// missing from the unit table fails the check, and so does a unit table row that finds nothing.
// Identifiers put together at run time ("QryPatients." + field) are out of its reach.
#include "Translation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace
{

// ---- where the lookups of a unit go ----------------------------------------------------------

// The table that a unit's lookups use. A row with a receiver covers the direct GetText and
// GetTextOrDefault calls on that object only; the row without one covers all other lookups of
// the unit.
struct UnitTable {
    QString Unit;     // file name without ".cpp"
    QString Receiver; // "m_frame->siLang"; empty for the unit's own lookups
    QStringList Forms;
};

const QStringList ProfileForms = {QStringLiteral("Fra8617ProfileMap"),
                                  QStringLiteral("Fra8617ProfilePP"),
                                  QStringLiteral("Fra8617ProfileSysDia")};

const std::vector<UnitTable> &ProgramUnits()
{
    static const std::vector<UnitTable> units = {
        // data module and the report output it owns
        {"DataModule", "", {"DMMain"}},
        {"Translation", "", {"DMMain"}},       // the translated globals
        {"ReportDataSources", "", {"DMMain"}}, // sex of the patient, data module's siLang
        {"ReportOutput", "", {"DMMain"}},      // RvSystem->Lang is the data module's siLang
        {"ReportCatalog", "", {"DMMain"}},     // page and patient header of every report
        {"DbErrorTexts", "", {"DMMain"}},      // the lost connection's message
        {"TextStorageCheck", "", {"DMMain"}},  // the texts every dialog and import shares
        {"PrintOptionsDialog", "", {"FrmRvPrintOptions"}},
        {"LoginDialog", "", {"FrmABILogin"}},
        // main window and its dialogs
        {"MainWindow", "", {"FrmMain"}},
        {"MainWindowXml", "", {"FrmMain"}},   // the patient XML export and import
        {"StartKeyWatcher", "", {"FrmMain"}}, // the start key answers in the main window's texts
        {"PatientDialog", "", {"FrmPatient"}},
        {"PatientListPage", "", {"FraPatients"}},
        {"PrintConfigNameDialog", "", {"FrmPrintCfg"}},
        {"SettingsDialog", "", {"FrmSettings"}},
        {"MainWindowGdtImport", "", {"FrmMain"}},
        {"MainWindowGdtExport", "", {"FrmMain"}},
        {"GdtExport", "", {"FrmMain"}}, // the record's texts come from the main window
        {"OverwritePatientDialog", "", {"FrmAskOverwrite"}},
        {"MainPrintouts", "", {"FrmMain"}}, // the printouts of the main window
        {"CompletePrintStatistics",
         "",
         {"FrmMain"}}, // CompleteStatisticsTexts::From(siLang of the main window)
        // devices
        {"ManualReadingsDialog", "", {"FrmManData"}},
        {"ManualReadingEditDialog", "", {"FrmManDataEdit"}},
        {"PressStartKeyDialog", "", {"FrmPressStartKey"}},
        {"ReadingEditDialog", "", {"FrmMeasEdit"}},
        {"HomePeriodTimesDialog", "", {"FrmIntervalLimits"}},
        // ambulatory recorder
        {"AmbulatoryPage", "", {"Fra8617Edit"}},
        {"DayNightStartDialog", "", {"FrmModifyPeriod"}},
        {"RecorderReadOut", "", {"Fra8617Edit"}},   // built by the edit frame with its siLang
        {"AmbulatoryPrinter", "", {"Fra8617Edit"}}, // AmbulatoryPrintTexts::From(m_frame.siLang)
        {"ProfileChartBuilder", "m_frame->siLang", {"Fra8617Edit"}},
        {"ProfileChartBuilder", "view->siLang", ProfileForms},
        {"AmbulatoryProfileView", "", ProfileForms}, // one frame class for the three profile views
        {"AmbulatoryStatistics",
         "",
         {"Fra8617Statistics"}},                      // AmbulatoryStatisticsTexts::FromLang(siLang)
        {"HomeStatistics", "", {"FraVuqStatistics"}}, // HomeStatisticsTexts::FromLang(siLang)
        {"RecorderProgrammingDialog", "", {"FrmAV8617Settings"}},
        {"SelectPatientDialog", "", {"FrmSelectPatient"}},
        // home monitor
        {"RowWriteBack", "", {"Fra8617Edit", "FraVelunEdit"}}, // the pages' delete-period question
        {"HomeMonitorReadOut", "", {"FraVelunEdit"}},          // built by the page with its siLang
        {"HomeMonitorPrinter", "", {"FraVelunEdit"}}, // HomePrintTexts::From(m_frame.siLang)
        {"NewOrAppendPeriodDialog", "", {"FrmAskInsertOrUpdate"}},
        // ABI
        {"LiveMeasurementView", "", {"FraViewMeas"}},
    };
    return units;
}

// ---- finding the lookups in a source text ------------------------------------------------------

struct TextLookup {
    QString Id;
    QString Receiver;              // object of a direct GetText/GetTextOrDefault call
    std::optional<QString> German; // the fallback text, when the call gives it as a literal
    int Line = 0;
};

// The code with its comments and raw string literals blanked out (line breaks kept), so that
// offsets and line numbers stay. String and character literals are passed over.
QString BlankComments(const QString &code)
{
    QString out = code;
    const int n = code.size();
    int i = 0;
    auto at = [&](int k) { return k < n ? code.at(k) : QChar(); };
    while (i < n) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('/')) {
            for (; i < n && code.at(i) != QLatin1Char('\n'); ++i)
                out[i] = QLatin1Char(' ');
        } else if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
            const int end = code.indexOf(QStringLiteral("*/"), i + 2);
            const int stop = end < 0 ? n : end + 2;
            for (; i < stop; ++i)
                if (code.at(i) != QLatin1Char('\n'))
                    out[i] = QLatin1Char(' ');
        } else if (c == QLatin1Char('R') && at(i + 1) == QLatin1Char('"') &&
                   !(i > 0 &&
                     (code.at(i - 1).isLetterOrNumber() || code.at(i - 1) == QLatin1Char('_')))) {
            const int open = code.indexOf(QLatin1Char('('), i + 2);
            if (open < 0)
                return out;
            const QString close =
                QLatin1Char(')') + code.mid(i + 2, open - i - 2) + QLatin1Char('"');
            const int end = code.indexOf(close, open + 1);
            const int stop = end < 0 ? n : end + close.size();
            for (; i < stop; ++i) // never a lookup: SQL and the like
                if (code.at(i) != QLatin1Char('\n'))
                    out[i] = QLatin1Char(' ');
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            for (++i; i < n && code.at(i) != c && code.at(i) != QLatin1Char('\n'); ++i)
                if (code.at(i) == QLatin1Char('\\'))
                    ++i;
            ++i;
        } else {
            ++i;
        }
    }
    return out;
}

// The text of a run of adjacent string literals ("abc " "def"), C escapes resolved.
QString LiteralText(const QString &literals)
{
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
    QString text;
    for (auto it = literal.globalMatch(literals); it.hasNext();) {
        const QString body = it.next().captured(1);
        for (int i = 0; i < body.size(); ++i) {
            if (body.at(i) != QLatin1Char('\\') || i + 1 == body.size()) {
                text += body.at(i);
                continue;
            }
            const QChar e = body.at(++i);
            switch (e.unicode()) {
            case 'n':
                text += QLatin1Char('\n');
                break;
            case 'r':
                text += QLatin1Char('\r');
                break;
            case 't':
                text += QLatin1Char('\t');
                break;
            default:
                text += e; // \" \\ \' \?
            }
        }
    }
    return text;
}

// The shapes of identifiers, wherever they stand: passed to a helper, kept in a table, handed on.
const QString IdShape =
    QStringLiteral(R"re(IDS_\d+|Str[A-Z]\w*|strStr\d+|\w+\.(?:Caption|Hint|Items))re");

// A literal pattern alone or wrapped into a string constructor; either way its text is group 1.
QString Wrapped(const QString &literal)
{
    static const QString constructor =
        QStringLiteral("(?:QStringLiteral|QLatin1String|QLatin1StringView|QString::fromLatin1|") +
        QStringLiteral("QString::fromUtf8)");
    return QStringLiteral("(?|") + constructor + QStringLiteral(R"re(\(\s*)re") + literal +
           QStringLiteral(R"re(\s*\)|)re") + literal + QLatin1Char(')');
}

QVector<TextLookup> ScanLookups(const QString &source)
{
    const QString code = BlankComments(source);
    // The identifier as a whole argument (not the start of "QryPatients." + field), and the German
    // fallback that may follow it as the next argument or table cell when that is literal text
    // alone.
    static const QString id =
        Wrapped(QStringLiteral(R"re("([^"\\\n]+)")re")) + QStringLiteral(R"re((?=\s*[,)}]))re");
    // The fallback is only looked at, not taken, so that an identifier in its place is found too.
    static const QString german = QStringLiteral(R"re((?:(?=\s*,\s*)re") +
                                  Wrapped(QStringLiteral(R"re(((?:"(?:[^"\\\n]|\\.)*"\s*)+))re")) +
                                  QStringLiteral(R"re((?=\s*[,)}]))|))re");

    struct FormCase {
        QRegularExpression Pattern;
        int IdGroup, GermanGroup, ReceiverGroup; // 0: none
    };
    static const FormCase forms[] = {
        // Text("IDS_1", "...") of a form, Text(lang, "IDS_1", ...) and DmText(lang, ...);
        // not canvas.Text(...)
        {QRegularExpression(
             QStringLiteral(R"re((?<![\w.>])(?:Text|DmText)\(\s*(?:\w+\s*,\s*)?)re") + id + german),
         1, 2, 0},
        // siLang->GetTextOrDefault(QStringLiteral("IDS_1"), ...), m_frame->siLang->GetText(...)
        {QRegularExpression(QStringLiteral(R"re((?:(\w+(?:(?:->|\.)\w+)*)\s*(?:->|\.))?)re") +
                            QStringLiteral(R"re(GetText(?:OrDefault)?\(\s*)re") + id + german),
         2, 3, 1},
        // any other literal shaped like an identifier: in tables, handed on, chosen by a condition
        {QRegularExpression(
             Wrapped(QStringLiteral(R"re("()re") + IdShape + QStringLiteral(R"re()")re")) + german),
         1, 2, 0},
    };
    static const QRegularExpression idShaped(QStringLiteral("^(?:") + IdShape +
                                             QStringLiteral(")$"));

    QVector<TextLookup> lookups;
    QSet<int> seen; // offsets of identifier literals already taken by an earlier form
    for (const FormCase &form : forms) {
        for (auto it = form.Pattern.globalMatch(code); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const int offset = m.capturedStart(form.IdGroup);
            if (seen.contains(offset))
                continue;
            seen.insert(offset);
            TextLookup lookup;
            lookup.Id = m.captured(form.IdGroup);
            if (form.ReceiverGroup)
                lookup.Receiver = m.captured(form.ReceiverGroup);
            const QString fallback = LiteralText(m.captured(form.GermanGroup));
            if (m.hasCaptured(form.GermanGroup) && !idShaped.match(fallback).hasMatch())
                lookup.German = fallback;
            lookup.Line = int(code.left(offset).count(QLatin1Char('\n'))) + 1;
            lookups.append(lookup);
        }
    }
    return lookups;
}

// ---- the check ---------------------------------------------------------------------------------

// The program's units: every .cpp below root, without the tests, hidden folders and build trees.
QStringList SourceFiles(const QString &root)
{
    QStringList files;
    const QDir dir(root);
    for (const QFileInfo &entry :
         dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (entry.isDir()) {
            if (entry.fileName().startsWith(QLatin1Char('.')) ||
                entry.fileName() == QLatin1String("tests") ||
                QFileInfo::exists(entry.filePath() + QStringLiteral("/CMakeCache.txt")))
                continue;
            files += SourceFiles(entry.filePath());
        } else if (entry.suffix() == QLatin1String("cpp")) {
            files.append(entry.filePath());
        }
    }
    return files;
}

using TableSource = std::function<TranslationTable(const QString &form, QString *error)>;

struct RowCheck {
    QStringList Problems;   // missing tables, rows and texts, and faults of the unit table
    QStringList Mismatches; // German column and German fallback in code differ
};

RowCheck CheckTextRows(const QString &root, const std::vector<UnitTable> &units,
                       const TableSource &tables)
{
    RowCheck result;
    QMap<QString, QString> paths; // unit -> file
    for (const QString &file : SourceFiles(root)) {
        const QString unit = QFileInfo(file).completeBaseName();
        if (paths.contains(unit))
            result.Problems.append(QStringLiteral("two units are named %1: %2 and %3")
                                       .arg(unit, paths.value(unit), file));
        paths.insert(unit, file);
    }

    struct UseCase {
        QString Where; // "MainWindow.cpp:543"
        TextLookup Lookup;
    };
    QMap<QString, QMap<QString, QVector<UseCase>>> uses; // form -> id -> uses
    QSet<int> usedRows;
    for (auto it = paths.cbegin(); it != paths.cend(); ++it) {
        QFile file(it.value());
        if (!file.open(QIODevice::ReadOnly)) {
            result.Problems.append(QStringLiteral("cannot read %1").arg(it.value()));
            continue;
        }
        const QString fileName = QFileInfo(it.value()).fileName();
        QMap<QString, QStringList> unmapped; // receiver -> ids
        for (const TextLookup &lookup : ScanLookups(QString::fromUtf8(file.readAll()))) {
            int row = -1;
            for (int r = 0; r < int(units.size()); ++r) {
                if (units[size_t(r)].Unit != it.key())
                    continue;
                if (units[size_t(r)].Receiver == lookup.Receiver) {
                    row = r;
                    break;
                }
                if (units[size_t(r)].Receiver.isEmpty())
                    row = r;
            }
            if (row < 0) {
                unmapped[lookup.Receiver].append(lookup.Id);
                continue;
            }
            usedRows.insert(row);
            for (const QString &form : units[size_t(row)].Forms)
                uses[form][lookup.Id].append(
                    {fileName + QLatin1Char(':') + QString::number(lookup.Line), lookup});
        }
        for (auto u = unmapped.cbegin(); u != unmapped.cend(); ++u)
            result.Problems.append(
                QStringLiteral("%1 looks up %2%3 but the unit table does not say which form's "
                               "table that is")
                    .arg(fileName, u.value().join(QStringLiteral(", ")),
                         u.key().isEmpty() ? QString() : QStringLiteral(" on ") + u.key()));
    }
    for (int r = 0; r < int(units.size()); ++r)
        if (!usedRows.contains(r)) {
            const UnitTable &unit = units[size_t(r)];
            result.Problems.append(
                QStringLiteral("the unit table names %1%2, but no such lookups were found")
                    .arg(unit.Unit, unit.Receiver.isEmpty()
                                        ? QString()
                                        : QStringLiteral(" (") + unit.Receiver + QLatin1Char(')')));
        }

    for (auto f = uses.cbegin(); f != uses.cend(); ++f) {
        QString error;
        const TranslationTable table = tables(f.key(), &error);
        if (table.IsEmpty())
            result.Problems.append(QStringLiteral("%1: no table (%2)").arg(f.key(), error));
        for (auto i = f.value().cbegin(); i != f.value().cend(); ++i) {
            const QString where = i.value().constFirst().Where;
            const QString &id = i.key();
            if (!table.Contains(id)) {
                result.Problems.append(
                    QStringLiteral("%1: no row %2 (%3)").arg(f.key(), id, where));
                continue;
            }
            for (int language : {int(langGerman), int(langEnglish)})
                if (table.Cell(id, language).isEmpty())
                    result.Problems.append(
                        QStringLiteral("%1: row %2 has no %3 text (%4)")
                            .arg(f.key(), id, LanguageNames().at(language - 1), where));
            for (const UseCase &use : i.value())
                if (use.Lookup.German && *use.Lookup.German != table.Cell(id, langGerman))
                    result.Mismatches.append(
                        QStringLiteral("%1: %2 is \"%3\" in the table, \"%4\" in %5")
                            .arg(f.key(), id, table.Cell(id, langGerman), *use.Lookup.German,
                                 use.Where));
        }
    }
    result.Problems.removeDuplicates();
    result.Mismatches.removeDuplicates();
    return result;
}

TranslationTable ResourceTable(const QString &form, QString *error)
{
    return TranslationTable::LoadResource(form, error);
}

} // namespace

// ---- the program's texts -----------------------------------------------------------------------

TEST(TranslationRows, EveryTextIdOfTheProgramHasItsRow)
{
    const RowCheck check =
        CheckTextRows(QStringLiteral(OSTREL_SOURCE_DIR), ProgramUnits(), ResourceTable);
    EXPECT_TRUE(check.Problems.isEmpty()) << check.Problems.join(QLatin1Char('\n')).toStdString();
}

TEST(TranslationRows, GermanColumnMatchesTheFallbackInCode)
{
    const RowCheck check =
        CheckTextRows(QStringLiteral(OSTREL_SOURCE_DIR), ProgramUnits(), ResourceTable);
    EXPECT_TRUE(check.Mismatches.isEmpty())
        << check.Mismatches.join(QLatin1Char('\n')).toStdString();
}

// ---- the scanner -------------------------------------------------------------------------------

TEST(TranslationRowsScanner, FindsEveryFormOfLookup)
{
    struct Case {
        const char *Code;
        QStringList Found; // "id|receiver|German", "-" for no German
    };
    const Case cases[] = {
        {R"(Text("IDS_1", "Eins"))", {"IDS_1||Eins"}},
        {R"(Text(siLang, "IDS_2", QStringLiteral("Zwei")))", {"IDS_2||Zwei"}},
        {R"(DmText(lang, QStringLiteral("RvPage.PageNo"), QStringLiteral("Seite %1")))",
         {"RvPage.PageNo||Seite %1"}},
        {R"(Text("RvSystem.Title", "Titel"))", {"RvSystem.Title||Titel"}},
        {R"(Text("IDS_3", "a " "b\"c\"\n"
                 "d"))",
         {"IDS_3||a b\"c\"\nd"}},
        {R"(Text("IDS_4", german))", {"IDS_4||-"}},
        {R"(Text("IDS_5", "Soll ") + whom)", {"IDS_5||Soll "}},
        {R"(Text("IDS_6", "Teil " + name))", {"IDS_6||-"}},
        {R"(siLang->GetTextOrDefault(QStringLiteral("StrNone"), QStringLiteral("<none>")))",
         {"StrNone|siLang|<none>"}},
        {R"(FFrame->siLang->GetText(QStringLiteral("IDS_49")))", {"IDS_49|FFrame->siLang|-"}},
        {R"(TsiLang(Form, nullptr, d).GetTextOrDefault(QStringLiteral("IDS_0"), fallback))",
         {"IDS_0||-"}},
        {R"({EdtUser, "StrUserMissing", "Bitte Benutzer eingeben."},)",
         {"StrUserMissing||Bitte Benutzer eingeben."}},
        {R"({TModel::ColDate, "ColDate.Caption", "Datum"},)", {"ColDate.Caption||Datum"}},
        {R"({QStringLiteral("IDS_7"), QStringLiteral("Sieben")},)", {"IDS_7||Sieben"}},
        {R"({&strStr1, "strStr1"},)", {"strStr1||-"}},
        {R"(ShowBox(QStringLiteral("IDS_8"), QStringLiteral("IDS_9"), MB_ICONERROR);)",
         {"IDS_8||-", "IDS_9||-"}},
        {R"(QLatin1String(male ? "IDS_159" : "IDS_160"))", {"IDS_159||-", "IDS_160||-"}},
        // not lookups
        {R"(// Text("IDS_10", "im Kommentar")
            /* "IDS_11" */)",
         {}},
        {R"(canvas.Text(QStringLiteral("Anzahl"), font);)", {}},
        {R"(dm.Text("QryPatients.NAME", "Name");)", {}},
        {R"(DmText(lang, QStringLiteral("RvPatient.") + column, label))", {}},
        {R"(QStringLiteral("IDS_"); QStringLiteral("Strasse"); "Patient.Name")", {}},
        {R"(auto t = [](const char *f) { return f; }; t("FULLNAME");)", {}},
        // literals and comments that must not hide or invent lookups
        {R"(url = "http://host/*"; Text("IDS_12", "Zwölf");)", {"IDS_12||Zwölf"}},
        {R"(c = '"'; Text("IDS_13", "Dreizehn");)", {"IDS_13||Dreizehn"}},
        {"sql = R\"x(say \"IDS_99\" // )x\"; Text(\"IDS_14\", \"Vierzehn\");",
         {"IDS_14||Vierzehn"}},
    };
    for (const Case &c : cases) {
        QStringList found;
        for (const TextLookup &lookup : ScanLookups(QString::fromUtf8(c.Code)))
            found.append(lookup.Id + QLatin1Char('|') + lookup.Receiver + QLatin1Char('|') +
                         lookup.German.value_or(QStringLiteral("-")));
        EXPECT_EQ(found, c.Found) << c.Code;
    }
}

TEST(TranslationRowsScanner, ReportsTheLineOfTheIdentifier)
{
    const QVector<TextLookup> lookups =
        ScanLookups(QStringLiteral("/* one\n two */\nint x;\n  Text(\n  \"IDS_1\", \"Eins\");\n"));
    ASSERT_EQ(lookups.size(), 1);
    EXPECT_EQ(lookups.at(0).Line, 5);
}

// ---- the check on a small source tree ----------------------------------------------------------

namespace
{

struct FixtureFiles {
    QMap<QString, QByteArray> Files; // path below the root -> content
    std::vector<UnitTable> Units;
    QStringList Problems;   // fragments, one per expected problem
    QStringList Mismatches; // fragments, one per expected mismatch
};

const QByteArray TsvHeader =
    "Id\tGerman\tEnglish\tSpanish\tFrench\tItalian\tCzech\tHungarian\tSlovakian\tRussian\t"
    "Chinese\n";

// Checks the fixture's "src" tree against its tables in "tables".
RowCheck CheckFixture(const FixtureFiles &fixture)
{
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    for (auto it = fixture.Files.cbegin(); it != fixture.Files.cend(); ++it) {
        const QString path = dir.filePath(it.key());
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(it.value());
    }
    const QString tables = dir.filePath(QStringLiteral("tables"));
    return CheckTextRows(dir.filePath(QStringLiteral("src")), fixture.Units,
                         [tables](const QString &form, QString *error) {
                             QFile file(tables + QLatin1Char('/') + form + QStringLiteral(".tsv"));
                             if (!file.open(QIODevice::ReadOnly)) {
                                 *error = QStringLiteral("no file for ") + form;
                                 return TranslationTable();
                             }
                             return TranslationTable::FromTsv(QString::fromUtf8(file.readAll()),
                                                              error);
                         });
}

void ExpectFragments(const QStringList &found, const QStringList &fragments, const char *what,
                     const char *name)
{
    const std::string all = found.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(found.size(), fragments.size()) << name << ", " << what << ":\n" << all;
    for (const QString &fragment : fragments)
        EXPECT_TRUE(std::any_of(found.cbegin(), found.cend(),
                                [&](const QString &p) { return p.contains(fragment); }))
            << name << ", " << what << ": nothing like \"" << fragment.toStdString() << "\" in\n"
            << all;
}

} // namespace

TEST(TranslationRowsCheck, FindsMissingRowsTablesAndUnmappedUnits)
{
    const QByteArray one =
        TsvHeader + "IDS_1\tEins\tOne\nIDS_2\tZwei\tTwo\nStrThree\tDrei\tThree\n";
    struct Case {
        const char *Name;
        FixtureFiles Fixture;
    };
    const Case cases[] = {
        {"every row present",
         {{{"src/forms/UntOne.cpp", "Text(\"IDS_1\", \"Eins\");\nText(\"StrThree\", \"Drei\");"},
           {"tables/FrmOne.tsv", one}},
          {{"UntOne", "", {"FrmOne"}}},
          {},
          {}}},
        {"row missing",
         {{{"src/forms/UntOne.cpp", "Text(\"IDS_1\", \"Eins\");\n\nText(\"IDS_4\", \"Vier\");"},
           {"tables/FrmOne.tsv", one}},
          {{"UntOne", "", {"FrmOne"}}},
          {"FrmOne: no row IDS_4 (UntOne.cpp:3)"},
          {}}},
        {"German or English text empty",
         {{{"src/UntOne.cpp", "Text(\"IDS_1\", \"Eins\"); Text(\"IDS_2\", \"Zwei\");"},
           {"tables/FrmOne.tsv", TsvHeader + "IDS_1\tEins\nIDS_2\t\tTwo\n"}},
          {{"UntOne", "", {"FrmOne"}}},
          {"FrmOne: row IDS_1 has no English text", "FrmOne: row IDS_2 has no German text"},
          {"FrmOne: IDS_2 is \"\" in the table, \"Zwei\" in UntOne.cpp:1"}}},
        {"table missing",
         {{{"src/UntTwo.cpp", "Text(\"IDS_1\", \"Eins\");"}, {"tables/FrmOne.tsv", one}},
          {{"UntTwo", "", {"FrmTwo"}}},
          {"FrmTwo: no table (no file for FrmTwo)", "FrmTwo: no row IDS_1 (UntTwo.cpp:1)"},
          {}}},
        {"unit of several forms",
         {{{"src/UntProfile.cpp", "siLang->GetText(QStringLiteral(\"StrThree\"));"},
           {"tables/FrmOne.tsv", one},
           {"tables/FrmTwo.tsv", TsvHeader + "IDS_1\tEins\tOne\n"}},
          {{"UntProfile", "", {"FrmOne", "FrmTwo"}}},
          {"FrmTwo: no row StrThree (UntProfile.cpp:1)"},
          {}}},
        {"lookups on other objects go to their own tables",
         {{{"src/UntCharts.cpp", "FFrame->siLang->GetText(QStringLiteral(\"IDS_1\"));\n"
                                 "view->siLang->GetText(QStringLiteral(\"StrThree\"));"},
           {"tables/FrmOne.tsv", TsvHeader + "IDS_1\tEins\tOne\n"},
           {"tables/FrmTwo.tsv", TsvHeader + "StrThree\tDrei\tThree\n"}},
          {{"UntCharts", "FFrame->siLang", {"FrmOne"}}, {"UntCharts", "view->siLang", {"FrmTwo"}}},
          {},
          {}}},
        {"unit not in the unit table",
         {{{"src/UntOne.cpp", "Text(\"IDS_1\", \"Eins\");"},
           {"src/extra/UntLoose.cpp", "Text(\"IDS_1\", \"Eins\");\nText(\"IDS_9\", \"Neun\");"},
           {"src/UntQuiet.cpp", "int Quiet() { return 0; }"},
           {"tables/FrmOne.tsv", one}},
          {{"UntOne", "", {"FrmOne"}}},
          {"UntLoose.cpp looks up IDS_1, IDS_9 but the unit table does not say"},
          {}}},
        {"object without a row of its own",
         {{{"src/UntCharts.cpp", "FFrame->siLang->GetText(QStringLiteral(\"IDS_1\"));\n"
                                 "view->siLang->GetText(QStringLiteral(\"StrThree\"));"},
           {"tables/FrmOne.tsv", one}},
          {{"UntCharts", "FFrame->siLang", {"FrmOne"}}},
          {"UntCharts.cpp looks up StrThree on view->siLang but the unit table does not say"},
          {}}},
        {"unit table row that finds nothing",
         {{{"src/UntOne.cpp", "Text(\"IDS_1\", \"Eins\");"},
           {"src/UntQuiet.cpp", "int Quiet() { return 0; }"},
           {"tables/FrmOne.tsv", one}},
          {{"UntOne", "", {"FrmOne"}}, {"UntQuiet", "", {"FrmOne"}}, {"UntGone", "", {"FrmOne"}}},
          {"the unit table names UntQuiet, but", "the unit table names UntGone, but"},
          {}}},
        {"tests and build trees are not scanned",
         {{{"src/UntOne.cpp", "Text(\"IDS_1\", \"Eins\");"},
           {"src/tests/UntTest.cpp", "Text(\"IDS_98\", \"Test\");"},
           {"src/build/CMakeCache.txt", ""},
           {"src/build/UntGenerated.cpp", "Text(\"IDS_99\", \"Erzeugt\");"},
           {"src/.hidden/UntHidden.cpp", "Text(\"IDS_97\", \"Versteckt\");"},
           {"tables/FrmOne.tsv", one}},
          {{"UntOne", "", {"FrmOne"}}},
          {},
          {}}},
        {"German fallback differs from the table",
         {{{"src/UntOne.cpp", "Text(\"IDS_1\", \"Eins!\");\nText(\"IDS_2\", \"Zwei\");"},
           {"tables/FrmOne.tsv", one}},
          {{"UntOne", "", {"FrmOne"}}},
          {},
          {"FrmOne: IDS_1 is \"Eins\" in the table, \"Eins!\" in UntOne.cpp:1"}}},
        {"two units of one name",
         {{{"src/a/UntOne.cpp", "Text(\"IDS_1\", \"Eins\");"},
           {"src/b/UntOne.cpp", "Text(\"IDS_2\", \"Zwei\");"},
           {"tables/FrmOne.tsv", one}},
          {{"UntOne", "", {"FrmOne"}}},
          {"two units are named UntOne"},
          {}}},
    };
    for (const Case &c : cases) {
        const RowCheck check = CheckFixture(c.Fixture);
        ExpectFragments(check.Problems, c.Fixture.Problems, "problems", c.Name);
        ExpectFragments(check.Mismatches, c.Fixture.Mismatches, "mismatches", c.Name);
    }
}
