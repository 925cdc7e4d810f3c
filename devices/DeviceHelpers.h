// Shared device helpers.
#pragma once

#include <QColor>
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

// ---- PWV helpers --------------------------------------------------------------------------------

// The carotid-femoral pulse-wave velocity (m/s) estimated from the brachial-ankle velocities of
// both sides: 0.833 times the larger of the two, minus 2.333; never below 0.
double EstimateCfPwv(double baPwvA, double baPwvB);
// The colour of a cfPWV value: red from 10.0 m/s on, else dark green.
QColor CfPwvColor(double cfPwv);
