// A request of the practice software through the whole program: the GDT request is imported, the
// patient is measured on the simulated ABI device behind the real device service and the
// measurement stored from the live frame, the program is closed; the result file and the complete
// printout it points to are there, and both read back with the measurement's values.
#include "main_test_support.h"
#include "test_gdt_support.h"
#include "test_sim_abi_support.h"

#include "AbiPage.h"
#include "AppPageFactory.h"
#include "LiveMeasurementView.h"

#include <QAction>
#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>

namespace
{

QString PdfToText(const QString &file)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), file, QStringLiteral("-")});
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The program's own pages, but the device service on the simulated device and the live frame on
// a clock the test moves.
class SimAbiPages : public AppPageFactory
{
public:
    explicit SimAbiPages(SimAbiDevice &sim) : Device(sim) {}
    HidDeviceService *CreateDeviceService(QObject *owner) override
    {
        return Device.CreateDeviceService(owner);
    }
    LiveMeasPage *CreateFraViewMeas(QWidget *parent) override
    {
        return Device.CreateFraViewMeas(parent);
    }

    SimAbiService Device;
};

class GdtRoundTrip : public ::testing::Test
{
protected:
    void SetUp() override { FormerLocale = QLocale(); }
    void TearDown() override { QLocale::setDefault(FormerLocale); }

    void SetSetting(const char *name, const QString &content)
    {
        Exec(Temp.db(),
             QStringLiteral("update or insert into settings (name, content) values (:n, :c)"),
             {{QStringLiteral("n"), QString::fromLatin1(name)}, {QStringLiteral("c"), content}});
    }

    void Start()
    {
        Window = StartOnSimulatedDevice(
            Env, Temp.path(), [this] { return std::make_unique<SimAbiPages>(Sim); }, Clock);
        ASSERT_NE(Window, nullptr);
        Boxes = Env.Boxes.get();
        // A practice's desktop (the start takes the machine's): German numbers and dates in the
        // result's text lines.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        Window->AskPatientHeight = [] { return true; };
    }

    LiveMeasurementView *Frame() const
    {
        auto *host = qobject_cast<LiveMeasPageHost *>(Window->FraViewMeas.data());
        return host ? host->Frame : nullptr;
    }

    SimAbiDevice Sim;
    TempDatabase Temp;
    MainEnvironment Env;
    MsgBoxHook *Boxes = nullptr;
    MainWindow *Window = nullptr;
    std::shared_ptr<SimTicks> Clock;
    QLocale FormerLocale;
};

} // namespace

TEST_F(GdtRoundTrip, RequestMeasuredStoredAndClosedGivesTheResultFileWithItsPrintout)
{
    const QString folder = Env.Dir.filePath(QStringLiteral("gdt"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString exportFile = folder + QStringLiteral("/result.gdt");
    const QString importFile = folder + QStringLiteral("/request.gdt");
    SetSetting("EXPFILE", exportFile);
    SetSetting("IMPFILE", importFile);
    SetSetting("PDF_WITH_GDT", QStringLiteral("YES"));
    Start();

    WriteFile(importFile, GdtRequest("ABI02"));
    Window->ActImportGDT->trigger();
    DeliverPosted();
    ASSERT_FALSE(QFileInfo::exists(importFile));
    ASSERT_TRUE(Window->AppABI);
    ASSERT_EQ(DMMain->QryPatients->AsString(QStringLiteral("PA_NO")), QStringLiteral("4711"));

    // An ABI run from the measurement list, answered by the device.
    Sim.SetOnCommand([this](const QByteArray &command) {
        if (command == "STR") {
            Sim.QueueMeasurement(chArmRight, 120, 70, 66);
            Sim.QueueMeasurement(chArmLeft, 118, 70, 66);
            Sim.QueueMeasurement(chLegRight, 130, 60, 66);
            Sim.QueueMeasurement(chLegLeft, 126, 60, 66);
        }
    });
    auto *list = qobject_cast<MeasListPageHost *>(Window->FraMeas);
    ASSERT_NE(list, nullptr);
    list->List->ActNewMeasurement->trigger();
    DeliverPosted();
    ASSERT_NE(Frame(), nullptr);
    Clock->Now = 1000000;
    for (int i = 0; i < 5000 && Frame()->Timer->isActive(); ++i) {
        StepLiveFrame(*Window, Sim, *Frame(), *Clock);
    }
    ASSERT_TRUE(Frame()->BtnSaveMeas->isEnabled());
    Frame()->BtnSaveMeas->click();
    DeliverPosted();
    ASSERT_GT(GdtPatient.GdtMeasId, 0);

    Boxes->SetDefaultAnswer(IDOK);
    Boxes->Answer(IDYES);
    ASSERT_TRUE(Window->close());
    EXPECT_FALSE(DMMain->Connected());

    const ReadGdtFile file = ReadGdtBytes(ReadFile(exportFile));
    ASSERT_TRUE(file.Ok) << qPrintable(file.Problem);
    EXPECT_EQ(file.One("8000"), "6310");
    EXPECT_EQ(file.One("8315"), "PRAXIS01");
    EXPECT_EQ(file.One("3000"), "4711");
    EXPECT_EQ(QStringDecoder("IBM437").decode(file.One("3101")), QStringLiteral("Müller"));
    const QString block = file.Block().join(QLatin1Char('\n'));
    EXPECT_TRUE(block.contains(QRegularExpression(QStringLiteral("ABI R\\s+1,08"))))
        << qPrintable(block);
    EXPECT_TRUE(block.contains(QRegularExpression(QStringLiteral("ABI L\\s+1,05"))))
        << qPrintable(block);

    // The printout the file points to, beside it, with the measurement's values.
    const QStringList pdfs =
        QDir(folder).entryList({QStringLiteral("abi_4711_*_cpl.pdf")}, QDir::Files);
    ASSERT_EQ(pdfs.size(), 1);
    const QString pdf = folder + QLatin1Char('/') + pdfs.first();
    EXPECT_EQ(QString::fromLatin1(file.One("6305")), pdf);
    const QString text = PdfToText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Müller"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("ABI rechts\\s+1[,.]08"))))
        << qPrintable(text);
    EXPECT_EQ(GdtPatient.GdtMeasId, 0);
}
