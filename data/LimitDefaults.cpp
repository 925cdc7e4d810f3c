/*
 * Keeps the default limits in one table that ties each row name to a number and a member pointer,
 * so that filling a whole BpLimits and looking up a single name read the same values. The ABI
 * functions turn stored text into a number and back, with the default standing in for unusable
 * text.
 */
#include "LimitDefaults.h"

#include <cmath>

const std::array<BpLimitRow, BpLimitCount> &BpLimitRows()
{
    // BpLimitCount has to match the rows listed: a missing row would be zero-initialised, and
    // DefaultBpLimits would write through its null Field.
    static const std::array<BpLimitRow, BpLimitCount> rows = {{
        {"SYS_TOTAL", 135, &BpLimits::SysTotal},
        {"DIA_TOTAL", 85, &BpLimits::DiaTotal},
        {"PULS_TOTAL", 100, &BpLimits::PulsTotal},
        {"MAP_TOTAL", 100, &BpLimits::MapTotal},
        {"PP_TOTAL", 50, &BpLimits::PPTotal},
        {"SYS_DAY", 135, &BpLimits::SysDay},
        {"DIA_DAY", 85, &BpLimits::DiaDay},
        {"PULS_DAY", 100, &BpLimits::PulsDay},
        {"MAP_DAY", 110, &BpLimits::MapDay},
        {"PP_DAY", 50, &BpLimits::PPDay},
        {"SYS_NIGHT", 135, &BpLimits::SysNight},
        {"DIA_NIGHT", 85, &BpLimits::DiaNight},
        {"PULS_NIGHT", 100, &BpLimits::PulsNight},
        {"MAP_NIGHT", 100, &BpLimits::MapNight},
        {"PP_NIGHT", 50, &BpLimits::PPNight},
    }};
    return rows;
}

BpLimits DefaultBpLimits()
{
    BpLimits limits;
    for (const BpLimitRow &row : BpLimitRows())
        limits.*row.Field = row.Default;
    return limits;
}

int DefaultBpLimit(const QString &name)
{
    QString rowName = name.trimmed().toUpper();
    // " vuq_limit_dia_night " is "VUQ_LIMIT_DIA_NIGHT" by now, loses its prefix here and finds 85.
    for (const QLatin1String prefix : {QLatin1String("8617_LIMIT_"), QLatin1String("VUQ_LIMIT_")})
        if (rowName.startsWith(prefix))
            rowName = rowName.mid(prefix.size());
    for (const BpLimitRow &row : BpLimitRows())
        if (rowName == QLatin1String(row.Name))
            return row.Default;
    return 0;
}

double ParseAbiLimit(const QString &content, double defaultValue)
{
    QString number = content.trimmed();
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool isNumber = false;
    const double value = number.toDouble(&isNumber);
    return isNumber && std::isfinite(value) ? value : defaultValue;
}

QString AbiLimitText(double value)
{
    return QString::number(value, 'f', 2);
}

QString AbiLimitShownText(const QString &content, int index)
{
    const double defaultValue = AbiLimitDefaults.at(size_t(index));
    // NaN marks unusable text, as no parsed number can be NaN: "0,8" stays "0,8", while "abc" at
    // index 1 gives "0.75".
    if (std::isnan(ParseAbiLimit(content, std::nan(""))))
        return AbiLimitText(defaultValue);
    return content.trimmed();
}
