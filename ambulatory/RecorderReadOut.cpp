/*
 * Takes a finished recording from the recorder into the database as one run: header and readings
 * are fetched over a link that is released before the patient question, then the patient and the
 * day and night start are settled and the period is stored. Two header copies travel along:
 * Header, which the dialogs change, and the one inside the device object, which saving works from,
 * so changes are handed over before the store. Clearing the recorder is a separate later call that
 * opens a new link with the address, command set, header and period id left by the run, and it
 * does nothing without a stored period.
 */
#include "RecorderReadOut.h"

#include "AfterReadOutDialog.h"
#include "DataModule.h"
#include "DbErrorTexts.h"
#include "DeviceLink.h"
#include "FtdiDriver.h"
#include "ProgramSupport.h"
#include "RecorderProgrammingDialog.h"
#include "SettingsStores.h"
#include "Translation.h"

#include <QLocale>

namespace
{

// The pause between the header and the download, on the channel's clock.
constexpr int PauseBeforeDownloadMs = 250;
// The fixed headlines of the recorder's own messages (not translated).
const QString HeadlineHeader = QStringLiteral("AV8617");
const QString HeadlineData = QStringLiteral("AV-8617");
// Buttons of the patient question.
constexpr int AnswerOk = -1;
// The values follow the button order in "OK|Anderer Patient|Abbruch", so a translated text must
// keep that order. The third button needs no constant, because an answer other than these two ends
// the run.
constexpr int AnswerOtherPatient = -2;

} // namespace

// ---- RecorderLink ------------------------------------------------------------------------------

RecorderLink::RecorderLink(RecorderDevice &device, bool manageDriver) : m_device(device)
{
    if (manageDriver)
        LoadDriver();
}

RecorderLink::~RecorderLink()
{
    // The destructor may run while an exception of the serial port is already unwinding; a second
    // one leaving it would terminate the program.
    try {
        Release();
    } catch (...) {
        // Closing never reports: the operation that failed has its own report.
    }
}

void RecorderLink::LoadDriver()
{
    LoadFtdiLib();
    // Records that a load was requested, not that it worked; DriverMissing asks FtdiLoaded() for
    // that.
    m_driverLoaded = true;
}

bool RecorderLink::DriverMissing() const
{
    return m_device.m_usb == 1 && !FtdiLoaded();
}

bool RecorderLink::Open(const QString &address)
{
    if (!m_device.Channel)
        return false;
    return OpenLink(*m_device.Channel, address, LinkBaudRate(LinkDevice::Recorder));
}

bool RecorderLink::IsOpen() const
{
    return m_device.Channel && m_device.Channel->Connected();
}

void RecorderLink::Close()
{
    // The check makes repeated calls harmless, as when the destructor follows an explicit Close or
    // Release.
    if (IsOpen())
        m_device.Channel->Close();
}

void RecorderLink::Release()
{
    // The channel goes first, since an FTDI channel still needs the library to close.
    Close();
    if (m_driverLoaded) {
        // Cleared before unloading, so that a later Release, such as the destructor's, does not
        // unload a second time.
        m_driverLoaded = false;
        UnloadFtdiLib();
    }
}

// ---- WaitCursorScope ---------------------------------------------------------------------------

WaitCursorScope::WaitCursorScope()
{
    BeginWait();
}

WaitCursorScope::~WaitCursorScope()
{
    End();
}

void WaitCursorScope::End()
{
    // ReadRecorder ends the wait before its boxes appear; the flag keeps the destructor from
    // calling EndWait again for the same BeginWait.
    if (m_active) {
        m_active = false;
        EndWait();
    }
}

// ---- helpers ------------------------------------------------------------------------------------

QString PatientBirthText(const QDateTime &dateOfBirth)
{
    // Day 100 of the old date count: dates up to 9 April 1900 stand for "no date".
    static const QDateTime noDateLimit(QDate(1900, 4, 9), QTime(0, 0));
    // The limit itself counts as no date: 9 April 1900 at midnight gives an empty text, 10 April
    // 1900 gives " * " and the date.
    if (!dateOfBirth.isValid() || dateOfBirth <= noDateLimit)
        return QString();
    return QStringLiteral(" * ") +
           QLocale().toString(dateOfBirth.date(), GridQuery::ShortDateFormat());
}

QString FindRecorderAddress(DeviceSession &session, RecorderDevice &device,
                            const LinkSetting &setting, QWidget *owner)
{
    if (!device.Channel)
        return QString();
    QString address;
    // Looking for the recorder among the USB devices talks to each of them: off the GUI thread.
    const bool found = session.RunOnChannel(*device.Channel, [&] {
        // The result of FindDevice is not looked at: a serial number left empty is what reports
        // that no recorder was found.
        address = LinkAddress(setting, [&] {
            QString serial;
            device.FindDevice(owner, serial);
            return serial;
        });
    });
    return found ? address : QString();
}

// ---- RecorderReadOut
// -------------------------------------------------------------------------------

RecorderReadOut::RecorderReadOut(RecorderDevice &device, QWidget *owner,
                                 const FormTranslator *texts)
    : AfterMeas(ExecuteAfterMeas), m_device(device), m_owner(owner), m_texts(texts), Session(owner)
{
}

QString RecorderReadOut::Text(const char *id, const char *german) const
{
    const QString fallback = QString::fromUtf8(german);
    return m_texts ? m_texts->GetTextOrDefault(QString::fromLatin1(id), fallback) : fallback;
}

int RecorderReadOut::ShowBox(const QString &headline, const QString &text, const QString &buttons,
                             int flags) const
{
    // Without a message box function the answer is IDCANCEL, which SettlePatient takes as a
    // refusal, so no readings are assigned unasked.
    return MsgBoxEx ? MsgBoxEx(headline, text, buttons, flags, m_owner) : IDCANCEL;
}

void RecorderReadOut::Box(const QString &headline, const QString &text, const QString &buttons,
                          int flags) const
{
    ShowBox(headline, text, buttons, flags);
}

int RecorderReadOut::SelectedPatientId() const
{
    return DMMain && DMMain->QryPatients->HasCurrentRow()
               ? DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID"))
               : 0;
}

RecorderReadOut::Outcome RecorderReadOut::Run()
{
    // Reset first, so that after a failed run ClearRecorder cannot act on the period and the
    // answer of an earlier one.
    PeId = 0;
    ClearMemory = false;
    {
        // The link lives only for the transfer; it is released before any dialog opens.
        RecorderLink link(m_device);
        if (!ReadRecorder(link))
            return Session.CancelRequested() ? roCancelled : roNothingRead;
    }
    if (m_device.measures.isEmpty()) {
        Box(HeadlineData, Text("IDS_32", "Es sind keine Daten vorhanden."), QString(),
            MB_ICONINFORMATION);
        return roNoData;
    }
    if (!SettlePatient())
        return roCancelled;
    // Has to precede the dialog, which receives Header and may change the hours taken over here.
    TakeSleepPeriod();
    bool clear = false;
    // The dialog's result is not looked at: closed without an answer, the read-out goes on with
    // the header as it was and without clearing.
    if (AfterMeas)
        AfterMeas(Header, clear);
    ClearMemory = clear;
    return Store() ? roStored : roStoreFailed;
}

bool RecorderReadOut::ReadRecorder(RecorderLink &link)
{
    if (link.DriverMissing()) {
        Box(Text("IDS_11", "Schnittstelle"),
            Text("IDS_12", "dral Blutdruckmessgerät kann nicht angesprochen werden "
                           "(USB-Treiber nicht korrekt installiert)."),
            QString(), MB_ICONWARNING);
        return false;
    }
    const RecorderInterface setting = ReadRecorderInterface(RegSettings);
    OldCommandSet = setting.OldCommandSet;
    Address = FindRecorderAddress(Session, m_device, setting.Link, m_owner);
    // Tested before the empty address, because a cancelled search returns an empty one too and
    // would be reported as a missing interface.
    if (Session.CancelRequested())
        return false;
    if (Address.isEmpty()) {
        Box(Text("IDS_11", "Schnittstelle"),
            Text("IDS_50", "Es ist keine Schnittstelle definiert. Siehe <Einstellungen>. "),
            QString(), MB_ICONERROR);
        return false;
    }
    if (!link.Open(Address))
        return false;

    WaitCursorScope wait;
    bool headerRead = false;
    const bool oldSet = OldCommandSet;
    const bool ended = Session.RunOnChannel(*m_device.Channel, [&] {
        if (oldSet)
            m_device.ReadSettingsOld(Header);
        else
            m_device.ReadSettingsNew(Header);
        // Leaves headerRead false while the session still ends normally; that is how a silent
        // recorder is told apart from a cancel below.
        if (Header.PatientId == -1)
            return;
        headerRead = true;
        m_device.Channel->Ticks().Sleep(PauseBeforeDownloadMs);
        if (oldSet)
            m_device.ReadMeasurementsOld();
        else
            m_device.ReadMeasurementsNew();
    });
    wait.End();
    if (!ended) {
        // Cancelled: the port is released on the way out and nothing is stored.
        m_device.measures.clear();
        return false;
    }
    if (!headerRead) {
        // Frees the port before the box, which may stay open for a long time.
        link.Close();
        Box(HeadlineHeader, Text("IDS_52", "Es ist kein Gerät angeschlossen."), QString(),
            MB_ICONINFORMATION);
        return false;
    }
    // Released here and not left to the destructor, which would swallow an error raised while
    // closing.
    link.Release();
    return true;
}

bool RecorderReadOut::SettlePatient()
{
    const int selected = SelectedPatientId();
    if (OldCommandSet) {
        // The old recorders keep no patient: the readings belong to the selected patient.
        Header.PatientId = selected;
        m_device.SetPatientId(selected);
    }
    // With the old command set this holds after the assignment above, so no question is asked.
    if (selected == Header.PatientId)
        return true;

    // Example: patient 12 is selected and the recorder names 7. If 7 exists, OK stores under 7,
    // not 12; if 7 is not in the database, the question is skipped and the selection opens with
    // preset 0.
    const QVariantMap id{{QStringLiteral("id"), Header.PatientId}};
    const int found =
        DMMain->SelectOneInt(QStringLiteral("select pa_id from patients where pa_id = :id"), id);
    if (found > 0) {
        const QDateTime birth = DMMain->SelectOneDateTime(
            *DMMain->Transaction,
            QStringLiteral("select date_of_birth from patients where pa_id = :id"), id);
        // The coalesce matters: a missing prename is NULL and would otherwise turn the whole name
        // into NULL.
        const QString name = DMMain->SelectOneString(
            QStringLiteral("select (name || coalesce(', ' || prename, '')) as fullname "
                           "from patients where pa_id = :id"),
            id);
        const int answer =
            ShowBox(Text("IDS_34", "Achtung Patientenwechsel"),
                    Text("IDS_35", "Die Daten werden diesem Patienten zugeordnet: <") + name +
                        PatientBirthText(birth) + QLatin1Char('>'),
                    Text("IDS_38", "OK|Anderer Patient|Abbruch"), MB_ICONWARNING);
        if (answer == AnswerOk)
            return true;
        if (answer != AnswerOtherPatient)
            return false; // "Abbruch", Escape or the box closed
    }
    // Without a selection function this counts as cancelled.
    const int chosen = SelectPatient ? SelectPatient(found) : 0;
    if (chosen == 0)
        return false;
    // Both copies must carry the choice: the device object is what gets saved, Header is what the
    // dialog and the caller see.
    m_device.SetPatientId(chosen);
    Header.PatientId = chosen;
    return true;
}

void RecorderReadOut::TakeSleepPeriod()
{
    // With the sleep button the download found the night in the readings' flags.
    if (Header.Mode != 1)
        return;
    Header.DayStartHour = m_device.m_header.DayStartHour;
    Header.DayStartMin = m_device.m_header.DayStartMin;
    Header.NightStartHour = m_device.m_header.NightStartHour;
    Header.NightStartMin = m_device.m_header.NightStartMin;
}

bool RecorderReadOut::Store()
{
    // Hands the hours confirmed in the dialog to the device object; saving before this would store
    // the period without them.
    m_device.ApplyDayNightStart(Header);
    QString reason;
    try {
        PeId = m_device.SaveToDatabase(*DMMain->Connection);
        // A period id of 0 means nothing was stored. A recorded store error supplies the reason;
        // without one the readings have no patient.
        if (PeId == 0) {
            if (m_device.LastStoreError())
                reason = DbErrorText(*m_device.LastStoreError());
            else
                reason = Text("StrNoPatient", "Die Messwerte sind keinem Patienten zugeordnet.");
        }
    } catch (const RecorderFrameError &error) {
        // An impossible day or night start: nothing was written.
        PeId = 0;
        reason = QString::fromUtf8(error.what());
    }
    GdtPatient.GdtPeriodId = PeId;
    if (PeId > 0)
        return true;
    ReportStoreFailure(reason);
    return false;
}

void RecorderReadOut::ReportStoreFailure(const QString &reason) const
{
    QString text = Text("StrStoreFailed", "Die Messwerte wurden nicht gespeichert. Sie bleiben im "
                                          "Speicher des Geräts.");
    if (!reason.isEmpty())
        text += QStringLiteral("\r\n\r\n") + reason;
    Box(HeadlineData, text, QString(), MB_ICONERROR);
}

bool RecorderReadOut::ClearRecorder()
{
    // Readings that did not reach the database stay in the recorder, even if the user asked for
    // clearing.
    if (!ClearMemory || PeId <= 0)
        return false;
    RecorderLink link(m_device);
    if (link.DriverMissing() || !link.Open(Address))
        return false;
    WaitCursorScope wait;
    // The recorder keeps its program with the confirmed start hours, but no patient.
    Header.PatientId = 0;
    // Header keeps patient id 0 from here on, so a caller that still needs the period's patient
    // must read it before this call.
    const RecorderHeader header = Header;
    const bool oldSet = OldCommandSet;
    // The program is written after the clearing, with the command set the run used. A cancel makes
    // the result false.
    return Session.RunOnChannel(*m_device.Channel, [&] {
        m_device.ClearMemory();
        if (oldSet)
            m_device.WriteSettingsOld(header);
        else
            m_device.WriteSettingsNew(header);
    });
}
