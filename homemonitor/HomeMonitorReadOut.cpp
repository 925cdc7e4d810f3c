/*
 * Moves the readings of a home monitor into the database, as a new period or merged into an
 * existing one. Run fixes the patient and period first, opens the link, lets the device object
 * fill its measures, asks for the target period and then has the same device object store them. A
 * guard object holds the driver library and the channel until Run returns, so both are released on
 * each exit after its creation, exceptions included.
 */
#include "HomeMonitorReadOut.h"

#include "ByteChannel.h"
#include "DataModule.h"
#include "DbErrorTexts.h"
#include "DeviceHelpers.h"
#include "DeviceLink.h"
#include "FtdiDriver.h"
#include "GridQuery.h"
#include "HomeMonitorDevice.h"
#include "NewOrAppendPeriodDialog.h"
#include "ProgramSupport.h"
#include "SettingsStores.h"
#include "Translation.h"

#include <QDialog>

namespace
{

// The driver library and the channel for one transfer, released on every way out.
class TransferLink
{
public:
    // Loads the library whatever the device's Usb value is, so the unload in the destructor has
    // its matching load. Run asks FtdiLoaded only after this object exists.
    explicit TransferLink(ByteChannel *channel) : m_channel(channel) { LoadFtdiLib(); }
    ~TransferLink()
    {
        // The channel closes before the library goes, because closing may still need the driver.
        if (m_channel && m_channel->Connected())
            m_channel->Close();
        UnloadFtdiLib();
    }
    // A copy would unload the library a second time.
    TransferLink(const TransferLink &) = delete;
    TransferLink &operator=(const TransferLink &) = delete;

private:
    ByteChannel *m_channel;
};

} // namespace

HomeMonitorReadOut::HomeMonitorReadOut(HomeMonitorDevice &device, QWidget *owner,
                                       const FormTranslator *texts)
    : AskChoice([owner](int patientId, int &peId) {
          return ExecuteAskInsertOrUpdate(owner, patientId, peId);
      }),
      m_device(device), m_owner(owner), m_texts(texts)
{
}

QString HomeMonitorReadOut::Text(const char *id, const char *german) const
{
    return m_texts ? m_texts->GetTextOrDefault(QString::fromLatin1(id), QString::fromUtf8(german))
                   : QString::fromUtf8(german);
}

HomeMonitorReadOut::Outcome HomeMonitorReadOut::Run()
{
    if (!DMMain || !m_device.Channel)
        return roNothingRead;
    // The readings belong to the patient selected now, whatever is selected when they are stored.
    PatientId = DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID"));
    // Taken before the modal wait, like the patient, and offered later as the suggested period; 0
    // means there is none.
    const int currentPeriod = DMMain->QryVelunPeriods->HasCurrentRow()
                                  ? DMMain->QryVelunPeriods->AsInteger(QStringLiteral("PE_ID"))
                                  : 0;

    TransferLink link(m_device.Channel.get());
    if (m_device.Usb == 1 && !FtdiLoaded()) {
        if (MsgBoxEx)
            MsgBoxEx(QStringLiteral("Schnittstelle"),
                     Text("IDS_53", "dral Blutdruckmessgerät kann nicht angesprochen werden "
                                    "(USB-Treiber nicht korrekt installiert)."),
                     QString(), MB_ICONWARNING, m_owner);
        return roNothingRead;
    }
    LinkSetting setting;
    if (RegSettings)
        setting = ReadLinkSetting(*RegSettings, LinkDevice::HomeMonitor);
    const QString address = LinkAddress(setting, FirstUsbSerial);
    if (address.isEmpty()) {
        if (MsgBoxEx)
            MsgBoxEx(
                Text("IDS_52", "Schnittstelle"),
                Text("IDS_55", "Es ist keine Schnittstelle definiert. Siehe <Einstellungen>. "),
                QString(), MB_ICONERROR, m_owner);
        return roNothingRead;
    }
    // A serial port that does not open raises; the link is released on the way out.
    OpenLink(*m_device.Channel, address, LinkBaudRate(LinkDevice::HomeMonitor));
    if (!m_device.ReadData())
        return roCancelled;
    if (m_device.measures.isEmpty()) {
        if (MsgBoxEx)
            MsgBoxEx(VelunModelNames.at(m_device.m_model),
                     Text("IDS_30", "Keine Daten vorhanden. "), QString(), MB_ICONINFORMATION,
                     m_owner);
        return roNoData;
    }
    // AskChoice gets the suggestion and may change it: if 12 comes back, the readings are merged
    // into period 12; if 0 comes back, SaveToDatabase makes a new period and returns its id, where
    // 0 means failure.
    int peId = currentPeriod;
    if (!AskChoice || AskChoice(PatientId, peId) != QDialog::Accepted)
        return roCancelled;

    Merged = peId != 0;
    bool stored = false;
    if (Merged) {
        stored = m_device.MergeIntoPeriod(*DMMain->Connection, peId);
    } else {
        peId = m_device.SaveToDatabase(*DMMain->Connection, PatientId);
        stored = peId != 0;
    }
    if (!stored) {
        if (m_device.LastStoreError())
            ShowDbError(*m_device.LastStoreError());
        return roStoreFailed;
    }
    // Set only after a successful store, so a failed run leaves PeId as it was.
    PeId = peId;
    // The GDT export at closing reports this period only for the patient that came from GDT.
    if (GdtPatientId != 0 && PatientId == GdtPatientId)
        GdtPatient.GdtPeriodId = PeId;
    return roStored;
}
