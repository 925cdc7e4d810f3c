// INI files as the settings store finds them on disk: every section, ident and value, read as
// text and as an integer, and the store's list reading. Then one value and one list are written
// into the file, with names and texts from the input: what is written reads back as the store
// promises, a name the writer refuses leaves the file as it was, and every other value stays as
// it was read.
//
// The input is the file, up to its first NUL byte; after it, up to three fields separated by
// byte 0x01 name the section, the ident and the value to write (UTF-8). An input without a NUL
// byte writes the whole input as the value of a fixed section and ident.
#include "FuzzFiles.h"

#include "IniFile.h"
#include "SettingsStores.h"

#include <QMap>
#include <QStringList>

namespace
{

// Reads parse the whole file each time: a few sections and idents are enough to reach every
// path of the reader.
constexpr int MaxNames = 16;
// Lists longer than this are read through their count alone.
constexpr int MaxListCount = 16;
// Long texts reach no path that a short one does not.
constexpr int MaxWrittenBytes = 256;

using Values = QMap<QPair<QString, QString>, QString>;

Values ReadEverything(const IniFile &ini)
{
    Values values;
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

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        abort();
    return file.readAll();
}

// Blanks and tabs at both ends go, as the writer and the reader take them off names and values.
QString TrimBlanks(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    const auto isBlank = [](QChar ch) { return ch == QLatin1Char(' ') || ch == QLatin1Char('\t'); };
    while (first < last && isBlank(text.at(first)))
        ++first;
    while (last > first && isBlank(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

bool SameName(const QString &a, const QString &b)
{
    return TrimBlanks(a).compare(TrimBlanks(b), Qt::CaseInsensitive) == 0;
}

struct Write {
    QString Section = QStringLiteral("FuzzProbe");
    QString Ident = QStringLiteral("Written");
    QString Value;
};

Write WriteOfInput(const QByteArray &input, QByteArray &file)
{
    Write write;
    const qsizetype nul = input.indexOf('\0');
    if (nul < 0) {
        file = input;
        write.Value = QString::fromUtf8(input.left(MaxWrittenBytes));
        return write;
    }
    file = input.left(nul);
    const QList<QByteArray> fields = input.mid(nul + 1, MaxWrittenBytes).split('\x01');
    write.Section = QString::fromUtf8(fields.value(0));
    if (fields.size() > 1)
        write.Ident = QString::fromUtf8(fields.value(1));
    write.Value = QString::fromUtf8(fields.value(2));
    return write;
}

// Every value read before, but those under the written name, reads the same after.
void CheckOthersKept(const Values &before, const Values &after, const Write &write)
{
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (SameName(it.key().first, write.Section) && SameName(it.key().second, write.Ident))
            continue;
        if (after.value(it.key(), QStringLiteral("(gone)")) != it.value())
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray content;
    const Write write =
        WriteOfInput(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), content);
    const QString path = WriteFuzzFile(QStringLiteral("settings.ini"),
                                       reinterpret_cast<const uint8_t *>(content.constData()),
                                       size_t(content.size()));
    IniFile ini(path);
    const Values before = ReadEverything(ini);

    {
        IniSettingsStore settings(path, false);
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

    // One value written under the input's names: a value keeps its text but for blanks at its
    // ends and one pair of enclosing quotes, which the reader takes off (the store's lists rely
    // on that); a refused name changes nothing.
    const QByteArray unwritten = ReadFile(path);
    try {
        ini.WriteString(write.Section, write.Ident, write.Value);
    } catch (const IniFileError &) {
        if (ReadFile(path) != unwritten)
            abort();
        return 0;
    }
    if (ini.ReadString(write.Section, write.Ident, QStringLiteral("(missing)")) !=
        StripIniQuotes(TrimBlanks(write.Value)))
        abort();
    bool listed = false;
    for (const QString &section : ini.ReadSections())
        listed = listed || SameName(section, write.Section);
    if (!listed)
        abort();
    CheckOthersKept(before, ReadEverything(ini), write);

    // A list written with its blanks kept reads back item for item.
    const QStringList items = {write.Value, write.Section, QString(), write.Ident};
    IniSettingsStore settings(path, false);
    settings.WriteStrings(QStringLiteral("FuzzList"), items, false, true);
    QStringList read;
    settings.ReadStrings(QStringLiteral("FuzzList"), read, QString());
    if (read != items)
        abort();
    return 0;
}
