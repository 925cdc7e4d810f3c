/*
 * Keeps registry-style keys and typed values in INI files. Reads and writes alike go through
 * KeyLocation, which turns a key path into a file and a section, and then work on a freshly loaded
 * IniDocument. Value reads meet in ReadValue, which decodes the stored text into a StoredValue
 * from which the typed readers take their field. Writes encode the value as text, change the
 * document and save the whole file. A value's type lives in its text alone, so the Encode
 * functions and ReadValue must change together. The object holds just the root and its folder, so
 * no call depends on an earlier one.
 */
#include "RegistryStore.h"

#include "IniEscapes.h"
#include "IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

namespace
{

// Cannot collide with a subkey's section: KeyLocation splits keys at backslashes and drops empty
// parts, so a lone backslash never comes out of a key path.
const QString RootSection = QStringLiteral("\\");
// The key's unnamed value, as registry export files write it.
const QString UnnamedValue = QStringLiteral("@");

QString StoredValueName(const QString &name)
{
    return name.isEmpty() ? UnnamedValue : name;
}

// What the user reads when a value did not reach its file (the file and the reason after it).
std::string NotStoredText(const QString &error)
{
    return QStringLiteral("Die Einstellungen konnten nicht gespeichert werden: %1")
        .arg(error)
        .toStdString();
}

// Sets a value in the document; a section or value name the INI format cannot hold is refused as
// the store's own error, like a file that cannot be written.
void SetDocumentValue(IniDocument &document, const QString &section, const QString &name,
                      const QString &encoded)
{
    try {
        document.SetValue(section, name, encoded);
    } catch (const IniFileError &error) {
        // Callers then have one exception type to catch, whether the name was refused or the file
        // could not be saved.
        throw RegistryError(NotStoredText(QString::fromStdString(error.what())));
    }
}

bool IsHexDigits(const QString &text)
{
    for (QChar ch : text)
        if (!ch.isDigit() && !QStringLiteral("abcdefABCDEF").contains(ch))
            return false;
    // An empty text passes too, so the @Binary() that EncodeBinary gives for zero bytes counts as
    // well-formed hex.
    return true;
}

// ---- value encoding -----------------------------------------------------------------------------

bool IsControl(QChar ch)
{
    // Line breaks and tabs fall in this range; a raw line break would end the INI entry early.
    return ch.unicode() < 0x20 || ch.unicode() == 0x7F;
}

// Decides whether a text can stand as it is or needs the @String form. A text such as "@DWORD(5)"
// must be escaped, or ReadValue would return it as the number 5.
QString EncodeText(const QString &text)
{
    const auto isBlank = [](QChar ch) { return ch == QLatin1Char(' ') || ch == QLatin1Char('\t'); };
    // The reader trims blanks at both ends of a value, so " a" left plain would come back as "a".
    // The size check keeps front() and back() off an empty text, which stays plain.
    bool plain = !text.startsWith(QLatin1Char('@')) &&
                 !(text.size() > 0 && (isBlank(text.front()) || isBlank(text.back())));
    for (QChar ch : text)
        if (IsControl(ch))
            plain = false;
    return plain ? text : EscapedIniString(text);
}

QString EncodeInteger(qint32 value)
{
    // The 32-bit pattern is written unsigned: -1 becomes @DWORD(4294967295), and ReadValue casts
    // it back to -1.
    return QStringLiteral("@DWORD(%1)").arg(quint32(value));
}

QString EncodeBinary(const QByteArray &data)
{
    return QStringLiteral("@Binary(%1)").arg(QString::fromLatin1(data.toHex()));
}

// The name of an existing entry of the folder that equals name without regard to case (key names
// are case-insensitive, file names are not); name itself when there is none.
QString ExistingName(const QString &folder, const QString &name)
{
    // An exact match wins, so where two entries differ only in case the one spelled like the key
    // is used, and the folder need not be listed.
    if (QFileInfo::exists(folder + QLatin1Char('/') + name))
        return name;
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return name;
}

} // namespace

// A given rootFolder replaces the default, so even a root without a standard folder, such as
// rrUsers, can hold keys when one is passed.
RegistryStore::RegistryStore(RegistryRoot root, const QString &rootFolder)
    : m_root(root), m_rootFolder(rootFolder.isEmpty() ? DefaultRootFolder(root) : rootFolder)
{
}

QString RegistryStore::DefaultRootFolder(RegistryRoot root)
{
    if (root == rrCurrentUser)
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The first location is the user's own folder, so index 1 is the first system one; with a
    // shorter list the usual path is taken.
    if (root == rrLocalMachine) {
        // The system folders follow the user's own in the list of config locations.
        const QStringList folders =
            QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
        return folders.size() > 1 ? folders.at(1) : QStringLiteral("/etc/xdg");
    }
    return QString();
}

// Resolves a key without creating anything. With \Software\A\B\C\D the parts after "Software" are
// A, B, C and D: the file is <root>/A/B.conf and the section C\D. \Software\A leaves one part and
// is refused. The out parameters are set only on success.
bool RegistryStore::KeyLocation(const QString &key, QString &fileName, QString &section) const
{
    QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (!parts.isEmpty() &&
        parts.first().compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0)
        parts.removeFirst();
    if (m_rootFolder.isEmpty() || parts.size() < 2)
        return false;
    // These two parts become a folder and a file name, so they must not step out of the root
    // folder. Later parts end up in a section name and need no such check.
    for (int i = 0; i < 2; ++i)
        if (parts.at(i) == QLatin1String(".") || parts.at(i) == QLatin1String("..") ||
            parts.at(i).contains(QLatin1Char('/')))
            return false;
    // The folder is resolved first, because the file's existing spelling has to be looked up
    // inside the folder as it is really named on disk.
    const QString vendorFolder =
        m_rootFolder + QLatin1Char('/') + ExistingName(m_rootFolder, parts.at(0));
    fileName = vendorFolder + QLatin1Char('/') +
               ExistingName(vendorFolder, parts.at(1) + QLatin1String(".conf"));
    parts.remove(0, 2);
    section = parts.isEmpty() ? RootSection : parts.join(QLatin1Char('\\'));
    return true;
}

namespace
{

// Sections below the key's own (its subkeys at any depth).
bool IsBelow(const QString &candidate, const QString &section)
{
    // The root section is the parent of the other sections, though their names do not start with
    // it.
    if (section == RootSection)
        return candidate != RootSection;
    // The added backslash keeps siblings apart: "Grid\Patients" is below "Grid", "GridLines" is
    // not.
    return candidate.size() > section.size() &&
           candidate.startsWith(section + QLatin1Char('\\'), Qt::CaseInsensitive);
}

} // namespace

bool RegistryStore::KeyExists(const QString &key) const
{
    QString fileName, section;
    if (!KeyLocation(key, fileName, section) || !QFileInfo::exists(fileName))
        return false;
    // The product key exists as soon as its file does, even when the file has no section for it.
    if (section == RootSection)
        return true;
    IniDocument document;
    document.LoadFile(fileName);
    if (document.HasSection(section))
        return true;
    // A parent needs no section of its own: [Grid\Patients] alone makes the key Grid exist.
    const QStringList sections = document.SectionNames();
    return std::any_of(sections.cbegin(), sections.cend(),
                       [&](const QString &candidate) { return IsBelow(candidate, section); });
}

// Reads and decodes one value; nullopt means there is no such entry. An entry whose tag is known
// but whose content is malformed, such as @DWORD(4294967296), which exceeds 32 bits, comes back as
// rdUnknown: ValueExists reports it, while the typed readers return nullopt.
std::optional<RegistryStore::StoredValue> RegistryStore::ReadValue(const QString &key,
                                                                   const QString &name) const
{
    QString fileName, section;
    if (!KeyLocation(key, fileName, section))
        return std::nullopt;
    IniDocument document;
    document.LoadFile(fileName);
    const std::optional<QString> raw = document.Value(section, StoredValueName(name));
    if (!raw)
        return std::nullopt;
    StoredValue value;
    if (const auto text = TaggedIniValue(*raw, QLatin1String("String"))) {
        value.Type = RegistryDataType::rdString;
        value.Text = UnescapeIniText(*text);
    } else if (const auto number = TaggedIniValue(*raw, QLatin1String("DWORD"))) {
        bool ok = false;
        const quint32 dword = number->toUInt(&ok, 10);
        if (ok) {
            value.Type = RegistryDataType::rdInteger;
            value.Integer = qint32(dword);
        }
    } else if (const auto hex = TaggedIniValue(*raw, QLatin1String("Binary"))) {
        if (hex->size() % 2 == 0 && IsHexDigits(*hex)) {
            value.Type = RegistryDataType::rdBinary;
            value.Binary = QByteArray::fromHex(hex->toLatin1());
        }
    } else {
        // Without one of the three tags the value is plain text, which also covers entries typed
        // into the file by hand.
        value.Type = RegistryDataType::rdString;
        value.Text = *raw;
    }
    return value;
}

bool RegistryStore::ValueExists(const QString &key, const QString &name) const
{
    return ReadValue(key, name).has_value();
}

// rdUnknown stands for a missing value as well as a malformed one; ValueExists tells them apart.
RegistryDataType RegistryStore::GetDataType(const QString &key, const QString &name) const
{
    const auto value = ReadValue(key, name);
    return value ? value->Type : RegistryDataType::rdUnknown;
}

std::optional<QString> RegistryStore::ReadString(const QString &key, const QString &name) const
{
    const auto value = ReadValue(key, name);
    if (!value || value->Type != RegistryDataType::rdString)
        return std::nullopt;
    return value->Text;
}

std::optional<qint32> RegistryStore::ReadInteger(const QString &key, const QString &name) const
{
    const auto value = ReadValue(key, name);
    if (!value || value->Type != RegistryDataType::rdInteger)
        return std::nullopt;
    return value->Integer;
}

std::optional<QByteArray> RegistryStore::ReadBinaryData(const QString &key,
                                                        const QString &name) const
{
    const auto value = ReadValue(key, name);
    if (!value || value->Type != RegistryDataType::rdBinary)
        return std::nullopt;
    return value->Binary;
}

QStringList RegistryStore::GetKeyNames(const QString &key) const
{
    QStringList names;
    QString fileName, section;
    if (!KeyExists(key) || !KeyLocation(key, fileName, section))
        return names;
    IniDocument document;
    document.LoadFile(fileName);
    // Length of the parent's name and its backslash. For "Grid" that is 5, so "Grid\Patients\Old"
    // leaves "Patients\Old", whose first part, "Patients", is the direct child.
    const qsizetype skip = section == RootSection ? 0 : section.size() + 1;
    for (const QString &candidate : document.SectionNames()) {
        if (!IsBelow(candidate, section))
            continue;
        const QString child = candidate.mid(skip).section(QLatin1Char('\\'), 0, 0);
        // Several deeper sections can share one child, and their spelling may differ in case; the
        // first spelling in the file is kept.
        if (!child.isEmpty() && !names.contains(child, Qt::CaseInsensitive))
            names << child;
    }
    return names;
}

QStringList RegistryStore::GetValueNames(const QString &key) const
{
    QString fileName, section;
    if (!KeyLocation(key, fileName, section))
        return {};
    IniDocument document;
    document.LoadFile(fileName);
    QStringList names = document.KeyNames(section);
    for (QString &name : names)
        if (name == UnnamedValue)
            name.clear();
    return names;
}

bool RegistryStore::CreateKey(const QString &key)
{
    QString fileName, section;
    if (!KeyLocation(key, fileName, section))
        return false;
    const QFileInfo file(fileName);
    if (!QDir().mkpath(file.absolutePath()))
        return false;
    // An existing file must itself be writable; for a missing one the folder decides, since the
    // file has yet to be created there.
    if (file.exists() ? !file.isWritable() : !QFileInfo(file.absolutePath()).isWritable())
        return false;
    IniDocument document;
    if (!document.LoadFile(fileName))
        return false;
    // An existing key returns without a rewrite. A missing file goes on to the save even for the
    // root section, because KeyExists looks for the file.
    if (file.exists() && (section == RootSection || document.HasSection(section)))
        return true;
    if (section != RootSection) {
        try {
            document.AddSection(section);
        } catch (const IniFileError &) {
            return false; // a name the INI format cannot hold
        }
    }
    return document.SaveFile(fileName);
}

void RegistryStore::WriteValue(const QString &key, const QString &name, const QString &encoded)
{
    QString fileName, section;
    if (!KeyLocation(key, fileName, section))
        throw RegistryError("No such key: " + key.toStdString());
    IniDocument document;
    // Saving replaces the whole file, so going on after a failed load would wipe out the other
    // settings in it. A missing file loads as an empty document and is created by the save.
    if (!document.LoadFile(fileName))
        throw RegistryError("Unable to read " + fileName.toStdString());
    SetDocumentValue(document, section, StoredValueName(name), encoded);
    QString error;
    if (!document.SaveFile(fileName, &error))
        throw RegistryError(NotStoredText(error));
}

void RegistryStore::WriteString(const QString &key, const QString &name, const QString &value)
{
    WriteValue(key, name, EncodeText(value));
}

void RegistryStore::WriteInteger(const QString &key, const QString &name, qint32 value)
{
    WriteValue(key, name, EncodeInteger(value));
}

void RegistryStore::WriteBinaryData(const QString &key, const QString &name, const QByteArray &data)
{
    WriteValue(key, name, EncodeBinary(data));
}

bool RegistryStore::DeleteValue(const QString &key, const QString &name)
{
    QString fileName, section;
    if (!KeyLocation(key, fileName, section))
        return false;
    IniDocument document;
    document.LoadFile(fileName);
    // When there was nothing to remove, the file is not rewritten.
    if (!document.RemoveKey(section, StoredValueName(name)))
        return false;
    QString error;
    if (!document.SaveFile(fileName, &error))
        throw RegistryError(NotStoredText(error));
    return true;
}

// Works in two passes: first the changes are gathered in one document per file, then the files are
// saved. A refused name or an unreadable file therefore throws before anything is saved. If a save
// fails, files saved before it keep their new values.
bool RegistryStore::WriteValues(const QList<ValueWrite> &values)
{
    struct FileWrite {
        QString FileName;
        IniDocument Document;
    };
    std::vector<FileWrite> files;
    for (const ValueWrite &value : values) {
        QString fileName, section;
        if (!KeyLocation(value.Key, fileName, section))
            continue;
        auto file = std::find_if(files.begin(), files.end(),
                                 [&](const FileWrite &f) { return f.FileName == fileName; });
        if (file == files.end()) {
            const QFileInfo info(fileName);
            // Skips this value alone. No entry is added to files, so another value for the same
            // file runs the check again.
            if (!QDir().mkpath(info.absolutePath()) ||
                (info.exists() ? !info.isWritable() : !QFileInfo(info.absolutePath()).isWritable()))
                continue;
            FileWrite write{fileName, IniDocument()};
            if (!write.Document.LoadFile(fileName))
                throw RegistryError("Unable to read " + fileName.toStdString());
            files.push_back(std::move(write));
            // push_back may move the vector's storage, which makes the old iterator invalid, so it
            // is taken anew.
            file = files.end() - 1;
        }
        const QString encoded =
            value.Type == RegistryDataType::rdInteger  ? EncodeInteger(value.Integer)
            : value.Type == RegistryDataType::rdBinary ? EncodeBinary(value.Binary)
                                                       : EncodeText(value.Text);
        SetDocumentValue(file->Document, section, StoredValueName(value.Name), encoded);
    }
    for (const FileWrite &file : files) {
        QString error;
        if (!file.Document.SaveFile(file.FileName, &error))
            throw RegistryError(NotStoredText(error));
    }
    // Also false for an empty list, since files then stays empty.
    return !files.empty();
}
