// The home monitor's transfer: the records and the trailer of whatever the monitor sent. Every
// reading that comes out must have a date and time that exist.
#include "BibVelun.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{

void DecodeAt(const QByteArray &buffer, const QDateTime &now)
{
    const QVector<TMonitorMeasureRec> readings = VelunWire::DecodeRecords(buffer, now);
    if (readings.size() > buffer.size() / VelunWire::RecordLength)
        abort();
    for (const TMonitorMeasureRec &reading : readings) {
        if (!reading.DateTime.isValid())
            abort();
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
