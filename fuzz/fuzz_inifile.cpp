// INI files as the settings store finds them on disk: every section, ident and value, read as
// text and as an integer, and the store's list reading. A write of one value must leave every
// other value as it was read.
#include "FuzzFiles.h"

#include "PlatIniFile.h"
#include "QelSettings.h"

#include <QMap>
#include <QStringList>

namespace
{

// Reads parse the whole file each time: a few sections and idents are enough to reach every
// path of the reader.
constexpr int MaxNames = 16;
// Lists longer than this are read through their count alone.
constexpr int MaxListCount = 16;

using TValues = QMap<QPair<QString, QString>, QString>;

TValues ReadEverything(const TIniFile &ini)
{
    TValues values;
    const QStringList sections = ini.ReadSections();
    for (const QString &section : sections.mid(0, MaxNames)) {
        const QStringList idents = ini.ReadSection(section);
        for (const QString &ident : idents.mid(0, MaxNames)) {
            values.insert({section.toLower(), ident.toLower()},
                          ini.ReadString(section, ident, QStringLiteral("(missing)")));
            ini.ReadInteger(section, ident, -1);
        }
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = WriteFuzzFile(QStringLiteral("settings.ini"), data, size);
    TIniFile ini(path);
    const TValues before = ReadEverything(ini);

    {
        TIniSettings settings(path, false);
        QStringList list;
        settings.ReadSection(QString(), list);
        for (const QString &section : list.mid(0, MaxNames)) {
            if (ini.ReadInteger(section, QStringLiteral("Count"), 0) <= MaxListCount) {
                QStringList items;
                settings.ReadStrings(section, items, QString());
            }
        }
        settings.ReadString(QStringLiteral("Database\rMode\rLOC"));
        settings.ReadInteger(QStringLiteral("Misc\rApps\r0"));
    }

    // One value written: it reads back, and nothing else changed.
    const QString probeSection = QStringLiteral("FuzzProbe");
    const QString probeIdent = QStringLiteral("Written");
    ini.WriteString(probeSection, probeIdent, QStringLiteral("a value, with commas"));
    if (ini.ReadString(probeSection, probeIdent, QString()) != "a value, with commas")
        abort();
    TValues after = ReadEverything(ini);
    after.remove({probeSection.toLower(), probeIdent.toLower()});
    TValues expected = before;
    expected.remove({probeSection.toLower(), probeIdent.toLower()});
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (after.value(it.key(), QStringLiteral("(gone)")) != it.value())
            abort();
    }
    return 0;
}
