// The machine's time zone pinned in TZ: local times stay what they were, a TZ of the user's own
// is left alone.
#include "TimeZone.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

namespace
{

// Local times on both sides of a summer-time change, as seconds since the epoch.
QList<qint64> LocalInstants()
{
    QList<qint64> instants;
    for (const QDateTime &local :
         {QDateTime(QDate(2024, 1, 15), QTime(8, 30)), QDateTime(QDate(2024, 7, 1), QTime(12, 0)),
          QDateTime(QDate(2023, 10, 29), QTime(1, 30))})
        instants << local.toSecsSinceEpoch();
    return instants;
}

} // namespace

TEST(PinLocalTimeZone, NamesTheSystemsDefaultAndKeepsLocalTimes)
{
    qunsetenv("TZ");
    const QList<qint64> before = LocalInstants();
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    PinLocalTimeZone();
    EXPECT_EQ(qgetenv("TZ"), ":/etc/localtime");
    EXPECT_EQ(LocalInstants(), before);
    EXPECT_EQ(QTimeZone::systemTimeZoneId(), zone);
}

TEST(PinLocalTimeZone, LeavesATimeZoneOfTheUsersOwn)
{
    qputenv("TZ", "Europe/Berlin");
    PinLocalTimeZone();
    EXPECT_EQ(qgetenv("TZ"), "Europe/Berlin");
    qputenv("TZ", "");
    PinLocalTimeZone();
    EXPECT_EQ(qgetenv("TZ"), "");
}
