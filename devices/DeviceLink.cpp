/*
 * Turns a device's stored interface setting into a byte channel and opens it for one operation.
 * ReadLinkSetting supplies the port entry and the automatic choice, UsbLinkFlag reduces them to 0
 * or 1, and NewLinkChannel builds the channel for that number. LinkAddress works the flag out
 * again from the setting, so the channel must come from the same setting as the address passed to
 * OpenLink.
 */
#include "DeviceLink.h"

#include "DeviceHelpers.h"
#include "FtdiChannel.h"
#include "FtdiDriver.h"
#include "SerialPort.h"
#include "SettingsStore.h"

namespace
{

constexpr int RecorderBaud = 9600;
constexpr int HomeMonitorBaud = 4800;
constexpr int LinkDataBits = 8;
constexpr int ComParityNone = 0;
constexpr int ComTwoStopBits = 2;

QString DeviceKeyName(LinkDevice device)
{
    return device == LinkDevice::Recorder ? QStringLiteral("8617") : QStringLiteral("Velun");
}

} // namespace

QString LinkPortKey(LinkDevice device)
{
    return QStringLiteral("Interface\r%1Port\rCOM1").arg(DeviceKeyName(device));
}

QString LinkAutoUsbKey(LinkDevice device)
{
    return QStringLiteral("Interface\r%1AutoUSB\r1").arg(DeviceKeyName(device));
}

LinkSetting ReadLinkSetting(SettingsStore &store, LinkDevice device)
{
    LinkSetting setting;
    setting.Port = store.ReadString(LinkPortKey(device));
    setting.AutoUsb = store.ReadInteger(LinkAutoUsbKey(device));
    return setting;
}

quint8 UsbLinkFlag(const LinkSetting &setting)
{
    // With AutoUsb 0, "usb (FT12AB)" still gives 1 and "COM3" gives 0.
    const bool usbEntry =
        setting.Port.left(3).compare(QLatin1String("USB"), Qt::CaseInsensitive) == 0;
    return (setting.AutoUsb != 0 || usbEntry) ? 1 : 0;
}

std::unique_ptr<ByteChannel> NewLinkChannel(quint8 usb)
{
    if (usb == 1)
        return std::make_unique<FtdiChannel>();
    return std::make_unique<SerialPort>();
}

int LinkBaudRate(LinkDevice device)
{
    return device == LinkDevice::Recorder ? RecorderBaud : HomeMonitorBaud;
}

QString LinkAddress(const LinkSetting &setting, const std::function<QString()> &findUsbSerial)
{
    if (UsbLinkFlag(setting) == 0)
        return setting.Port;
    // The automatic choice goes before a serial number in the port entry: with AutoUsb 1, "USB
    // (FT12AB)" is searched for, not taken apart.
    if (setting.AutoUsb != 0)
        return findUsbSerial ? findUsbSerial() : QString();
    return UsbSerialOfPort(setting.Port);
}

bool OpenLink(ByteChannel &channel, const QString &address, int baud)
{
    if (address.isEmpty())
        return false;
    // The two OpenPort signatures and their line codes differ, hence the casts.
    if (auto *usb = dynamic_cast<FtdiChannel *>(&channel))
        usb->OpenPort(address, baud, FT_BITS_8, FT_PARITY_NONE, FT_STOP_BITS_2);
    else if (auto *serial = dynamic_cast<SerialPort *>(&channel))
        serial->OpenPort(address, baud, LinkDataBits, ComParityNone, ComTwoStopBits);
    return channel.Connected();
}
