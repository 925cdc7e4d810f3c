// The blood-pressure limits of the settings table (rows 8617_LIMIT_... of the 24-hour recorder,
// VUQ_LIMIT_... of the home monitors, where DAY stands for the morning and NIGHT for the afternoon)
// and the one table of their defaults. A limit the user has not set is the value the settings
// dialog shows for it: the statistics pages, the printouts, the exports and the charts' limit
// lines all take it from here.
//
//     BpLimits limits = DefaultBpLimits();
//     int pulse = DefaultBpLimit(QStringLiteral("8617_LIMIT_PULS_DAY")); // 100
#pragma once

#include <QString>

#include <array>

// The fifteen limits of one device family.
struct BpLimits {
    int SysTotal = 0, DiaTotal = 0, PulsTotal = 0, MapTotal = 0, PPTotal = 0;
    int SysDay = 0, DiaDay = 0, PulsDay = 0, MapDay = 0, PPDay = 0;
    int SysNight = 0, DiaNight = 0, PulsNight = 0, MapNight = 0, PPNight = 0;
};

// One limit row: its name after the family prefix ("SYS_TOTAL"), its default and the limit it
// fills.
struct BpLimitRow {
    const char *Name;
    int Default;
    int BpLimits::*Field;
};

constexpr int BpLimitCount = 15;

// The rows in the order of BpLimits: SYS, DIA, PULS, MAP, PP of TOTAL, then DAY, then NIGHT.
const std::array<BpLimitRow, BpLimitCount> &BpLimitRows();

// Every limit at its default.
BpLimits DefaultBpLimits();

// The three ABI rating limits (rows LIMIT_1 to LIMIT_3) and their defaults, as the settings dialog
// shows them while no row is stored.
constexpr int AbiLimitCount = 3;
constexpr std::array<double, AbiLimitCount> AbiLimitDefaults = {0.9, 0.75, 0.5};

// A rating limit as stored ("0.90"); read with "." or "," as the decimal separator, so that rows
// written on clients with either separator are understood. defaultValue when the content is no
// number.
double ParseAbiLimit(const QString &content, double defaultValue);
// A rating limit in the stored form: two decimals with "." ("0.90").
QString AbiLimitText(double value);
// The rating limit number index (0 to 2) as the printouts show it: the stored text when it is a
// number, else the default in the stored form.
QString AbiLimitShownText(const QString &content, int index);

// The default of a row named with or without its family prefix ("MAP_DAY", "VUQ_LIMIT_MAP_DAY"),
// without regard to case; 0 for a name that is no limit row.
int DefaultBpLimit(const QString &name);
