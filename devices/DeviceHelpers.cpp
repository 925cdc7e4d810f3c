#include "DeviceHelpers.h"

#include "FtdiDriver.h"
#include "SerialPort.h"

namespace
{

constexpr int UsbEntryPrefixLength = 5; // "USB ("
constexpr int MaxSerialLength = 255;

} // namespace

// ---- USB serial devices in the port lists -------------------------------------------------------

void FillPortList(QStringList &list)
{
    GetSerialPorts(list);
    if (GetFTDeviceCount() != FT_OK)
        return;
    for (int index = FtdiDeviceCount - 1; index >= 0; --index) {
        // A device whose serial number cannot be read is left out rather than listed under the
        // serial number of another device.
        if (GetFTDeviceSerialNo(index) == FT_OK)
            list.prepend(QStringLiteral("USB (") + FtdiSerialNo + QLatin1Char(')'));
    }
}

QString FirstUsbSerial()
{
    if (GetFTDeviceCount() != FT_OK || FtdiDeviceCount < 1)
        return QString();
    if (GetFTDeviceSerialNo(0) != FT_OK)
        return QString();
    return FtdiSerialNo;
}

QString UsbSerialOfPort(const QString &entry)
{
    QString serial = entry.mid(UsbEntryPrefixLength, MaxSerialLength);
    const qsizetype bracket = serial.indexOf(QLatin1Char(')'));
    if (bracket >= 0)
        serial.remove(bracket, 1);
    return serial;
}

// ---- PWV helpers --------------------------------------------------------------------------------

double EstimateCfPwv(double baPwvA, double baPwvB)
{
    // Extended precision, so that the results match those stored by earlier versions.
    const long double larger = baPwvB > baPwvA ? baPwvB : baPwvA;
    const long double estimate = 0.833L * larger - 2.333L;
    return estimate < 0 ? 0.0 : double(estimate);
}

QColor CfPwvColor(double cfPwv)
{
    return cfPwv >= 10.0 ? QColor(255, 0, 0) : QColor(0, 128, 0);
}
