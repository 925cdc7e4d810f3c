/*
 * Collects the pulse curves that exist at the moment of the call for two of the pages, and gives
 * the profile page an empty chart.
 */
#include "PagePlaceholders.h"

namespace
{

// A series not set, or destroyed since, reads as null through its QPointer and is left out.
QList<QAbstractSeries *> Existing(std::initializer_list<QAbstractSeries *> series)
{
    QList<QAbstractSeries *> result;
    for (QAbstractSeries *one : series)
        if (one)
            result << one;
    return result;
}

} // namespace

QList<QAbstractSeries *> AmbulatoryPagePlaceholder::PulseSeries() const
{
    return Existing({pulseLine, pulsePoints, RefPulseLine, RefPulsePoints, PulseLimitDay1,
                     PulseLimitNight, PulseLimitDay2});
}

QList<QAbstractSeries *> HomeMonitorPagePlaceholder::PulseSeries() const
{
    return Existing({PulseLine, PulseLimitLine, PulsePoints});
}

ProfilePlaceholder::ProfilePlaceholder(QWidget *parent)
    : HomeProfilePage(parent), m_crtPuls(std::make_unique<QChart>())
{
    m_crtPuls->setObjectName(QStringLiteral("CrtPuls"));
}

ProfilePlaceholder::~ProfilePlaceholder() = default;
