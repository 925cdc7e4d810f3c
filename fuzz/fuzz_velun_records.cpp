// The home monitor's transfer: the records and the trailer of whatever the monitor sent.
#include "HomeMonitorDevice.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{

// Every reading has a date and time that exist, none lies more than a day after now, they run
// forward in time in receiving order, and each record is either a reading or counted as undated.
void DecodeAt(const QByteArray &buffer, const QDateTime &now)
{
    int undated = -1;
    const QVector<MonitorReading> readings = VelunWire::DecodeRecords(buffer, now, &undated);
    if (undated < 0 || readings.size() + undated > buffer.size() / VelunWire::RecordLength)
        abort();
    const QDateTime latest = now.addDays(1);
    QDateTime previous;
    for (const MonitorReading &reading : readings) {
        if (!reading.DateTime.isValid() || reading.DateTime > latest)
            abort();
        if (previous.isValid() && reading.DateTime < previous)
            abort();
        previous = reading.DateTime;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray buffer(reinterpret_cast<const char *>(data), int(size));
    VelunWire::TrailerModel(buffer);
    VelunWire::RecordChecksum(buffer);
    ModelIndexOfCode(buffer.left(6));

    // The year of the readings follows from now: an ordinary day, and a 29 February.
    DecodeAt(buffer, QDateTime(QDate(2024, 6, 15), QTime(12, 30)));
    DecodeAt(buffer, QDateTime(QDate(2024, 2, 29), QTime(0, 0)));

    // What the transfer does with a buffer that ended: the model from the trailer's code.
    ModelIndexOfCode(buffer.right(VelunWire::TrailerLength).left(6));
    return 0;
}
