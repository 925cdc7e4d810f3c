// The day start and night start of a stored period as the program judges its readings by them.
// A period may have been stored without them (databases from before the two columns, taken-over
// data); its readings were then flagged without them:
//   - a 24-hour recording (device "2" or "3") has no night: the night-flag rule reads a missing
//     start as 00:00, so day and night both start at 00:00;
//   - a home period splits at noon, as its read-outs are flagged: the morning starts at 00:00,
//     the afternoon at 12:00.
// Exports and printouts name these times, so that they match the readings' flags.
//
//     const PeriodStartTimes starts = StoredPeriodStarts(device, dayStartColumn, nightStartColumn);
#pragma once

#include <QString>
#include <QTime>
#include <QVariant>

class GridQuery;

struct PeriodStartTimes {
    QTime DayStart;
    QTime NightStart;
};

// Whether the device code is one of the 24-hour recorders ("2", "3"); blanks around it do not
// count.
bool IsRecorderDevice(const QString &device);

// The period's starts from its DEVICE, DAYSTART and NIGHTSTART columns (date-times of which only
// the time counts); a NULL column gives the start the program used for it (above). Seconds are
// kept as stored.
PeriodStartTimes StoredPeriodStarts(const QString &device, const QVariant &dayStart,
                                    const QVariant &nightStart);

// The starts of the current row of a period query (DEVICE, DAYSTART, NIGHTSTART).
PeriodStartTimes CurrentPeriodStarts(const GridQuery &periods);
