// INI files read and written the way the Windows profile functions do it: section and ident names
// without regard to case, blanks around names and values ignored, one pair of enclosing quotes
// (single or double) removed from a value on reading, a value with commas kept as one text, a
// "0x" prefix read as hexadecimal. QSettings differs in each of these, so the format is our own.
//
// Comment lines (";"), blank lines and lines the reader does not understand survive a rewrite.
// Files are written as UTF-8; a file that is no valid UTF-8 is read as Windows-1252, the encoding
// of INI files written by the Windows programs.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

// A write that could not reach the file.
class IniFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The lines of one INI file in memory.
class IniDocument
{
public:
    static IniDocument FromText(const QString &text);
    QString ToText() const;

    // A missing file gives an empty document; false only when the file exists but cannot be read.
    bool LoadFile(const QString &fileName);
    // Writes the whole file (folder created when missing): complete, or not at all with the file
    // left as it was; false, with the file's name and the reason in *error, on failure.
    bool SaveFile(const QString &fileName, QString *error = nullptr) const;

    bool HasSection(const QString &section) const;
    QStringList SectionNames() const;
    QStringList KeyNames(const QString &section) const;
    // The text after "=", blanks and tabs at both ends removed; nullopt when there is no such key.
    std::optional<QString> Value(const QString &section, const QString &key) const;
    // Replaces the first entry of that key, or adds one at the end of the section (the section
    // is added at the end of the file when missing). Names that would not read back as
    // themselves are refused with IniFileError: a line break in either; "]" in a section name;
    // "=", a leading ";" or "[", or nothing but blanks in a key name.
    void SetValue(const QString &section, const QString &key, const QString &value);
    void AddSection(const QString &section);
    bool RemoveKey(const QString &section, const QString &key);

private:
    struct Line {
        bool IsEntry = false;
        QString Key;   // entries: the ident as written
        QString Value; // entries: the value as written (trimmed)
        QString Raw;   // other lines: the line unchanged
    };
    struct Section {
        QString Name;
        bool HasHeader = true; // false for the lines before the first section header
        std::vector<Line> Lines;
    };

    int FindSection(const QString &section) const;
    static int FindKey(const Section &section, const QString &key);

    std::vector<Section> m_sections;
};

// An INI file on disk. Nothing is cached: every read parses the file, every write rewrites it,
// so several objects (and programs) on the same file see each other's changes at once.
class IniFile
{
public:
    explicit IniFile(const QString &fileName);

    QString FileName() const { return m_fileName; }

    QString ReadString(const QString &section, const QString &ident,
                       const QString &defaultValue) const;
    // Decimal, or hexadecimal after "0x"/"0X" (8 digits at most, a 32-bit pattern); the default
    // for a missing value or one that is no number.
    qint32 ReadInteger(const QString &section, const QString &ident, qint32 defaultValue) const;
    // Idents of a section, in file order.
    QStringList ReadSection(const QString &section) const;
    QStringList ReadSections() const;

    // A value with a line break is written as @String(...) with backslash escapes (see
    // IniEscapes.h); other values are written as they stand. Either reads back as written,
    // but for blanks at its ends and one pair of enclosing quotes, which the reader takes off.
    // Writes raise IniFileError when the file cannot be written.
    void WriteString(const QString &section, const QString &ident, const QString &value);
    void WriteInteger(const QString &section, const QString &ident, qint32 value);
    void DeleteKey(const QString &section, const QString &ident);

    // Every write has reached the file when it returns; there is nothing left to write here.
    void UpdateFile() {}

private:
    IniDocument Load() const;
    void Save(const IniDocument &document);

    QString m_fileName;
};

// A value's text without one pair of enclosing quotes (both single or both double).
QString StripIniQuotes(const QString &value);

// Whether two section or key names name the same thing: without regard to case and to blanks and
// tabs at their ends, as the reader and the writer compare them.
bool SameIniName(const QString &a, const QString &b);
