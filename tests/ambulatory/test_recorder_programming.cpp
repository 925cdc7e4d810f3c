// The recorder programming dialog against the simulated recorder on a pseudo-terminal, reached
// through a real serial port. Time runs on a test tick source that drives the simulator, so the
// pauses cost nothing; message boxes are answered by the hook.
#include "RecorderProgrammingDialog.h"

#include "ActivityWindow.h"
#include "ErrorReport.h"
#include "FakeFtdiDriver.h"
#include "FtdiChannel.h"
#include "MsgBoxHook.h"
#include "ProgramSupport.h"
#include "PtyPair.h"
#include "RecordingLogger.h"
#include "SerialPort.h"
#include "SettingsStores.h"
#include "SimAV8617.h"
#include "SimTicks.h"
#include "StandardControls.h"
#include "Translation.h"
#include "test_statistics_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace
{

// Ends at the first zero byte, which the protocol strings here do not contain. The callers split
// their literals after "\x02" because a hex escape takes in following hex digits: "\x02CPC" would
// be read as one escape up to the P and swallow the C.
QByteArray B(const char *text)
{
    return QByteArray(text);
}

// Defined ahead of ReadSequenceNew and CheckSequence, which are built from it. Namespace-scope
// objects of one source file are initialised from top to bottom, so moving this below them would
// build them from an unconstructed object.
const QByteArray Ack = B("\x01"
                         "PC30"
                         "\x06");

// A data frame as the recorder expects it, built here apart from the program's frame code.
QByteArray Frame(const QByteArray &payload)
{
    const QByteArray body =
        "DPC" + QByteArray::number(payload.size(), 16).toUpper().rightJustified(4, '0') + "0" +
        payload;
    return "\x02" + body + char(SimAV8617::Sum(body));
}

// The 30 seconds have no place in the payload, which stops at the minute. They do matter to the
// tests that let this clock run on.
const QDateTime FixedNow(QDate(2024, 5, 6), QTime(8, 9, 30));
const QByteArray FixedNowPayload = B("7C05060809"); // 124 = 2024 - 1900, May 6th, 08:09
// Sixteen '0' characters, not zero bytes. They close the settings payload in the old as well as
// the new command set.
const QByteArray NoReserved(16, '0');

// The read the dialog makes before it opens: clock, settings, maximum pressure.
const QByteArray ReadSequenceNew = B("\x02"
                                     "CPC13:") +
                                   Ack +
                                   B("\x02"
                                     "CPC16=") +
                                   Ack +
                                   B("\x02"
                                     "CPC19@") +
                                   Ack;
// OK checks that the recorder still answers.
const QByteArray CheckSequence = B("\x02"
                                   "CPC13:") +
                                 Ack;

// Goes through the default locale, so the expected label text follows the machine's regional
// format instead of being fixed to one.
QString DateTimeText(const QDateTime &dateTime)
{
    const QLocale locale;
    return locale.toString(dateTime.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(dateTime.time(), QLocale::ShortFormat);
}

// The recorder on a pseudo-terminal, the settings store naming its port, the device object with a
// serial channel on the test clock, and the dialog for the patient with id 1234.
struct DialogRig {
    explicit DialogRig(bool oldCommandSet = false)
    {
        // RegSettings is a global raw pointer. The rig owns the store it puts there and the
        // destructor gives the old one back, so rigs can follow one another within a test run.
        m_previousSettings = RegSettings;
        RegSettings = new RegistrySettingsStore(QStringLiteral("Software/Dral/OstrelQZ"), 1,
                                                Dir.filePath(QStringLiteral("user")));
        // The port name is only known once the pseudo-terminal exists. Pty is a member and thus
        // ready before the constructor body runs.
        RegSettings->WriteString(QStringLiteral("Interface\r8617Port\r"), Pty.SlavePath());
        RegSettings->WriteInteger(QStringLiteral("Interface\r8617AutoUSB\r"), 0);
        RegSettings->WriteInteger(QStringLiteral("Interface\r8617OldCommandSet\r"),
                                  oldCommandSet ? 1 : 0);
        DevAV8617 = std::make_unique<RecorderDevice>(std::make_unique<RecordingLogger>());
        // The tick source goes in before the port is handed over, because afterwards the device
        // holds it through its Channel. m_usb = 0 belongs to a serial channel; the tests that use
        // an FtdiChannel set it to 1.
        auto port = std::make_unique<SerialPort>();
        port->SetTickSource(Ticks);
        DevAV8617->Channel = std::move(port);
        DevAV8617->m_usb = 0;
        // Ties the simulator to the virtual clock: when the program pauses, the ticks advance and
        // the simulator gets its turn to answer.
        Ticks->Drive(Sim);
        Dialog = std::make_unique<RecorderProgrammingDialog>();
        // 1234 is 0x4D2, so the settings payloads carry the patient as "00000004D2", ten hex
        // digits.
        Dialog->SetPatient({QStringLiteral("Mustermann, Max"), 1234});
        Dialog->SetClockSource([] { return FixedNow; });
    }

    ~DialogRig()
    {
        // The dialog goes first, then the device with its open channel, then the store. The
        // pseudo-terminal, the simulator and the message box hook are members and outlive all
        // three.
        Dialog.reset();
        DevAV8617.reset();
        delete RegSettings;
        RegSettings = m_previousSettings;
    }

    // What the program sent since the last call.
    QByteArray NewlyReceived()
    {
        const QByteArray all = Sim.Received();
        const QByteArray fresh = all.mid(m_seen);
        m_seen = int(all.size());
        return fresh;
    }

    // Reads, confirms with OK and programs; the bytes of the programming alone.
    QByteArray ConfirmAndProgram()
    {
        Dialog->BtnOKClick();
        EXPECT_EQ(Dialog->result(), QDialog::Accepted);
        EXPECT_EQ(NewlyReceived(), CheckSequence);
        // Taken after the check at OK, so that pauses made there do not count towards WriteSlept.
        const qint64 sleptBefore = Ticks->Slept;
        Dialog->WriteRecorderSettings();
        WriteSlept = Ticks->Slept - sleptBefore;
        return NewlyReceived();
    }

    MsgBoxHook Boxes;
    QTemporaryDir Dir;
    // Must stay ahead of Sim, which is constructed from it; members are initialised in the order
    // of their declaration.
    PtyPair Pty;
    SimAV8617 Sim{Pty};
    std::shared_ptr<SimTicks> Ticks = std::make_shared<SimTicks>();
    std::unique_ptr<RecorderProgrammingDialog> Dialog;
    qint64 WriteSlept = 0; // virtual milliseconds the last programming paused

private:
    RegistrySettingsStore *m_previousSettings = nullptr;
    // Length of the simulator's log at the last call of NewlyReceived.
    int m_seen = 0;
};

// The list of top-level widgets includes hidden ones, so false means that the window has been
// destroyed and not merely hidden.
bool AnyActivityWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<ActivityWindow *>(widget))
            return true;
    }
    return false;
}

} // namespace

// ---- reading ------------------------------------------------------------------------------------

TEST(AV8617Settings, ReadFillsTheDialogFromTheRecorder)
{
    DialogRig rig;
    // Display on, patient 1234, programmable periods (3 on the wire), day 08:00 every 20 minutes,
    // night 21:00 every 60 minutes.
    rig.Sim.SettingsNew = "01"
                          "00000004D2"
                          "03"
                          "00"
                          "08"
                          "14"
                          "15"
                          "3C"
                          "08" +
                          NoReserved;
    rig.Sim.MaxPressure = "00B4"; // 180 mmHg

    ASSERT_TRUE(rig.Dialog->ReadRecorderSettings());

    EXPECT_EQ(rig.NewlyReceived(), ReadSequenceNew);
    RecorderProgrammingDialog &dialog = *rig.Dialog;
    // The mode on the wire counts from 1, the dialog's index from 0: "03" becomes 2.
    EXPECT_EQ(dialog.ModeIndex(), 2);
    EXPECT_TRUE(dialog.RbtProgrammable->isChecked());
    EXPECT_TRUE(dialog.GrpIntervals->isEnabled());
    EXPECT_EQ(dialog.EdtStart1->AsInteger(), 8);
    EXPECT_EQ(dialog.EdtStart2->AsInteger(), 21);
    EXPECT_EQ(dialog.CmbIntvl1->currentText(), QStringLiteral("20"));
    EXPECT_EQ(dialog.CmbIntvl2->currentText(), QStringLiteral("60"));
    EXPECT_TRUE(dialog.ChbDisplay->isChecked());
    EXPECT_EQ(dialog.EdtInflation->text(), QStringLiteral("180"));
    EXPECT_TRUE(dialog.EdtInflation->isEnabled());
    EXPECT_EQ(dialog.LblPatName->text(), QStringLiteral("Mustermann, Max"));
    // The recorder's clock (2024-03-15 10:30) runs on from the moment it was read.
    EXPECT_EQ(dialog.LblSysTime->text(), DateTimeText(FixedNow));
    // The clock source is fixed, so no time passes between the reading and the label, and the
    // recorder's time appears unchanged.
    EXPECT_EQ(dialog.LblDevTime->text(),
              DateTimeText(QDateTime(QDate(2024, 3, 15), QTime(10, 30))));
    EXPECT_EQ(rig.Boxes.Count(), 0);
    EXPECT_FALSE(AnyActivityWindow());
    EXPECT_EQ(WaitCount, 0);
    // The port is open for the length of a transfer only. While the dialog waits for the user it
    // is closed again.
    EXPECT_FALSE(DevAV8617->Channel->Connected());
}

TEST(AV8617Settings, ClockLabelRunsOnWithTheComputersClock)
{
    DialogRig rig;
    QDateTime now = FixedNow;
    rig.Dialog->SetClockSource([&now] { return now; });
    ASSERT_TRUE(rig.Dialog->ReadRecorderSettings());

    // 125 seconds on the computer's clock move the recorder's label from 10:30:00 to 10:32:05. The
    // label is worked out from the elapsed time; the recorder is not asked again.
    now = FixedNow.addSecs(125);
    // Called directly instead of waiting for the timer, which keeps real time out of the test.
    rig.Dialog->TimerTimer();
    EXPECT_EQ(rig.Dialog->LblSysTime->text(), DateTimeText(now));
    EXPECT_EQ(rig.Dialog->LblDevTime->text(),
              DateTimeText(QDateTime(QDate(2024, 3, 15), QTime(10, 32, 5))));
}

// The recorder stands in the standard mode but still delivers hours and intervals of its own: 06,
// 0A, 17 and 78 are 6, 10, 23 and 120. They must survive in the background and come up once the
// programmable mode is chosen.
TEST(AV8617Settings, ModeClicksFillTheIntervalControls)
{
    DialogRig rig;
    rig.Sim.SettingsNew = "00"
                          "0000000000"
                          "01"
                          "00"
                          "06"
                          "0A"
                          "17"
                          "78"
                          "06" +
                          NoReserved;
    ASSERT_TRUE(rig.Dialog->ReadRecorderSettings());
    RecorderProgrammingDialog &dialog = *rig.Dialog;
    EXPECT_EQ(dialog.ModeIndex(), 0);
    EXPECT_FALSE(dialog.GrpIntervals->isEnabled());

    struct Case {
        QRadioButton *button;
        int start1, start2;
        const char *interval1, *interval2;
        bool enabled;
    };
    // The standard mode comes last because the reading has already selected it; in this order each
    // click really changes the mode. In the sleep key mode the second box shows 30, while
    // ModeTable expects 30 as the sleep interval and 15 as the night interval.
    const Case cases[] = {
        {dialog.RbtProgrammable, 6, 23, "10", "120", true}, // the values read from the recorder
        {dialog.RbtSleepKey, 0, 0, "15", "30", false},
        {dialog.RbtStandard, 7, 22, "15", "30", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        c.button->click();
        EXPECT_EQ(dialog.EdtStart1->AsInteger(), c.start1);
        EXPECT_EQ(dialog.EdtStart2->AsInteger(), c.start2);
        // Compared as text as well, since the hour has to appear as "6" and not as "06", which the
        // number alone would not reveal.
        EXPECT_EQ(dialog.EdtStart1->text(), QString::number(c.start1));
        EXPECT_EQ(dialog.CmbIntvl1->currentText(), QLatin1String(c.interval1));
        EXPECT_EQ(dialog.CmbIntvl2->currentText(), QLatin1String(c.interval2));
        EXPECT_EQ(dialog.GrpIntervals->isEnabled(), c.enabled);
        EXPECT_EQ(dialog.EdtStart1->isEnabled(), c.enabled);
        EXPECT_EQ(dialog.CmbIntvl2->isEnabled(), c.enabled);
    }
}

TEST(AV8617Settings, NoAnswerToTheClockShowsNoDeviceAndStops)
{
    DialogRig rig;
    AV8617Fault silent;
    silent.Silent = true;
    // Faults are set by command number. 13 is the clock request, the first thing the reading
    // sends.
    rig.Sim.SetFault(13, silent);

    EXPECT_FALSE(rig.Dialog->ReadRecorderSettings());

    // One request and nothing after it: the clock is not asked for a second time, and settings and
    // pressure are not requested from a recorder that stays silent.
    EXPECT_EQ(rig.NewlyReceived(), B("\x02"
                                     "CPC13:"));
    ASSERT_EQ(rig.Boxes.Count(), 1);
    EXPECT_EQ(rig.Boxes.Last().Headline, QStringLiteral("Schnittstelle"));
    EXPECT_EQ(rig.Boxes.Last().Text, QStringLiteral("Es ist kein Gerät angeschlossen."));
    EXPECT_EQ(rig.Boxes.Last().Flags, MB_ICONERROR);
    EXPECT_FALSE(DevAV8617->Channel->Connected());
    EXPECT_EQ(WaitCount, 0);
}

TEST(AV8617Settings, EmptyPortShowsNoInterface)
{
    DialogRig rig;
    // Replaces the port that the rig has stored. The test then makes a dialog of its own, because
    // it needs one with an owner.
    RegSettings->WriteString(QStringLiteral("Interface\r8617Port\r"), QString());
    QWidget owner;
    RecorderProgrammingDialog dialog(&owner);

    EXPECT_FALSE(dialog.ReadRecorderSettings());

    ASSERT_EQ(rig.Boxes.Count(), 1);
    EXPECT_EQ(rig.Boxes.Last().Headline, QStringLiteral("Schnittstelle"));
    EXPECT_EQ(rig.Boxes.Last().Text,
              QStringLiteral("Es ist keine Schnittstelle definiert. Siehe <Einstellungen>. "));
    EXPECT_EQ(rig.Boxes.Last().Flags, MB_ICONERROR);
    // The box belongs to the dialog's owner, since the dialog itself has not been shown at this
    // point.
    EXPECT_EQ(rig.Boxes.Last().OwnerAtCall, &owner);
    EXPECT_TRUE(rig.Sim.Received().isEmpty());
}

TEST(AV8617Settings, AGonePortIsNamedInTheProgramsLanguage)
{
    // The configured port is gone (an adapter unplugged): "Initialisieren" shows the box that the
    // action's error report gives, in the language the program runs in.
    TestDataModule dm;
    // The data module supplies DMMain and with it the language dispatcher that the loop switches.
    ASSERT_TRUE(dm.Start());
    DialogRig rig;
    const QString gone = QStringLiteral("/dev/ttyUSBGone7");
    RegSettings->WriteString(QStringLiteral("Interface\r8617Port\r"), gone);
    const struct {
        int Language;
        QString Text;
    } cases[] = {
        {langGerman, QStringLiteral("Die Schnittstelle ") + gone +
                         QStringLiteral(" ist nicht vorhanden. Bitte prüfen Sie, ob das Gerät "
                                        "angeschlossen ist und die Schnittstelle in den "
                                        "Einstellungen stimmt.")},
        {langEnglish, QStringLiteral("The port ") + gone +
                          QStringLiteral(" does not exist. Please check that the device is "
                                         "connected and that the port in the settings is right.")},
    };
    for (const auto &c : cases) {
        DMMain->siLangDispatcher->SetActiveLanguage(c.Language);
        QWidget owner;
        RecorderProgrammingDialog dialog(&owner);
        // Unlike an empty port name, which the dialog reports itself, a missing port leaves
        // ReadRecorderSettings as an exception. ReportErrors turns it into the box and returns
        // false.
        EXPECT_FALSE(ReportErrors(&owner, [&dialog] { dialog.ReadRecorderSettings(); }));
        ASSERT_EQ(rig.Boxes.Count(), 1);
        EXPECT_EQ(rig.Boxes.Last().Text, c.Text);
        EXPECT_EQ(rig.Boxes.Last().Flags, MB_ICONERROR);
        EXPECT_EQ(WaitCount, 0);
        // The hook lives across both languages, so its list is emptied to let the count of one
        // hold again in the next round.
        rig.Boxes.Clear();
    }
    // The active language is shared by the whole program, and the other tests expect German texts.
    DMMain->siLangDispatcher->SetActiveLanguage(langGerman);
}

// The technical message follows the sentence after a blank line where it adds a cause, as with
// OpenFailed and TransferFailed. For Occupied and NoName the sentence already says it all, and for
// Other the message stands alone without a sentence.
TEST(ComPortErrorText, SentenceInTheProgramsLanguageThenTheDetailWhereItSaysMore)
{
    const QString port = QStringLiteral("/dev/ttyS3");
    const struct {
        SerialPortFailure Failure;
        const char *Message;
        const char *Text;
    } cases[] = {
        {SerialPortFailure::Occupied, "Access denied, device /dev/ttyS3 is occupied",
         "Die Schnittstelle /dev/ttyS3 wird bereits von einem anderen Programm benutzt."},
        {SerialPortFailure::OpenFailed, "Unable to open device /dev/ttyS3: Permission denied",
         "Die Schnittstelle /dev/ttyS3 kann nicht geöffnet werden.\n\nUnable to open device "
         "/dev/ttyS3: Permission denied"},
        {SerialPortFailure::TransferFailed, "ComPort: Unable to read data: Input/output error",
         "Die Übertragung über die Schnittstelle /dev/ttyS3 ist fehlgeschlagen.\n\nComPort: "
         "Unable to read data: Input/output error"},
        {SerialPortFailure::NoName, "ComPort: No device name specified",
         "Es ist keine Schnittstelle angegeben."},
        {SerialPortFailure::Other, "Gerät antwortet nicht", "Gerät antwortet nicht"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExceptionText(SerialPortError(QString::fromUtf8(c.Message), c.Failure, port)),
                  QString::fromUtf8(c.Text))
            << c.Message;
}

// A failed header read used to show as a valid standard schedule of zeros.
TEST(AV8617Settings, SettingsThatDoNotComeAreReportedInsteadOfOffered)
{
    DialogRig rig;
    AV8617Fault silent;
    silent.Silent = true;
    // 16 is the settings request. The clock before it is still answered, so the test gets past the
    // check for a connected device.
    rig.Sim.SetFault(16, silent);

    EXPECT_FALSE(rig.Dialog->ReadRecorderSettings());

    ASSERT_EQ(rig.Boxes.Count(), 1);
    EXPECT_EQ(rig.Boxes.Last().Headline, QStringLiteral("Schnittstelle"));
    EXPECT_EQ(rig.Boxes.Last().Text,
              QStringLiteral("Das Gerät hat nicht geantwortet: Seine Einstellungen konnten nicht "
                             "gelesen werden."));
    EXPECT_EQ(rig.Boxes.Last().Flags, MB_ICONERROR);
    // No mode is selected, so the dialog holds no schedule that could be mistaken for the
    // recorder's.
    EXPECT_EQ(rig.Dialog->ModeIndex(), -1);
    EXPECT_FALSE(AnyActivityWindow());
    EXPECT_EQ(WaitCount, 0);
    EXPECT_FALSE(DevAV8617->Channel->Connected());
}

// A failed pressure read used to be programmed as 0 mmHg on OK without a word.
TEST(AV8617Settings, FailedPressureReadIsShownAndNoPressureBelowTheMinimumIsProgrammed)
{
    DialogRig rig;
    AV8617Fault silent;
    silent.Silent = true;
    rig.Sim.SetFault(19, silent);

    // A missing pressure does not end the reading, in contrast to a missing clock or missing
    // settings: the result is true, with a warning in place of an error, because the user can type
    // the value in.
    ASSERT_TRUE(rig.Dialog->ReadRecorderSettings());
    ASSERT_EQ(rig.Boxes.Count(), 1);
    EXPECT_EQ(rig.Boxes.Last().Headline, QStringLiteral("Schnittstelle"));
    EXPECT_EQ(rig.Boxes.Last().Text,
              QStringLiteral("Der Maximaldruck konnte nicht aus dem Gerät gelesen werden. Bitte "
                             "geben Sie ihn ein."));
    EXPECT_EQ(rig.Boxes.Last().Flags, MB_ICONWARNING);
    // 0 lies below the minimum of 100, so OK refuses it until a value has been entered.
    EXPECT_EQ(rig.Dialog->EdtInflation->AsInteger(), 0);
    rig.NewlyReceived();

    rig.Dialog->BtnOKClick();
    EXPECT_NE(rig.Dialog->result(), QDialog::Accepted);
    EXPECT_EQ(rig.Boxes.Last().Headline, QStringLiteral("Ungültiger Wert"));
    EXPECT_EQ(rig.Boxes.Last().Text, QStringLiteral("Maximaldruck muss mindestens 100 mmHg sein"));
    // The refusal comes before any contact with the recorder; not even the clock is requested.
    EXPECT_TRUE(rig.NewlyReceived().isEmpty());

    rig.Dialog->EdtInflation->SetAsInteger(180);
    // 180 is 0x00B4 and lies below the limit of 190 for command 34, so both pressure frames carry
    // the same value. The fault on command 19 is still set but touches the reading alone.
    const QByteArray written = rig.ConfirmAndProgram();
    EXPECT_TRUE(written.endsWith(B("\x02"
                                   "CPC34=") +
                                 Frame("00B4") +
                                 B("\x02"
                                   "CPC33<") +
                                 Frame("00B4")));
}

// ---- programming --------------------------------------------------------------------------------

TEST(AV8617Settings, ProgramsEachModeByteForByte)
{
    struct Case {
        const char *name;
        int mode;
        bool display;
        // Hours and intervals are used for mode 2 alone. The other modes bring fixed values, so
        // their rows hold 0 and nullptr here.
        int start1, start2;
        const char *interval1, *interval2;
        int pressure;
        QByteArray settings; // the settings payload
        // Command 34 gets the pressure limited to 190, command 33 the value as entered. 250 gives
        // "00BE" (190) and "00FA" (250), while 189 stays below the limit and gives "00BD" twice.
        QByteArray capped, maximum;
    };
    const Case cases[] = {
        {"standard", 0, true, 0, 0, nullptr, nullptr, 150,
         "01"
         "00000004D2"
         "01"
         "00"
         "07"
         "0F"
         "16"
         "1E"
         "07" +
             NoReserved,
         "0096", "0096"},
        {"sleep key", 1, false, 0, 0, nullptr, nullptr, 190,
         "00"
         "00000004D2"
         "02"
         "1E"
         "00"
         "0F"
         "00"
         "0F"
         "00" +
             NoReserved,
         "00BE", "00BE"},
        {"programmable", 2, false, 8, 22, "20", "60", 250,
         "00"
         "00000004D2"
         "03"
         "00"
         "08"
         "14"
         "16"
         "3C"
         "08" +
             NoReserved,
         "00BE", "00FA"},
        {"programmable, 189", 2, true, 6, 20, "120", "5", 189,
         "01"
         "00000004D2"
         "03"
         "00"
         "06"
         "78"
         "14"
         "05"
         "06" +
             NoReserved,
         "00BD", "00BD"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each row, since the programming changes the simulator's stored settings,
        // clock and pressure.
        DialogRig rig;
        ASSERT_TRUE(rig.Dialog->ReadRecorderSettings());
        EXPECT_EQ(rig.NewlyReceived(), ReadSequenceNew);
        RecorderProgrammingDialog &dialog = *rig.Dialog;
        dialog.SetModeIndex(c.mode);
        // SetModeIndex is followed by the click handler, which fills hours and intervals for the
        // mode. The programmable values must be entered after it, or it would overwrite them.
        dialog.GrpModeClick();
        if (c.mode == 2) {
            dialog.EdtStart1->SetAsInteger(c.start1);
            dialog.EdtStart2->SetAsInteger(c.start2);
            dialog.CmbIntvl1->setCurrentText(QLatin1String(c.interval1));
            dialog.CmbIntvl2->setCurrentText(QLatin1String(c.interval2));
        }
        dialog.ChbDisplay->setChecked(c.display);
        dialog.EdtInflation->SetAsInteger(c.pressure);
        const QByteArray written = rig.ConfirmAndProgram();

        EXPECT_EQ(written, B("\x02"
                             "CPC32;") +
                               Frame(c.settings) +
                               B("\x02"
                                 "CPC31:") +
                               Frame(FixedNowPayload) +
                               B("\x02"
                                 "CPC129") +
                               B("\x02"
                                 "CPC34=") +
                               Frame(c.capped) +
                               B("\x02"
                                 "CPC33<") +
                               Frame(c.maximum));
        // 500 ms around the settings frame, 250 ms before each later command and around its frame.
        EXPECT_EQ(rig.WriteSlept,
                  500 + 500 + 250 + 250 + 250 + 250 + 250 + 250 + 250 + 250 + 250 + 250 + 250);
        EXPECT_EQ(rig.Sim.SettingsNew, c.settings);
        EXPECT_EQ(rig.Sim.Clock, FixedNowPayload);
        // The simulator keeps the value of command 33; the limited one of command 34 does not end
        // up here.
        EXPECT_EQ(rig.Sim.MaxPressure, c.maximum);
        // The confirmation before the programming.
        ASSERT_EQ(rig.Boxes.Count(), 1);
        EXPECT_EQ(rig.Boxes.At(0).Headline, QStringLiteral("Initialisierung AV8617"));
        EXPECT_EQ(rig.Boxes.At(0).Text,
                  QStringLiteral("Achtung: Messwerte im Gerät werden gelöscht."));
        EXPECT_EQ(rig.Boxes.At(0).Flags, MB_OKCANCEL | MB_ICONINFORMATION);
        EXPECT_FALSE(AnyActivityWindow());
        EXPECT_EQ(WaitCount, 0);
        EXPECT_FALSE(DevAV8617->Channel->Connected());
    }
}

TEST(AV8617Settings, OldCommandSetWritesPatientZeroAndNoPressure)
{
    // The old command set reads with command 11 and writes with command 30, and has two hex digits
    // for the patient in place of ten.
    DialogRig rig(true);
    rig.Sim.SettingsOld = "00"
                          "2A"
                          "03"
                          "00"
                          "08"
                          "14"
                          "15"
                          "3C"
                          "08" +
                          NoReserved;

    ASSERT_TRUE(rig.Dialog->ReadRecorderSettings());
    EXPECT_EQ(rig.NewlyReceived(), B("\x02"
                                     "CPC13:") +
                                       Ack +
                                       B("\x02"
                                         "CPC118") +
                                       Ack);
    RecorderProgrammingDialog &dialog = *rig.Dialog;
    EXPECT_FALSE(dialog.Label10->isEnabled());
    EXPECT_FALSE(dialog.EdtInflation->isEnabled());
    EXPECT_FALSE(dialog.Label11->isEnabled());
    // 0 lies below the minimum of 100, yet OK accepts it further down: the limits for the pressure
    // do not apply when the recorder takes none.
    EXPECT_EQ(dialog.EdtInflation->text(), QStringLiteral("0"));
    EXPECT_EQ(rig.Boxes.Count(), 0); // no pressure is read, so none failed
    dialog.ChbDisplay->setChecked(true);

    const QByteArray written = rig.ConfirmAndProgram();

    // The patient is written as "00", neither the "2A" found in the recorder nor the dialog's
    // 1234. The display byte turns from "00" to "01" through the check box, which shows that the
    // payload is built anew and not sent back as read.
    EXPECT_EQ(written, B("\x02"
                         "CPC309") +
                           Frame("01"
                                 "00"
                                 "03"
                                 "00"
                                 "08"
                                 "14"
                                 "15"
                                 "3C"
                                 "08" +
                                 NoReserved) +
                           B("\x02"
                             "CPC31:") +
                           Frame(FixedNowPayload) +
                           B("\x02"
                             "CPC129"));
    // Two pauses of 500 ms around the settings frame and five of 250 ms for the clock and the
    // clearing.
    EXPECT_EQ(rig.WriteSlept, 500 + 500 + 250 + 250 + 250 + 250 + 250);
}

TEST(AV8617Settings, WithoutThePcTimeTheClockIsLeftAloneButTheMemoryIsCleared)
{
    DialogRig rig;
    ASSERT_TRUE(rig.Dialog->ReadRecorderSettings());
    rig.NewlyReceived();
    rig.Dialog->ChbApplySysTime->setChecked(false);
    EXPECT_TRUE(rig.Dialog->ChbClearMemory->isChecked());
    // The user cannot switch the clearing off, because its box is hidden while it stays checked.
    // This is why the confirmation warns about the loss of the measurements.
    EXPECT_TRUE(rig.Dialog->ChbClearMemory->isHidden());

    const QByteArray written = rig.ConfirmAndProgram();

    EXPECT_FALSE(written.contains("CPC31:"));
    EXPECT_TRUE(written.contains(B("\x02"
                                   "CPC129")));
}

TEST(AV8617Settings, IntervalNotInTheListFallsBackToFifteenAndThirty)
{
    DialogRig rig;
    // Programmable periods with 25 minutes by day and 45 by night: neither is a list item.
    rig.Sim.SettingsNew = "00"
                          "00000004D2"
                          "03"
                          "00"
                          "08"
                          "19"
                          "16"
                          "2D"
                          "08" +
                          NoReserved;
    ASSERT_TRUE(rig.Dialog->ReadRecorderSettings());
    rig.NewlyReceived();
    EXPECT_EQ(rig.Dialog->ModeIndex(), 2);
    EXPECT_EQ(rig.Dialog->CmbIntvl1->currentIndex(), -1);
    EXPECT_EQ(rig.Dialog->CmbIntvl2->currentIndex(), -1);

    const QByteArray written = rig.ConfirmAndProgram();

    EXPECT_TRUE(written.startsWith(B("\x02"
                                     "CPC32;") +
                                   Frame("00"
                                         "00000004D2"
                                         "03"
                                         "00"
                                         "08"
                                         "0F"
                                         "16"
                                         "1E"
                                         "08" +
                                         NoReserved)));
}

TEST(AV8617Settings, CancelledConfirmationSendsNothingAndKeepsTheDialogOpen)
{
    DialogRig rig;
    ASSERT_TRUE(rig.Dialog->ReadRecorderSettings());
    rig.NewlyReceived();
    // Answers the warning about the measurements with Cancel.
    rig.Boxes.Answer(IDCANCEL);

    rig.Dialog->BtnOKClick();

    EXPECT_NE(rig.Dialog->result(), QDialog::Accepted);
    EXPECT_EQ(rig.Boxes.Count(), 1);
    // The confirmation comes before the check that the recorder answers, so a cancel leaves the
    // line silent.
    EXPECT_TRUE(rig.NewlyReceived().isEmpty());
}

TEST(AV8617Settings, RecorderGoneAtOkKeepsTheDialogOpen)
{
    DialogRig rig;
    ASSERT_TRUE(rig.Dialog->ReadRecorderSettings());
    rig.NewlyReceived();
    AV8617Fault silent;
    silent.Silent = true;
    // Set after the reading, so the recorder disappears between opening the dialog and OK.
    rig.Sim.SetFault(13, silent);

    rig.Dialog->BtnOKClick();

    EXPECT_NE(rig.Dialog->result(), QDialog::Accepted);
    ASSERT_EQ(rig.Boxes.Count(), 2); // the confirmation, then the missing device
    EXPECT_EQ(rig.Boxes.Last().Text, QStringLiteral("Es ist kein Gerät angeschlossen."));
    EXPECT_EQ(rig.Boxes.Last().Flags, MB_ICONERROR);
    EXPECT_EQ(rig.NewlyReceived(), B("\x02"
                                     "CPC13:"));
    EXPECT_FALSE(DevAV8617->Channel->Connected());
    EXPECT_EQ(WaitCount, 0);
}

// ---- validation ---------------------------------------------------------------------------------

TEST(AV8617Settings, ValidationRefusesInTheOrderOfTheChecks)
{
    struct Case {
        const char *name;
        int mode;
        int pressure;
        int start1, start2;
        const char *interval1, *interval2;
        const char *headline; // nullptr: accepted
        const char *text;
        const char *focus;
    };
    const char *invalidValue = "Ungültiger Wert";
    const char *invalidStart = "Ungültige Startzeit";
    const char *lateStart = "Eine Uhrzeit > 23:00 ist nicht erlaubt";
    const char *invalidInterval = "Ungültiges Intervall";
    const char *mismatch = "Intervall und Startzeit passen nicht zueinander.";
    // The rows sit on the edges: 100 to 299 mmHg pass, 99 and 300 do not; 23 passes as start hour,
    // 24 does not. An interval of 120 in either box is refused with the start hours 7 and 22 but
    // accepted with 8 and 22. Where pressure and start hour are both wrong, the pressure is
    // reported.
    const Case cases[] = {
        {"no mode", -1, 200, 7, 22, "15", "30", "Ungültiger Modus", "Bitte Modus auswählen",
         "EdtInflation"},
        {"pressure 300", 0, 300, 7, 22, "15", "30", invalidValue,
         "Maximaldruck muss < 300 mmHg sein", "EdtInflation"},
        {"pressure 299", 0, 299, 7, 22, "15", "30", nullptr, nullptr, nullptr},
        {"pressure 99", 0, 99, 7, 22, "15", "30", invalidValue,
         "Maximaldruck muss mindestens 100 mmHg sein", "EdtInflation"},
        {"pressure 100", 0, 100, 7, 22, "15", "30", nullptr, nullptr, nullptr},
        {"pressure before start", 2, 300, 24, 22, "15", "30", invalidValue,
         "Maximaldruck muss < 300 mmHg sein", "EdtInflation"},
        {"day start 24", 2, 200, 24, 22, "15", "30", invalidStart, lateStart, "EdtStart1"},
        {"day start 23", 2, 200, 23, 22, "15", "30", nullptr, nullptr, nullptr},
        {"night start 24", 2, 200, 7, 24, "15", "30", invalidStart, lateStart, "EdtStart2"},
        {"night start 23", 2, 200, 7, 23, "15", "30", nullptr, nullptr, nullptr},
        {"odd hours, 120 by day", 2, 200, 7, 22, "120", "30", invalidInterval, mismatch,
         "EdtStart1"},
        {"odd hours, 120 by night", 2, 200, 7, 22, "15", "120", invalidInterval, mismatch,
         "EdtStart1"},
        {"even hours, 120", 2, 200, 8, 22, "120", "120", nullptr, nullptr, nullptr},
        {"odd hours, 60", 2, 200, 7, 22, "60", "60", nullptr, nullptr, nullptr},
        {"odd hours in the standard mode", 0, 200, 0, 0, nullptr, nullptr, nullptr, nullptr,
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MsgBoxHook boxes;
        RecorderProgrammingDialog dialog;
        // The dialog is shown and made active so that the validation can move the keyboard focus
        // to the refused control.
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        dialog.SetModeIndex(c.mode);
        dialog.GrpModeClick();
        dialog.EdtInflation->SetAsInteger(c.pressure);
        if (c.mode == 2) {
            dialog.EdtStart1->SetAsInteger(c.start1);
            dialog.EdtStart2->SetAsInteger(c.start2);
            dialog.CmbIntvl1->setCurrentText(QLatin1String(c.interval1));
            dialog.CmbIntvl2->setCurrentText(QLatin1String(c.interval2));
        }
        // Puts the focus on a control that no row expects, so a match afterwards proves that the
        // validation has moved it.
        dialog.BtnOK->setFocus();

        const bool valid = dialog.ValidateRecorderSettings();

        EXPECT_EQ(valid, c.headline == nullptr);
        if (c.headline == nullptr) {
            EXPECT_EQ(boxes.Count(), 0);
            continue;
        }
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().Headline, QString::fromUtf8(c.headline));
        EXPECT_EQ(boxes.Last().Text, QString::fromUtf8(c.text));
        EXPECT_EQ(boxes.Last().ButtonCaptions, QStringLiteral("OK"));
        EXPECT_EQ(boxes.Last().Flags, MB_ICONWARNING);
        EXPECT_EQ(boxes.Last().OwnerAtCall, &dialog);
        // Checked ahead of the next line, which would otherwise follow a null pointer.
        ASSERT_NE(dialog.focusWidget(), nullptr);
        EXPECT_EQ(dialog.focusWidget()->objectName(), QLatin1String(c.focus));
    }
}

TEST(AV8617Settings, RefusedEntryKeepsTheDialogOpenWithoutAWord)
{
    DialogRig rig;
    ASSERT_TRUE(rig.Dialog->ReadRecorderSettings());
    rig.NewlyReceived();
    // 300 is the first value that is refused. The box about it is the only one: the warning about
    // the measurements does not come up for values that cannot be programmed.
    rig.Dialog->EdtInflation->SetAsInteger(300);

    rig.Dialog->BtnOKClick();

    EXPECT_NE(rig.Dialog->result(), QDialog::Accepted);
    ASSERT_EQ(rig.Boxes.Count(), 1);
    EXPECT_EQ(rig.Boxes.Last().Text, QStringLiteral("Maximaldruck muss < 300 mmHg sein"));
    EXPECT_TRUE(rig.NewlyReceived().isEmpty());
}

// ---- the whole dialog ---------------------------------------------------------------------------

namespace
{

// Clicks a button of the programming dialog as soon as it shows.
class DialogClicker
{
public:
    explicit DialogClicker(bool ok)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, ok] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<RecorderProgrammingDialog *>(widget);
                if (dialog && dialog->isVisible()) {
                    // Stopped before the click, because the click can open further windows with
                    // event loops of their own, in which the timer would fire again and click a
                    // second time.
                    m_timer.stop();
                    m_shown = true;
                    (ok ? dialog->BtnOK : dialog->BtnCancel)->click();
                    return;
                }
            }
        });
        m_timer.start();
    }
    // Tells a dialog that was shown and clicked from one that never appeared.
    bool Shown() const { return m_shown; }

private:
    // Being a member, the timer ends with the object, and with it the connection whose function
    // uses this pointer.
    QTimer m_timer;
    bool m_shown = false;
};

} // namespace

TEST(AV8617Settings, ExecuteProgramsAfterOk)
{
    DialogRig rig;
    // ExecuteAV8617Settings makes its own dialog, so the rig's is not needed.
    rig.Dialog.reset();
    rig.Sim.MaxPressure = "00C8"; // 200 mmHg
    DialogClicker clicker(true);

    EXPECT_EQ(ExecuteAV8617Settings(nullptr), mrOK);

    EXPECT_TRUE(clicker.Shown());
    // Without a data module there is no current patient: id 0.
    EXPECT_EQ(rig.Sim.SettingsNew, "01"
                                   "0000000000"
                                   "01"
                                   "00"
                                   "07"
                                   "0F"
                                   "16"
                                   "1E"
                                   "07" +
                                       NoReserved);
    // The end of the stream is compared and not the whole, because the new dialog does not have
    // the rig's fixed clock and its time frame changes from run to run. 200 mmHg is limited to 190
    // (00BE) for command 34 and sent in full (00C8) with command 33.
    EXPECT_TRUE(rig.Sim.Received().endsWith(B("\x02"
                                              "CPC34=") +
                                            Frame("00BE") +
                                            B("\x02"
                                              "CPC33<") +
                                            Frame("00C8")));
    EXPECT_FALSE(AnyActivityWindow());
    EXPECT_EQ(WaitCount, 0);
}

TEST(AV8617Settings, ExecuteCancelledWritesNothing)
{
    DialogRig rig;
    rig.Dialog.reset();
    DialogClicker clicker(false);

    EXPECT_EQ(ExecuteAV8617Settings(nullptr), mrCancel);

    EXPECT_TRUE(clicker.Shown());
    // Exactly the bytes of the reading: neither the check at OK nor a programming command follows
    // a cancel.
    EXPECT_EQ(rig.Sim.Received(), ReadSequenceNew);
}

// Sets up store and device by hand, because the rig is tied to a serial port. The result 0 differs
// from mrOK and mrCancel and says that no dialog came up.
TEST(AV8617Settings, AutoUsbWithoutRecorderShowsNoInterfaceAndNoDialog)
{
    MsgBoxHook boxes;
    QTemporaryDir dir;
    RegistrySettingsStore *previous = RegSettings;
    RegSettings = new RegistrySettingsStore(QStringLiteral("Software/Dral/OstrelQZ"), 1,
                                            dir.filePath(QStringLiteral("user")));
    RegSettings->WriteInteger(QStringLiteral("Interface\r8617AutoUSB\r"), 1);
    FakeFtdiInstall ftdi;
    ftdi.State->AddDevice("FT0THER1"); // a USB serial converter that is no recorder
    DevAV8617 = std::make_unique<RecorderDevice>(std::make_unique<RecordingLogger>());
    auto port = std::make_unique<FtdiChannel>();
    // These ticks drive no simulator, so nothing answers the converter and the waiting passes in
    // virtual time.
    port->SetTickSource(std::make_shared<SimTicks>());
    DevAV8617->Channel = std::move(port);
    DevAV8617->m_usb = 1;
    QWidget owner;
    // Should a dialog appear against expectation, it is cancelled and the test fails at Shown
    // instead of hanging.
    DialogClicker clicker(false);

    EXPECT_EQ(ExecuteAV8617Settings(&owner), 0);

    EXPECT_FALSE(clicker.Shown());
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Headline, QStringLiteral("Schnittstelle"));
    EXPECT_EQ(boxes.Last().Text,
              QStringLiteral("Es ist keine Schnittstelle definiert. Siehe <Einstellungen>. "));
    EXPECT_EQ(boxes.Last().Flags, MB_ICONERROR);
    EXPECT_EQ(boxes.Last().OwnerAtCall, &owner);
    // The search asked the converter for the clock and closed it again.
    EXPECT_EQ(ftdi.State->Devices[0].Written, B("\x02"
                                                "CPC13:"));
    EXPECT_EQ(ftdi.State->OpenIndex, -1);
    EXPECT_FALSE(FtdiLoaded());
    EXPECT_EQ(WaitCount, 0);

    // Released while the fake driver is still installed; ftdi is a local object and goes at the
    // end of the test.
    DevAV8617.reset();
    delete RegSettings;
    RegSettings = previous;
}

// ---- the transfer beside the GUI ----------------------------------------------------------------

TEST(AV8617Settings, ProgrammingRunsOffTheGuiThreadWhileTheActivityBarMoves)
{
    DialogRig rig;
    ASSERT_TRUE(rig.Dialog->ReadRecorderSettings());
    rig.Dialog->BtnOKClick();
    ASSERT_EQ(rig.Dialog->result(), QDialog::Accepted);

    // Each pause of the programming takes a little real time, so the GUI thread's loop runs.
    std::atomic<int> guiThreadSleeps{0};
    std::atomic<int> workerSleeps{0};
    QThread *guiThread = QThread::currentThread();
    // The function has to go on pumping the simulator, otherwise the recorder would not answer
    // during the pauses. It runs on whichever thread sleeps, and that is what the two counters
    // tell apart.
    rig.Ticks->OnSleep = [&](qint64 now) {
        rig.Sim.Pump(now);
        if (QThread::currentThread() == guiThread) {
            ++guiThreadSleeps;
        } else {
            ++workerSleeps;
            // 13 pauses of 30 ms give the GUI thread roughly 390 ms, enough for many rounds of the
            // 5 ms sampler.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    };
    std::set<int> positions;
    bool shownModal = false;
    QTimer sampler;
    sampler.setInterval(5);
    // Runs on the GUI thread, so positions and shownModal need no lock. It can fire during
    // WriteRecorderSettings only if that call keeps the event loop going while it waits for the
    // worker.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        ActivityWindow *activity = rig.Dialog->FrmActivity;
        if (activity && activity->isVisible()) {
            shownModal = activity->isModal() || activity->windowModality() != Qt::NonModal;
            positions.insert(activity->Bar->Position());
        }
    });
    sampler.start();

    rig.Dialog->WriteRecorderSettings();

    sampler.stop();
    // A single pause on the GUI thread would freeze the window for its length.
    EXPECT_EQ(guiThreadSleeps.load(), 0);
    // 13 is the number of pauses in a full programming with the new command set: two around the
    // settings frame and eleven after it.
    EXPECT_GE(workerSleeps.load(), 13);
    EXPECT_TRUE(shownModal);
    EXPECT_GE(positions.size(), 2u) << "the bar stood still";
    EXPECT_FALSE(AnyActivityWindow());
    EXPECT_TRUE(rig.Sim.Received().endsWith(B("\x02"
                                              "CPC33<") +
                                            Frame("00FA")));
}

// A driver failure on the USB link during the programming is reported by the FTDI binding's box,
// which must come up on the GUI thread although the transfer runs on the worker.
TEST(AV8617Settings, UsbDriverErrorsDuringProgrammingAreShownOnTheGuiThread)
{
    QTemporaryDir dir;
    RegistrySettingsStore *previous = RegSettings;
    RegSettings = new RegistrySettingsStore(QStringLiteral("Software/Dral/OstrelQZ"), 1,
                                            dir.filePath(QStringLiteral("user")));
    RegSettings->WriteInteger(QStringLiteral("Interface\r8617AutoUSB\r"), 0);
    // The name in brackets is that of the converter added to the fake driver below. With the
    // automatic search off, the channel is chosen by this entry.
    RegSettings->WriteString(QStringLiteral("Interface\r8617Port\r"),
                             QStringLiteral("USB (FT8617AB)"));
    FakeFtdiInstall ftdi;
    ftdi.State->AddDevice("FT8617AB");
    // Writing fails while opening succeeds, so the error arises in the middle of the transfer.
    ftdi.State->Fail["Write"] = FT_IO_ERROR;
    DevAV8617 = std::make_unique<RecorderDevice>(std::make_unique<RecordingLogger>());
    auto port = std::make_unique<FtdiChannel>();
    port->SetTickSource(std::make_shared<SimTicks>());
    DevAV8617->Channel = std::move(port);
    DevAV8617->m_usb = 1;

    const MsgBoxFunc previousBox = MsgBox;
    const MsgBoxExFunc previousBoxEx = MsgBoxEx;
    QThread *guiThread = QThread::currentThread();
    int boxes = 0;
    int boxesOffTheGuiThread = 0;
    // Takes the place of the message box function itself, because the thread of the call has to be
    // recorded at the moment it is made.
    MsgBox = [&](const QString &, int, QWidget *) {
        ++boxes;
        if (QThread::currentThread() != guiThread)
            ++boxesOffTheGuiThread;
        return IDOK;
    };
    MsgBoxEx = nullptr;
    {
        RecorderProgrammingDialog dialog;
        // Nothing has been read here, so a mode is set by hand; a new dialog has none.
        dialog.SetModeIndex(0);
        dialog.WriteRecorderSettings();
    }
    MsgBox = previousBox;
    MsgBoxEx = previousBoxEx;

    // The count also shows that a failed write does not stop the sequence: the later commands are
    // still tried.
    EXPECT_GE(boxes, 5); // one per failed write: settings, clock, clear, two pressures and frames
    EXPECT_EQ(boxesOffTheGuiThread, 0);
    EXPECT_EQ(ftdi.State->OpenIndex, -1);
    EXPECT_FALSE(FtdiLoaded());

    DevAV8617.reset();
    delete RegSettings;
    RegSettings = previous;
}

TEST(AV8617Settings, SerialPortFailureDuringProgrammingCleansUpAndReachesTheCaller)
{
    DialogRig rig;
    ASSERT_TRUE(rig.Dialog->ReadRecorderSettings());
    rig.Dialog->BtnOKClick();
    ASSERT_EQ(rig.Dialog->result(), QDialog::Accepted);
    // Set after OK, whose check still needs an answering recorder.
    rig.Sim.SetUnplugAfter(0); // the plug goes as the recorder answers the settings frame

    // The failure happens on the worker thread, yet the exception must arrive at the caller on the
    // GUI thread, and with the activity window, the wait count and the port already put back.
    EXPECT_THROW(rig.Dialog->WriteRecorderSettings(), SerialPortError);

    EXPECT_EQ(rig.Dialog->FrmActivity, nullptr);
    EXPECT_FALSE(AnyActivityWindow());
    EXPECT_EQ(WaitCount, 0);
    EXPECT_FALSE(DevAV8617->Channel->Connected());
}

TEST(AV8617Settings, SerialPortFailureAtOkIsShownAndTheDialogStaysOpen)
{
    DialogRig rig;
    ASSERT_TRUE(rig.Dialog->ReadRecorderSettings());
    // Set before OK this time, so the plug goes during the check and not during the programming.
    rig.Sim.SetUnplugAfter(0); // the plug goes as the recorder answers the clock

    // The handler shows the error itself. An exception leaving it would fail the test here,
    // whereas WriteRecorderSettings passes the same kind of failure on.
    rig.Dialog->BtnOKClick();

    EXPECT_NE(rig.Dialog->result(), QDialog::Accepted);
    // The confirmation comes first, then the error.
    ASSERT_EQ(rig.Boxes.Count(), 2);
    EXPECT_EQ(rig.Boxes.Last().Kind, ShownMsgBox::Plain);
    EXPECT_EQ(rig.Boxes.Last().Flags, MB_ICONERROR);
    EXPECT_TRUE(rig.Boxes.Last().Text.contains(QStringLiteral("ComPort")));
    EXPECT_EQ(WaitCount, 0);
    EXPECT_FALSE(DevAV8617->Channel->Connected());
}

// ---- the pure parts -----------------------------------------------------------------------------

TEST(AV8617Settings, ModeTable)
{
    struct Case {
        int mode;
        ModeSchedule expected;
    };
    // In the order of the fields: sleep interval, day start, day interval, night start, night
    // interval, night end. The standard row 0, 7, 15, 22, 30, 7 is what goes out as "00" "07" "0F"
    // "16" "1E" "07".
    const Case cases[] = {
        {0, {0, 7, 15, 22, 30, 7}},
        {1, {30, 0, 15, 0, 15, 0}},
    };
    for (const Case &c : cases) {
        // The values 9, 60, 21 and 120 differ from the expected ones, so a fixed mode that let an
        // argument through would be noticed.
        const ModeSchedule s = ScheduleOfMode(c.mode, 9, 60, 21, 120);
        EXPECT_EQ(s.SleepInterval, c.expected.SleepInterval);
        EXPECT_EQ(s.DayStartHour, c.expected.DayStartHour);
        EXPECT_EQ(s.DayInterval, c.expected.DayInterval);
        EXPECT_EQ(s.NightStartHour, c.expected.NightStartHour);
        EXPECT_EQ(s.NightInterval, c.expected.NightInterval);
        EXPECT_EQ(s.NightEndHour, c.expected.NightEndHour);
    }
    const ModeSchedule programmable = ScheduleOfMode(2, 9, 60, 21, 120);
    EXPECT_EQ(programmable.DayStartHour, 9);
    EXPECT_EQ(programmable.DayInterval, 60);
    EXPECT_EQ(programmable.NightStartHour, 21);
    EXPECT_EQ(programmable.NightInterval, 120);
    // The night ends when the day begins, so the end is derived from the day start and has no
    // control of its own.
    EXPECT_EQ(programmable.NightEndHour, 9);
}

// Checks a new dialog before any reading: texts and starting values must be right without a
// recorder.
TEST(AV8617Settings, TextsComeFromTheFormsTable)
{
    RecorderProgrammingDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("AV-8617 Einstellungen"));
    EXPECT_EQ(dialog.RbtProgrammable->text(),
              QStringLiteral("Programmierbare Perioden/Intervalle"));
    EXPECT_EQ(dialog.BtnCancel->text(), QStringLiteral("Abbruch"));
    EXPECT_EQ(dialog.Text(QStringLiteral("IDS_9")),
              QStringLiteral("Es ist keine Schnittstelle definiert. Siehe <Einstellungen>. "));
    EXPECT_EQ(dialog.LblDevTime->text(), QStringLiteral("__.__.___ __:__"));
    // No mode is preselected. Validation refuses this state, so a mode has to come from the
    // recorder or from the user.
    EXPECT_EQ(dialog.ModeIndex(), -1);
    EXPECT_EQ(dialog.CmbIntvl1->currentText(), QStringLiteral("120"));
    EXPECT_EQ(dialog.EdtStart1->AsInteger(), 7);
    EXPECT_EQ(dialog.EdtStart2->AsInteger(), 22);
    EXPECT_TRUE(dialog.ChbApplySysTime->isChecked());
    EXPECT_FALSE(dialog.ChbDisplay->isChecked());
}
