// The two settings stores: IniSettingsStore on an INI file and RegistrySettingsStore on a registry
// key (kept in files under the user's or the system's config folder, see RegistryStore.h).
//
//     RegistrySettingsStore machine(QStringLiteral("Software/Dral/OstrelQZ"), 2);
//     machine.WriteDefaults = false;
//     const bool local = machine.ReadString(QStringLiteral("Database\rMode\rLOC")) == "LOC";
#pragma once

#include "SettingsStore.h"

#include <memory>

class IniFile;
class RegistryStore;

// Section = field 1, ident = field 2, default = field 3. A list lives in the section named by
// the whole key: "Count" and the items "1".."Count". Every value is text in the file.
class IniSettingsStore : public SettingsStore
{
public:
    IniSettingsStore(const QString &fileName, bool writeDefaults);
    ~IniSettingsStore() override;

    QString FileName() const;

    void Flush() override;
    QString ReadString(const QString &key) override;
    void ReadStrings(const QString &key, QStringList &list, const QString &defaultText) override;
    void WriteString(const QString &key, const QString &text) override;
    void WriteStrings(const QString &key, const QStringList &list, bool skipEmpty,
                      bool keepBlanks) override;
    void ReadSection(const QString &key, QStringList &list) override;
    qint32 ReadInteger(const QString &key) override;
    void WriteInteger(const QString &key, qint32 value) override;

protected:
    std::unique_ptr<IniFile> m_iniFile;

private:
    bool Stored(const QString &section, const QString &ident) const; // the file holds the ident
};

// Subkey = RegKeyPath(key), value name = field 2, default = field 3. Integers are 32-bit number
// values, texts text values, lists one binary value (the items, each followed by CR LF); 64-bit
// integers, dates, date-times and floats are text values. AutoFlush is ignored.
//
// The store's file is rewritten only when a value changes. Defaults written back by reads are
// gathered and written together, once for all reads until the event loop runs next (or at once
// without an event loop in the store's thread), with the store's next write, by Flush and
// ReadSection, and when the store goes.
class RegistrySettingsStore : public SettingsStore
{
public:
    // rootIndex: 0 classes root, 1 current user, 2 local machine, 3 users, 4 performance data,
    // 5 current config, 6 dyn data (only 1 and 2 hold anything here). rootFolder: where the
    // root's files live; empty for its standard folder (tests pass a temporary folder).
    RegistrySettingsStore(const QString &path, int rootIndex,
                          const QString &rootFolder = QString());
    ~RegistrySettingsStore() override;

    // "\" + path with "/" made "\" + "\" (just "\" for an empty path).
    QString BasePath() const { return m_basePath; }
    // BasePath followed by field 1, "/" made "\", without "\" at its ends.
    QString RegKeyPath(const QString &key) const;
    RegistryStore &Registry() const { return *m_registry; }

    void Flush() override;
    QString ReadString(const QString &key) override;
    void ReadStrings(const QString &key, QStringList &list, const QString &defaultText) override;
    void WriteString(const QString &key, const QString &text) override;
    void WriteStrings(const QString &key, const QStringList &list, bool skipEmpty,
                      bool keepBlanks) override;
    void ReadSection(const QString &key, QStringList &list) override;
    qint32 ReadInteger(const QString &key) override;
    void WriteInteger(const QString &key, qint32 value) override;

protected:
    std::unique_ptr<RegistryStore> m_registry;
    QString m_basePath;

private:
    struct Pending;
    struct Value;
    void WriteBackLater(Value value);
    bool PendingValue(const QString &path, const QString &name, Value &value) const;
    void WritePending();     // the defaults gathered; quiet when the file cannot be written
    void Write(Value value); // with the defaults gathered; unchanged values are not written

    std::unique_ptr<Pending> m_pending;
};

// The INI file of the program-wide store: a name with a folder as it stands; a bare name (or,
// when empty, the program's base name in lower case + ".ini") in the program folder when that
// folder may be written, else in the user's config folder.
QString SettingsIniFileName(const QString &fileName, const QString &programFile,
                            const QString &userConfigFolder);
