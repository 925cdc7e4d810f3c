// Shared helpers of the main-window tests: one program start per test on a fresh database, with
// private settings stores, lock folder and program folder, and frames that record what the main
// window asks of them.
#pragma once

#include "DataModule.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "GuardedTabWidget.h"
#include "MainPages.h"
#include "MainWindow.h"
#include "MsgBoxHook.h"
#include "PagePlaceholders.h"
#include "ProgramStart.h"
#include "ProgramSupport.h"
#include "SettingsStores.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QDir>
#include <QLineSeries>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

#include <memory>
#include <vector>

// One window message as a frame received it.
struct Received {
    QEvent::Type Type;
    qintptr WParam;
    QObject *LParam;
    // Kept per message so that a test can tell whether the query had already moved when the
    // message came, even if it moves again later.
    int PatientRowAtReceipt; // DMMain->QryPatients' current row when the message arrived
};

// Every frame of the recording factory keeps its messages here, in arrival order.
struct PageLog {
    std::vector<std::pair<QString, Received>> Messages; // frame name, message
    std::vector<QString> Calls;                         // "ShowStatistics 12", ...

    // Returns copies in arrival order, matched on the exact object name, so a later clearing of
    // the log leaves the result intact. A name without messages gives an empty vector.
    std::vector<Received> Of(const QString &frame) const
    {
        std::vector<Received> result;
        for (const auto &entry : Messages)
            if (entry.first == frame)
                result.push_back(entry.second);
        return result;
    }
};

// Common end of the frames' WindowMessage overrides. They call nothing else, so a recorded message
// goes no further than the log.
inline void Record(PageLog &log, const QWidget &frame, const AppEvent &message)
{
    // The row is read now because the query can move before the test looks. -2 marks a message
    // that came while there was no data module or no patients' query.
    const int row = DMMain && DMMain->QryPatients ? DMMain->QryPatients->CurrentRow() : -2;
    // The object pointer is stored raw and does not follow the object's lifetime: compare it, but
    // do not dereference it unless the object is known to be alive.
    log.Messages.push_back(
        {frame.objectName(), {message.type(), message.WParam, message.LParam.data(), row}});
}

// Like the other recording frames it keeps only a reference to the log, so the log must outlive
// the frame.
class Test8617Edit : public AmbulatoryPagePlaceholder
{
public:
    Test8617Edit(QWidget *parent, PageLog &log) : AmbulatoryPagePlaceholder(parent), m_log(log) {}
    int ReadRecorderPatientId() override
    {
        m_log.Calls.push_back(QStringLiteral("ReadRecorderPatientId"));
        return RecorderPatientId;
    }
    // The answer ReadRecorderPatientId() gives; a test sets it before the action that asks for it.
    // It stays -1 otherwise.
    int RecorderPatientId = -1;

protected:
    void WindowMessage(const AppEvent &message) override { Record(m_log, *this, message); }

private:
    PageLog &m_log;
};

class TestVelunEdit : public HomeMonitorPagePlaceholder
{
public:
    TestVelunEdit(QWidget *parent, PageLog &log) : HomeMonitorPagePlaceholder(parent), m_log(log) {}

protected:
    void WindowMessage(const AppEvent &message) override { Record(m_log, *this, message); }

private:
    PageLog &m_log;
};

// Serves both profile factory methods, for the 8617 and the Vuq profiles, so entries of different
// profile frames can be told apart only by their object names.
class TestProfile : public ProfilePlaceholder
{
public:
    TestProfile(QWidget *parent, PageLog &log) : ProfilePlaceholder(parent), m_log(log) {}
    void ClearCursorLabels() override
    {
        // The object name is read at the time of the call, so it must be set by then for the entry
        // to show which profile was cleared.
        m_log.Calls.push_back(QStringLiteral("ClearCursorLabels ") + objectName());
    }

protected:
    void WindowMessage(const AppEvent &message) override { Record(m_log, *this, message); }

private:
    PageLog &m_log;
};

class Test8617Statistics : public AmbulatoryStatisticsPage
{
public:
    Test8617Statistics(QWidget *parent, PageLog &log) : AmbulatoryStatisticsPage(parent), m_log(log)
    {
    }
    void ShowStatistics(int periodId) override
    {
        m_log.Calls.push_back(QStringLiteral("ShowStatistics %1").arg(periodId));
    }

private:
    PageLog &m_log;
};

class TestVuqStatistics : public HomeStatisticsPage
{
public:
    TestVuqStatistics(QWidget *parent, PageLog &log) : HomeStatisticsPage(parent), m_log(log) {}
    void ShowStatistics(int periodId, bool partial, const QDate &from, const QDate &to) override
    {
        // Period 7, partial, 1 to 31 January 2024 gives "ShowStatistics 7 1 2024-01-01
        // 2024-01-31". An invalid date turns into an empty string, so with two of them and partial
        // false the entry is "ShowStatistics 7 0" followed by two spaces.
        m_log.Calls.push_back(QStringLiteral("ShowStatistics %1 %2 %3 %4")
                                  .arg(periodId)
                                  .arg(partial ? 1 : 0)
                                  .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate)));
    }

private:
    PageLog &m_log;
};

class TestMeasList : public MeasListPage
{
public:
    TestMeasList(QWidget *parent, PageLog &log) : MeasListPage(parent), m_log(log) {}
    void MeasuresDataChange() override
    {
        m_log.Calls.push_back(QStringLiteral("MeasuresDataChange"));
    }

protected:
    void WindowMessage(const AppEvent &message) override { Record(m_log, *this, message); }

private:
    PageLog &m_log;
};

class TestLiveMeas : public LiveMeasPage
{
public:
    TestLiveMeas(QWidget *parent, PageLog &log) : LiveMeasPage(parent), m_log(log) {}
    void PrepareMeasurement(int kind) override
    {
        m_log.Calls.push_back(QStringLiteral("PrepareMeasurement %1").arg(kind));
    }

private:
    PageLog &m_log;
};

// Hands out the recording frames in place of the program's own. Each new frame gets the given
// parent, and all of them write to the one log, which keeps the order of calls across frames.
class RecordingPages : public MainPageFactory
{
public:
    explicit RecordingPages(PageLog &log, bool withLiveMeasurement = false)
        : m_log(log), m_withLive(withLiveMeasurement)
    {
    }
    MeasListPage *CreateFraMeas(QWidget *parent) override
    {
        return new TestMeasList(parent, m_log);
    }
    AmbulatoryEditPage *CreateFra8617Edit(QWidget *parent) override
    {
        return new Test8617Edit(parent, m_log);
    }
    // The kind is ignored: each profile gets the same class.
    ProfilePage *CreateFra8617Profile(ProfileKind, QWidget *parent) override
    {
        return new TestProfile(parent, m_log);
    }
    AmbulatoryStatisticsPage *CreateFra8617Statistics(QWidget *parent) override
    {
        return new Test8617Statistics(parent, m_log);
    }
    HomeMonitorEditPage *CreateFraVelunEdit(QWidget *parent) override
    {
        return new TestVelunEdit(parent, m_log);
    }
    HomeProfilePage *CreateFraVuqProfile(ProfileKind, QWidget *parent) override
    {
        return new TestProfile(parent, m_log);
    }
    HomeStatisticsPage *CreateFraVuqStatistics(QWidget *parent) override
    {
        return new TestVuqStatistics(parent, m_log);
    }
    LiveMeasPage *CreateFraViewMeas(QWidget *parent) override
    {
        // Without the flag there is no live page at all, which lets a test run the main window
        // with a null frame here.
        return m_withLive ? new TestLiveMeas(parent, m_log) : nullptr;
    }

private:
    PageLog &m_log;
    bool m_withLive;
};

// Runs a statement on its own transaction of the test's own attachment and commits it.
inline void Exec(FbDatabase &db, const QString &sql, const QVariantMap &params = {})
{
    // The commit matters: the program works on another attachment and could not see the rows of an
    // uncommitted transaction.
    FbTransaction tr(db);
    FbQuery q(tr, sql);
    // Parameters are bound by name, so the map's alphabetical order is harmless. The keys are
    // written without the colon, and an empty map binds nothing.
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.setParam(it.key(), it.value());
    q.execute();
    tr.commit();
}

// Reads one value in a new read-committed transaction per call, so it sees what the program has
// committed up to that moment. It changes nothing and therefore does not commit.
inline QVariant Value(FbDatabase &db, const QString &sql)
{
    FbTransaction tr(db, FbIsolation::ReadCommitted);
    return FbSelectValue(tr, sql);
}

// The folders and stores of one program start, and its end.
class MainEnvironment
{
public:
    MainEnvironment()
    {
        // Closing the main window must not end anything but the window in a test program.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        QDir().mkpath(ProgramFolder());
    }

    ~MainEnvironment()
    {
        // The program ends first, while its settings stores and the temporary folder still exist;
        // the folder goes only with the members, after this body.
        EndOstrelQZ();
        // Stores of the next test are made by the next start.
        delete RegSettings;
        // The pointers are global, so they are reset to keep the next test from meeting a deleted
        // store. Deleting a null pointer does nothing, so a store that was never made needs no
        // check.
        RegSettings = nullptr;
        delete IniSettings;
        IniSettings = nullptr;
    }

    QString ProgramFolder() const { return Dir.filePath(QStringLiteral("program")); }
    QString LockFolder() const { return Dir.filePath(QStringLiteral("lock")); }
    QString UserFolder() const { return Dir.filePath(QStringLiteral("user")); }

    // Puts every path except the database under the temporary folder. The result holds callbacks
    // that capture this object, so it must not be used after the environment is gone.
    ProgramStartOptions Options(const QString &database,
                                const QStringList &arguments = {QStringLiteral("OstrelQZ"),
                                                                QStringLiteral("-ns")})
    {
        ProgramStartOptions options;
        options.Arguments = arguments;
        options.ProgramFolder = ProgramFolder();
        // Records the requested milliseconds instead of waiting, which keeps tests fast and lets
        // them check the pauses.
        options.Pause = [this](int msec) { Pauses.push_back(msec); };
        options.IniFileName = Dir.filePath(QStringLiteral("ostrelqz.ini"));
        options.MachineRootFolder = Dir.filePath(QStringLiteral("machine"));
        options.UserRootFolder = UserFolder();
        options.Database.LocalDatabasePath = database;
        options.Database.InstanceLockFolder = LockFolder();
        options.Database.SecretKeyFile = Dir.filePath(QStringLiteral("key/secret.key"));
        // Log must be set before this call, or the page factory stays at its default. WithLive is
        // read later, when the factory is made.
        if (Log)
            options.Pages = [this] { return std::make_unique<RecordingPages>(*Log, WithLive); };
        return options;
    }

    // A per-user value written before the start (the store the start will open).
    void PresetUserValue(const QString &key, int value)
    {
        // Uses the same user folder as Options(), which is how the program finds the value. The
        // store is local, so it is closed before the start opens its own.
        RegistrySettingsStore store(QStringLiteral("Software/Dral/OstrelQZ"), 1, UserFolder());
        store.WriteInteger(key, value);
    }

    // The modules, then the test's message-box hook, then the data module and the main window.
    MainWindow *Start(const QString &database, MsgBoxHook *&boxes,
                      const QStringList &arguments = {QStringLiteral("OstrelQZ"),
                                                      QStringLiteral("-ns")})
    {
        // One options object serves both steps, so modules and forms work with the same paths and
        // callbacks.
        const ProgramStartOptions options = Options(database, arguments);
        StartProgramModules(options);
        // The hook must exist before the forms are created, so that message boxes shown during
        // their creation reach it. The caller's pointer is set at once but does not own the hook;
        // it is valid until the next Start() or the end of this object.
        Boxes = std::make_unique<MsgBoxHook>();
        boxes = Boxes.get();
        return CreateProgramForms(options);
    }

    // Declared first and so destroyed last: the folder is removed after the other members are
    // gone.
    QTemporaryDir Dir;
    std::vector<int> Pauses;
    PageLog *Log = nullptr; // set to record the frames
    bool WithLive = false;
    std::unique_ptr<MsgBoxHook> Boxes;
};

// Lets posted messages arrive.
inline void DeliverPosted()
{
    // Handling one message can post another, so a single pass may not be enough. The fixed count
    // also ends the loop if messages keep being posted.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// One start on a fresh database with recording frames.
class MainWindowTest : public ::testing::Test
{
protected:
    // Must happen before Start(), because the frame accessors below rely on the recording factory
    // being in use.
    void SetUp() override { Env.Log = &Log; }

    // Patients 1 ("1001", Meier, born 1950-02-03, 175 cm) and 2 ("1002", Schulz, no birth date).
    void AddPatients()
    {
        Exec(Temp.db(), QStringLiteral("insert into patients (pa_id, pa_no, name, prename, "
                                       "date_of_birth, pa_size) values (1, '1001', 'Meier', "
                                       "'Anna', '1950-02-03', 175)"));
        Exec(Temp.db(), QStringLiteral("insert into patients (pa_id, pa_no, name) values (2, "
                                       "'1002', 'Schulz')"));
    }

    // The times are ISO text such as "2024-03-01T08:00:00"; text that does not parse becomes an
    // invalid date-time without any failure here.
    void AddPeriod(int peId, int paId, const QString &device, const QString &start,
                   const QString &end)
    {
        Exec(Temp.db(),
             QStringLiteral("insert into periods (pe_id, pa_id, start_date, end_date, device) "
                            "values (:pe, :pa, :s, :e, :d)"),
             {{QStringLiteral("pe"), peId},
              {QStringLiteral("pa"), paId},
              {QStringLiteral("s"), QDateTime::fromString(start, Qt::ISODate)},
              {QStringLiteral("e"), QDateTime::fromString(end, Qt::ISODate)},
              {QStringLiteral("d"), device}});
    }

    // The date comes from the database's clock, so a test cannot expect a fixed value in it.
    void AddMeasure(int meId, int paId, const QVariant &size)
    {
        Exec(Temp.db(),
             QStringLiteral("insert into measures (me_id, pa_id, date_pre, current_pa_size) "
                            "values (:me, :pa, current_timestamp, :size)"),
             {{QStringLiteral("me"), meId},
              {QStringLiteral("pa"), paId},
              {QStringLiteral("size"), size}});
    }

    // Rows the program should find at its start must be added before this call. A negative value
    // leaves the setting unwritten, while 0 is written like any other number.
    MainWindow *Start(int apps = -1)
    {
        if (apps >= 0)
            Env.PresetUserValue(QStringLiteral("Misc\rApps\r2"), apps);
        Window = Env.Start(Temp.path(), Boxes);
        // An ASSERT cannot be used in a function that returns a value, so the test goes on after a
        // failure and the caller may receive null.
        EXPECT_NE(Window, nullptr);
        // Messages posted by the start are delivered first and then dropped with its calls, so the
        // log holds only what the test itself causes. Env.Pauses is not cleared.
        DeliverPosted();
        Log.Messages.clear();
        Log.Calls.clear();
        return Window;
    }

    // A click on the tab as the user makes it.
    void ClickTab(int index)
    {
        // Start() must have succeeded. A failed ASSERT below leaves only this method, and the
        // calling test continues.
        auto *bar = Window->PgcMain->findChild<QTabBar *>();
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->isTabVisible(index)) << index;
        // A real mouse click runs the tab bar's own event handling, which setCurrentIndex() would
        // bypass. tabRect() is in the bar's coordinates, as mouseClick() expects.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }

    int Page() const { return Window->PgcMain->currentIndex(); }

    // The casts here are unchecked and hold only for frames made by RecordingPages, which SetUp()
    // arranges.
    Test8617Edit *Recorder() const { return static_cast<Test8617Edit *>(Window->Fra8617Edit); }
    TestVelunEdit *Home() const { return static_cast<TestVelunEdit *>(Window->FraVelunEdit); }
    TestProfile *Profile(ProfilePage *view) const { return static_cast<TestProfile *>(view); }

    // The order of these members matters: Env is destroyed before Log and Temp, so the program
    // ends while its database and the log its frames refer to still exist.
    TempDatabase Temp;
    PageLog Log;
    MainEnvironment Env;
    MsgBoxHook *Boxes = nullptr;
    MainWindow *Window = nullptr;
};
