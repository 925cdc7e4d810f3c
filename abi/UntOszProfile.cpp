/*
 * Turns the messages of one cuff into samples, a blood pressure result and transit times, and
 * derives pulse wave speeds from them. ResetProfile() clears the run and fixes the patient's
 * height; ParseProfileLine() then takes the messages of the pressure measurement and
 * ParsePwtLine() those of the transit-time measurement. Samples and transits pile up in two
 * vectors, and the speeds are computed from the transits on each call. The free functions hold the
 * arithmetic and need no profile.
 */
#include "UntOszProfile.h"

#include "QelUdp.h"
#include "UntAbiProtocol.h"

#include <QApplication>
#include <QString>

// Both lengths grow linearly with the height, and their difference is the path in metres: 1.80 m
// gives 1.5865 - 0.3744 = 1.2121.
double AbiPathLength(double heightMetres)
{
    const double armLength = 0.8129 * heightMetres + 0.12328;
    const double legLength = 0.2195 * heightMetres - 0.020734;
    return armLength - legLength;
}

// Averages the single speeds, not the times: at 1.80 m, 0.1 s and 0.2 s give 12.12 and 6.06 m/s,
// so 9.09. No times give 0.
double AbiMeanPwv(const std::vector<double> &transitTimes, double heightMetres)
{
    if (transitTimes.empty())
        return 0;
    const double path = AbiPathLength(heightMetres);
    double sum = 0;
    for (double time : transitTimes) {
        if (time > 0)
            sum += path / time;
    }
    return sum / double(transitTimes.size());
}

namespace
{

// The mean of the times within [low, high]; 0 when none lies there.
double MeanWithin(const std::vector<double> &times, double low, double high)
{
    double sum = 0;
    int count = 0;
    for (double time : times) {
        if (time >= low && time <= high) {
            sum += time;
            ++count;
        }
    }
    return count > 0 ? sum / count : 0;
}

} // namespace

// Filters twice, then divides the path by the mean time. For 0.10, 0.10, 0.10, 0.18 and 0.50 s the
// first pass drops 0.50 and yields 0.12; the second keeps 0.096 to 0.144 and yields 0.10, which is
// 12.12 m/s at 1.80 m.
double AbiFilteredPwv(const std::vector<double> &transitTimes, double heightMetres)
{
    if (transitTimes.empty())
        return 0;
    const double first = MeanWithin(transitTimes, 0.04, 0.2);
    if (first <= 0)
        return 0;
    // This pass reads the full list again, so a time just outside the first window can come back
    // in.
    const double second = MeanWithin(transitTimes, 0.8 * first, 1.2 * first);
    // The second window can be empty: 0.05 and 0.19 average 0.12, and neither lies within 0.096 to
    // 0.144.
    if (second <= 0)
        return 0;
    return AbiPathLength(heightMetres) / second;
}

// ---- TOszProfile --------------------------------------------------------------------------------

TOszProfile::TOszProfile(int position, std::shared_ptr<TTickSource> ticks,
                         std::unique_ptr<TLogger> logger)
    : FBeep([] { QApplication::beep(); }), FPosition(position),
      FTicks(ticks ? std::move(ticks) : SystemTicks()), FLogger(std::move(logger))
{
    // Log() uses FLogger unchecked, so there must be one from here on.
    if (!FLogger)
        FLogger = std::make_unique<TUdpLogger>(QString::fromLatin1(DefaultLogHost), DefaultLogPort);
}

TOszProfile::~TOszProfile() = default;

void TOszProfile::ResetProfile()
{
    FAwaitFirstPressure = true;
    FAwaitFactor = true;
    FFactor = 1.0;
    FRestarted = false;
    FFirstSampleTick = 0;
    FPressure = 0;
    FElapsed = 0;
    FHasResult = false;
    FPwvDone = false;
    FPulsePressure = FDia = FPulse = FMad = FArrhythmia = 0;
    FErrorCode = 0;
    FInflateStartTick = FFactorTick = 0;
    FPwvError = 0;
    // The callback's centimetres become metres here, once per reset; a height changed later has no
    // effect until the next reset.
    FPatientHeight = (FPatientSize ? FPatientSize() : 0) / 100.0;
    FSamples.clear();
    FTransits.clear();
}

void TOszProfile::ParseProfileLine(int code, const QByteArray &text)
{
    Log(text);
    switch (code) {
    case asPressure:
    case asPressureHigh:
        TakePressure(code, text);
        break;
    case asOscillation:
    case asOscillationHigh:
        TakeOscillation(code, text);
        break;
    case asResult:
        TakeResult(text);
        break;
    case asRestart:
        Restart();
        break;
    default:
        // An error also counts as the outcome of the run, so FHasResult is set. The values stay as
        // they were, and a valid result arriving later clears the code.
        if (AbiIsDeviceError(code)) {
            FErrorCode = code;
            FHasResult = true;
        }
        break;
    }
}

void TOszProfile::ParsePwtLine(int code, const QByteArray &text)
{
    // Handled before the Log() below because TakeTransit() logs the message itself; otherwise it
    // would appear twice.
    if (code == asTransit) {
        TakeTransit(text);
        return;
    }
    Log(text);
    if (code == asPressure) {
        const TAbiPressure pressure = DecodeAbiPressure(code, text);
        if (pressure.Valid)
            FPressure = pressure.Pressure;
    } else if (code == asPwvDone) {
        FPwvDone = true;
    }
}

int TOszProfile::ProfileSys() const
{
    // The device reports diastole and pulse pressure, and systole is their sum: 80 + 45 = 125.
    return FHasResult ? FDia + FPulsePressure : 0;
}

std::vector<double> TOszProfile::TransitTimes() const
{
    std::vector<double> times;
    times.reserve(FTransits.size());
    for (const TPWT &transit : FTransits)
        times.push_back(transit.FTransitTime);
    return times;
}

double TOszProfile::MeanPwv() const
{
    return AbiMeanPwv(TransitTimes(), FPatientHeight);
}

double TOszProfile::FilteredPwv() const
{
    return AbiFilteredPwv(TransitTimes(), FPatientHeight);
}

void TOszProfile::Log(const QByteArray &text)
{
    // Latin-1: every byte of a message stays visible in the log.
    FLogger->Log(QString::fromLatin1(text), 0);
}

void TOszProfile::TakePressure(int code, const QByteArray &text)
{
    const TAbiPressure pressure = DecodeAbiPressure(code, text);
    if (!pressure.Valid)
        return;
    FPressure = pressure.Pressure;
    if (code == asPressure)
        FPressureSeen = true;
    // Restart() goes through ResetProfile(), which arms both waiting flags again; without this
    // return the kept factor would be overwritten.
    if (FRestarted)
        return;
    const qint64 now = FTicks->TickCount();
    if (FAwaitFirstPressure) {
        FAwaitFirstPressure = false;
        FInflateStartTick = now;
    }
    // The factor is the inflation time from the first pressure message to the first pressure
    // above 100 mmHg, in seconds, divided by 20, plus 0.5 (10 s give 1.0).
    if (FAwaitFactor && FPressure > 100) {
        // Taken once per run. If the very first pressure is already above 100, both ticks are
        // equal and the factor is 0.5.
        FAwaitFactor = false;
        FFactorTick = now;
        FFactor = (double(FFactorTick - FInflateStartTick) / 1000.0) / 20.0 + 0.5;
    }
}

void TOszProfile::TakeOscillation(int code, const QByteArray &text)
{
    const TAbiOscillation sample = DecodeAbiOscillation(code, text);
    if (!sample.Valid)
        return;
    // Set before the level check, so a sample without a level still updates the pressure.
    FPressure = sample.Pressure;
    if (sample.Level <= 0)
        return;
    // Converts the interval to seconds: 64 counts give 1.0.
    double interval = sample.Interval * 15.625 / 1000.0;
    // The first sample is time zero, so the interval it carries is discarded.
    if (FSamples.empty()) {
        FFirstSampleTick = FTicks->TickCount();
        FElapsed = 0;
        interval = 0;
    }
    FElapsed += interval;
    // The listener gets the scaled level, while FSamples keeps the raw one; scaling a stored
    // sample needs FFactor again.
    if (OnBar)
        OnBar(FElapsed, sample.Level * FFactor);
    FSamples.push_back({sample.Level, interval, sample.Pressure});
}

void TOszProfile::TakeResult(const QByteArray &text)
{
    const TAbiResult result = DecodeAbiResult(text);
    if (!result.Valid)
        return;
    FPulsePressure = result.PulsePressure;
    FDia = result.Dia;
    FPulse = result.Pulse;
    FMad = result.Mad;
    FArrhythmia = result.Arrhythmia;
    FHasResult = true;
    FErrorCode = 0;
}

// The device measures the cuff again; the factor of the first inflation stays.
void TOszProfile::Restart()
{
    // ResetProfile() sets the factor to 1.0 and clears FRestarted, so the factor is saved before
    // the call and both are set after it.
    const double factor = FFactor;
    ResetProfile();
    FFactor = factor;
    FRestarted = true;
}

void TOszProfile::TakeTransit(const QByteArray &text)
{
    const TAbiTransit transit = DecodeAbiTransit(text);
    // Logged once its fields are read, before the check decides.
    Log(text);
    if (!transit.Valid)
        return;
    const double seconds = transit.TransitMs / 1000.0;
    FTransits.push_back({transit.ArmPressure, transit.LegPressure, seconds});
    FLastTransit = seconds;
    if (FBeep)
        FBeep();
}
