// Taking a recording off the AV-8617 recorder: the link held for one operation, the patient who
// receives the readings, the day and night start, the store as a new period and the clearing of
// the recorder afterwards. The 24-hour page runs it from its action "Daten übertragen...":
//
//     RecorderReadOut readOut(*DevAV8617, owner, texts);
//     readOut.SelectPatient = [&](int paId) { return frame.SelectPatientForData(paId); };
//     if (readOut.Run() == RecorderReadOut::roStored) {
//         ... move the page to readOut.PeId ...
//         readOut.ClearRecorder();      // only when the user asked for it
//     }
//
// Every way out of a step - a refusal, an answer of the user, an exception of the serial port,
// an impossible date in the download or a cancel - closes the channel, ends the wait cursor and
// releases the FTDI driver library, so that the next operation finds the link free. Exceptions of
// the serial port (SerialPortError) and of the download (RecorderFrameError) pass on to the caller.
//
// The talk with the recorder (the search among the USB devices, header and download, clearing)
// runs on a worker thread of Session while the window stays alive; the dialogs and boxes stay on
// the GUI thread between the transfers.
#pragma once

#include "DeviceLink.h"
#include "DeviceSession.h"
#include "RecorderDevice.h"

#include <QString>

#include <functional>

class QWidget;
class FormTranslator;

// The recorder's link for the length of one operation. The FTDI driver library is loaded when the
// object is made; the destructor closes the channel and releases the library, whatever happened
// in between. Without manageDriver the caller holds the library and the link leaves it alone.
class RecorderLink
{
public:
    explicit RecorderLink(RecorderDevice &device, bool manageDriver = true);
    ~RecorderLink();
    RecorderLink(const RecorderLink &) = delete;
    RecorderLink &operator=(const RecorderLink &) = delete;

    // A USB link whose driver library could not be loaded.
    bool DriverMissing() const;
    // Loads the driver library again (after Release).
    void LoadDriver();
    // Opens the channel at 9600 baud, 8 data bits, no parity, 2 stop bits; false when it did not
    // open. An empty address opens nothing. A serial port raises SerialPortError on failure; an
    // FTDI port shows its own box and stays closed.
    bool Open(const QString &address);
    bool IsOpen() const;
    void Close();
    // Closes the channel and releases the driver library now.
    void Release();

private:
    RecorderDevice &m_device;
    bool m_driverLoaded = false;
};

// The wait cursor for a scope; End() ends it early, the destructor on every other way out.
class WaitCursorScope
{
public:
    WaitCursorScope();
    ~WaitCursorScope();
    WaitCursorScope(const WaitCursorScope &) = delete;
    WaitCursorScope &operator=(const WaitCursorScope &) = delete;
    void End();

private:
    bool m_active = true;
};

// What the patient question names: "Name, Prename" and, for a date of birth after 9 April 1900,
// " * " and that date in the user's short date format. dateOfBirth may be invalid (none stored).
QString PatientBirthText(const QDateTime &dateOfBirth);

// The recorder's address for the link setting: the configured port, or the serial number of the
// one recorder found among the USB devices (FindDevice, run in the session); empty when there is
// none or the search was cancelled.
QString FindRecorderAddress(DeviceSession &session, RecorderDevice &device,
                            const LinkSetting &setting, QWidget *owner);

// The read-out of the recorder into a new period.
class RecorderReadOut
{
public:
    enum Outcome {
        roNothingRead, // no driver, no port, the link did not open or the header was unreadable
        roNoData,      // the recorder holds no readings
        roCancelled,   // the user cancelled the patient question or the patient selection, or
                       // the transfer was cancelled
        roStoreFailed, // the readings were not stored (reported to the user)
        roStored,      // PeId is the new period
    };

    // texts: the page's translation table (IDS_11, 12, 32, 34, 35, 38, 50, 52 and the texts of a
    // failed store); owner: the window that owns the message boxes.
    RecorderReadOut(RecorderDevice &device, QWidget *owner, const FormTranslator *texts);

    // Reads header and readings, settles the patient and the day and night start, and stores the
    // readings as a new period (GdtPatient.GdtPeriodId gets its id, 0 when nothing was stored).
    Outcome Run();
    // Clears the recorder's memory and writes its program back with patient id 0 - only when the
    // user asked for it in the dialog after the read-out and the period was stored. Returns whether
    // the recorder was cleared.
    bool ClearRecorder();

    // ---- what the run found ----
    RecorderHeader Header;    // the local header copy; PatientId = the patient of the period
    bool ClearMemory = false; // the user's answer to "Messwertspeicher des Geräts löschen?"
    int PeId = 0;             // the stored period, 0 when none
    QString Address;          // what the channel opened (port name or serial number)
    bool OldCommandSet = false;

    // ---- the dialogs, replaceable where a caller needs another road ----
    // The patient selection preset with paId: the chosen pa_id, 0 when cancelled.
    std::function<int(int paId)> SelectPatient;
    // The dialog after a successful transfer (ExecuteAfterMeas by default).
    std::function<int(RecorderHeader &header, bool &clearMemory)> AfterMeas;

private:
    QString Text(const char *id, const char *german) const;
    void Box(const QString &headline, const QString &text, const QString &buttons, int flags) const;
    int ShowBox(const QString &headline, const QString &text, const QString &buttons,
                int flags) const;
    // Steps of Run; false ends the run.
    bool ReadRecorder(RecorderLink &link);
    bool SettlePatient();
    void TakeSleepPeriod();
    bool Store();
    void ReportStoreFailure(const QString &reason) const;
    int SelectedPatientId() const;

    RecorderDevice &m_device;
    QWidget *m_owner;
    const FormTranslator *m_texts;

public:
    // The transfers of the run, each on a worker thread; a child of the owner, so that the
    // program's end finds it. Cancel() ends the transfer running at the time: nothing is stored.
    DeviceSession Session;
};
