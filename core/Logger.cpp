/*
 * Filters log calls by level and turns texts and raw bytes into finished lines for WriteLine. Log
 * and LogData both ask LevelWanted first; LogData then picks the caret or hex layout from
 * DumpFormat. Each dumped line passes through FormatLine separately, so every line of a longer
 * dump carries its own stamp.
 */
#include "Logger.h"

#include <QLocale>

// Eight letters plus the terminating zero, as many as the levels 0 to 7 that LevelWanted accepts.
const char LogLevelLetters[9] = "ISREA$PW";

namespace
{

constexpr int CaretLineLimit = 100;
constexpr char HexTextLineBreak = char(0xAC); // stands for CR and LF in the text column

// The separator between hours and minutes in the user's time format; ":" when it shows none.
QChar UserTimeSeparator()
{
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    const qsizetype hour = format.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    if (hour < 0)
        return QLatin1Char(':');
    // The search starts at the hour, so a sign standing before it is not taken for the separator:
    // "h.mm" gives ".".
    for (qsizetype i = hour; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('\''))
            return c;
    }
    return QLatin1Char(':');
}

// Width of the hex column of a full line: three characters a byte, so 12 for 4 bytes and 24 for 8;
// 16 bytes take 48 plus 2 for the "- " in the middle. A change to the layout in DumpHex must be
// followed here.
int HexPaddingWidth(int bytesPerLine)
{
    switch (bytesPerLine) {
    case 4:
        return 12;
    case 8:
        return 24;
    default:
        return 50;
    }
}

char HexTextChar(unsigned char byte)
{
    if (byte == '\r' || byte == '\n')
        return HexTextLineBreak;
    if (byte < 32)
        return '.';
    return char(byte);
}

} // namespace

Logger::Logger() : m_clock([] { return QDateTime::currentDateTime(); }) {}

Logger::~Logger() = default;

bool Logger::LevelWanted(int level) const
{
    // The range is tested before the shift, because shifting by a negative or too large level is
    // undefined. Level 3, for example, needs the bit with value 8 in Levels.
    return Enabled && level >= 0 && level <= 7 && (Levels & (1u << level));
}

void Logger::Log(const QString &text, int level)
{
    if (LevelWanted(level))
        WriteLine(FormatLine(text), level);
}

QString Logger::FormatLine(const QString &text) const
{
    if ((TimeStamp & (LogStampDate | LogStampTime)) == 0)
        return text;
    // The clock is read once, so date and time belong to the same moment even around midnight.
    const QDateTime now = m_clock();
    QString stamp;
    if (TimeStamp & LogStampDate)
        stamp = now.toString(QStringLiteral("yyyy-MM-dd"));
    if (TimeStamp & LogStampTime) {
        if (!stamp.isEmpty())
            stamp += QLatin1Char(' ');
        const QChar sep = UserTimeSeparator();
        const QTime time = now.time();
        stamp += QStringLiteral("%1%2%3%4%5")
                     .arg(time.hour(), 2, 10, QLatin1Char('0'))
                     .arg(sep)
                     .arg(time.minute(), 2, 10, QLatin1Char('0'))
                     .arg(sep)
                     .arg(time.second(), 2, 10, QLatin1Char('0'));
        // Milliseconds appear only together with the time, as in "08:07:09.042: text"; their flag
        // alone adds no stamp.
        if (TimeStamp & LogStampMilliseconds)
            stamp += QStringLiteral(".%1").arg(time.msec(), 3, 10, QLatin1Char('0'));
    }
    return stamp + QStringLiteral(": ") + text;
}

void Logger::LogData(const char *buffer, int count, int level)
{
    if (DumpFormat == DumpOff || !LevelWanted(level) || buffer == nullptr || count <= 0)
        return;
    switch (DumpFormat) {
    case DumpCaret:
        DumpCaretText(buffer, count, level);
        break;
    case DumpHex4:
        DumpHex(buffer, count, level, 4);
        break;
    case DumpHex8:
        DumpHex(buffer, count, level, 8);
        break;
    case DumpHex16:
        DumpHex(buffer, count, level, 16);
        break;
    default:
        break;
    }
}

void Logger::Separator()
{
    // Goes through Log, so the rule is filtered as LogInfo and stamped like other text.
    Log(QString(77, QLatin1Char('-')), LogInfo);
}

// Control bytes become "^" and the letter 64 above them; a line ends after each line feed and
// whenever it has grown past the limit.
void Logger::DumpCaretText(const char *buffer, int count, int level)
{
    QString line;
    for (int i = 0; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(buffer[i]);
        if (byte < 32) {
            line += QLatin1Char('^');
            // A carriage return (13) becomes "^M" and a line feed (10) "^J".
            line += QLatin1Char(char(byte + 64));
        } else {
            line += QChar(byte);
        }
        // Tested after the byte is added, so a line can reach 101 characters, or 102 when the last
        // byte was a control byte written as two.
        if (byte == '\n' || line.size() > CaretLineLimit) {
            WriteLine(FormatLine(line), level);
            line.clear();
        }
    }
    if (!line.isEmpty())
        WriteLine(FormatLine(line), level);
}

void Logger::DumpHex(const char *buffer, int count, int level, int bytesPerLine)
{
    QString hex;
    QString text;
    int inLine = 0;
    for (int i = 0; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(buffer[i]);
        hex += QStringLiteral("%1 ").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
        // The cast to unsigned keeps bytes from 128 up in the range 128 to 255 where char is
        // signed.
        text += QChar(static_cast<unsigned char>(HexTextChar(byte)));
        ++inLine;
        if (bytesPerLine == 16 && inLine == 8)
            hex += QStringLiteral("- ");
        if (inLine == bytesPerLine) {
            WriteLine(FormatLine(hex + QLatin1Char(' ') + text), level);
            hex.clear();
            text.clear();
            inLine = 0;
        }
    }
    // A short last line is padded to the full hex width so that its text column lines up with the
    // lines above: 3 bytes of 4 fill 9 characters and are padded to 12.
    if (inLine > 0)
        WriteLine(
            FormatLine(hex.leftJustified(HexPaddingWidth(bytesPerLine)) + QLatin1Char(' ') + text),
            level);
}
