// The GDT import of the main window on an embedded database: a request creates or selects its
// patient and chooses its application; a cancelled choice, a refused file and a patient the
// database refuses keep the request file and change nothing.
#include "main_test_support.h"

#include "DatePicture.h"
#include "GdtImport.h"
#include "GdtPatientMatchDialog.h"
#include "GridQuery.h"
#include "MainWindowGdtImport.h"
#include "OverwritePatientDialog.h"
#include "PatientListPage.h"

#include "StandardControls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace
{

// A request as the practice software writes it: patient 4711, Müller Jörg, born 24.12.1960, male,
// 182.5 cm, 80 kg, asking for the ABI application (8410 test ident "02").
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

// The request with another patient number; the 8100 line follows the new size.
QByteArray RequestFor(const QByteArray &patNo)
{
    // The first three digits of a line count the whole line: the digits themselves, four for the
    // field, the content and CR LF, so content plus 9. The number "12345678901" has 11 characters
    // and gives "020"; "15-C" has 4 and keeps "013".
    QByteArray request = AbiRequest;
    const QByteArray line =
        QByteArray::number(patNo.size() + 9).rightJustified(3, '0') + "3000" + patNo + "\r\n";
    request.replace("01330004711\r\n", line);
    // The size is taken after the number line is in place. It is padded to five digits, so writing
    // it cannot change the size it states: 244 bytes with "4711", 251 with an eleven-digit number.
    request.replace("014810000244",
                    "0148100" + QByteArray::number(request.size()).rightJustified(5, '0'));
    return request;
}

// The request with one line replaced; the 8100 line follows the new size.
QByteArray RequestWith(const QByteArray &oldLine, const QByteArray &field,
                       const QByteArray &content)
{
    // oldLine must match a line of AbiRequest byte for byte, CR LF included; otherwise nothing is
    // replaced and the plain request comes back. The content may hold a NUL, since its length
    // comes from the QByteArray and not from a terminator.
    QByteArray request = AbiRequest;
    request.replace(oldLine, QByteArray::number(content.size() + 9).rightJustified(3, '0') + field +
                                 content + "\r\n");
    request.replace("014810000244",
                    "0148100" + QByteArray::number(request.size()).rightJustified(5, '0'));
    return request;
}

// Runs the real main window on a temporary database holding two patients, 1001 with key 1 and 1002
// with key 2. A test writes the request file, sets Choice where the patient already exists,
// triggers the import and then compares window, database and file. The dialog for an existing
// patient is replaced, so no test waits for a user.
class GdtImportMain : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        AddPatients();
        // The fixture's patients have keys of their own; new ones come after them.
        Exec(Temp.db(), QStringLiteral("alter sequence gen_patients_id restart with 10"));
        ImportFile = Env.Dir.filePath(QStringLiteral("import.gdt"));
        // The path is stored before the window starts, so it is in place whenever the program
        // reads the setting.
        Exec(
            Temp.db(),
            QStringLiteral("update or insert into settings (name, content) values ('IMPFILE', :f)"),
            {{QStringLiteral("f"), ImportFile}});
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests can
        // use Window and Import without checking them again.
        ASSERT_NE(Start(2), nullptr);
        Import = Window->findChild<MainWindowGdtImport *>(QStringLiteral("GdtImport"));
        ASSERT_NE(Import, nullptr);
        // Stands in for the modal dialog: it keeps both patients for the test to compare and
        // returns Choice as it is at the time of the call, so a test may set Choice any time
        // before the trigger.
        Import->executeShowDBPatient = [this](QWidget *, const GdtRequestPatient &db,
                                              const GdtRequestPatient &gdt) {
            Shown.push_back({db, gdt});
            return Choice;
        };
        Boxes->SetDefaultAnswer(IDOK);
        // Starts without a patient, so a key found here after an import was put there by that
        // import.
        GdtPatientId = 0;
    }

    // WriteOnly truncates, so a request left from an earlier round of a loop is replaced
    // completely. Without the Text flag the bytes, CR LF and code page characters included, reach
    // the disk unchanged. The file is closed on return, before the import opens it.
    void WriteRequest(const QByteArray &bytes)
    {
        QFile file(ImportFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A column name cannot be bound as a parameter, so it is put into the statement text and must
    // be a literal of the test; the patient number is bound. A missing patient and a NULL column
    // both give a null value.
    QVariant Column(const QString &patNo, const char *column)
    {
        return ReadValue(
            Temp.db(),
            QStringLiteral("select %1 from patients where pa_no = :no").arg(QLatin1String(column)),
            {{QStringLiteral("no"), patNo}});
    }

    QVariant ReadValue(FbDatabase &db, const QString &sql, const QVariantMap &params)
    {
        // A new transaction for each call sees what has been committed up to now and leaves
        // DMMain's shared transaction alone. Values that the import had written but not committed
        // would not show up here.
        FbTransaction transaction(db, FbIsolation::ReadCommitted);
        FbQuery query(transaction, sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            query.setParam(it.key(), it.value());
        query.open();
        return query.next() ? query.value(0) : QVariant();
    }

    int PatientCount()
    {
        return ReadValue(Temp.db(), QStringLiteral("select count(*) from patients"), {}).toInt();
    }

    // Gives an empty string when the list has no current row, so a comparison with a number fails
    // cleanly instead of reading a row that is not there.
    QString SelectedPatNo() const
    {
        return DMMain->QryPatients->HasCurrentRow()
                   ? DMMain->QryPatients->AsString(QStringLiteral("PA_NO"))
                   : QString();
    }

    QString ImportFile;
    MainWindowGdtImport *Import = nullptr;
    // Cancel is the default, so a test that meets an existing patient without expecting it changes
    // nothing.
    int Choice = IDCANCEL;
    // One entry for each time the choice was asked for: the database's patient first, the
    // request's second.
    std::vector<std::pair<GdtRequestPatient, GdtRequestPatient>> Shown;
};

} // namespace

TEST_F(GdtImportMain, NewPatientIsCreatedSelectedAndItsApplicationChosen)
{
    WriteRequest(AbiRequest);
    // The later checks on the mode prove a change only if the window starts in the other one.
    ASSERT_TRUE(Window->App8617);
    Window->ActImportGDT->trigger();

    // The number 4711 is not in the database, so there is nothing to choose and the dialog must
    // not be asked for.
    EXPECT_TRUE(Shown.empty());
    // The text of the last box is read only if there was one; it then explains the failure.
    EXPECT_EQ(Boxes->Count(), 0) << qPrintable(Boxes->Count() ? Boxes->Last().Text : QString());
    EXPECT_FALSE(QFileInfo::exists(ImportFile));
    const int paId = Column(QStringLiteral("4711"), "pa_id").toInt();
    EXPECT_EQ(paId, 11);
    EXPECT_EQ(GdtPatientId, paId);
    EXPECT_EQ(SelectedPatNo(), QStringLiteral("4711"));
    EXPECT_EQ(Window->LblPatName->text(), QStringLiteral("Müller"));
    EXPECT_EQ(Column(QStringLiteral("4711"), "prename").toString(), QStringLiteral("Jörg"));
    // Byte 0xE1 is ß in the IBM PC character set, which applies because the request names no
    // other.
    EXPECT_EQ(Column(QStringLiteral("4711"), "street").toString(), QStringLiteral("Hauptstraße 5"));
    EXPECT_EQ(Column(QStringLiteral("4711"), "sex").toString(), QStringLiteral("M"));
    // The 3103 line carries day, month and year without separators: 24121960.
    EXPECT_EQ(Column(QStringLiteral("4711"), "date_of_birth").toDate(), QDate(1960, 12, 24));
    EXPECT_DOUBLE_EQ(Column(QStringLiteral("4711"), "pa_size").toDouble(), 182.5);
    EXPECT_DOUBLE_EQ(Column(QStringLiteral("4711"), "weight").toDouble(), 80);
    EXPECT_EQ(Column(QStringLiteral("4711"), "insurance_no").toString(),
              QStringLiteral("A123456789"));
    // The 3106 content goes into the city column as a whole; the postcode is not split off.
    EXPECT_EQ(Column(QStringLiteral("4711"), "city").toString(), QStringLiteral("10115 Berlin"));
    EXPECT_EQ(GdtPatient.PatNo, QStringLiteral("4711"));
    // The sender is taken from the 8316 line, not from the 8315 line, which holds OSTRELQZ.
    EXPECT_EQ(Window->GdtSenderId, QStringLiteral("PRAXIS01"));
    EXPECT_TRUE(Window->AppABI);
    EXPECT_FALSE(Window->App8617);
    EXPECT_TRUE(Window->ActDevABI->isChecked());
    EXPECT_EQ(Window->PgcMain->currentIndex(), pgPatient);
}

TEST_F(GdtImportMain, TextsTheDatabaseCannotHoldKeepTheFileAndNameTheField)
{
    // Here a second line names the field and the reason; a file refused as a whole gives the first
    // sentence alone.
    const QString invalid = QStringLiteral("Ungültige Importdatei gefunden.\r\n");
    const struct {
        const char *Name;
        QByteArray Request;
        QString Message;
    } cases[] = {
        {"NUL in the name", RequestWith("0153101M\x81ller\r\n", "3101", QByteArray("Ab\0cd", 5)),
         invalid + QStringLiteral("Das Feld \"3101\" enthält Steuerzeichen.")},
        {"Gamma of the IBM PC set",
         RequestWith("0153101M\x81ller\r\n", "3101",
                     "\xE2"
                     "amma"),
         invalid + QStringLiteral("Das Feld \"3101\" enthält Zeichen, die nicht gespeichert "
                                  "werden können: \u0393")},
        {"name longer than its column",
         RequestWith("0153101M\x81ller\r\n", "3101", QByteArray(61, 'x')),
         invalid + QStringLiteral("Das Feld \"3101\" darf höchstens 60 Zeichen enthalten.")},
    };
    // The cases share one window and one database, so each also shows that the refusal before it
    // left the import usable.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Boxes->Clear();
        WriteRequest(c.Request);
        Window->ActImportGDT->trigger();
        ASSERT_EQ(Boxes->Count(), 1);
        EXPECT_EQ(Boxes->Last().Text, c.Message);
        EXPECT_EQ(Boxes->Last().Flags, 0x30);
        EXPECT_TRUE(QFileInfo::exists(ImportFile));
        // The two patients of the fixture and no more: a refused text must not leave a half-filled
        // patient behind.
        EXPECT_EQ(PatientCount(), 2);
        EXPECT_TRUE(Window->App8617);
    }
}

TEST_F(GdtImportMain, WindowsCharactersOfAnAnsiRequestAreStoredAsSent)
{
    // Character set 1 from the 9206 line on: the names in the Windows code page, whose 0x94 is a
    // closing quote and 0x80 the euro sign.
    QByteArray request = AbiRequest;
    // The inserted line has 10 bytes and the first name grows by 2, so the size becomes 244 + 10 +
    // 2 = 256.
    request.replace("014921802.10\r\n", "014921802.10\r\n01092061\r\n");
    request.replace("0153101M\x81ller\r\n", "0153101M\xFCller\r\n");
    request.replace("0133102J\x94rg\r\n", "0153102J\x94rg \x80\r\n");
    // The first "8100" is the field of the size line; the five digits after it are overwritten in
    // place, which works whatever size stood there.
    request.replace(request.indexOf("8100") + 4, 5,
                    QByteArray::number(request.size()).rightJustified(5, '0'));
    WriteRequest(request);
    Window->ActImportGDT->trigger();
    EXPECT_EQ(Boxes->Count(), 0) << qPrintable(Boxes->Count() ? Boxes->Last().Text : QString());
    EXPECT_FALSE(QFileInfo::exists(ImportFile));
    EXPECT_EQ(Column(QStringLiteral("4711"), "name").toString(), QStringLiteral("Müller"));
    // Read with the IBM PC set, the same bytes would give "Jörg Ç", so this text shows that the
    // character set line was obeyed.
    EXPECT_EQ(Column(QStringLiteral("4711"), "prename").toString(), QStringLiteral("J”rg €"));
    EXPECT_EQ(Window->LblForeName->text(), QStringLiteral("J”rg €"));
}

TEST_F(GdtImportMain, PatientPageButtonRunsTheImport)
{
    auto *button = Window->findChild<QPushButton *>(QStringLiteral("BtnImportGDT"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Import GDT"));
    WriteRequest(AbiRequest);
    button->click();
    EXPECT_FALSE(QFileInfo::exists(ImportFile));
    EXPECT_EQ(SelectedPatNo(), QStringLiteral("4711"));
}

TEST_F(GdtImportMain, ExistingNumberCancelledWritesNothingAndKeepsTheFile)
{
    WriteRequest(RequestFor("1001"));
    // Stands for a patient imported earlier; cancelling must leave that key in place.
    GdtPatientId = 2;
    Choice = IDCANCEL;
    Window->ActImportGDT->trigger();
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].first.Name, QStringLiteral("Meier"));
    EXPECT_EQ(Shown[0].first.PreName, QStringLiteral("Anna"));
    // Birth dates travel as a number of days counted from 30 December 1899; 3 February 1950 is
    // 18297.
    EXPECT_EQ(Shown[0].first.DateOfBirth, double(ZeroDate().daysTo(QDate(1950, 2, 3))));
    EXPECT_EQ(Shown[0].second.Name, QStringLiteral("Müller"));
    EXPECT_TRUE(QFileInfo::exists(ImportFile));
    EXPECT_EQ(Column(QStringLiteral("1001"), "name").toString(), QStringLiteral("Meier"));
    EXPECT_EQ(PatientCount(), 2);
    EXPECT_EQ(GdtPatientId, 2);
    // The mode is not changed by a request that was not taken.
    EXPECT_TRUE(Window->App8617);
    EXPECT_FALSE(Window->AppABI);
}

TEST_F(GdtImportMain, KeepSelectsTheExistingPatientUnchanged)
{
    WriteRequest(RequestFor("1002"));
    Choice = ShowDBPatientKeep;
    Window->ActImportGDT->trigger();
    EXPECT_EQ(Shown.size(), 1u);
    EXPECT_EQ(SelectedPatNo(), QStringLiteral("1002"));
    EXPECT_EQ(GdtPatientId, 2);
    EXPECT_EQ(Column(QStringLiteral("1002"), "name").toString(), QStringLiteral("Schulz"));
    // The request does carry a birth date, so a NULL here shows that keeping the patient does not
    // even fill empty columns.
    EXPECT_TRUE(Column(QStringLiteral("1002"), "date_of_birth").isNull());
    EXPECT_FALSE(QFileInfo::exists(ImportFile));
    EXPECT_TRUE(Window->AppABI);
}

// A practice of 3,000 patients numbered 1 to 3,000: a request for a new patient whose number sorts
// into the middle, and one for a patient far down, each show their patient without the list
// reading the rows above it.
TEST_F(GdtImportMain, RequestsShowTheirPatientWithoutReadingTheListUpToIt)
{
    // Numbers 1001 and 1002 are left out because the fixture's patients hold them; with those two
    // the table has exactly 3,000 rows. Each inserted key is the number plus 1000, well away from
    // the sequence's next key, 11.
    Exec(Temp.db(), QStringLiteral("execute block as declare i integer = 1; begin "
                                   "while (i <= 3000) do begin "
                                   "if (i not in (1001, 1002)) then "
                                   "insert into patients (pa_id, pa_no, name) "
                                   "values (1000 + :i, :i, 'Name'); i = i + 1; end end"));
    GridQuery &patients = *DMMain->QryPatients;
    // Opened anew, so the block is measured on the full table.
    patients.Close();
    patients.Open(); // its first block
    const int block = patients.FetchedCount();

    WriteRequest(RequestFor("15-C")); // sorts between numbers 1499 and 1500
    Window->ActImportGDT->trigger();
    EXPECT_FALSE(QFileInfo::exists(ImportFile));
    EXPECT_EQ(SelectedPatNo(), QStringLiteral("15-C"));
    // Rows count from 0: numbers 1 to 1499 fill rows 0 to 1498, and the new patient takes row
    // 1499.
    EXPECT_EQ(patients.CurrentRow(), 1499);
    EXPECT_EQ(patients.rowCount(), 3001);
    // The limit is stated in blocks, so it follows the list if its block size changes.
    EXPECT_LE(patients.ReadCount(), 4 * block);

    WriteRequest(RequestFor("2900"));
    Choice = ShowDBPatientKeep;
    Window->ActImportGDT->trigger();
    EXPECT_EQ(SelectedPatNo(), QStringLiteral("2900"));
    EXPECT_EQ(GdtPatientId, 3900);
    // Number 2900 would stand in row 2899; the patient added above moves it down by one.
    EXPECT_EQ(patients.CurrentRow(), 2900);
    EXPECT_EQ(Window->LblPatNo->text(), QStringLiteral("2900"));
    EXPECT_LE(patients.ReadCount(), 4 * block);
}

TEST_F(GdtImportMain, OverrideWritesTheFileDataOverThePatient)
{
    // Gives values to columns the request does not write and to one it must empty, so the two can
    // be told apart afterwards.
    Exec(Temp.db(), QStringLiteral("update patients set remarks = 'bleibt', plz = '12345', "
                                   "insurance_no = 'ALT' where pa_id = 1"));
    // Without 3105, 3106 and 3107 lines: those columns are written empty.
    QByteArray request = RequestFor("1001");
    request.replace("0193105A123456789\r\n", "");
    request.replace("021310610115 Berlin\r\n", "");
    // The literal is split after \xE1 because the following "e" is a hexadecimal digit and would
    // be read as part of the escape.
    request.replace("0223107Hauptstra\xE1"
                    "e 5\r\n",
                    "");
    // The two values lie at the lower edge: a height of 0.1 must end as NULL, while a weight of 0
    // must be stored as a real 0.
    request.replace("0143622182.5\r\n", "01236220.1\r\n");
    request.replace("011362380\r\n", "01036230\r\n");
    // Taken after the last edit, since each one changes the size: 244 bytes less 62 for the
    // removed lines and 3 for the shorter values, 179.
    const QByteArray size = QByteArray::number(request.size()).rightJustified(5, '0');
    request.replace(request.indexOf("8100") + 4, 5, size);
    WriteRequest(request);
    Choice = ShowDBPatientOverride;
    Window->ActImportGDT->trigger();
    EXPECT_EQ(Boxes->Count(), 0) << qPrintable(Boxes->Count() ? Boxes->Last().Text : QString());
    EXPECT_FALSE(QFileInfo::exists(ImportFile));
    EXPECT_EQ(PatientCount(), 2);
    EXPECT_EQ(GdtPatientId, 1);
    EXPECT_EQ(SelectedPatNo(), QStringLiteral("1001"));
    EXPECT_EQ(Column(QStringLiteral("1001"), "name").toString(), QStringLiteral("Müller"));
    // Qt treats a null and an empty string as equal, so this accepts either; what counts is that
    // ALT is gone.
    EXPECT_EQ(Column(QStringLiteral("1001"), "insurance_no").toString(), QString());
    EXPECT_EQ(Column(QStringLiteral("1001"), "remarks").toString(), QStringLiteral("bleibt"));
    EXPECT_EQ(Column(QStringLiteral("1001"), "plz").toString(), QStringLiteral("12345"));
    EXPECT_TRUE(Column(QStringLiteral("1001"), "pa_size").isNull());
    // A NULL would also convert to 0, so the null check has to come with the comparison below.
    EXPECT_FALSE(Column(QStringLiteral("1001"), "weight").isNull());
    EXPECT_DOUBLE_EQ(Column(QStringLiteral("1001"), "weight").toDouble(), 0);
}

TEST_F(GdtImportMain, RefusedPatientKeepsTheFileTheSharedWorkAndTheGdtPatientId)
{
    // The number column holds ten characters: the database refuses this patient.
    WriteRequest(RequestFor("12345678901"));
    GdtPatientId = 2;
    // Work of the shared transaction not yet committed must survive the refusal.
    {
        // The block ends the query before the import runs, while its row stays uncommitted in the
        // shared transaction.
        FbQuery insert(*DMMain->Transaction,
                       QStringLiteral("insert into patients (pa_id, pa_no, name) values (50, "
                                      "'5000', 'Offen')"));
        insert.execute();
    }
    Window->ActImportGDT->trigger();
    ASSERT_EQ(Boxes->Count(), 1);
    EXPECT_EQ(Boxes->Last().Flags, 0x30);
    EXPECT_TRUE(QFileInfo::exists(ImportFile));
    EXPECT_EQ(GdtPatientId, 2);
    EXPECT_TRUE(Window->App8617);
    EXPECT_FALSE(Window->AppABI);
    // Asked through the shared transaction, because the uncommitted row is visible there alone. If
    // the refusal had rolled that transaction back, the count would be 0.
    EXPECT_EQ(FbSelectValue(*DMMain->Transaction,
                            QStringLiteral("select count(*) from patients where pa_id = 50"))
                  .toInt(),
              1);
    // Searching for the first ten digits would also find a number cut to fit the column.
    EXPECT_EQ(FbSelectValue(*DMMain->Transaction,
                            QStringLiteral("select count(*) from patients where pa_no starting "
                                           "with '1234567890'"))
                  .toInt(),
              0);
}

TEST_F(GdtImportMain, PatientNumberIsStoredAsTextAndNeverUsedAsAPath)
{
    // Listed before the first request is written, so the import file is not in it. The listings
    // can match at the end only if the last request was removed and no other entry appeared.
    const QStringList before = QDir(Env.Dir.path()).entryList(QDir::AllEntries | QDir::Hidden);
    for (const QByteArray &number : {QByteArray("../x"), QByteArray("a/b"), QByteArray("'1;--")}) {
        WriteRequest(RequestFor(number));
        Window->ActImportGDT->trigger();
        EXPECT_FALSE(QFileInfo::exists(ImportFile)) << number.constData();
        EXPECT_EQ(Column(QString::fromLatin1(number), "name").toString(), QStringLiteral("Müller"))
            << number.constData();
        EXPECT_EQ(SelectedPatNo(), QString::fromLatin1(number));
    }
    // The fixture's two patients plus one for each of the three numbers.
    EXPECT_EQ(PatientCount(), 5);
    EXPECT_EQ(QDir(Env.Dir.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
}

TEST_F(GdtImportMain, RefusedFileGivesOneMessageAndKeepsTheFile)
{
    QByteArray badVersion = AbiRequest;
    badVersion.replace("014921802.10\r\n", "01592180210a\r\n");
    // Without its 3103 line, the 8100 line naming the shorter size.
    QByteArray noBirthDate = AbiRequest;
    // The line has 17 bytes and 244 - 17 = 227. With the size right, the missing birth date is
    // what the refusal rests on.
    noBirthDate.replace("017310324121960\r\n", "");
    noBirthDate.replace("014810000244", "014810000227");
    // Three digits can state at most 999, while this line runs to 100,005 bytes; it must be
    // refused like a short faulty one.
    const QByteArray hugeLine = "999" + QByteArray(100000, '9') + "\r\n";
    for (const QByteArray &request : {badVersion, noBirthDate, hugeLine}) {
        Boxes->Clear();
        WriteRequest(request);
        // Both values are set to see how they differ: a refused file empties the patient data of
        // the last request but leaves the selected key as it was.
        GdtPatient.PatNo = QStringLiteral("alt");
        GdtPatientId = 2;
        Window->ActImportGDT->trigger();
        // Only the start of the request is printed, or the huge line would flood the output.
        ASSERT_EQ(Boxes->Count(), 1) << request.left(40).constData();
        EXPECT_EQ(Boxes->Last().Text, QStringLiteral("Ungültige Importdatei gefunden."));
        EXPECT_EQ(Boxes->Last().Flags, 0x30);
        EXPECT_EQ(Boxes->Last().Owner, Window);
        EXPECT_TRUE(QFileInfo::exists(ImportFile));
        EXPECT_TRUE(GdtPatient.PatNo.isEmpty());
        EXPECT_EQ(GdtPatientId, 2);
        EXPECT_EQ(PatientCount(), 2);
        EXPECT_TRUE(Window->App8617);
    }
}

TEST_F(GdtImportMain, MissingImportFileIsReportedByTheAction)
{
    // No request was written, so the configured path points to no file.
    Window->ActImportGDT->trigger();
    ASSERT_EQ(Boxes->Count(), 1);
    EXPECT_EQ(Boxes->Last().Headline, QStringLiteral("Import GDT"));
    EXPECT_EQ(Boxes->Last().Text, QStringLiteral("Die GDT-Datei <") + ImportFile +
                                      QStringLiteral("> ist nicht vorhanden."));
    EXPECT_EQ(Boxes->Last().Flags, 0x30);
    EXPECT_EQ(Boxes->Last().Owner, Window);
}

// ---- the two dialogs ----------------------------------------------------------------------------

TEST(GdtImportDialogs, ShowDBPatientOverridesOnlyAfterYes)
{
    GdtRequestPatient db;
    db.PatNo = QStringLiteral("1001");
    db.Name = QStringLiteral("Meier");
    db.PreName = QStringLiteral("Anna");
    db.Sex = 1;
    db.DateOfBirth = double(ZeroDate().daysTo(QDate(1950, 2, 3)));
    db.Size = 175;
    db.Remarks = QStringLiteral("Notiz");
    // The two differ in the name alone, so the texts recorded below show which patient was passed
    // first.
    GdtRequestPatient gdt = db;
    gdt.Name = QStringLiteral("Müller");

    GdtPatientMatchDialog dialog(nullptr, db, gdt);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Soll dieser Patient ausgewählt werden?"));
    EXPECT_EQ(dialog.EdtName->text(), QStringLiteral("Meier"));
    EXPECT_FALSE(dialog.EdtName->isEnabled());
    EXPECT_TRUE(dialog.RbtFemale->isChecked());
    // The height is shown with one decimal and a comma; the weight was never set and stays blank
    // instead of showing a zero.
    EXPECT_EQ(dialog.EdtSize->text(), QStringLiteral("175,0"));
    EXPECT_TRUE(dialog.EdtWeight->text().isEmpty());
    EXPECT_EQ(dialog.MmoRemarks->toPlainText(), QStringLiteral("Notiz"));

    std::vector<QString> asked;
    int answer = IDCANCEL;
    // Replaces the second question. It captures answer by reference, so changing the variable
    // changes the reply to the next click.
    dialog.AskOverwrite = [&](QWidget *, const GdtRequestPatient &d, const GdtRequestPatient &g) {
        asked.push_back(d.Name + QLatin1Char('/') + g.Name);
        return answer;
    };
    // A known start value: a click that does not finish the dialog leaves it at 0.
    dialog.setResult(0);
    dialog.BtnOverride->click();
    EXPECT_EQ(dialog.result(), 0); // "Nein": back in the dialog, nothing chosen
    answer = IDYES;
    dialog.BtnOverride->click();
    EXPECT_EQ(dialog.result(), ShowDBPatientOverride);
    // Each click asks again; an earlier refusal is not remembered.
    EXPECT_EQ(asked, (std::vector<QString>{QStringLiteral("Meier/Müller"),
                                           QStringLiteral("Meier/Müller")}));
    dialog.BtnKeep->click();
    EXPECT_EQ(dialog.result(), ShowDBPatientKeep);
}

TEST(GdtImportDialogs, AskOverwriteNamesBothPatients)
{
    GdtRequestPatient db;
    db.PatNo = QStringLiteral("1001");
    db.Name = QStringLiteral("Meier");
    db.PreName = QStringLiteral("Anna");
    db.DateOfBirth = double(ZeroDate().daysTo(QDate(1950, 2, 3)));
    GdtRequestPatient gdt;
    gdt.PatNo = QStringLiteral("1001");
    gdt.Name = QStringLiteral("Müller");
    gdt.DateOfBirth = 10; // 9 January 1900: shown without a date

    // Built with the same locale and date format as the program uses, so the test does not depend
    // on the machine's settings.
    const QString dbName = QStringLiteral("Anna Meier (") +
                           QLocale().toString(QDate(1950, 2, 3), GridQuery::ShortDateFormat()) +
                           QLatin1Char(')');
    EXPECT_EQ(GdtDisplayName(db), dbName);
    // Without a first name and a date to show, neither a leading space nor empty brackets may
    // remain.
    EXPECT_EQ(GdtDisplayName(gdt), QStringLiteral("Müller"));

    OverwritePatientDialog dialog(nullptr, db, gdt);
    // The patient announced as deleted is the database's, not the one from the request.
    EXPECT_EQ(dialog.PnlTop->text(),
              QStringLiteral("ACHTUNG! ") + dbName + QStringLiteral(" wird gelöscht."));
    EXPECT_EQ(dialog.LblDBName->text(), dbName);
    EXPECT_EQ(dialog.LblGdtName->text(), QStringLiteral("Müller"));
    dialog.BtnYes->click();
    EXPECT_EQ(dialog.result(), IDYES);
    dialog.BtnNo->click();
    // Declining gives the cancel result, which the dialog before it does not take for a yes.
    EXPECT_EQ(dialog.result(), IDCANCEL);
}

TEST_F(GdtImportMain, NewPatientNeverOverwritesThePatientThatHoldsTheGeneratorsKey)
{
    // A generator behind the table (as after patients were taken over with their keys).
    Exec(Temp.db(), QStringLiteral("alter sequence gen_patients_id restart with 0"));
    WriteRequest(AbiRequest);
    Window->ActImportGDT->trigger();
    ASSERT_EQ(Boxes->Count(), 1);
    EXPECT_EQ(Boxes->Last().Flags, 0x30);
    EXPECT_TRUE(QFileInfo::exists(ImportFile));
    EXPECT_EQ(Column(QStringLiteral("1001"), "name").toString(), QStringLiteral("Meier"));
    EXPECT_TRUE(Column(QStringLiteral("4711"), "pa_id").isNull());
    EXPECT_EQ(GdtPatientId, 0);
    // The next try takes the generator's next key.
    Boxes->Clear();
    // Keys 1 and 2 belong to the fixture's patients, so 3 is the first free one; the request file
    // kept by the failed try is used again unchanged.
    Exec(Temp.db(), QStringLiteral("alter sequence gen_patients_id restart with 2"));
    Window->ActImportGDT->trigger();
    EXPECT_EQ(Column(QStringLiteral("4711"), "pa_id").toInt(), 3);
    EXPECT_FALSE(QFileInfo::exists(ImportFile));
}
