// The abstract settings store. Every option is addressed by one key text that carries section,
// ident and default, joined by carriage returns:
//
//     settings->ReadInteger(QStringLiteral("Misc\rApps\r2"))      // section Misc, ident Apps, 2
//
// A missing field is empty (so a key without a default reads as "" or 0). Typed reads never fail:
// a missing or unreadable value gives the key's default, and with WriteDefaults a read whose result
// equals the default writes it back, so that every option used once is visible in the store.
//
// Date-times are QDateTime; the null QDateTime is the date-time value 0 (see DatePicture.h).
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class SettingsStore
{
public:
    SettingsStore() = default;
    virtual ~SettingsStore() = default;

    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    // The INI store writes its file after every write.
    bool AutoFlush = false;
    // A read whose result equals the key's default writes that value back.
    bool WriteDefaults = true;
    // Section under which SaveFormPos/LoadFormPos keep form positions.
    QString FormsSection = QStringLiteral("Forms");

    virtual void Flush() = 0;
    virtual QString ReadString(const QString &key) = 0;
    // Lists live under the key as a whole (pass a key without carriage returns). When nothing is
    // stored, the list is defaultText split into lines.
    virtual void ReadStrings(const QString &key, QStringList &list, const QString &defaultText) = 0;
    virtual void WriteString(const QString &key, const QString &text) = 0;
    // skipEmpty leaves empty items out; keepBlanks keeps blanks at the ends of the items.
    virtual void WriteStrings(const QString &key, const QStringList &list, bool skipEmpty,
                              bool keepBlanks) = 0;
    // With a section in field 1 its entries; with a blank field 1 the sections of the store.
    virtual void ReadSection(const QString &key, QStringList &list) = 0;

    // Decimal, or hexadecimal after "0x"/"0X"; the default (field 3 as a decimal integer, 0 when
    // it is none) for a text that is no number.
    virtual qint32 ReadInteger(const QString &key);
    virtual qint64 ReadInt64(const QString &key);
    virtual bool ReadBool(const QString &key);
    // "YYYY-MM-DD"; null for an empty or invalid text.
    virtual QDateTime ReadDate(const QString &key);
    // "YYYY-MM-DD HH:NN:SS.ZZZ"; whole seconds (milliseconds are not read back); null for an
    // empty or invalid text.
    virtual QDateTime ReadDateTime(const QString &key);
    // "." as decimal separator; 0 for an empty or invalid text.
    virtual double ReadFloat(const QString &key);
    // Kept for the order of the operations; nothing uses it. It protects nothing: it is
    // ReadString. Secrets belong in the protected form of SecretProtection.h.
    virtual QString ReadScrambled(const QString &key);

    virtual void WriteInteger(const QString &key, qint32 value);
    virtual void WriteInt64(const QString &key, qint64 value);
    // 1 or 0 through WriteInteger.
    virtual void WriteBool(const QString &key, bool value);
    virtual void WriteDate(const QString &key, const QDateTime &value);
    // Milliseconds included; the colons are the user's time separator.
    virtual void WriteDateTime(const QString &key, const QDateTime &value);
    // Up to 10 decimals with "." and without trailing zeros; 0 as the empty text.
    virtual void WriteFloat(const QString &key, double value);
    // Kept for the order of the operations; nothing uses it. It is WriteString.
    virtual void WriteScrambled(const QString &key, const QString &text);

protected:
    // Field 3 of the key read as a decimal integer, 0 when it is none.
    static qint32 KeyDefaultInt(const QString &key);
    // Whether the list's text equals the default text, both without blanks and line breaks at
    // their ends (the condition for writing a list's default back).
    static bool ListIsDefault(const QStringList &list, const QString &defaultText);
};

// Fields of a key text (1: section, 2: ident, 3: default).
QString KeySection(const QString &key);
QString KeyIdent(const QString &key);
QString KeyDefault(const QString &key);

// The text of a list (each item followed by a line break) and a list made from a text split at
// line breaks (CR LF, LF or CR; a final line break makes no empty item).
QString StringsText(const QStringList &list);
QStringList TextToStrings(const QString &text);
