// Which channel a device object gets from the user's interface settings, and how it is opened
// for one operation.
//
//     const LinkSetting setting = ReadLinkSetting(*RegSettings, LinkDevice::HomeMonitor);
//     device->FUsb = UsbLinkFlag(setting);
//     device->FChannel = NewLinkChannel(device->FUsb);
//     ...
//     LoadFtdiLib();
//     const QString address = LinkAddress(setting, FirstUsbSerial);
//     if (OpenLink(*device->FChannel, address, LinkBaudRate(LinkDevice::HomeMonitor))) {
//         ... the operation ...
//         device->FChannel->Close();
//     }
//     UnloadFtdiLib();
#pragma once

#include <QString>

#include <functional>
#include <memory>

class ByteChannel;
class SettingsStore;

enum class LinkDevice { Recorder, HomeMonitor };

// The port entry (a serial port name or "USB (serial)") and the automatic USB choice.
struct LinkSetting {
    QString Port;
    int AutoUsb = 1;
};

// Settings keys: Interface\8617Port / Interface\VelunPort (default "COM1") and
// Interface\8617AutoUSB / Interface\VelunAutoUSB (default 1).
QString LinkPortKey(LinkDevice device);
QString LinkAutoUsbKey(LinkDevice device);
LinkSetting ReadLinkSetting(SettingsStore &store, LinkDevice device);

// 1 (USB serial converter) when the automatic choice is on or the port entry begins with "USB"
// in any case; 0 (serial port) otherwise.
quint8 UsbLinkFlag(const LinkSetting &setting);
// A new FtdiChannel for usb 1, a new SerialPort for 0; both without a logger and closed.
std::unique_ptr<ByteChannel> NewLinkChannel(quint8 usb);
// 9600 baud for the recorder, 4800 for the home monitor.
int LinkBaudRate(LinkDevice device);
// What the channel opens: for a USB link with the automatic choice, what findUsbSerial gives
// (the recorder's search, or FirstUsbSerial for the home monitor); for a USB link without it,
// the serial number in the port entry; for a serial link, the port entry itself. Empty: no link.
QString LinkAddress(const LinkSetting &setting, const std::function<QString()> &findUsbSerial);
// Opens the channel at the baud rate with 8 data bits, no parity and two stop bits; returns
// whether it is connected. An empty address opens nothing. A serial port raises SerialPortError on
// failure; an FTDI port shows its own box and stays closed. The FTDI driver must be loaded.
bool OpenLink(ByteChannel &channel, const QString &address, int baud);
