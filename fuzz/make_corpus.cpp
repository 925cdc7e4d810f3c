// Writes the seed inputs of the fuzz targets into <folder>/<target>/ from the tests' simulators
// and fixtures: answers of the simulated recorder and monitor, settings files as the stores write
// them and as people wrote them. Built with the tests on request only:
//
//     cmake --build build --target fuzz_make_corpus && build/fuzz/fuzz_make_corpus fuzz/corpus
#include "SimAV8617.h"
#include "SimAbiDevice.h"
#include "SimVelun.h"

#include "RecorderDevice.h"
#include "RegistryStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace
{

// Set once by main before the first seed function runs; Seed builds each path from it.
QString Root;

// Named by the content, as libFuzzer names what it adds.
void Seed(const QString &target, const QByteArray &bytes)
{
    const QString folder = Root + QLatin1Char('/') + target;
    QDir().mkpath(folder);
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
    QFile file(folder + QLatin1Char('/') + name);
    // A short write counts as a failure too, so the run stops with status 1 rather than carry on
    // with a truncated seed.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// A file that cannot be opened ends the program, so callers need no check of their own.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    return file.readAll();
}

void RecorderSeeds()
{
    using Sim = SimAV8617;
    const QByteArray settingsOld = "012A0100070F161E07FFFFFF9300000000";
    // The digits 04D2 are 1234 in hexadecimal.
    const QByteArray settingsNew = "0100000004D20200070F161E070000000000000000";
    const QByteArray readingsOld = Sim::ReadingOld(128, 82, 71, 0, 0, 2024, 3, 15, 10, 30) +
                                   Sim::ReadingOld(141, 90, 75, 0, 1, 2024, 3, 15, 11, 0);
    // These readings run past midnight, from 21:59 on 15 March to 7:00 on 16 March.
    const QByteArray readingsNew = Sim::ReadingNew(128, 82, 71, 0, 0, 0, 2024, 3, 15, 21, 59) +
                                   Sim::ReadingNew(0, 0, 0, 5, 9, 0, 2024, 3, 15, 22, 15) +
                                   Sim::ReadingNew(141, 90, 75, 0, 8, 7, 2024, 3, 16, 6, 0) +
                                   Sim::ReadingNew(120, 80, 60, 0, 0, 0, 2024, 3, 16, 7, 0, 12345);
    AV8617Fault swapped;
    // Stands in for the usual prefix, with 30CP where the sound one has 30PC. The literal is split
    // because a hex escape takes every hex digit after it: "\x0130" would be one escape, not byte
    // 1 and the text 30.
    swapped.Prefix = QByteArray("\x01"
                                "30CP"
                                "\x06");
    AV8617Fault lowerCase;
    lowerCase.LowerCaseHex = true;

    // The first byte of a device seed picks the command, as fuzz_av8617_device reads it.
    const struct {
        // Becomes one raw byte in front of the answer. 14 is 6 with bit 3 added, so the same new
        // readings are seeded under both values.
        int Choice;
        QByteArray Answer;
    } answers[] = {
        {0, Sim::Answer(settingsOld)},
        {1, Sim::Answer(settingsNew)},
        {1, Sim::Answer(settingsNew, lowerCase)},
        {2, Sim::Answer("7C030F0E21")},
        {2, Sim::Answer("7C021E0A1E")}, // 30 February
        {3, Sim::Answer("00FA", AV8617Fault(), "000000")},
        {4, Sim::Answer(readingsOld)},
        {4, Sim::Answer(readingsOld, swapped)},
        {6, Sim::Answer(readingsNew)},
        {14, Sim::Answer(readingsNew)}, // with the sleep button's mode in the header
        {6, Sim::Answer(QByteArray())},
    };
    // Each answer is used twice: bare for the target that gets answers alone, and behind its
    // command byte for the device target.
    for (const auto &answer : answers) {
        Seed(QStringLiteral("av8617_answers"), answer.Answer);
        Seed(QStringLiteral("av8617_device"), char(answer.Choice) + answer.Answer);
    }
    // The hex digits alone, without the frame that Sim::Answer puts around them.
    Seed(QStringLiteral("av8617_answers"), readingsNew);

    // Heads of downloads and what follows them; the first byte picks the set (bit 0: new).
    const QByteArray prefix("\x01"
                            "30PC"
                            "\x06");
    // Two whole answers, one of them with ten bytes too many, one cut at 40 bytes, and three made
    // by hand. The prefix is 6 bytes, so with \x02 and DPC the digits after them start at offset
    // 10. JUNKJUNKJU is also 10 bytes long, which puts FFFF0 at the same place behind a head that
    // is wrong throughout.
    const QByteArray heads[] = {
        Sim::Answer(readingsNew),
        Sim::Answer(readingsNew).left(40),
        prefix + "\x02" + "DPC21C00",
        prefix + "\x02" + "DPCFFFF0" + QByteArray(200, 'A'),
        QByteArray("JUNKJUNKJUFFFF0") + readingsNew,
        Sim::Answer(readingsNew) + "0123456789",
    };
    for (const QByteArray &head : heads)
        Seed(QStringLiteral("av8617_head"), char(1) + head);
    // Byte 0 has bit 0 clear, so the target reads this one with the old command set.
    Seed(QStringLiteral("av8617_head"), char(0) + Sim::Answer(readingsOld, swapped));
}

void MonitorSeeds()
{
    using Sim = SimVelun;
    // The records carry month, day, hour and minute but no year. 31 December 23:59 followed by 1
    // January 0:05 makes the decoder cross a year boundary.
    const QByteArray records = Sim::Record(128, 82, 71, 0, 0, 3, 15, 10, 30) +
                               Sim::Record(141, 90, 75, 0, 1, 3, 15, 11, 0) +
                               Sim::Record(0, 0, 0, 3, 0, 12, 31, 23, 59) +
                               Sim::Record(120, 80, 60, 0, 0, 1, 1, 0, 5);
    for (int model = 0; model < 3; ++model)
        Seed(QStringLiteral("velun_records"), records + Sim::ModelTrailer(model));
    // A 29 February exists only in some years, so this seed tests the year the decoder picks. The
    // target decodes it with two values of now, both in 2024.
    Seed(QStringLiteral("velun_records"), Sim::Record(125, 85, 66, 0, 0, 2, 29, 8, 0) +
                                              Sim::Record(125, 85, 66, 0, 0, 3, 1, 8, 0, true) +
                                              Sim::ModelTrailer(1));
}

void SettingsSeeds()
{
    const QString fixtures = QStringLiteral(OSTREL_FIXTURE_DIR "/settings/");
    Seed(QStringLiteral("inifile"), ReadAll(fixtures + QStringLiteral("legacy.ini")));
    // Without a NUL byte the target takes the whole text as the file and its first 256 bytes also
    // as the value to write.
    Seed(QStringLiteral("inifile"), "[List]\nCount=3\n1=' a '\n2=\"b\"\n3=0x1F\n[Misc]\n"
                                    "Apps=-12\nName=M\xC3\xBCller\n");
    // A UTF-8 byte order mark, yet the name holds the single byte FC, which is not valid UTF-8.
    Seed(QStringLiteral("inifile"), "\xEF\xBB\xBF[Database]\r\nServer=dbhost\r\n; note\r\n"
                                    "[Misc]\r\nName=M\xFCller\r\n");
    // After a NUL byte: section, ident and value of the write, separated by byte 1.
    Seed(QStringLiteral("inifile"), QByteArray("[Forms]\nFrmMain=10,20,800,600,0\n\0Forms\x01"
                                               "FrmMain\n[Evil]\x01v",
                                               55));
    // The size is given because a plain C string would end at the NUL. The file part is 19 bytes;
    // after the NUL come List, 1 and a quoted value with a line break inside, 41 bytes in all. The
    // literal is split before the 1 so that it does not join the hex escape.
    Seed(QStringLiteral("inifile"), QByteArray("[List]\nCount=1\n1=x\n\0List\x01"
                                               "1\x01' two\r\nlines '",
                                               41));

    // A product file as the registry writes it, with every kind of value.
    QTemporaryDir dir;
    // Rooted in a temporary folder, so the user's own settings are not touched.
    RegistryStore registry(rrCurrentUser, dir.path());
    const QString product = QStringLiteral("\\Software\\Dral\\OstrelQZ\\");
    registry.WriteString(product + QStringLiteral("Database"), QStringLiteral("Mode"),
                         QStringLiteral("REM"));
    // Blanks at both ends, a tab, a line feed and an @ must all survive the file format.
    registry.WriteString(product + QStringLiteral("Database"), QStringLiteral("Padded"),
                         QStringLiteral(" x\ty\n@ "));
    registry.WriteInteger(product + QStringLiteral("Misc"), QStringLiteral("Apps"), -2);
    registry.WriteBinaryData(product + QStringLiteral("Misc"), QStringLiteral("History"),
                             QByteArray("first\r\nsecond\r\n"));
    registry.WriteString(product + QStringLiteral("Grid\\Patients"), QStringLiteral("Layout"),
                         QStringLiteral("1,2,3"));
    // An empty name writes the key's unnamed value.
    registry.WriteString(product, QString(), QStringLiteral("unnamed"));
    // Reads the file while the registry object still exists, so the writes above must have reached
    // the disk by now.
    Seed(QStringLiteral("registry_file"),
         ReadAll(dir.filePath(QStringLiteral("Dral/OstrelQZ.conf"))));
    // Written by hand: blanks around the equals sign, a DWORD that is no number, and hex digits in
    // mixed case.
    Seed(QStringLiteral("registry_file"), "[Database]\nMode = REM\nLocalPassword=se cret\n"
                                          "Bad=@DWORD(x)\nHex=@Binary(0A0b)\n");
}

void TextSeeds()
{
    // Characters of two, three and four bytes in UTF-8; the last becomes a surrogate pair in
    // UTF-16. The markup characters are for XmlEscape.
    Seed(QStringLiteral("codepage"), "M\xC3\xBCller \xE2\x82\xAC 5 <a&b> \xF0\x9F\x98\x80");
    // Not valid UTF-8. 81, 8D, 8F, 90 and 9D are the bytes Windows-1252 leaves unassigned, and
    // they too must survive the round trip.
    Seed(QStringLiteral("codepage"), "M\xFCller \x80 5 \x81\x8D\x8F\x90\x9D \xFF");
}

} // namespace

// Input reports of the ABI device: a measurement, the pulse-wave phase, errors and the key.
void AbiSeeds()
{
    using Sim = SimAbiDevice;
    Seed(QStringLiteral("abi_reports"),
         Sim::Report({Sim::Pressure(120), Sim::Pressure(300), Sim::Oscillation(150, 20, 32),
                      Sim::Oscillation(260, 40, 16)}));
    // Two reports joined into one seed, so the second starts where the first ends.
    Seed(QStringLiteral("abi_reports"),
         Sim::Report({Sim::Result(120, 80, 72, 93), Sim::Transit(90, 80, 0x071),
                      Sim::Transit(0x10, 0x20, 0x010), Sim::Message(0x69)}) +
             Sim::Report(
                 {Sim::Message(0xB0), Sim::Message(0xC0), Sim::Message(0xF2), Sim::Message(0x83)}));
    Seed(QStringLiteral("abi_reports"),
         Sim::Report({Sim::Message(0x84), Sim::Message(0xB1), Sim::Message(0x40, "414A"),
                      Sim::Message(0x50, "64201054    ")}));
}

int main(int argc, char **argv)
{
    // Wrong usage returns 2, while a file that cannot be read or written exits with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    Root = QString::fromLocal8Bit(argv[1]);
    RecorderSeeds();
    MonitorSeeds();
    SettingsSeeds();
    TextSeeds();
    AbiSeeds();
    return 0;
}
