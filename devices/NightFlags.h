// Whether a 24-hour reading was taken at night, judged by its period's day start and night start
// (both times of day). Shared by every road that writes readings into a period with these two
// limits: the manual entries and the storing of read-outs.
#pragma once

#include <QDateTime>
#include <QTime>

// 1 (night) or 0 (day) for a reading at dateTime. The reading's time of day is taken one second
// later, so that a reading in the last second before a limit already counts for the part of the
// day that begins there (21:59:59.5 with night start 22:00 is night). The later second is not
// wrapped past midnight.
//   nightStart later than dayStart: night before dayStart or from nightStart on;
//   otherwise (night starts after midnight, or both equal): night from nightStart up to dayStart.
// An invalid time stands for 00:00.
int NightFlag(const QDateTime &dateTime, const QTime &dayStart, const QTime &nightStart);
