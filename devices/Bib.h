// Shared device helpers.
#pragma once

#include <QString>
#include <QStringList>

// ---- USB serial devices in the port lists -------------------------------------------------------

// The serial ports of the machine (GetSerialPorts), preceded by one entry "USB (serial)" per FTDI
// device in device order, when the driver can count its devices. The caller loads the driver.
void FillPortList(QStringList &list);
// The serial number of the first FTDI device; empty when there is none or the driver fails.
QString FirstUsbSerial();
// The serial number in a port entry "USB (serial)": the entry from its sixth character on, its
// first ")" removed. "USB (FT12AB)" gives "FT12AB".
QString UsbSerialOfPort(const QString &entry);
