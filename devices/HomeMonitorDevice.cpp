#include "HomeMonitorDevice.h"

#include "DeviceSession.h"

#include "ByteChannel.h"
#include "DataModule.h"
#include "ManualReadings.h"
#include "PressStartKeyDialog.h"
#include "ProgramSupport.h"
#include "Translation.h"

#include <QApplication>
#include <QComboBox>

#include <algorithm>
#include <tuple>

std::unique_ptr<HomeMonitorDevice> DevVelun;

const std::array<QByteArray, VelunModelCount> VelunModelCodes = {
    QByteArray("KX4139"), QByteArray("KY2960"), QByteArray("KY7285")};
const std::array<QString, VelunModelCount> VelunDeviceChars = {
    QStringLiteral("C"), QStringLiteral("U"), QStringLiteral("L")};
const std::array<QString, VelunModelCount> VelunModelNames = {
    QStringLiteral("velun PC"), QStringLiteral("Corvane PC3"), QStringLiteral("Corvane PC2")};

const std::array<QString, TimeScopeCount> TimeScopeCodes = {
    QStringLiteral("AU"), QStringLiteral("DY"), QStringLiteral("WK"),
    QStringLiteral("MN"), QStringLiteral("QT"), QStringLiteral("YR")};

int ModelIndexOfCode(const QByteArray &code)
{
    for (int i = 0; i < VelunModelCount; ++i) {
        if (code.compare(VelunModelCodes.at(i), Qt::CaseInsensitive) == 0)
            return i;
    }
    return 0;
}

int ModelIndexOfDeviceChar(const QString &ch)
{
    for (int i = 0; i < VelunModelCount; ++i) {
        if (ch == VelunDeviceChars.at(i))
            return i;
    }
    return 0;
}

const std::array<const QString *, TimeScopeCount> TimeScopeNames = {
    &strStr10, &strStr11, &strStr12, &strStr13, &strStr14, &strStr15};

void FillTimeScopeNames(QComboBox *list)
{
    for (int i = 0; i < TimeScopeCount; ++i)
        list->addItem(*TimeScopeNames.at(i), i);
}

int TimeScopeIndex(const QString &code)
{
    for (int i = 0; i < TimeScopeCount; ++i) {
        if (code == TimeScopeCodes.at(i))
            return i;
    }
    return 0;
}

// ---- wire level ---------------------------------------------------------------------------------

namespace VelunWire
{

namespace
{

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Two hex digits at the 1-based position; -1 when they are not hex digits.
int HexPair(const QByteArray &record, int pos)
{
    const int high = HexDigit(record.at(pos - 1));
    const int low = HexDigit(record.at(pos));
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// A field the program reads as a number: hex, 0 when it is none.
int HexField(const QByteArray &record, int pos)
{
    const int value = HexPair(record, pos);
    return value < 0 ? 0 : value;
}

// A record's month, day and time as sent: the monitor keeps no year.
struct RecordTime {
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;

    std::tuple<int, int, int, int> Key() const { return std::make_tuple(Month, Day, Hour, Minute); }
    // Whether the fields name a moment of some year (29 February counts: it has leap years).
    bool Exists() const
    {
        return QDate(2000, Month, Day).isValid() && QTime(Hour, Minute).isValid();
    }
};

// The year of the newest reading: the latest in which it lies at most one day after now, so that
// a monitor clock running minutes or hours ahead of the computer's keeps the current year (and
// crosses into the new one with it at New Year).
int YearOfNewest(const RecordTime &time, const QDateTime &now)
{
    const QDateTime limit = now.addDays(1);
    const RecordTime latest{limit.date().month(), limit.date().day(), limit.time().hour(),
                            limit.time().minute()};
    return time.Key() > latest.Key() ? limit.date().year() - 1 : limit.date().year();
}

// Years for the records, oldest first, decided from the newest end: each earlier reading takes
// the year of the one after it, or the year before when its month, day and time come later in
// the year than those of the one after it. Records whose fields name no moment keep year 0.
QVector<int> YearsOfRecords(const QVector<RecordTime> &times, const QDateTime &now)
{
    QVector<int> years(times.size(), 0);
    const RecordTime *next = nullptr;
    int nextYear = 0;
    for (int i = int(times.size()) - 1; i >= 0; --i) {
        const RecordTime &time = times.at(i);
        if (!time.Exists())
            continue;
        if (!next)
            nextYear = YearOfNewest(time, now);
        else if (time.Key() > next->Key())
            --nextYear;
        years[i] = nextYear;
        next = &time;
    }
    return years;
}

} // namespace

QByteArray Request()
{
    return QByteArray("\x02"
                      "CPC"
                      "\x03");
}

QByteArray Trailer(int model)
{
    return VelunModelCodes.at(model) + "  21";
}

int TrailerModel(const QByteArray &buffer)
{
    for (int i = 0; i < VelunModelCount; ++i) {
        if (buffer.endsWith(Trailer(i)))
            return i;
    }
    return -1;
}

int RecordChecksum(const QByteArray &record)
{
    int checksum = 0;
    for (int pos = 11; pos <= 30 && pos <= record.size(); ++pos)
        checksum ^= static_cast<quint8>(record.at(pos - 1));
    return checksum;
}

QVector<MonitorReading> DecodeRecords(const QByteArray &buffer, const QDateTime &now, int *undated)
{
    QVector<MonitorReading> records;
    QVector<RecordTime> times;
    const int count = int(buffer.size()) / RecordLength;
    for (int i = 0; i < count; ++i) {
        const QByteArray record = buffer.mid(i * RecordLength, RecordLength);
        const int checksum = HexPair(record, 31);
        if (checksum != RecordChecksum(record))
            continue;
        MonitorReading reading;
        reading.Checksum = checksum;
        reading.Dia = HexField(record, 13);
        reading.Sys = reading.Dia + HexField(record, 11);
        reading.Pulse = HexField(record, 15);
        reading.Error = HexField(record, 17);
        reading.Ihb = HexField(record, 19);
        records.append(reading);
        times.append({HexField(record, 23), HexField(record, 25), HexField(record, 27),
                      HexField(record, 29)});
    }
    const QVector<int> years = YearsOfRecords(times, now);
    QVector<MonitorReading> readings;
    int withoutDate = 0;
    for (int i = 0; i < records.size(); ++i) {
        const RecordTime &time = times.at(i);
        const QDate date(years.at(i), time.Month, time.Day);
        if (!time.Exists() || !date.isValid()) {
            ++withoutDate; // one impossible date must not cost the other readings
            continue;
        }
        records[i].DateTime = QDateTime(date, QTime(time.Hour, time.Minute));
        readings.append(records.at(i));
    }
    if (undated)
        *undated = withoutDate;
    return readings;
}

} // namespace VelunWire

// ---- the device object --------------------------------------------------------------------------

namespace
{

// Closes the channel when the transfer ends, also when the line failed.
class ChannelCloser
{
public:
    explicit ChannelCloser(ByteChannel &channel) : m_channel(channel) {}
    ~ChannelCloser()
    {
        try {
            m_channel.Close();
        } catch (...) {
            // a line that already failed raises its own error; closing adds nothing to it
        }
    }

private:
    ByteChannel &m_channel;
};

class BusyCursor
{
public:
    BusyCursor() { BeginWait(); }
    ~BusyCursor() { Release(); }
    void Release()
    {
        if (m_active)
            EndWait();
        m_active = false;
    }

private:
    bool m_active = true;
};

} // namespace

HomeMonitorDevice::HomeMonitorDevice() : m_now([] { return QDateTime::currentDateTime(); }) {}

HomeMonitorDevice::~HomeMonitorDevice() = default;

void HomeMonitorDevice::SetNow(NowFunc now)
{
    m_now = now ? std::move(now) : NowFunc([] { return QDateTime::currentDateTime(); });
}

bool HomeMonitorDevice::ReadData()
{
    if (!Channel)
        return false;
    Channel->Log(QStringLiteral("Read Data: Before Connect"), LogInfo);
    if (!Channel->Connected()) {
        Channel->Log(QStringLiteral("Read Data: Not Connected"), LogInfo);
        return false;
    }
    ChannelCloser closer(*Channel);
    BusyCursor waitCursor;
    Buffer.clear();

    // Modal and owned by the main window, so that no second transfer can start and the device
    // object cannot be freed while the transfer runs.
    PressStartKeyDialog form(MainFormWidget(), DMMain ? DMMain->siLangDispatcher : nullptr);
    DeviceSession session(&form);
    QObject::connect(&form, &PressStartKeyDialog::CancelClicked, &session, &DeviceSession::Cancel);
    QObject::connect(&session, &DeviceSession::Progress, &form, [&form](int secondsLeft) {
        if (secondsLeft < 0)
            form.ShowReadingData();
        else
            form.ShowSecondsLeft(secondsLeft);
    });
    form.show();
    bool timedOut = false;
    session.Start([this, &timedOut](DeviceSession &worker) {
        SessionTicks ticks(worker, *Channel);
        Channel->SendText(VelunWire::Request());
        timedOut = CollectData(worker);
    });
    const bool completed = session.Await(&form);
    waitCursor.Release();

    Undated = 0;
    if (!completed || timedOut) {
        measures.clear();
    } else {
        m_model = quint8(ModelIndexOfCode(Buffer.right(VelunWire::TrailerLength).left(6)));
        measures = VelunWire::DecodeRecords(Buffer, m_now(), &Undated);
        QApplication::beep();
        if (Undated > 0 && MsgBox)
            MsgBox(form.UndatedReadingsText(Undated), MB_ICONWARNING, MainFormWidget());
    }
    return completed;
}

bool HomeMonitorDevice::CollectData(DeviceSession &session)
{
    constexpr int CountDownSeconds = 6;
    TickSource &ticks = Channel->Ticks();
    const qint64 start = ticks.TickCount();
    qint64 lastData = start;
    bool dataArrived = false;
    int shown = CountDownSeconds + 1; // nothing shown yet
    for (;;) {
        session.ThrowIfCancelled();
        const QByteArray chunk = Channel->Receive();
        const qint64 now = ticks.TickCount();
        if (!chunk.isEmpty()) {
            lastData = now;
            dataArrived = true;
            Buffer += chunk;
        }
        if (now - lastData >= SilenceLimitMs)
            return true;
        // The window hears of a change only, not of every turn of the loop.
        const int progress =
            dataArrived ? -1 : int(std::max<qint64>(0, CountDownSeconds - (now - start) / 1000));
        if (progress != shown) {
            shown = progress;
            session.ReportProgress(progress, QString());
        }
        if (VelunWire::TrailerModel(Buffer) >= 0)
            return false;
        if (chunk.isEmpty())
            ticks.Sleep(PollStepMs);
    }
}

// ---- the read-out as a period -------------------------------------------------------------------

namespace
{

const QDateTime NoFirstReading(QDate(2990, 1, 1), QTime(0, 0));
const QDateTime NoLastReading(QDate(1990, 1, 1), QTime(0, 0));
const QTime MorningStart(0, 0);
const QTime AfternoonStart(12, 0);

// The values every stored reading of the monitor shares; remarks and night flag are the
// caller's.
StoredReading StoredValues(const MonitorReading &measure)
{
    StoredReading reading;
    reading.Sys = measure.Sys;
    reading.Dia = measure.Dia;
    reading.Pulse = measure.Pulse;
    reading.Map = MeanArterialPressure(measure.Sys, measure.Dia);
    reading.Ihb = IhbFlag(measure.Ihb);
    reading.DateTime = measure.DateTime;
    if (measure.Error != 0) {
        reading.Exclude = 1;
        reading.Remarks = QStringLiteral("Error ") + QString::number(measure.Error);
    }
    return reading;
}

int SelectedPatientId()
{
    if (!DMMain || !DMMain->QryPatients || !DMMain->QryPatients->HasCurrentRow())
        return 0;
    return DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID"));
}

} // namespace

QDateTime HomeMonitorDevice::FirstMeasurementTime() const
{
    QDateTime first = NoFirstReading;
    for (const MonitorReading &reading : measures)
        first = std::min(first, reading.DateTime);
    return first;
}

QDateTime HomeMonitorDevice::LastMeasurementTime() const
{
    QDateTime last = NoLastReading;
    for (const MonitorReading &reading : measures)
        last = std::max(last, reading.DateTime);
    return last;
}

StoredPeriod HomeMonitorDevice::PeriodToStore(int patientId) const
{
    StoredPeriod period;
    period.PatientId = patientId;
    period.StartDate = FirstMeasurementTime();
    period.EndDate = LastMeasurementTime();
    period.Device = VelunDeviceChars.at(std::min<size_t>(m_model, VelunModelCount - 1));
    period.DayStart = MorningStart;
    period.NightStart = AfternoonStart;
    return period;
}

QVector<StoredReading> HomeMonitorDevice::ReadingsToStore() const
{
    QVector<StoredReading> readings;
    readings.reserve(measures.size());
    for (const MonitorReading &measure : measures) {
        StoredReading reading = StoredValues(measure);
        reading.NightFlag = NightFlagRuleB(measure.DateTime) ? 1 : 0;
        if (measure.Error == 0 && measure.Ihb > 0)
            reading.Remarks = QStringLiteral("Arrhythmie");
        readings.append(reading);
    }
    return readings;
}

QVector<StoredReading> HomeMonitorDevice::ReadingsToMerge() const
{
    QVector<StoredReading> readings;
    readings.reserve(measures.size());
    for (const MonitorReading &measure : measures)
        readings.append(StoredValues(measure));
    return readings;
}

int HomeMonitorDevice::SaveToDatabase(FbDatabase &connection)
{
    return SaveToDatabase(connection, SelectedPatientId());
}

int HomeMonitorDevice::SaveToDatabase(FbDatabase &connection, int patientId)
{
    m_storeError.reset();
    if (measures.isEmpty())
        return 0;
    PeriodStore store(connection);
    const int peId = store.StoreNewPeriod(PeriodToStore(patientId), ReadingsToStore());
    m_storeError = store.LastError();
    return peId;
}

bool HomeMonitorDevice::MergeIntoPeriod(FbDatabase &connection, int peId)
{
    m_storeError.reset();
    if (measures.isEmpty())
        return true;
    PeriodStore store(connection);
    const bool merged = store.MergeIntoPeriod(peId, ReadingsToMerge());
    m_storeError = store.LastError();
    return merged;
}
