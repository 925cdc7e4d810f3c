// Everything the program knows about one cuff of one ABI measurement: the oscillation samples
// the device reports while the cuff deflates, the cuff's result or its error code, the
// oscillation factor, and for the arm cuffs the pulse-wave transit samples from which the
// brachial-ankle PWV is computed. It parses the device's channel messages and logs each one it
// handles.
//
//     CuffProfile profile(0, ticks);            // position 0: left arm "AL"
//     profile.PatientSize = [] { return 176.5; }; // pa_size of the current patient, cm
//     profile.OnBar = [&](double x, double y) { chart.AddBar(x, y); };
//     profile.ResetProfile();
//     profile.ParseProfileLine(state, message);  // outside the pulse-wave phase
//     profile.ParsePwtLine(state, message);      // during it, and for 0x60 and 0x69
//     profile.ProfileSys(); profile.FilteredPwv();
#pragma once

#include "Logger.h"
#include "TickSource.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// One oscillation sample.
struct PressureSample {
    int m_level = 0;    // pulse level (oscillation amplitude, device units)
    double m_time = 0;  // seconds since the previous sample
    int m_pressure = 0; // cuff pressure at the sample, mmHg
};

// One pulse-wave transit sample of an arm cuff.
struct PWT {
    int armPressure = 0;
    int legPressure = 0;
    double TransitTime = 0; // seconds
};

// The distance (metres) the pulse wave travels between arm and ankle for a patient of this
// height (metres): LA - LB with LA = 0.8129 h + 0.12328 and LB = 0.2195 h - 0.020734.
double AbiPathLength(double heightMetres);
// The mean of (path / t) over the transit times t > 0, divided by the number of all samples;
// 0 without samples.
double AbiMeanPwv(const std::vector<double> &transitTimes, double heightMetres);
// The baPWV from the transit times: the mean m1 of those within 0.04..0.2 s, the mean m2 of those
// within 0.8..1.2 × m1, and path / m2; 0 when any step finds nothing.
double AbiFilteredPwv(const std::vector<double> &transitTimes, double heightMetres);

class FbTransaction;

class CuffProfile
{
public:
    // position: 0 left arm "AL", 1 right arm "AR", 2 left leg "BL", 3 right leg "BR". Without a
    // logger the profile logs to the UDP sink 127.0.0.1:6702.
    CuffProfile(int position, std::shared_ptr<TickSource> ticks,
                std::unique_ptr<Logger> logger = {});
    ~CuffProfile();
    CuffProfile(const CuffProfile &) = delete;
    CuffProfile &operator=(const CuffProfile &) = delete;

    // Starts over for a new run; the patient height is read anew. TestStartTick and
    // PressureSeen are left to the caller.
    void ResetProfile();
    // Messages outside the pulse-wave phase: pressures, oscillation samples, the result, the
    // device's error codes and the restart.
    void ParseProfileLine(int code, const QByteArray &text);
    // Messages of the pulse-wave phase: pressures, transit samples and the end of the phase.
    void ParsePwtLine(int code, const QByteArray &text);

    // Systolic pressure: diastolic + pulse pressure; 0 without a result.
    int ProfileSys() const;
    // The live baPWV shown after each transit sample, and the filtered one that is stored.
    double MeanPwv() const;
    double FilteredPwv() const;
    std::vector<double> TransitTimes() const;

    // ---- where the profile reaches out ----
    // pa_size (cm) of the current patient with its decimals; 0 when none is known.
    std::function<double()> PatientSize;
    // A bar for the chart: x seconds, y = level × factor.
    std::function<void(double x, double y)> OnBar;
    // The beep for an accepted transit sample.
    std::function<void()> Beep;

    // ---- state ----
    const int Position;
    qint64 FirstSampleTick = 0; // 0 before the first oscillation sample
    qint64 TestStartTick = 0;   // start of the PWV-sensor test
    bool PressureSeen = false;  // a valid 0x40 pressure message arrived
    int m_pressure = 0;
    double Elapsed = 0;
    bool HasResult = false; // a result or an error code arrived
    int pulsePressure = 0;
    int dia = 0;
    int pulse = 0;
    int mad = 0;
    int arrhythmia = 0;
    int ErrorCode = 0;
    bool AwaitFirstPressure = true;
    bool AwaitFactor = true;
    qint64 InflateStartTick = 0;
    qint64 FactorTick = 0;
    double m_factor = 1.0;
    bool Restarted = false;
    double LastTransit = 0;
    double PatientHeight = 0; // metres
    bool PwvDone = false;
    int PwvError = 0;
    int MeId = 0;
    int PaId = 0;
    std::vector<PressureSample> Samples;
    std::vector<PWT> Transits;

    // The position's code in the tables: "AL", "AR", "BL", "BR".
    QString PositionCode() const;

    // ---- the database; every statement runs in the caller's transaction ----
    // This cuff's columns of the measurement row MeId ("update or insert"), its oscillation
    // samples in the order received and its transit samples. A cuff without result writes
    // nothing. Throws FbError.
    void SaveProfile(FbTransaction &transaction) const;
    // cfPWV (estimated from pwvOther and this profile's baPWV) and the patient height in cm on
    // the measurement row MeId. Throws FbError.
    void SaveCfPwv(FbTransaction &transaction, double pwvOther) const;
    // Starts over and reads the stored profile of measurement meId: factor, MAD and the samples,
    // whose m_time becomes seconds since the first one. OnBar draws each. meId 0 reads nothing.
    void LoadProfile(FbTransaction &transaction, int meId);

    // A line at level 0 in the profile's log.
    void Log(const QByteArray &text);

private:
    void TakePressure(int code, const QByteArray &text);
    void TakeOscillation(int code, const QByteArray &text);
    void TakeResult(const QByteArray &text);
    void Restart();
    void TakeTransit(const QByteArray &text);

    std::shared_ptr<TickSource> m_ticks;
    std::unique_ptr<Logger> m_logger;
    // The height as PatientSize gave it, in cm: stored with the measurement unchanged.
    double m_patientSizeCm = 0;
};
