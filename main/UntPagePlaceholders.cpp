/*
 * Lets the edit placeholders report their existing pulse curves in a fixed order and gives the
 * profile placeholder a chart of its own.
 */
#include "UntPagePlaceholders.h"

namespace
{

// Leaves out null pointers, whether never set or cleared when the series was destroyed, so callers
// need no null test.
QList<QAbstractSeries *> Existing(std::initializer_list<QAbstractSeries *> series)
{
    QList<QAbstractSeries *> result;
    for (QAbstractSeries *one : series)
        if (one)
            result << one;
    return result;
}

} // namespace

QList<QAbstractSeries *> TPlaceholder8617Edit::PulseSeries() const
{
    return Existing({FPulseLine, FPulsePoints, FRefPulseLine, FRefPulsePoints, FPulseLimitDay1,
                     FPulseLimitNight, FPulseLimitDay2});
}

QList<QAbstractSeries *> TPlaceholderVelunEdit::PulseSeries() const
{
    return Existing({PulseLine, PulseLimitLine, PulsePoints});
}

TPlaceholderProfile::TPlaceholderProfile(QWidget *parent)
    : TVuqProfilePage(parent), FCrtPuls(std::make_unique<QChart>())
{
    FCrtPuls->setObjectName(QStringLiteral("CrtPuls"));
}

TPlaceholderProfile::~TPlaceholderProfile() = default;
