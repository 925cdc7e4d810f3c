#include "PagePlaceholders.h"

namespace
{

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
    return Existing({FPulseLine, FPulsePoints, FRefPulseLine, FRefPulsePoints, FPulseLimitDay1,
                     FPulseLimitNight, FPulseLimitDay2});
}

QList<QAbstractSeries *> HomeMonitorPagePlaceholder::PulseSeries() const
{
    return Existing({PulseLine, PulseLimitLine, PulsePoints});
}

ProfilePlaceholder::ProfilePlaceholder(QWidget *parent)
    : HomeProfilePage(parent), FCrtPuls(std::make_unique<QChart>())
{
    FCrtPuls->setObjectName(QStringLiteral("CrtPuls"));
}

ProfilePlaceholder::~ProfilePlaceholder() = default;
