/*
 * Keeps settings in an INI file or in the registry behind the same reads and writes. For single
 * values one key string carries section, identifier and default, which the Key functions take
 * apart. Such a read falls back to the default when nothing is stored, and with WriteDefaults on
 * it writes the result back whenever it equals the default, so a store fills up as it is read.
 * String lists are laid out differently: numbered entries in the INI file, one block of UTF-8 text
 * in the registry. SettingsIniFileName chooses where the INI file lies.
 */
#include "QelSettings.h"

#include "PlatIniFile.h"
#include "PlatRegistry.h"
#include "QelStrings.h"

#include <QFileInfo>

#include <exception>

namespace
{

const TCharSet &BlanksAndControls()
{
    static const TCharSet set = MakeCharRange(0, 32);
    return set;
}

// Stands beside the numbered entries of a list and holds how many there are.
const QString CountIdent = QStringLiteral("Count");

// A write-back from inside a read: reads never fail, so a store that cannot be written keeps
// quiet here (the next explicit write reports it).
template <typename TWrite> void WriteBack(TWrite write)
{
    try {
        write();
    } catch (const std::exception &) {
    }
}

} // namespace

// ---- TIniSettings -------------------------------------------------------------------------------

TIniSettings::TIniSettings(const QString &fileName, bool writeDefaults)
    : FIniFile(std::make_unique<TIniFile>(fileName))
{
    WriteDefaults = writeDefaults;
}

TIniSettings::~TIniSettings() = default;

QString TIniSettings::FileName() const
{
    return FIniFile->FileName();
}

void TIniSettings::Flush()
{
    FIniFile->UpdateFile();
}

QString TIniSettings::ReadString(const QString &key)
{
    const QString defaultValue = KeyDefault(key);
    QString result;
    try {
        result = FIniFile->ReadString(KeySection(key), KeyIdent(key), defaultValue);
    } catch (const std::exception &) {
        result = defaultValue;
    }
    // The comparison cannot tell a missing value from a stored one equal to the default, so the
    // latter is written again on each read. With AutoFlush on, a read can therefore update the
    // file.
    if (WriteDefaults && result == defaultValue)
        WriteBack([&] { WriteString(key, result); });
    return result;
}

qint32 TIniSettings::ReadInteger(const QString &key)
{
    const qint32 defaultValue = KeyDefaultInt(key);
    const qint32 result = FIniFile->ReadInteger(KeySection(key), KeyIdent(key), defaultValue);
    if (WriteDefaults && result == defaultValue)
        WriteBack([&] { WriteInteger(key, result); });
    return result;
}

void TIniSettings::WriteString(const QString &key, const QString &text)
{
    FIniFile->WriteString(KeySection(key), KeyIdent(key), text);
    if (AutoFlush)
        Flush();
}

void TIniSettings::WriteInteger(const QString &key, qint32 value)
{
    FIniFile->WriteInteger(KeySection(key), KeyIdent(key), value);
    if (AutoFlush)
        Flush();
}

void TIniSettings::ReadSection(const QString &key, QStringList &list)
{
    // Blanks and control characters around the section do not count: a key whose section is only
    // blanks lists the file's sections instead of one section's identifiers.
    const QString section = TrimCharSet(KeySection(key), BlanksAndControls(), true, true);
    list = section.isEmpty() ? FIniFile->ReadSections() : FIniFile->ReadSection(section);
}

// Unlike the single-value reads, this takes the whole key as the section name.
void TIniSettings::ReadStrings(const QString &key, QStringList &list, const QString &defaultText)
{
    list.clear();
    const int count = FIniFile->ReadInteger(key, CountIdent, 0);
    // A number without an entry yields an empty string, so the list keeps its length; a Count of
    // zero or less reads nothing.
    for (int i = 1; i <= count; ++i)
        list << FIniFile->ReadString(key, QString::number(i), QString());
    // A stored list without items is treated like a missing one and gets the default too.
    if (!defaultText.isEmpty() && list.isEmpty())
        list = TextToStrings(defaultText);
    if (WriteDefaults && !defaultText.isEmpty() && ListIsDefault(list, defaultText))
        WriteBack([&] { WriteStrings(key, list, false, true); });
}

void TIniSettings::WriteStrings(const QString &key, const QStringList &list, bool skipEmpty,
                                bool keepBlanks)
{
    // Must be read before Count is overwritten below, as it tells how far the old entries reach.
    const int oldCount = FIniFile->ReadInteger(key, CountIdent, 0);
    int written = 0;
    for (const QString &item : list) {
        if (skipEmpty && item.isEmpty())
            continue;
        // Skipped items leave no gap in the numbering: with skipEmpty, the items a, empty, b
        // become entries 1 and 2.
        ++written;
        // The reader takes one pair of enclosing quotes off again. Inner quotes stay as they are:
        // doubled, they would come back doubled.
        const QString value = keepBlanks ? QLatin1Char('\'') + item + QLatin1Char('\'') : item;
        FIniFile->WriteString(key, QString::number(written), value);
    }
    FIniFile->WriteInteger(key, CountIdent, written);
    // Removes what a longer old list left behind: with 2 written and an old count of 4, entries 3
    // and 4 go.
    for (int i = written + 1; i <= oldCount; ++i)
        FIniFile->DeleteKey(key, QString::number(i));
    // The items went to FIniFile directly, not through WriteString, so the whole list costs one
    // flush.
    if (AutoFlush)
        Flush();
}

// ---- TRegistrySettings --------------------------------------------------------------------------

TRegistrySettings::TRegistrySettings(const QString &path, int rootIndex, const QString &rootFolder)
    : FRegistry(std::make_unique<TRegistry>(TRegRoot(rootIndex), rootFolder))
{
    QString converted = path;
    converted.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // The base path starts and ends with a backslash, so a section can be appended as it is: A/B
    // becomes \A\B\, and an empty path becomes a single backslash.
    FBasePath = QLatin1Char('\\') + converted;
    if (!converted.isEmpty())
        FBasePath += QLatin1Char('\\');
}

TRegistrySettings::~TRegistrySettings() = default;

QString TRegistrySettings::RegKeyPath(const QString &key) const
{
    static const TCharSet backslash = MakeCharSet(QStringLiteral("\\"));
    QString section = KeySection(key);
    section.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return FBasePath + TrimCharSet(section, backslash, true, true);
}

// This class holds no writes back, they go straight to FRegistry, so there is nothing to do.
void TRegistrySettings::Flush() {}

QString TRegistrySettings::ReadString(const QString &key)
{
    const QString defaultValue = KeyDefault(key);
    QString result = defaultValue;
    try {
        if (const auto value = FRegistry->ReadString(RegKeyPath(key), KeyIdent(key)))
            result = *value;
    } catch (const std::exception &) {
        result = defaultValue;
    }
    if (WriteDefaults && result == defaultValue)
        WriteBack([&] { WriteString(key, result); });
    return result;
}

qint32 TRegistrySettings::ReadInteger(const QString &key)
{
    const qint32 defaultValue = KeyDefaultInt(key);
    qint32 result = defaultValue;
    try {
        if (const auto value = FRegistry->ReadInteger(RegKeyPath(key), KeyIdent(key)))
            result = *value;
    } catch (const std::exception &) {
        result = defaultValue;
    }
    if (WriteDefaults && result == defaultValue)
        WriteBack([&] { WriteInteger(key, result); });
    return result;
}

void TRegistrySettings::WriteString(const QString &key, const QString &text)
{
    const QString path = RegKeyPath(key);
    // The key has to exist before a value can be put into it; if it cannot be created, nothing is
    // written.
    if (!FRegistry->CreateKey(path))
        return;
    FRegistry->WriteString(path, KeyIdent(key), text);
}

void TRegistrySettings::WriteInteger(const QString &key, qint32 value)
{
    const QString path = RegKeyPath(key);
    if (!FRegistry->CreateKey(path))
        return;
    FRegistry->WriteInteger(path, KeyIdent(key), value);
}

void TRegistrySettings::ReadSection(const QString &key, QStringList &list)
{
    const QString path = RegKeyPath(key);
    // A key that does not exist gives an empty list; otherwise subkey names come first, then value
    // names.
    list.clear();
    if (FRegistry->KeyExists(path))
        list = FRegistry->GetKeyNames(path) + FRegistry->GetValueNames(path);
}

void TRegistrySettings::ReadStrings(const QString &key, QStringList &list,
                                    const QString &defaultText)
{
    std::optional<QByteArray> data;
    try {
        data = FRegistry->ReadBinaryData(RegKeyPath(key), KeyIdent(key));
    } catch (const std::exception &) {
        data.reset();
    }
    // Only absent data or a failed read brings in the default. Unlike in the INI store, a stored
    // list without items does not.
    if (!data)
        list = TextToStrings(defaultText);
    else
        list = TextToStrings(QString::fromUtf8(*data));
    if (WriteDefaults && !defaultText.isEmpty() && ListIsDefault(list, defaultText))
        WriteBack([&] { WriteStrings(key, list, false, true); });
}

void TRegistrySettings::WriteStrings(const QString &key, const QStringList &list, bool skipEmpty,
                                     bool keepBlanks)
{
    QString text;
    for (const QString &item : list) {
        const QString trimmed = TrimCharSet(item, BlanksAndControls(), !keepBlanks, true);
        // Emptiness is judged after trimming, so skipEmpty also drops items made of blanks; the
        // INI store tests the item as given.
        if (skipEmpty && trimmed.isEmpty())
            continue;
        // The last item gets its line break too: a and b are stored as a, CR LF, b, CR LF.
        text += trimmed + QLatin1String("\r\n");
    }
    const QString path = RegKeyPath(key);
    if (!FRegistry->CreateKey(path))
        return;
    FRegistry->WriteBinaryData(path, KeyIdent(key), text.toUtf8());
}

// ---- the program's INI file ---------------------------------------------------------------------

QString SettingsIniFileName(const QString &fileName, const QString &programFile,
                            const QString &userConfigFolder)
{
    // A name with a slash is taken as a path already chosen by the caller.
    if (fileName.contains(QLatin1Char('/')))
        return fileName;
    const QFileInfo program(programFile);
    // Only the last suffix is replaced: Tool.v2.exe gives tool.v2.ini.
    const QString name = fileName.isEmpty()
                             ? program.completeBaseName().toLower() + QLatin1String(".ini")
                             : fileName;
    const QString folder = program.absolutePath();
    const QFileInfo besideProgram(folder + QLatin1Char('/') + name);
    // An existing file must itself be writable; for a missing one the folder decides, since the
    // file would have to be created there.
    const bool writable =
        besideProgram.exists() ? besideProgram.isWritable() : QFileInfo(folder).isWritable();
    // Without a user folder there is no alternative, so the path beside the program is returned
    // even if it cannot be written.
    if (writable || userConfigFolder.isEmpty())
        return besideProgram.filePath();
    return userConfigFolder + QLatin1Char('/') + name;
}
