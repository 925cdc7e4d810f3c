// Registry keys and values kept in INI-format files under a root folder.
//
// The per-user root is the user's config folder (~/.config), the machine-wide root the system's
// config folder (/etc/xdg); other roots hold nothing here. A key path such as
// \Software\Dral\OstrelQZ\Misc is taken without its leading "Software": its first two components
// name the file (<root>/Dral/OstrelQZ.conf), the rest the section ([Misc]; deeper keys as
// [Grid\Patients]; values of the product key itself under [\]). Keys above that level hold no
// values. Names of keys and values are compared without regard to case.
//
// Values keep their type: a text is written as it is (or as @String(...) with backslash escapes
// when it has blanks at an end, control characters or a leading "@"), a 32-bit number as
// @DWORD(n), binary data as @Binary(hex digits). Nothing is cached: every read parses the file,
// every write rewrites it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// A write whose key could be opened but whose value did not reach the file.
class RegistryError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The roots, numbered as the settings stores number them.
enum RegistryRoot : int {
    rrClassesRoot = 0,
    rrCurrentUser = 1,
    rrLocalMachine = 2,
    rrUsers = 3,
    rrPerformanceData = 4,
    rrCurrentConfig = 5,
    rrDynData = 6,
};

enum class RegistryDataType { rdUnknown, rdString, rdInteger, rdBinary };

class RegistryStore
{
public:
    // rootFolder: where the root's files live; empty for the root's standard folder.
    explicit RegistryStore(RegistryRoot root, const QString &rootFolder = QString());

    RegistryRoot Root() const { return m_root; }
    QString RootFolder() const { return m_rootFolder; }
    // ~/.config for the per-user root, the first system config folder (/etc/xdg) for the
    // machine-wide root, empty for the others.
    static QString DefaultRootFolder(RegistryRoot root);

    // The file and section that hold a key's values; false for a key that holds none here.
    bool KeyLocation(const QString &key, QString &fileName, QString &section) const;

    // Reading never creates anything.
    bool KeyExists(const QString &key) const;
    bool ValueExists(const QString &key, const QString &name) const;
    RegistryDataType GetDataType(const QString &key, const QString &name) const;
    // nullopt when the key or the value does not exist or the value is of another type.
    std::optional<QString> ReadString(const QString &key, const QString &name) const;
    std::optional<qint32> ReadInteger(const QString &key, const QString &name) const;
    std::optional<QByteArray> ReadBinaryData(const QString &key, const QString &name) const;
    // Subkeys, then values, each in file order; empty for a key that does not exist.
    QStringList GetKeyNames(const QString &key) const;
    QStringList GetValueNames(const QString &key) const;

    // Opens the key for writing, creating it (and its file) when missing; false when that is not
    // possible (no such root here, a folder or file that may not be written).
    bool CreateKey(const QString &key);
    // Writes create the key when missing and raise RegistryError when the file cannot be written.
    void WriteString(const QString &key, const QString &name, const QString &value);
    void WriteInteger(const QString &key, const QString &name, qint32 value);
    void WriteBinaryData(const QString &key, const QString &name, const QByteArray &data);
    bool DeleteValue(const QString &key, const QString &name);

    // Several values at once, each file that holds them rewritten once. Values whose key cannot be
    // opened for writing (see CreateKey) are left out; raises RegistryError when a file cannot be
    // written. False when nothing could be written.
    struct ValueWrite {
        QString Key;
        QString Name;
        RegistryDataType Type = RegistryDataType::rdString;
        QString Text;
        qint32 Integer = 0;
        QByteArray Binary;
    };
    bool WriteValues(const QList<ValueWrite> &values);

private:
    struct StoredValue {
        RegistryDataType Type = RegistryDataType::rdUnknown;
        QString Text;
        qint32 Integer = 0;
        QByteArray Binary;
    };
    std::optional<StoredValue> ReadValue(const QString &key, const QString &name) const;
    void WriteValue(const QString &key, const QString &name, const QString &encoded);

    RegistryRoot m_root;
    QString m_rootFolder;
};
