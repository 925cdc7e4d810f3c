// Reading and checking GDT request files: two whole requests as the practice software writes
// them, then a table of files that differ from a valid one in one line.
#include "DatePicture.h"
#include "GdtImport.h"
#include "Translation.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDate>
#include <QTemporaryDir>

#include <vector>

namespace
{

// A whole ABI request (8410 test ident "02") of 244 bytes, written out byte by byte.
const QByteArray AbiRequest("01380006302\r\n"
                            "014810000244\r\n"
                            "0178315OSTRELQZ\r\n"
                            "0178316PRAXIS01\r\n"
                            "014921802.10\r\n"
                            "01330004711\r\n"
                            "0153101M\x81"
                            "ller\r\n"
                            "0133102J\x94"
                            "rg\r\n"
                            "017310324121960\r\n"
                            "0193105A123456789\r\n"
                            "021310610115 Berlin\r\n"
                            "0223107Hauptstra\xE1"
                            "e 5\r\n"
                            "01031101\r\n"
                            "0143622182.5\r\n"
                            "011362380\r\n"
                            "0148410ABI02\r\n");

// The same request asking for the 24-hour recorder ("01").
QByteArray RecorderRequest()
{
    QByteArray request = AbiRequest;
    // Both texts have nine characters, so the line length 014 and the total of 244 in the 8100
    // line stay correct.
    request.replace("8410ABI02", "8410ABD01");
    return request;
}

// ---- a request put together line by line, for the table ----

QByteArray Line(const QByteArray &field, const QByteArray &content)
{
    const QByteArray body = field + content;
    // The length counts the whole line: three digits for itself, the body, and two bytes for CR
    // LF. For "3000" with "815" that is 7 + 5 = 12, giving "0123000815". A total above 999 would
    // take four digits and push the field id out of place.
    return QByteArray::number(body.size() + 5).rightJustified(3, '0') + body + "\r\n";
}

// The lines of a valid request; the 8100 line is filled in by Assemble.
std::vector<QByteArray> ValidLines()
{
    return {Line("8000", "6302"),     Line("8100", "?????"), Line("9218", "02.10"),
            Line("3000", "815"),      Line("3101", "Name"),  Line("3102", "Vorname"),
            Line("3103", "01021950"), Line("3110", "2"),     Line("8410", "XXX00")};
}

// The lines joined; a "?????" content becomes the file's size in five digits.
QByteArray Assemble(const std::vector<QByteArray> &lines, int sizeOffset = 0)
{
    QByteArray file;
    for (const QByteArray &line : lines)
        file += line;
    // The size is taken with the placeholder still in place, which is right because the width does
    // not change. The valid lines add up to 123 bytes, so the field becomes "00123"; an offset of
    // +1 writes "00124" and makes only this statement false.
    file.replace("?????", QByteArray::number(file.size() + sizeOffset).rightJustified(5, '0'));
    return file;
}

// The valid lines with the line of that field replaced (or left out when replacement is empty,
// or added at the end when the field has no line).
std::vector<QByteArray> WithLine(const QByteArray &field, const QByteArray &replacement)
{
    std::vector<QByteArray> lines;
    bool replaced = false;
    for (const QByteArray &line : ValidLines()) {
        // The field id follows the three length digits, at positions 3 to 6. A replacement goes in
        // at the same place, which keeps the order of the other lines; that matters because a 9206
        // line acts only on what comes after it.
        if (line.mid(3, 4) != field) {
            lines.push_back(line);
        } else {
            replaced = true;
            if (!replacement.isEmpty())
                lines.push_back(replacement);
        }
    }
    if (!replaced)
        lines.push_back(replacement);
    return lines;
}

double DateValue(int year, int month, int day)
{
    // Birth dates are held as a number of days from ZeroDate, in a double.
    return double(ZeroDate().daysTo(QDate(year, month, day)));
}

// A device of endless "9"s that counts what was read from it.
class EndlessLine : public QIODevice
{
public:
    qint64 BytesRead = 0;
    // A sequential device has no position to seek to, so the reader can only take bytes in order.
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 100000 - BytesRead; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // The supply does end, at 100000 bytes, so a reader that never stops fails the test
        // instead of hanging it.
        const qint64 count = qMin(maxSize, 100000 - BytesRead);
        std::fill(data, data + count, '9');
        // Counts the bytes handed to QIODevice, which equals what the reader asked for only when
        // the device is opened unbuffered.
        BytesRead += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }
};

} // namespace

TEST(GdtImport, AbiRequestGivesEveryField)
{
    const GdtImport request = ParseGdtImport(AbiRequest);
    // Stops here on a refusal, since the fields would be empty and the checks below would only add
    // noise.
    ASSERT_TRUE(request.Accepted) << request.ProblemLine << ": " << qPrintable(request.Problem);
    const GdtRequestPatient &patient = request.Patient;
    EXPECT_EQ(patient.PatNo, QStringLiteral("4711"));
    // The request has no 9206 line, so its bytes are read as code page 437, where 0x81 is "ü" and
    // 0x94 is "ö".
    EXPECT_EQ(patient.Name, QStringLiteral("Müller"));
    EXPECT_EQ(patient.PreName, QStringLiteral("Jörg"));
    // The 3103 content is day, month and year without separators: 24121960.
    EXPECT_EQ(patient.DateOfBirth, DateValue(1960, 12, 24));
    EXPECT_EQ(patient.InsuranceNo, QStringLiteral("A123456789"));
    EXPECT_EQ(patient.City, QStringLiteral("10115 Berlin"));
    EXPECT_EQ(patient.Street, QStringLiteral("Hauptstraße 5"));
    EXPECT_EQ(patient.Sex, 0);
    EXPECT_DOUBLE_EQ(patient.Size, 182.5);
    EXPECT_DOUBLE_EQ(patient.Weight, 80);
    // The request carries nothing for these, so they stay at zero and the remarks stay empty.
    EXPECT_EQ(patient.GdtMeasId, 0);
    EXPECT_EQ(patient.GdtPeriodId, 0);
    EXPECT_TRUE(patient.Remarks.isEmpty());
    // Taken from the two digits after the first three characters of the 8410 content: "ABI02"
    // gives 02.
    EXPECT_EQ(request.RequestedApp, gdtAppABI);
    EXPECT_TRUE(request.HasSenderId);
    // Comes from the 8316 line, not from the 8315 line before it.
    EXPECT_EQ(request.SenderId, QStringLiteral("PRAXIS01"));
}

TEST(GdtImport, RecorderRequestAsksForTheRecorder)
{
    const GdtImport request = ParseGdtImport(RecorderRequest());
    ASSERT_TRUE(request.Accepted) << qPrintable(request.Problem);
    EXPECT_EQ(request.RequestedApp, gdtApp8617);
    EXPECT_EQ(request.Patient.PatNo, QStringLiteral("4711"));
}

TEST(GdtImport, FileOnDiskIsReadAndLeftInPlace)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("gdt.in"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AbiRequest);
    // Closing writes out the buffered bytes; before that the reader could find an empty file.
    file.close();
    EXPECT_TRUE(ReadGdtImportFile(path).Accepted);
    EXPECT_TRUE(QFile::exists(path));
    // A file that cannot be opened gives a refused request, not an exception.
    EXPECT_FALSE(ReadGdtImportFile(folder.filePath(QStringLiteral("missing"))).Accepted);
}

struct GdtCase {
    const char *Name;
    QByteArray File;
    bool Accepted;
};

TEST(GdtImport, TableOfFiles)
{
    std::vector<QByteArray> withEmptyLine = ValidLines();
    // Goes in before Assemble, so its two bytes are part of the 8100 total and the empty line is
    // the only thing wrong.
    withEmptyLine.insert(withEmptyLine.begin() + 3, QByteArray("\r\n"));
    std::vector<QByteArray> lfOnly = ValidLines();
    // Assemble works out the 8100 total for each changed file, so a refusal comes from the row's
    // own change and not from a wrong size. The true length of the 6301 line is 13, so 012 and 014
    // are both refused. Fields missing from the valid lines, such as 3622 or 6200, are added at
    // the end. A birth date must be real and later than 8 January 1900, and numbers take a point,
    // not a comma.
    const std::vector<GdtCase> cases = {
        {"valid", Assemble(ValidLines()), true},
        {"6301 with length 013", Assemble(WithLine("8000", "01380006301\r\n")), true},
        {"6301 with length 012", Assemble(WithLine("8000", "01280006301\r\n")), false},
        {"6301 with length 014", Assemble(WithLine("8000", "01480006301\r\n")), false},
        {"6311 accepted", Assemble(WithLine("8000", Line("8000", "6311"))), true},
        {"6310 is no request", Assemble(WithLine("8000", Line("8000", "6310"))), false},
        {"record type not a number", Assemble(WithLine("8000", Line("8000", "63a2"))), false},
        {"empty line", Assemble(withEmptyLine), false},
        {"8100 one more than the size", Assemble(ValidLines(), +1), false},
        {"8100 one less than the size", Assemble(ValidLines(), -1), false},
        {"8100 not a number", Assemble(WithLine("8100", Line("8100", "abcde"))), false},
        {"no 8000", Assemble(WithLine("8000", QByteArray())), false},
        {"no 8100", Assemble(WithLine("8100", QByteArray())), false},
        {"no 9218", Assemble(WithLine("9218", QByteArray())), false},
        {"no 3000", Assemble(WithLine("3000", QByteArray())), false},
        {"no 3101", Assemble(WithLine("3101", QByteArray())), false},
        {"no 3102", Assemble(WithLine("3102", QByteArray())), false},
        {"no 3103", Assemble(WithLine("3103", QByteArray())), false},
        {"no 3110 is optional", Assemble(WithLine("3110", QByteArray())), true},
        {"9218 02.10a", Assemble(WithLine("9218", Line("9218", "02.10a"))), false},
        {"9218 empty", Assemble(WithLine("9218", Line("9218", ""))), false},
        {"9218 2", Assemble(WithLine("9218", Line("9218", "2"))), true},
        {"empty patient number", Assemble(WithLine("3000", Line("3000", ""))), false},
        {"empty name", Assemble(WithLine("3101", Line("3101", ""))), false},
        {"empty first name", Assemble(WithLine("3102", Line("3102", ""))), false},
        {"31 February", Assemble(WithLine("3103", Line("3103", "31022000"))), false},
        {"1 January 1900", Assemble(WithLine("3103", Line("3103", "01011900"))), false},
        {"8 January 1900", Assemble(WithLine("3103", Line("3103", "08011900"))), false},
        {"9 January 1900", Assemble(WithLine("3103", Line("3103", "09011900"))), true},
        {"birth date with letters", Assemble(WithLine("3103", Line("3103", "0102195x"))), false},
        {"birth date short", Assemble(WithLine("3103", Line("3103", "010219"))), false},
        {"height not a number", Assemble(WithLine("3622", Line("3622", "180cm"))), false},
        {"height with comma", Assemble(WithLine("3622", Line("3622", "180,5"))), false},
        {"weight empty", Assemble(WithLine("3623", Line("3623", ""))), false},
        {"unknown field skipped", Assemble(WithLine("6200", Line("6200", "whatever"))), true},
        {"field id not a number", Assemble(WithLine("abcd", Line("abcd", "x"))), true},
        {"nothing at all", QByteArray(), false},
    };
    for (const GdtCase &c : cases) {
        const GdtImport request = ParseGdtImport(c.File);
        EXPECT_EQ(request.Accepted, c.Accepted) << c.Name << ": " << qPrintable(request.Problem);
        if (!request.Accepted) {
            EXPECT_FALSE(request.Problem.isEmpty()) << c.Name;
            // A refusal must leave nothing behind from the lines read before the fault: the file
            // without 3103 has a good number and name, yet both must come back empty.
            EXPECT_TRUE(request.Patient.PatNo.isEmpty()) << c.Name;
            EXPECT_TRUE(request.Patient.Name.isEmpty()) << c.Name;
            EXPECT_EQ(request.Patient.DateOfBirth, 0) << c.Name;
            EXPECT_EQ(request.RequestedApp, gdtAppNone) << c.Name;
        }
    }
}

TEST(GdtImport, MissingRequiredLineIsReportedForTheWholeFile)
{
    const GdtImport request = ParseGdtImport(Assemble(WithLine("9218", QByteArray())));
    EXPECT_FALSE(request.Accepted);
    EXPECT_EQ(request.ProblemLine, 0);
    const GdtImport badLine = ParseGdtImport(Assemble(WithLine("8000", "01280006301\r\n")));
    EXPECT_EQ(badLine.ProblemLine, 1);
}

TEST(GdtImport, NamesAreConvertedFromCodePage437UnlessThe9206LineSaysOtherwise)
{
    // The same four bytes are "Üäöß" in code page 437 and "š„”á" in Windows-1252, so the name
    // shows which of the two was used.
    const QByteArray oem("\x9A\x84\x94\xE1");
    struct {
        const char *Name;
        std::vector<QByteArray> Lines;
        QString Expected;
    } cases[] = {
        {"no 9206", WithLine("3101", Line("3101", oem)), QStringLiteral("Üäöß")},
        {"9206 2", {}, QStringLiteral("Üäöß")},
        {"9206 1", {}, QString::fromUtf16(u"\u0161\u201E\u201D\u00E1")},
        {"9206 not a number", {}, QStringLiteral("Üäöß")},
    };
    // Runs in step with the cases table. The first entry only fills the place of the row without a
    // 9206 line, which is why the loop starts at 1.
    const QByteArray switches[] = {QByteArray(), "2", "1", "x"};
    for (size_t i = 1; i < 4; ++i) {
        cases[i].Lines = WithLine("3101", Line("3101", oem));
        // Placed after the 8000 and 8100 lines and before 3101, since the switch has to be read
        // before the name. "2" and the unreadable "x" both keep code page 437; only "1" changes
        // it.
        cases[i].Lines.insert(cases[i].Lines.begin() + 2, Line("9206", switches[i]));
    }
    for (const auto &c : cases) {
        const GdtImport request = ParseGdtImport(Assemble(c.Lines));
        ASSERT_TRUE(request.Accepted) << c.Name << ": " << qPrintable(request.Problem);
        EXPECT_EQ(request.Patient.Name, c.Expected) << c.Name;
    }
}

TEST(GdtImport, CharacterSetSwitchTakesEffectForTheLinesAfterIt)
{
    std::vector<QByteArray> lines = WithLine("3101", Line("3101", "\x81"));
    // The name was read before this line and stays "ü" from byte 0x81, while the street after it
    // turns 0x9A into "š". In code page 437 that byte would be "Ü".
    lines.push_back(Line("9206", "1"));
    lines.push_back(Line("3107", "\x9A"));
    // 0xFC is "ü" in Windows-1252 but not in code page 437.
    lines.push_back(Line("3105", "\xFC"));
    const GdtImport request = ParseGdtImport(Assemble(lines));
    ASSERT_TRUE(request.Accepted) << qPrintable(request.Problem);
    EXPECT_EQ(request.Patient.Name, QStringLiteral("ü"));
    EXPECT_EQ(request.Patient.Street, QStringLiteral("š"));
    // Unconverted fields are taken as Windows-1252 whatever the character set.
    EXPECT_EQ(request.Patient.InsuranceNo, QStringLiteral("ü"));
}

TEST(GdtImport, SexTestIdentAndLongContents)
{
    // A content beginning with "1" gives 0, even "12"; the others, the empty one included, give 1
    // and are not refused.
    const struct {
        const char *Content;
        quint8 Sex;
    } sexes[] = {{"1", 0}, {"2", 1}, {"M", 1}, {"", 1}, {"12", 0}};
    for (const auto &c : sexes) {
        const GdtImport request =
            ParseGdtImport(Assemble(WithLine("3110", Line("3110", c.Content))));
        ASSERT_TRUE(request.Accepted) << c.Content;
        EXPECT_EQ(request.Patient.Sex, c.Sex) << c.Content;
    }
    // The part after the third character is read as a number. Letters or a content that is too
    // short act like 00 and give gdtAppVelun, while a readable number without a program, such as
    // 05 or -1, gives gdtAppNone.
    const struct {
        const char *Content;
        int App;
    } idents[] = {{"XXX02", gdtAppABI},   {"XXX01", gdtApp8617}, {"XXX00", gdtAppVelun},
                  {"XXXab", gdtAppVelun}, {"XXX05", gdtAppNone}, {"XX", gdtAppVelun},
                  {"XXX-1", gdtAppNone}};
    for (const auto &c : idents) {
        const GdtImport request =
            ParseGdtImport(Assemble(WithLine("8410", Line("8410", c.Content))));
        ASSERT_TRUE(request.Accepted) << c.Content;
        EXPECT_EQ(request.RequestedApp, c.App) << c.Content;
    }
    // Without an 8410 line no program is requested, which differs from an 8410 line that cannot be
    // read.
    const GdtImport none = ParseGdtImport(Assemble(WithLine("8410", QByteArray())));
    EXPECT_EQ(none.RequestedApp, gdtAppNone);
    EXPECT_FALSE(none.HasSenderId);

    // A content is read up to 255 characters; the line itself may be longer.
    const GdtImport longSender =
        ParseGdtImport(Assemble(WithLine("8316", Line("8316", QByteArray(300, 'a')))));
    ASSERT_TRUE(longSender.Accepted);
    // The line is 309 bytes long and still accepted; its content is cut from 300 characters to
    // 255.
    EXPECT_EQ(longSender.SenderId, QString(255, QLatin1Char('a')));
}

TEST(GdtImport, TextsTheDatabaseCannotHoldRefuseTheRequestAndNameTheField)
{
    // These three build the expected German details, with the field id as the name of the field.
    const auto control = [](const char *field) {
        return QStringLiteral("Das Feld \"%1\" enthält Steuerzeichen.").arg(QLatin1String(field));
    };
    const auto refused = [](const char *field, const QString &chars) {
        return QStringLiteral("Das Feld \"%1\" enthält Zeichen, die nicht gespeichert werden "
                              "können: ")
                   .arg(QLatin1String(field)) +
               chars;
    };
    const auto tooLong = [](const char *field, int length) {
        return QStringLiteral("Das Feld \"%1\" darf höchstens %2 Zeichen enthalten.")
            .arg(QLatin1String(field))
            .arg(length);
    };
    // Read as Windows-1252 because of the 9206 line added below: 0x94 is a closing quotation mark
    // and 0x80 the euro sign, and both can be stored.
    std::vector<QByteArray> ansiName = WithLine("3101", Line("3101", "J\x94rg \x80"));
    ansiName.insert(ansiName.begin() + 2, Line("9206", "1"));
    // 0x81 has no character in Windows-1252 and is expected to be reported as a control character.
    std::vector<QByteArray> ansiUnassigned = WithLine("3101", Line("3101", "a\x81"));
    ansiUnassigned.insert(ansiUnassigned.begin() + 2, Line("9206", "1"));
    // The NUL row gives its length of 5, since the array would otherwise end at the NUL. Some
    // literals are split because a hexadecimal escape would swallow a following digit or a letter
    // up to F. The block row repeats 0xDB, yet the detail lists each refused character once. The
    // length rows go one over the limit, 61 for 60, and the 60-character name shows that the limit
    // itself is allowed.
    const struct {
        const char *Name;
        QByteArray File;
        QString Detail; // empty: accepted
    } cases[] = {
        {"NUL in the name", Assemble(WithLine("3101", Line("3101", QByteArray("Ab\0cd", 5)))),
         control("3101")},
        {"tab in the first name", Assemble(WithLine("3102", Line("3102", "Eva\tMaria"))),
         control("3102")},
        {"escape in the street",
         Assemble(WithLine("3107", Line("3107", "Weg\x1B"
                                                "1"))),
         control("3107")},
        {"delete in the place", Assemble(WithLine("3106", Line("3106", "Ulm\x7F"))),
         control("3106")},
        {"control in the number",
         Assemble(WithLine("3000", Line("3000", "81\x02"
                                                "5"))),
         control("3000")},
        {"control in the insurance number", Assemble(WithLine("3105", Line("3105", "A\x01"))),
         control("3105")},
        {"control in the sender id", Assemble(WithLine("8316", Line("8316", "PRAXIS\x07"))),
         control("8316")},
        {"unassigned byte of the Windows code page", Assemble(ansiUnassigned), control("3101")},
        {"Gamma of the IBM PC set",
         Assemble(WithLine("3101", Line("3101", "\xE2"
                                                "amma"))),
         refused("3101", QStringLiteral("\u0393"))},
        {"block of the IBM PC set", Assemble(WithLine("3102", Line("3102", "\xDB\xB0\xDB"))),
         refused("3102", QStringLiteral("\u2588\u2591"))},
        {"number longer than its column", Assemble(WithLine("3000", Line("3000", "12345678901"))),
         tooLong("3000", 10)},
        {"name longer than its column",
         Assemble(WithLine("3101", Line("3101", QByteArray(61, 'a')))), tooLong("3101", 60)},
        {"place longer than its column",
         Assemble(WithLine("3106", Line("3106", QByteArray(61, 'a')))), tooLong("3106", 60)},
        {"insurance number longer than its column",
         Assemble(WithLine("3105", Line("3105", QByteArray(31, '1')))), tooLong("3105", 30)},
        {"name as long as its column",
         Assemble(WithLine("3101", Line("3101", QByteArray(60, 'a')))), QString()},
        {"control in a field not taken", Assemble(WithLine("6200", Line("6200", "a\tb"))),
         QString()},
        {"Windows characters", Assemble(ansiName), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const GdtImport request = ParseGdtImport(c.File);
        // An empty Detail in the table means accepted, so one column serves both checks.
        EXPECT_EQ(request.Accepted, c.Detail.isEmpty()) << qPrintable(request.Problem);
        EXPECT_EQ(request.Detail, c.Detail);
        if (!request.Accepted) {
            EXPECT_TRUE(request.Patient.PatNo.isEmpty());
            EXPECT_TRUE(request.Patient.Name.isEmpty());
            // These faults belong to one line, so its number is given and not the 0 used for the
            // whole file.
            EXPECT_GT(request.ProblemLine, 0);
        }
    }
    // Acceptance alone would not show that the Windows characters arrive unchanged.
    EXPECT_EQ(ParseGdtImport(Assemble(ansiName)).Patient.Name, QStringLiteral("J”rg €"));

    // The details come in the program's language.
    LanguageSwitcher english;
    english.SetActiveLanguage(langEnglish);
    // The same file as the first row; only the check passed in changes the detail from German to
    // English.
    const GdtImport request = ParseGdtImport(cases[0].File, TextStorageCheck(&english));
    EXPECT_EQ(request.Detail, QStringLiteral("The field \"3101\" holds control characters."));
}

TEST(GdtImport, LinesUpTo999BytesAreReadAndLongerOnesRefused)
{
    // 999 bytes with CR LF: the longest line the length field can name.
    const GdtImport longest =
        ParseGdtImport(Assemble(WithLine("6200", Line("6200", QByteArray(990, 'x')))));
    // 990 bytes of content, 4 of field id and 5 for length and line end make 999.
    EXPECT_TRUE(longest.Accepted) << qPrintable(longest.Problem);
    // Written by hand because Line() would put four digits in front. The line claims 999 bytes but
    // has 3 + 4 + 993 + 2 = 1002.
    const QByteArray tooLong = "999"
                               "6200" +
                               QByteArray(993, 'x') + "\r\n";
    EXPECT_FALSE(ParseGdtImport(Assemble(WithLine("6200", tooLong))).Accepted);
}

TEST(GdtImport, HugeLineIsRefusedWithoutReadingItWhole)
{
    EndlessLine device;
    // Unbuffered, because QIODevice would otherwise read ahead in large blocks and BytesRead would
    // no longer show what the reader asked for.
    ASSERT_TRUE(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    const GdtImport request = ReadGdtImport(device, 100000);
    EXPECT_FALSE(request.Accepted);
    EXPECT_EQ(request.ProblemLine, 1);
    // The reader must give up near the line limit, far below the 100000 bytes on offer; twice the
    // limit leaves it some room.
    EXPECT_LE(device.BytesRead, 2 * GdtMaxLineLength);
}
