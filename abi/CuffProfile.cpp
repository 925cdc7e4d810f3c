/*
 * Turns the device messages of one cuff into a profile, computes pulse-wave velocities from it and
 * moves it to and from the database. ParseProfileLine and ParsePwtLine choose by message code, and
 * the Take methods decode the text and fill the public fields and the two vectors. ResetProfile
 * has to run before a measurement, because it fetches the patient height the velocities depend on.
 * Levels are kept and stored raw, and the factor is applied when a bar is drawn. A live sample
 * holds the interval to its predecessor in m_time, a loaded one the time since the first sample.
 */
#include "CuffProfile.h"

#include "AbiProtocol.h"
#include "DataModule.h"
#include "DeviceHelpers.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "UdpLogSink.h"

#include <QApplication>
#include <QDateTime>
#include <QString>

double AbiPathLength(double heightMetres)
{
    // For 1.80 m the arm part is 1.5865 and the leg part 0.374366, which leaves a path of 1.212134
    // m. A height of 0 still gives 0.144014 m, because the two constants add up instead of
    // cancelling.
    const double armLength = 0.8129 * heightMetres + 0.12328;
    const double legLength = 0.2195 * heightMetres - 0.020734;
    return armLength - legLength;
}

double AbiMeanPwv(const std::vector<double> &transitTimes, double heightMetres)
{
    if (transitTimes.empty())
        return 0;
    const double path = AbiPathLength(heightMetres);
    double sum = 0;
    for (double time : transitTimes) {
        // A time of 0 would divide by zero and a negative one would lower the sum, so neither
        // contributes a velocity.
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

double AbiFilteredPwv(const std::vector<double> &transitTimes, double heightMetres)
{
    if (transitTimes.empty())
        return 0;
    // The first pass drops gross outliers, the second narrows the window around what is left. With
    // 0.10, 0.11, 0.16 and 0.30 s the first mean is 0.1233, the second window 0.0987 to 0.148, and
    // the second mean 0.105 from the first two times. A path of 1.2121 m then gives about 11.5
    // m/s.
    const double first = MeanWithin(transitTimes, 0.04, 0.2);
    if (first <= 0)
        return 0;
    // This window can be empty although the first was not: 0.05 and 0.19 average 0.12, and neither
    // lies within 0.096 to 0.144. The check below then prevents a division by zero.
    const double second = MeanWithin(transitTimes, 0.8 * first, 1.2 * first);
    if (second <= 0)
        return 0;
    return AbiPathLength(heightMetres) / second;
}

// ---- CuffProfile --------------------------------------------------------------------------------

CuffProfile::CuffProfile(int position, std::shared_ptr<TickSource> ticks,
                         std::unique_ptr<Logger> logger)
    : Beep([] { QApplication::beep(); }), Position(position),
      m_ticks(ticks ? std::move(ticks) : SystemTicks()), m_logger(std::move(logger))
{
    // Log dereferences m_logger without a check, so the constructor must leave one in place.
    if (!m_logger)
        m_logger =
            std::make_unique<UdpLogSink>(QString::fromLatin1(DefaultLogHost), DefaultLogPort);
}

CuffProfile::~CuffProfile() = default;

// The callbacks, MeId, PaId and LastTransit also survive a reset. A missing PatientSize counts as
// height 0. The height is held twice: in cm for SaveCfPwv and in metres for the path formula, so
// 176.5 becomes 1.765.
void CuffProfile::ResetProfile()
{
    AwaitFirstPressure = true;
    AwaitFactor = true;
    m_factor = 1.0;
    Restarted = false;
    FirstSampleTick = 0;
    m_pressure = 0;
    Elapsed = 0;
    HasResult = false;
    PwvDone = false;
    pulsePressure = dia = pulse = mad = arrhythmia = 0;
    ErrorCode = 0;
    InflateStartTick = FactorTick = 0;
    PwvError = 0;
    m_patientSizeCm = PatientSize ? PatientSize() : 0.0;
    PatientHeight = m_patientSizeCm / 100.0;
    Samples.clear();
    Transits.clear();
}

// The text is logged before it is decoded, so messages that turn out invalid or have an unknown
// code appear in the log too.
void CuffProfile::ParseProfileLine(int code, const QByteArray &text)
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
        if (AbiIsDeviceError(code)) {
            // An error ends the cuff's measurement just as a result does. Setting HasResult lets a
            // caller that waits for all cuffs go on when one of them failed.
            ErrorCode = code;
            HasResult = true;
        }
        break;
    }
}

void CuffProfile::ParsePwtLine(int code, const QByteArray &text)
{
    // TakeTransit writes its own log line, so this branch returns before the Log call below;
    // otherwise each transit sample would be logged twice.
    if (code == asTransit) {
        TakeTransit(text);
        return;
    }
    Log(text);
    if (code == asPressure) {
        // Pressures of this phase update the current value only. The factor and its ticks belong
        // to the inflation before it and must not change here.
        const AbiPressure pressure = DecodeAbiPressure(code, text);
        if (pressure.Valid)
            m_pressure = pressure.Pressure;
    } else if (code == asPwvDone) {
        PwvDone = true;
    }
}

int CuffProfile::ProfileSys() const
{
    return HasResult ? dia + pulsePressure : 0;
}

std::vector<double> CuffProfile::TransitTimes() const
{
    std::vector<double> times;
    times.reserve(Transits.size());
    for (const PWT &transit : Transits)
        times.push_back(transit.TransitTime);
    return times;
}

double CuffProfile::MeanPwv() const
{
    return AbiMeanPwv(TransitTimes(), PatientHeight);
}

double CuffProfile::FilteredPwv() const
{
    return AbiFilteredPwv(TransitTimes(), PatientHeight);
}

void CuffProfile::Log(const QByteArray &text)
{
    // Latin-1: every byte of a message stays visible in the log.
    m_logger->Log(QString::fromLatin1(text), 0);
}

void CuffProfile::TakePressure(int code, const QByteArray &text)
{
    const AbiPressure pressure = DecodeAbiPressure(code, text);
    if (!pressure.Valid)
        return;
    m_pressure = pressure.Pressure;
    if (code == asPressure)
        PressureSeen = true;
    // Restart has set AwaitFactor to true again through ResetProfile. Without this return the
    // second inflation would overwrite the factor that Restart preserved.
    if (Restarted)
        return;
    const qint64 now = m_ticks->TickCount();
    // The start tick is set before the factor is tested, so one message can do both. If the very
    // first pressure is already above 100, the inflation time is 0 and the factor 0.5.
    if (AwaitFirstPressure) {
        AwaitFirstPressure = false;
        InflateStartTick = now;
    }
    // The factor is the inflation time from the first pressure message to the first pressure
    // above 100 mmHg, in seconds, divided by 20, plus 0.5 (10 s give 1.0).
    if (AwaitFactor && m_pressure > 100) {
        AwaitFactor = false;
        FactorTick = now;
        // With the first message at tick 5000 and the crossing at 13000, 8 s give 0.4 + 0.5 = 0.9.
        m_factor = (double(FactorTick - InflateStartTick) / 1000.0) / 20.0 + 0.5;
    }
}

void CuffProfile::TakeOscillation(int code, const QByteArray &text)
{
    const AbiOscillation sample = DecodeAbiOscillation(code, text);
    if (!sample.Valid)
        return;
    m_pressure = sample.Pressure;
    // A sample without a positive level still updates the pressure shown, but it adds no bar and
    // does not start the time axis.
    if (sample.Level <= 0)
        return;
    // The device's interval count becomes seconds here: a count of 64 gives 1.0 s.
    double interval = sample.Interval * 15.625 / 1000.0;
    // The first sample has no predecessor, so its reported interval is dropped and the time axis
    // starts at 0. FirstSampleTick also tells the live view from when to scroll the chart.
    if (Samples.empty()) {
        FirstSampleTick = m_ticks->TickCount();
        Elapsed = 0;
        interval = 0;
    }
    Elapsed += interval;
    // The bar gets the scaled level while the vector keeps the raw one: level 40 with factor 0.9
    // draws 36 and stores 40. Storing the scaled value would apply the factor twice after loading.
    if (OnBar)
        OnBar(Elapsed, sample.Level * m_factor);
    Samples.push_back({sample.Level, interval, sample.Pressure});
}

void CuffProfile::TakeResult(const QByteArray &text)
{
    const AbiResult result = DecodeAbiResult(text);
    if (!result.Valid)
        return;
    pulsePressure = result.PulsePressure;
    dia = result.Dia;
    pulse = result.Pulse;
    mad = result.Mad;
    arrhythmia = result.Arrhythmia;
    // A valid result replaces an earlier error, whereas an invalid text has returned above and
    // leaves both fields as they were.
    HasResult = true;
    ErrorCode = 0;
}

// The device measures the cuff again; the factor of the first inflation stays.
void CuffProfile::Restart()
{
    // The factor is saved first because ResetProfile sets it to 1.0, and Restarted is set last
    // because ResetProfile clears it.
    const double factor = m_factor;
    ResetProfile();
    m_factor = factor;
    Restarted = true;
}

void CuffProfile::TakeTransit(const QByteArray &text)
{
    const AbiTransit transit = DecodeAbiTransit(text);
    // Logged once its fields are read, before the check decides.
    Log(text);
    if (!transit.Valid)
        return;
    // The device reports milliseconds and the velocity functions expect seconds: 95 becomes 0.095.
    const double seconds = transit.TransitMs / 1000.0;
    Transits.push_back({transit.ArmPressure, transit.LegPressure, seconds});
    LastTransit = seconds;
    if (Beep)
        Beep();
}

// ---- storing and loading ------------------------------------------------------------------------

namespace
{

// The cuff's columns of MEASURES, by position: systolic, diastolic, pulse, arrhythmia (arms
// only), factor, MAD, baPWV (arms only).
struct CuffColumnNames {
    const char *Sys, *Dia, *Puls, *Arrhythm, *Factor, *Mad, *BaPwv;
};

// The order of the rows must match the positions 0 to 3. A position outside that range is clamped
// to the nearest row.
const CuffColumnNames &CuffColumns(int position)
{
    static const CuffColumnNames Columns[4] = {
        {"sys_left_top", "dia_left_top", "puls_left_top", "arrhythm_left_top",
         "osz_factor_left_top", "mad_left_top", "bapwv_l"},
        {"sys_right_top", "dia_right_top", "puls_right_top", "arrhythm_right_top",
         "osz_factor_right_top", "mad_right_top", "bapwv_r"},
        {"sys_left_bottom", "dia_left_bottom", "puls_left_bottom", nullptr,
         "osz_factor_left_bottom", "mad_left_bottom", nullptr},
        {"sys_right_bottom", "dia_right_bottom", "puls_right_bottom", nullptr,
         "osz_factor_right_bottom", "mad_right_bottom", nullptr},
    };
    return Columns[qBound(0, position, 3)];
}

// Column names cannot be bound as parameters, so they are put into the text from the fixed table.
// A null name leaves out both the column and its parameter, so the caller must test the same
// pointer before binding. Matching on me_id lets the four cuffs share one row: the first inserts
// it, the others update their own columns.
QString MeasureRowSql(const CuffColumnNames &columns)
{
    QString names = QStringLiteral("me_id, pa_id, date_pre, %1, %2, %3")
                        .arg(QLatin1String(columns.Sys), QLatin1String(columns.Dia),
                             QLatin1String(columns.Puls));
    QString values = QStringLiteral(":meid, :paid, :dp, :sys, :dia, :puls");
    if (columns.Arrhythm) {
        names += QStringLiteral(", ") + QLatin1String(columns.Arrhythm);
        values += QStringLiteral(", :arr");
    }
    names +=
        QStringLiteral(", %1, %2").arg(QLatin1String(columns.Factor), QLatin1String(columns.Mad));
    values += QStringLiteral(", :of, :mad");
    if (columns.BaPwv) {
        names += QStringLiteral(", ") + QLatin1String(columns.BaPwv);
        values += QStringLiteral(", :bapwv");
    }
    return QStringLiteral("update or insert into measures (%1) values (%2) matching (me_id)")
        .arg(names, values);
}

// Firebird generators are not undone by a rollback, so a failed save leaves gaps in the ids but no
// duplicates. Returns 0 if the query yields no row.
int NextId(FbTransaction &transaction, const char *generator)
{
    FbQuery query(
        transaction,
        QStringLiteral("select gen_id(%1, 1) from rdb$database").arg(QLatin1String(generator)));
    query.execute();
    if (!query.next())
        return 0;
    return query.value(0).toInt();
}

} // namespace

QString CuffProfile::PositionCode() const
{
    return CuffPositions[size_t(qBound(0, Position, 3))];
}

void CuffProfile::SaveProfile(FbTransaction &transaction) const
{
    if (!HasResult)
        return;
    const CuffColumnNames &columns = CuffColumns(Position);
    FbQuery row(transaction, MeasureRowSql(columns));
    row.setParam(QStringLiteral("meid"), MeId);
    row.setParam(QStringLiteral("paid"), PaId);
    row.setParam(QStringLiteral("dp"), QDateTime::currentDateTime());
    row.setParam(QStringLiteral("sys"), ProfileSys());
    row.setParam(QStringLiteral("dia"), dia);
    row.setParam(QStringLiteral("puls"), pulse);
    // The column takes 0 or 1 only.
    if (columns.Arrhythm)
        row.setParam(QStringLiteral("arr"), arrhythmia != 0 ? 1 : 0);
    row.setParam(QStringLiteral("of"), m_factor);
    row.setParam(QStringLiteral("mad"), mad);
    if (columns.BaPwv)
        row.setParam(QStringLiteral("bapwv"), FilteredPwv());
    row.execute();

    const QString position = PositionCode();
    FbQuery sample(transaction, QStringLiteral("insert into osz_profiles (pr_id, me_id, pos, pl, "
                                               "pt, pr) values (:prid, :meid, :pos, :pl, :pt, "
                                               ":pr)"));
    for (const PressureSample &pressure : Samples) {
        // Ids are drawn in the order of the vector. LoadProfile sorts by pr_id and relies on this
        // to add up the intervals correctly.
        sample.setParam(QStringLiteral("prid"), NextId(transaction, "gen_profile_id"));
        sample.setParam(QStringLiteral("meid"), MeId);
        sample.setParam(QStringLiteral("pos"), position);
        sample.setParam(QStringLiteral("pl"), pressure.m_level);
        sample.setParam(QStringLiteral("pt"), pressure.m_time);
        sample.setParam(QStringLiteral("pr"), pressure.m_pressure);
        sample.execute();
    }

    FbQuery transit(transaction, QStringLiteral("insert into pwts (pwt_id, me_id, pos, pa, pl, "
                                                "pt) values (:pwtid, :meid, :pos, :pa, :pl, :pt)"));
    for (const PWT &pwt : Transits) {
        transit.setParam(QStringLiteral("pwtid"), NextId(transaction, "gen_pwt_id"));
        transit.setParam(QStringLiteral("meid"), MeId);
        transit.setParam(QStringLiteral("pos"), position);
        transit.setParam(QStringLiteral("pa"), pwt.armPressure);
        transit.setParam(QStringLiteral("pl"), pwt.legPressure);
        transit.setParam(QStringLiteral("pt"), pwt.TransitTime);
        transit.execute();
    }
}

// This is a plain update: without a row for MeId it changes nothing, so SaveProfile has to run
// first.
void CuffProfile::SaveCfPwv(FbTransaction &transaction, double pwvOther) const
{
    FbQuery query(transaction, QStringLiteral("update measures set cfpwv = :cfpwv, "
                                              "current_pa_size = :pasize where me_id = :meid"));
    query.setParam(QStringLiteral("cfpwv"), EstimateCfPwv(pwvOther, FilteredPwv()));
    query.setParam(QStringLiteral("pasize"), m_patientSizeCm);
    query.setParam(QStringLiteral("meid"), MeId);
    query.execute();
}

void CuffProfile::LoadProfile(FbTransaction &transaction, int meId)
{
    // The reset comes before the test for 0, so that case leaves an empty profile instead of the
    // previous one. Loading does not set HasResult, and ProfileSys therefore stays 0.
    ResetProfile();
    if (meId == 0)
        return;
    MeId = meId;
    const CuffColumnNames &columns = CuffColumns(Position);
    FbQuery factor(transaction,
                   QStringLiteral("select %1, %2 from measures where me_id = :meid")
                       .arg(QLatin1String(columns.Factor), QLatin1String(columns.Mad)));
    factor.setParam(QStringLiteral("meid"), meId);
    factor.execute();
    if (factor.next()) {
        // A null would convert to 0 and flatten all bars, so 1.0 stands in for it.
        m_factor = factor.value(0).isNull() ? 1.0 : factor.value(0).toDouble();
        mad = factor.value(1).toInt();
    }
    factor.close();

    FbQuery samples(transaction, QStringLiteral("select pl, pt, pr from osz_profiles where me_id "
                                                "= :meid and pos = :pos order by pr_id"));
    samples.setParam(QStringLiteral("meid"), meId);
    samples.setParam(QStringLiteral("pos"), PositionCode());
    samples.execute();
    double t = 0;
    while (samples.next()) {
        const int level = samples.value(0).toInt();
        // The stored intervals are summed up: 0, 0.8 and 0.9 become the times 0, 0.8 and 1.7.
        t += samples.value(1).toDouble();
        if (OnBar)
            OnBar(t, level * m_factor);
        Samples.push_back({level, t, samples.value(2).toInt()});
    }
}
