#include "IniFile.h"

#include "IniEscapes.h"
#include "SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace
{

// Blanks and tabs only: the profile functions leave other characters (a no-break space) alone.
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

QString DecodeFileText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        QStringDecoder ansi("windows-1252");
        text = ansi.isValid() ? ansi.decode(bytes) : QString::fromLatin1(bytes);
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// A value is one line of the file. One that holds a line break is written in the escaped form,
// so that its lines cannot turn into entries or sections of their own, and so is one that already
// has that form, so that it reads back as it was written. Every other value is written as it
// stands.
QString StoredValue(const QString &value)
{
    const QString trimmed = TrimBlanks(value);
    const bool lineBreak =
        trimmed.contains(QLatin1Char('\n')) || trimmed.contains(QLatin1Char('\r'));
    if (lineBreak || TaggedIniValue(trimmed, QLatin1String("String")))
        return EscapedIniString(trimmed);
    return value;
}

bool HasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// A name is written as it stands. One that would read back as another name, or as another line
// (a section header, a comment, a second entry), is refused before anything is written.
void CheckSectionName(const QString &section)
{
    if (HasLineBreak(section) || section.contains(QLatin1Char(']')))
        throw IniFileError("Invalid INI section name: " + section.toStdString());
}

void CheckKeyName(const QString &key)
{
    const QString trimmed = TrimBlanks(key);
    if (trimmed.isEmpty() || HasLineBreak(key) || key.contains(QLatin1Char('=')) ||
        trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('[')))
        throw IniFileError("Invalid INI key name: " + key.toStdString());
}

} // namespace

// ---- IniDocument -------------------------------------------------------------------------------

IniDocument IniDocument::FromText(const QString &text)
{
    IniDocument document;
    document.m_sections.push_back(Section{QString(), false, {}});
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the line break that ends the last line
    for (QString line : lines) {
        // Every CR at the end: a file whose CR LF line ends were converted once more ends its
        // lines with CR CR LF, and a CR kept in a value would be lost at the next rewrite.
        while (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        QString trimmed = TrimBlanks(line);
        // A CR behind blanks ("v\r \n") ends the line too: kept in a value, the rewrite would
        // end the line with it, and the next read would drop it.
        while (trimmed.endsWith(QLatin1Char('\r')))
            trimmed = TrimBlanks(trimmed.chopped(1));
        if (trimmed.startsWith(QLatin1Char('['))) {
            qsizetype close = trimmed.indexOf(QLatin1Char(']'));
            if (close < 0)
                close = trimmed.size();
            document.m_sections.push_back(Section{TrimBlanks(trimmed.mid(1, close - 1)), true, {}});
            continue;
        }
        Line entry;
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        if (!trimmed.startsWith(QLatin1Char(';')) && equals > 0) {
            entry.IsEntry = true;
            entry.Key = TrimBlanks(trimmed.left(equals));
            entry.Value = TrimBlanks(trimmed.mid(equals + 1));
        } else {
            entry.Raw = line;
        }
        document.m_sections.back().Lines.push_back(entry);
    }
    return document;
}

QString IniDocument::ToText() const
{
    QString text;
    for (const Section &section : m_sections) {
        if (section.HasHeader)
            text += QLatin1Char('[') + section.Name + QLatin1String("]\n");
        for (const Line &line : section.Lines)
            text += (line.IsEntry ? line.Key + QLatin1Char('=') + line.Value : line.Raw) +
                    QLatin1Char('\n');
    }
    return text;
}

bool IniDocument::LoadFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.exists()) {
        *this = FromText(QString());
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *this = FromText(QString());
        return false;
    }
    *this = FromText(DecodeFileText(file.readAll()));
    return true;
}

bool IniDocument::SaveFile(const QString &fileName, QString *error) const
{
    const QFileInfo info(fileName);
    if (!QDir().mkpath(info.absolutePath())) {
        if (error)
            *error = info.absolutePath() + QStringLiteral(": cannot create the folder");
        return false;
    }
    SafeFileWriter file(fileName);
    // A file that may be written in a folder that may not: write it in place.
    file.setDirectWriteFallback(true);
    if (file.open() && file.write(ToText().toUtf8()) && file.commit())
        return true;
    if (error)
        *error = fileName + QStringLiteral(": ") + file.errorString();
    return false;
}

int IniDocument::FindSection(const QString &section) const
{
    for (size_t i = 0; i < m_sections.size(); ++i)
        if (m_sections[i].HasHeader && SameIniName(m_sections[i].Name, section))
            return int(i);
    return -1;
}

int IniDocument::FindKey(const Section &section, const QString &key)
{
    for (size_t i = 0; i < section.Lines.size(); ++i)
        if (section.Lines[i].IsEntry && SameIniName(section.Lines[i].Key, key))
            return int(i);
    return -1;
}

bool IniDocument::HasSection(const QString &section) const
{
    return FindSection(section) >= 0;
}

QStringList IniDocument::SectionNames() const
{
    QStringList names;
    for (const Section &section : m_sections)
        if (section.HasHeader && FindSection(section.Name) == int(&section - m_sections.data()))
            names << section.Name;
    return names;
}

QStringList IniDocument::KeyNames(const QString &section) const
{
    QStringList names;
    const int index = FindSection(section);
    if (index < 0)
        return names;
    const Section &found = m_sections[size_t(index)];
    for (size_t i = 0; i < found.Lines.size(); ++i)
        if (found.Lines[i].IsEntry && FindKey(found, found.Lines[i].Key) == int(i))
            names << found.Lines[i].Key;
    return names;
}

std::optional<QString> IniDocument::Value(const QString &section, const QString &key) const
{
    const int index = FindSection(section);
    if (index < 0)
        return std::nullopt;
    const Section &found = m_sections[size_t(index)];
    const int line = FindKey(found, key);
    if (line < 0)
        return std::nullopt;
    return found.Lines[size_t(line)].Value;
}

void IniDocument::AddSection(const QString &section)
{
    CheckSectionName(section);
    if (HasSection(section))
        return;
    if (m_sections.empty())
        m_sections.push_back(Section{QString(), false, {}});
    // A blank line between the last section and the new one, as a person would write it.
    Section &last = m_sections.back();
    const bool endsBlank = last.Lines.empty() ? !last.HasHeader
                                              : !last.Lines.back().IsEntry &&
                                                    TrimBlanks(last.Lines.back().Raw).isEmpty();
    if (!endsBlank)
        last.Lines.push_back(Line{});
    m_sections.push_back(Section{TrimBlanks(section), true, {}});
}

void IniDocument::SetValue(const QString &section, const QString &key, const QString &value)
{
    CheckKeyName(key);
    AddSection(section);
    Section &found = m_sections[size_t(FindSection(section))];
    const int line = FindKey(found, key);
    if (line >= 0) {
        found.Lines[size_t(line)].Value = TrimBlanks(value);
        return;
    }
    Line entry;
    entry.IsEntry = true;
    entry.Key = TrimBlanks(key);
    entry.Value = TrimBlanks(value);
    // After the section's last line that is not blank, so that blank lines between sections stay
    // between sections.
    auto at = found.Lines.end();
    while (at != found.Lines.begin() && !(at - 1)->IsEntry && TrimBlanks((at - 1)->Raw).isEmpty())
        --at;
    found.Lines.insert(at, entry);
}

bool IniDocument::RemoveKey(const QString &section, const QString &key)
{
    const int index = FindSection(section);
    if (index < 0)
        return false;
    Section &found = m_sections[size_t(index)];
    const int line = FindKey(found, key);
    if (line < 0)
        return false;
    found.Lines.erase(found.Lines.begin() + line);
    return true;
}

// ---- IniFile -----------------------------------------------------------------------------------

bool SameIniName(const QString &a, const QString &b)
{
    return TrimBlanks(a).compare(TrimBlanks(b), Qt::CaseInsensitive) == 0;
}

QString StripIniQuotes(const QString &value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

IniFile::IniFile(const QString &fileName) : m_fileName(fileName) {}

IniDocument IniFile::Load() const
{
    IniDocument document;
    document.LoadFile(m_fileName);
    return document;
}

void IniFile::Save(const IniDocument &document)
{
    QString error;
    if (!document.SaveFile(m_fileName, &error))
        throw IniFileError(QStringLiteral("Die Einstellungen konnten nicht gespeichert werden: %1")
                               .arg(error)
                               .toStdString());
}

QString IniFile::ReadString(const QString &section, const QString &ident,
                            const QString &defaultValue) const
{
    const std::optional<QString> value = Load().Value(section, ident);
    if (!value)
        return defaultValue;
    // The escaped form stands for the text as it was written: one pair of enclosing quotes
    // comes off it as off any other value (a list item kept with its blanks is quoted).
    if (const auto escaped = TaggedIniValue(*value, QLatin1String("String")))
        return StripIniQuotes(UnescapeIniText(*escaped));
    return StripIniQuotes(*value);
}

qint32 IniFile::ReadInteger(const QString &section, const QString &ident, qint32 defaultValue) const
{
    const QString text = ReadString(section, ident, QString());
    if (text.isEmpty())
        return defaultValue;
    bool ok = false;
    if (text.size() > 2 && text.at(0) == QLatin1Char('0') &&
        (text.at(1) == QLatin1Char('x') || text.at(1) == QLatin1Char('X'))) {
        const QString digits = text.mid(2);
        for (QChar ch : digits)
            if (!ch.isDigit() && !QStringLiteral("abcdefABCDEF").contains(ch))
                return defaultValue;
        const qulonglong value = digits.toULongLong(&ok, 16);
        return ok && value <= 0xFFFFFFFFULL ? qint32(quint32(value)) : defaultValue;
    }
    const qint32 value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

QStringList IniFile::ReadSection(const QString &section) const
{
    return Load().KeyNames(section);
}

QStringList IniFile::ReadSections() const
{
    return Load().SectionNames();
}

void IniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    IniDocument document = Load();
    document.SetValue(section, ident, StoredValue(value));
    Save(document);
}

void IniFile::WriteInteger(const QString &section, const QString &ident, qint32 value)
{
    WriteString(section, ident, QString::number(value));
}

void IniFile::DeleteKey(const QString &section, const QString &ident)
{
    IniDocument document = Load();
    if (document.RemoveKey(section, ident))
        Save(document);
}
