// Home blood-pressure monitors of the Velun and Corvane families: the start request, the
// fixed-length text records they send after their START/STOP key was pressed, the model codes of
// their trailers, and the time scopes of the home-monitor profile views.
#pragma once

#include "ByteChannel.h"
#include "FbError.h"
#include "PeriodStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class FbDatabase;
class QComboBox;
class DeviceSession;
class PressStartKeyDialog;

struct MonitorReading {
    qint32 Sys = 0;
    qint32 Dia = 0;
    qint32 Pulse = 0;
    qint32 Error = 0; // 0 = valid reading
    qint32 Ihb = 0;
    QDateTime DateTime;
    qint32 Checksum = 0; // the record's checksum as sent
};

// The three models, by model index.
constexpr int VelunModelCount = 3;
extern const std::array<QByteArray, VelunModelCount> VelunModelCodes; // "KX4139", ...
extern const std::array<QString, VelunModelCount> VelunDeviceChars;   // periods.device
extern const std::array<QString, VelunModelCount> VelunModelNames;

// Index of a 6-character model code, compared without regard to case; 0 when unknown.
int ModelIndexOfCode(const QByteArray &code);
// Index of a periods.device character; 0 when unknown.
int ModelIndexOfDeviceChar(const QString &ch);

// Time scopes of the home-monitor profile views, by index.
constexpr int TimeScopeCount = 6;
extern const std::array<QString, TimeScopeCount> TimeScopeCodes; // "AU", "DY", ...
// The data module's translated names: "Auto", "Tag", "Woche", "Monat", "Quartal", "Jahr".
extern const std::array<const QString *, TimeScopeCount> TimeScopeNames;
// Adds the six names with their index as item data.
void FillTimeScopeNames(QComboBox *list);
// Index of a time-scope code; 0 when the code is not in the table.
int TimeScopeIndex(const QString &code);

// The byte level of the monitors' transfer, free of any channel.
namespace VelunWire
{

constexpr int RecordLength = 32;
constexpr int TrailerLength = 10;

// STX "CPC" ETX.
QByteArray Request();
// The model code, two blanks and "21".
QByteArray Trailer(int model);
// Model index of the trailer the buffer ends with; -1 when it ends with none.
int TrailerModel(const QByteArray &buffer);
// Exclusive-or of the character codes at positions 11 to 30 (1-based) of a record.
int RecordChecksum(const QByteArray &record);

// The readings of the records in the buffer, in receiving order (oldest first). A record whose
// checksum does not match is left out. The records carry no year: the newest reading is from
// the latest year in which it lies at most one day after now (a monitor clock somewhat ahead is
// no reason for another year); walking back from it, each reading has the year of the one after
// it, or the year before when its month, day and time come later in the year. A reading whose
// date does not exist in the year it gets (29 February) or whose fields name no date cannot be
// dated: it is left out and counted in undated, so that the user can be told.
QVector<MonitorReading> DecodeRecords(const QByteArray &buffer, const QDateTime &now,
                                      int *undated = nullptr);

} // namespace VelunWire

class HomeMonitorDevice
{
public:
    using Measures = QVector<MonitorReading>;
    using NowFunc = std::function<QDateTime()>;

    // The transfer ends when the monitor was silent this long (before or between its data).
    static constexpr int SilenceLimitMs = 6000;
    // Idle step of the transfer loop when the channel has nothing.
    static constexpr int PollStepMs = 5;

    HomeMonitorDevice();
    ~HomeMonitorDevice();
    HomeMonitorDevice(const HomeMonitorDevice &) = delete;
    HomeMonitorDevice &operator=(const HomeMonitorDevice &) = delete;

    // The transfer: asks for the data, shows the start-key window until the monitor has sent its
    // trailer, was silent for 6 s or the user cancelled, decodes the records and closes the
    // channel. The line is served on a worker thread while the window stays alive. False when the
    // user cancelled or the channel was not open, else True (also when nothing arrived).
    // Serial-line failures raise SerialPortError.
    bool ReadData();

    static int RecordChecksum(const QByteArray &record)
    {
        return VelunWire::RecordChecksum(record);
    }

    // The calendar the year of the readings is taken from (the system's local time unless set).
    void SetNow(NowFunc now);

    // ---- the read-out as a period ----
    // The earliest / latest time among all readings; 1 January 2990 / 1 January 1990 when there
    // is none.
    QDateTime FirstMeasurementTime() const;
    QDateTime LastMeasurementTime() const;
    // The new period SaveToDatabase writes: the patient, the first and last reading time, the
    // device character of m_model, morning from 00:00 and afternoon from 12:00.
    StoredPeriod PeriodToStore(int patientId) const;
    // The readings of a new period: MAP, the ihb flag, the night flag by rule B; a failed reading
    // is excluded with the remark "Error " and its number, an irregular heartbeat gets
    // "Arrhythmie".
    QVector<StoredReading> ReadingsToStore() const;
    // The readings merged into an existing period: as above, but an irregular heartbeat gets no
    // remark; the night flags follow the period's own day and night start (set by the store).
    QVector<StoredReading> ReadingsToMerge() const;
    // A new period with all readings for the patient selected in DMMain->QryPatients (or the
    // given one), in one transaction of its own on the connection. The new pe_id; 0 when nothing
    // was stored: no readings (LastStoreError empty) or a failed store (rolled back;
    // LastStoreError holds the database's error).
    int SaveToDatabase(FbDatabase &connection);
    int SaveToDatabase(FbDatabase &connection, int patientId);
    // Adds the readings to the period, replacing a reading of the period at the same time, in one
    // transaction of its own; the period gets its new start and end. False when the merge failed
    // and the period was left as it was (LastStoreError holds the error); true also without
    // readings.
    bool MergeIntoPeriod(FbDatabase &connection, int peId);
    const std::optional<FbError> &LastStoreError() const { return m_storeError; }

    quint8 Usb = 0;                       // 1: Channel is an FTDI port, 0: a serial port
    QString Serial;                       // USB serial number of the port setting
    QByteArray Buffer;                    // everything received in the last transfer
    quint8 m_model = 0;                   // model index of the last successful transfer
    int Undated = 0;                      // readings of the last transfer that could not be dated
    Measures measures;                    // readings of the last transfer
    std::unique_ptr<ByteChannel> Channel; // given by the page controller, opened per transfer

private:
    // The receive loop, on the session's worker: true when it ended because the monitor fell
    // silent. Reports the seconds left before data come, then -1 once they arrive.
    bool CollectData(DeviceSession &session);

    NowFunc m_now;
    std::optional<FbError> m_storeError; // why the last store or merge failed
};

// The home-monitor object of the home page, made by its controller.
extern std::unique_ptr<HomeMonitorDevice> DevVelun;
