/*
 * Stores program settings under keys made of section, ident and default, in an INI file or in a
 * registry-like store. A read falls back to the key's default when nothing usable is stored and,
 * with WriteDefaults on, puts that default into the store. The INI store does so at once. The
 * registry store gathers such defaults under a lock and writes them together, from the event loop
 * or with the next explicit write, Flush, ReadSection or destruction. Failures of these
 * write-backs are swallowed.
 */
#include "SettingsStores.h"

#include "IniFile.h"
#include "RegistryStore.h"
#include "StringUtils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <exception>

namespace
{

const CharSet &BlanksAndControls()
{
    static const CharSet set = MakeCharRange(0, 32);
    return set;
}

const QString CountIdent = QStringLiteral("Count");

// A write-back from inside a read: reads never fail, so a store that cannot be written keeps
// quiet here (the next explicit write reports it).
template <typename Write> void WriteBack(Write write)
{
    try {
        write();
    } catch (const std::exception &) {
    }
}

} // namespace

// ---- IniSettingsStore
// -------------------------------------------------------------------------------

IniSettingsStore::IniSettingsStore(const QString &fileName, bool writeDefaults)
    : m_iniFile(std::make_unique<IniFile>(fileName))
{
    WriteDefaults = writeDefaults;
}

// Defined here, where IniFile is a complete type: the header only declares it, and unique_ptr
// needs the full class to delete it.
IniSettingsStore::~IniSettingsStore() = default;

QString IniSettingsStore::FileName() const
{
    return m_iniFile->FileName();
}

void IniSettingsStore::Flush()
{
    m_iniFile->UpdateFile();
}

QString IniSettingsStore::ReadString(const QString &key)
{
    const QString defaultValue = KeyDefault(key);
    QString result;
    // A read that throws counts as a missing value, so the caller gets the default and no
    // exception.
    try {
        result = m_iniFile->ReadString(KeySection(key), KeyIdent(key), defaultValue);
    } catch (const std::exception &) {
        result = defaultValue;
    }
    // A value read from the file is there already: writing it back would change nothing.
    if (WriteDefaults && result == defaultValue && !Stored(KeySection(key), KeyIdent(key)))
        WriteBack([&] { WriteString(key, result); });
    return result;
}

qint32 IniSettingsStore::ReadInteger(const QString &key)
{
    const qint32 defaultValue = KeyDefaultInt(key);
    const QString section = KeySection(key);
    const QString ident = KeyIdent(key);
    // With default 5, a second read with 5 ^ 1 = 4 still gives 5 only if the file holds 5;
    // otherwise it gives 4 and the default is written. Flipping a bit makes the two defaults
    // differ without the overflow that adding 1 could bring.
    const qint32 result = m_iniFile->ReadInteger(section, ident, defaultValue);
    // The default is written back unless the file holds that number (read with another default,
    // it still gives it); a text that is no number is replaced.
    if (WriteDefaults && result == defaultValue &&
        m_iniFile->ReadInteger(section, ident, defaultValue ^ 1) != defaultValue)
        WriteBack([&] { WriteInteger(key, result); });
    return result;
}

// Tells a stored value that equals the default from a missing one, which the value read cannot
// show. It goes through the names of the whole section, so ReadString asks it last.
bool IniSettingsStore::Stored(const QString &section, const QString &ident) const
{
    const QStringList names = m_iniFile->ReadSection(section);
    return std::any_of(names.begin(), names.end(),
                       [&](const QString &name) { return SameIniName(name, ident); });
}

void IniSettingsStore::WriteString(const QString &key, const QString &text)
{
    m_iniFile->WriteString(KeySection(key), KeyIdent(key), text);
    if (AutoFlush)
        Flush();
}

void IniSettingsStore::WriteInteger(const QString &key, qint32 value)
{
    m_iniFile->WriteInteger(KeySection(key), KeyIdent(key), value);
    if (AutoFlush)
        Flush();
}

void IniSettingsStore::ReadSection(const QString &key, QStringList &list)
{
    // With nothing left after trimming, the caller gets the names of the sections instead of the
    // idents of one.
    const QString section = TrimCharSet(KeySection(key), BlanksAndControls(), true, true);
    list = section.isEmpty() ? m_iniFile->ReadSections() : m_iniFile->ReadSection(section);
}

void IniSettingsStore::ReadStrings(const QString &key, QStringList &list,
                                   const QString &defaultText)
{
    list.clear();
    // A missing Count reads as 0 and leaves the list empty. A number missing between 1 and Count
    // becomes an empty item, so the later items keep their places.
    const int count = m_iniFile->ReadInteger(key, CountIdent, 0);
    for (int i = 1; i <= count; ++i)
        list << m_iniFile->ReadString(key, QString::number(i), QString());
    const bool stored = !list.isEmpty(); // written back, the items read would stay as they are
    if (!defaultText.isEmpty() && list.isEmpty())
        list = TextToStrings(defaultText);
    if (WriteDefaults && !stored && !defaultText.isEmpty() && ListIsDefault(list, defaultText))
        WriteBack([&] { WriteStrings(key, list, false, true); });
}

void IniSettingsStore::WriteStrings(const QString &key, const QStringList &list, bool skipEmpty,
                                    bool keepBlanks)
{
    // Read before Count is overwritten, as it tells which items of a longer old list are left to
    // delete.
    const int oldCount = m_iniFile->ReadInteger(key, CountIdent, 0);
    int written = 0;
    for (const QString &item : list) {
        if (skipEmpty && item.isEmpty())
            continue;
        // The numbers run without gaps: with skipEmpty, the items "a", "", "b" are stored as 1=a,
        // 2=b and Count=2.
        ++written;
        // The reader takes one pair of enclosing quotes off again. Inner quotes stay as they are:
        // doubled, they would come back doubled.
        const QString value = keepBlanks ? QLatin1Char('\'') + item + QLatin1Char('\'') : item;
        m_iniFile->WriteString(key, QString::number(written), value);
    }
    m_iniFile->WriteInteger(key, CountIdent, written);
    // A list that shrinks from 5 items to 3 loses the idents "4" and "5" here; the new Count alone
    // would leave them in the section.
    for (int i = written + 1; i <= oldCount; ++i)
        m_iniFile->DeleteKey(key, QString::number(i));
    if (AutoFlush)
        Flush();
}

// ---- RegistrySettingsStore
// --------------------------------------------------------------------------

struct RegistrySettingsStore::Value {
    RegistryStore::ValueWrite Write; // its key is the subkey as RegKeyPath gives it
};

// What the reads have gathered. Lock guards Values and Queued. Queued is true while a call waits
// in the event loop, so a burst of reads posts only one. Context belongs to the thread that made
// the store, and that thread runs the call.
struct RegistrySettingsStore::Pending {
    QMutex Lock;
    QList<Value> Values;
    bool Queued = false;
    QObject Context; // the queued write goes with the store
};

namespace
{

// Key and name identify a value, without regard to case. Type and data play no part, so a text and
// a number of the same name replace each other.
bool SameValueName(const RegistryStore::ValueWrite &a, const RegistryStore::ValueWrite &b)
{
    return a.Key.compare(b.Key, Qt::CaseInsensitive) == 0 &&
           a.Name.compare(b.Name, Qt::CaseInsensitive) == 0;
}

// The binary value of a list: the items, each trimmed and followed by CR LF.
QByteArray ListData(const QStringList &list, bool skipEmpty, bool keepBlanks)
{
    // Blanks on the right go in any case; keepBlanks spares only those on the left, so " a " gives
    // " a" with it and "a" without. skipEmpty tests the trimmed item, so an item of blanks alone
    // is skipped too.
    QString text;
    for (const QString &item : list) {
        const QString trimmed = TrimCharSet(item, BlanksAndControls(), !keepBlanks, true);
        if (skipEmpty && trimmed.isEmpty())
            continue;
        text += trimmed + QLatin1String("\r\n");
    }
    return text.toUtf8();
}

} // namespace

RegistrySettingsStore::RegistrySettingsStore(const QString &path, int rootIndex,
                                             const QString &rootFolder)
    : m_registry(std::make_unique<RegistryStore>(RegistryRoot(rootIndex), rootFolder)),
      m_pending(std::make_unique<Pending>())
{
    // The path "A/B" gives "\A\B\", ready for RegKeyPath to append a section.
    QString converted = path;
    converted.replace(QLatin1Char('/'), QLatin1Char('\\'));
    m_basePath = QLatin1Char('\\') + converted;
    if (!converted.isEmpty())
        m_basePath += QLatin1Char('\\');
}

RegistrySettingsStore::~RegistrySettingsStore()
{
    // Has to run while m_registry and m_pending still exist. A call still queued is dropped
    // together with Context.
    WritePending();
}

QString RegistrySettingsStore::RegKeyPath(const QString &key) const
{
    // With the base path "\A\B\", the section "/X/Y/" becomes "X\Y" and the result "\A\B\X\Y";
    // untrimmed, the join would hold two backslashes. An empty section gives the base path with
    // its closing backslash.
    static const CharSet backslash = MakeCharSet(QStringLiteral("\\"));
    QString section = KeySection(key);
    section.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return m_basePath + TrimCharSet(section, backslash, true, true);
}

void RegistrySettingsStore::Flush()
{
    WritePending();
}

// Sees that a default gets written: by the call already queued, by one queued now, or at once. The
// newest entry for a key and name replaces an older one.
void RegistrySettingsStore::WriteBackLater(Value value)
{
    bool later = false;
    {
        QMutexLocker locker(&m_pending->Lock);
        auto &values = m_pending->Values;
        values.erase(
            std::remove_if(values.begin(), values.end(),
                           [&](const Value &v) { return SameValueName(v.Write, value.Write); }),
            values.end());
        values.append(std::move(value));
        if (m_pending->Queued)
            return;
        // Gathered until the event loop of the store's thread runs next.
        later =
            QCoreApplication::instance() && QThread::currentThread() == m_pending->Context.thread();
        m_pending->Queued = later;
    }
    // Outside the locked block, since WritePending takes the lock itself and QMutex is not
    // recursive.
    if (!later) {
        WritePending();
        return;
    }
    QMetaObject::invokeMethod(
        &m_pending->Context,
        [this] {
            {
                // Cleared before the write, so that a default gathered while it runs queues a call
                // of its own. If another write has emptied the list meanwhile, WritePending finds
                // nothing to do.
                QMutexLocker locker(&m_pending->Lock);
                m_pending->Queued = false;
            }
            WritePending();
        },
        Qt::QueuedConnection);
}

// Hands out a copy, as the list may change once the lock is released. The type is not compared
// here, so the callers check it before they use the value.
bool RegistrySettingsStore::PendingValue(const QString &path, const QString &name,
                                         Value &value) const
{
    const RegistryStore::ValueWrite wanted{path, name, RegistryDataType::rdUnknown, {}, 0, {}};
    QMutexLocker locker(&m_pending->Lock);
    for (const Value &pending : std::as_const(m_pending->Values))
        if (SameValueName(pending.Write, wanted)) {
            value = pending;
            return true;
        }
    return false;
}

// Empties the list under the lock but writes outside it, so other threads can go on gathering
// meanwhile. Values whose write fails are dropped; a later read that finds them missing gathers
// them again.
void RegistrySettingsStore::WritePending()
{
    QList<RegistryStore::ValueWrite> writes;
    {
        QMutexLocker locker(&m_pending->Lock);
        for (const Value &value : std::as_const(m_pending->Values))
            writes.append(value.Write);
        m_pending->Values.clear();
    }
    if (!writes.isEmpty())
        WriteBack([&] { m_registry->WriteValues(writes); });
}

// Takes the gathered defaults along, so that both go out in one WriteValues call. A default of the
// same name is left out, because the new value replaces it. Exceptions of that call reach the
// caller.
void RegistrySettingsStore::Write(Value value)
{
    QList<RegistryStore::ValueWrite> writes;
    {
        QMutexLocker locker(&m_pending->Lock);
        for (const Value &pending : std::as_const(m_pending->Values))
            if (!SameValueName(pending.Write, value.Write))
                writes.append(pending.Write);
        m_pending->Values.clear();
    }
    const RegistryStore::ValueWrite &write = value.Write;
    bool unchanged = false;
    switch (write.Type) {
    case RegistryDataType::rdInteger:
        unchanged = m_registry->ReadInteger(write.Key, write.Name) == write.Integer;
        break;
    case RegistryDataType::rdBinary:
        unchanged = m_registry->ReadBinaryData(write.Key, write.Name) == write.Binary;
        break;
    default:
        unchanged = m_registry->ReadString(write.Key, write.Name) == write.Text;
    }
    if (!unchanged)
        writes.append(write);
    if (!writes.isEmpty())
        m_registry->WriteValues(writes);
}

QString RegistrySettingsStore::ReadString(const QString &key)
{
    const QString defaultValue = KeyDefault(key);
    const QString path = RegKeyPath(key);
    // Looked up in the registry first, then among the gathered defaults, then in the key. A failed
    // read counts as not stored.
    std::optional<QString> stored;
    try {
        stored = m_registry->ReadString(path, KeyIdent(key));
    } catch (const std::exception &) {
        stored.reset();
    }
    // A default gathered for writing counts as stored already.
    if (Value pending; !stored && PendingValue(path, KeyIdent(key), pending) &&
                       pending.Write.Type == RegistryDataType::rdString)
        stored = pending.Write.Text;
    const QString result = stored.value_or(defaultValue);
    if (WriteDefaults && !stored && result == defaultValue) {
        Value value{{path, KeyIdent(key), RegistryDataType::rdString, result, 0, {}}};
        WriteBackLater(std::move(value));
    }
    return result;
}

qint32 RegistrySettingsStore::ReadInteger(const QString &key)
{
    const qint32 defaultValue = KeyDefaultInt(key);
    const QString path = RegKeyPath(key);
    std::optional<qint32> stored;
    try {
        stored = m_registry->ReadInteger(path, KeyIdent(key));
    } catch (const std::exception &) {
        stored.reset();
    }
    if (Value pending; !stored && PendingValue(path, KeyIdent(key), pending) &&
                       pending.Write.Type == RegistryDataType::rdInteger)
        stored = pending.Write.Integer;
    const qint32 result = stored.value_or(defaultValue);
    if (WriteDefaults && !stored && result == defaultValue) {
        Value value{{path, KeyIdent(key), RegistryDataType::rdInteger, QString(), result, {}}};
        WriteBackLater(std::move(value));
    }
    return result;
}

void RegistrySettingsStore::WriteString(const QString &key, const QString &text)
{
    const QString path = RegKeyPath(key);
    Write({{path, KeyIdent(key), RegistryDataType::rdString, text, 0, {}}});
}

void RegistrySettingsStore::WriteInteger(const QString &key, qint32 value)
{
    const QString path = RegKeyPath(key);
    Write({{path, KeyIdent(key), RegistryDataType::rdInteger, QString(), value, {}}});
}

void RegistrySettingsStore::ReadSection(const QString &key, QStringList &list)
{
    // The names below come from the registry, which would lack the defaults still gathered.
    WritePending();
    const QString path = RegKeyPath(key);
    list.clear();
    if (m_registry->KeyExists(path))
        list = m_registry->GetKeyNames(path) + m_registry->GetValueNames(path);
}

void RegistrySettingsStore::ReadStrings(const QString &key, QStringList &list,
                                        const QString &defaultText)
{
    const QString path = RegKeyPath(key);
    // Keeps a missing value apart from an empty stored one: only the missing or unreadable one
    // brings in defaultText.
    std::optional<QByteArray> data;
    try {
        data = m_registry->ReadBinaryData(path, KeyIdent(key));
    } catch (const std::exception &) {
        data.reset();
    }
    if (!data)
        list = TextToStrings(defaultText);
    else
        list = TextToStrings(QString::fromUtf8(*data));
    if (WriteDefaults && !defaultText.isEmpty() && ListIsDefault(list, defaultText)) {
        const QByteArray written = ListData(list, false, true);
        // Missing data compares unequal and is gathered; data already in this form is left alone,
        // so repeated reads cause no write.
        if (data != written)
            WriteBackLater(
                {{path, KeyIdent(key), RegistryDataType::rdBinary, QString(), 0, written}});
    }
}

void RegistrySettingsStore::WriteStrings(const QString &key, const QStringList &list,
                                         bool skipEmpty, bool keepBlanks)
{
    const QString path = RegKeyPath(key);
    Write({{path, KeyIdent(key), RegistryDataType::rdBinary, QString(), 0,
            ListData(list, skipEmpty, keepBlanks)}});
}

// ---- the program's INI file ---------------------------------------------------------------------

QString SettingsIniFileName(const QString &fileName, const QString &programFile,
                            const QString &userConfigFolder)
{
    if (fileName.contains(QLatin1Char('/')))
        return fileName;
    // For an empty fileName, a program "/opt/x/Tool.v2.bin" gives "tool.v2.ini": only the last
    // suffix goes, and only this derived name is put in lower case.
    const QFileInfo program(programFile);
    const QString name = fileName.isEmpty()
                             ? program.completeBaseName().toLower() + QLatin1String(".ini")
                             : fileName;
    const QString folder = program.absolutePath();
    const QFileInfo besideProgram(folder + QLatin1Char('/') + name);
    // An existing file is judged by its own rights: a read-only INI file in a writable folder
    // leads to the user's folder. Without such a file the folder decides, as the file would have
    // to be created there.
    const bool writable =
        besideProgram.exists() ? besideProgram.isWritable() : QFileInfo(folder).isWritable();
    if (writable || userConfigFolder.isEmpty())
        return besideProgram.filePath();
    return userConfigFolder + QLatin1Char('/') + name;
}
