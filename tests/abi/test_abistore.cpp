// Storing a live ABI measurement: the frame's "Messung speichern" against the simulated device
// and a fresh database. A run is stored whole or not at all, and only while it is current.
#include "AppEvents.h"
#include "CuffProfile.h"
#include "DataModule.h"
#include "DeviceHelpers.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "HidDeviceService.h"
#include "LiveMeasurementView.h"
#include "MsgBoxHook.h"
#include "ProgramSupport.h"
#include "SimAbiDevice.h"
#include "SimTicks.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <array>
#include <functional>
#include <vector>

namespace
{

using Sim = SimAbiDevice;

// One simulated device, real device service, fresh database and frame per test. A test queues
// replies in the device, steps the run with Tick() or TickUntil(), clicks the save button and
// reads the result back with Rows() and Count().
struct Rig {
    Rig() : ticks(std::make_shared<SimTicks>())
    {
        HidDeviceService::ServiceOptions options;
        options.ProbeIntervalMs = 5;
        options.ReadTimeoutMs = 1;
        service = std::make_unique<HidDeviceService>(sim.Link(), options);
        // A run prepared before the device is found would not start, so the constructor waits up
        // to 5 s for it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return service->DevicePresent(); }, 5000));
        FrmMainHandle = &main;
        ticks->Now = 1000000;
        // Id 7 and size 175 are the values the frame's callbacks return below, so a stored row can
        // be checked against them.
        Exec("insert into patients (pa_id, pa_no, name, pa_size) values (7, '7', 'Muster', 175)");
        frame = std::make_unique<LiveMeasurementView>(service.get(), ticks);
        frame->PatientSize = [] { return 175; };
        frame->Database = &temp.db();
        frame->PatientId = [] { return 7; };
        // Records the ids of each announced save; an empty list afterwards means that nothing was
        // reported as stored.
        frame->MeasurementSaved = [this](int meId, int paId) { Saved.emplace_back(meId, paId); };
        frame->Timer->setInterval(60000); // the test steps the ticks itself
        frame->show();
        // These two are globals and would otherwise carry over from the test before.
        LastMeasStopTick = 0;
        StartedByKey = false;
    }
    ~Rig()
    {
        // The frame goes first, while the service it holds by plain pointer and the main widget
        // still exist. The global handle is cleared next because main is destroyed right after
        // this body.
        frame.reset();
        FrmMainHandle = nullptr;
        ClearStatus();
    }

    // Steps the run by 100 ms of the injected clock. Once the run has stopped its timer, a tick
    // only moves the clock.
    void Tick()
    {
        QTest::qWait(2);
        // Reports must have reached the service before the handler looks for them, or the outcome
        // would depend on how fast the test machine is.
        sim.WaitDelivered(*service);
        ticks->Now += 100;
        if (frame->Timer->isActive())
            frame->TimerTimer();
    }
    // Tests the condition before each tick, so one that already holds costs no time, and once more
    // after the last. The default of 3000 ticks is 300 s of the injected clock, not of real time.
    bool TickUntil(const std::function<bool()> &done, int maxTicks = 3000)
    {
        for (int i = 0; i < maxTicks; ++i) {
            if (done())
                return true;
            Tick();
        }
        return done();
    }
    // Commands are written in the background; waiting until the queue is empty makes sure the last
    // one sent is in the list.
    QList<QByteArray> Commands()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return service->AllWritten(); }, 5000));
        return sim.Commands();
    }

    // Commits in a transaction of its own, so that the frame's later transaction sees the new row
    // or trigger.
    void Exec(const QString &sql)
    {
        FbTransaction transaction(temp.db());
        transaction.executeImmediate(sql);
        transaction.commit();
    }
    // The rows of a select, every column as text.
    std::vector<QStringList> Rows(const QString &sql)
    {
        // A new transaction sees only what has been committed, so data the frame had written but
        // not committed would not show up here.
        FbTransaction transaction(temp.db());
        FbQuery query(transaction, sql);
        query.execute();
        std::vector<QStringList> rows;
        while (query.next()) {
            QStringList row;
            // NULL gets a text of its own because the tests tell a missing value from a stored 0.
            for (int i = 0; i < query.fieldCount(); ++i)
                row << (query.value(i).isNull() ? QStringLiteral("NULL")
                                                : query.value(i).toString());
            rows.push_back(row);
        }
        return rows;
    }
    int Count(const QString &table)
    {
        // A count gives one row even for an empty table, so both at(0) are valid.
        return Rows(QStringLiteral("select count(*) from ") + table).at(0).at(0).toInt();
    }

    // Members are destroyed from the bottom up: the frame before the service it uses, and the
    // service before the simulated device it is linked to. Keep this order when adding members.
    TempDatabase temp;
    SimAbiDevice sim;
    std::shared_ptr<SimTicks> ticks;
    std::unique_ptr<HidDeviceService> service;
    QWidget main;
    MsgBoxHook boxes;
    std::unique_ptr<LiveMeasurementView> frame;
    std::vector<std::pair<int, int>> Saved;
};

// The four systolic values differ, so a cuff stored in the columns of another is noticed.
void QueueFourCuffs(Rig &rig)
{
    rig.sim.QueueMeasurement(chArmRight, 124, 82, 66);
    rig.sim.QueueMeasurement(chArmLeft, 120, 80, 66);
    rig.sim.QueueMeasurement(chLegRight, 130, 60, 66);
    rig.sim.QueueMeasurement(chLegLeft, 134, 60, 66);
}

// The samples of a profile as "level/pressure" texts, in list order.
QStringList SampleTexts(const CuffProfile &profile)
{
    QStringList texts;
    for (const PressureSample &sample : profile.Samples)
        texts << QStringLiteral("%1/%2").arg(sample.m_level).arg(sample.m_pressure);
    return texts;
}

// The same "level/pressure" form as SampleTexts(), so the two lists compare directly. Ordering by
// pr_id gives the order of storing, which has to match the order in the profile.
QStringList StoredSamples(Rig &rig, const QString &pos)
{
    QStringList texts;
    for (const QStringList &row : rig.Rows(QStringLiteral("select pl, pr from osz_profiles where "
                                                          "pos = '%1' order by pr_id")
                                               .arg(pos)))
        texts << row.at(0) + QLatin1Char('/') + row.at(1);
    return texts;
}

// Replaces the message box for one test with a function of the test.
struct BoxOverride {
    // Previous takes the current function before the body replaces it. The override has to end
    // before the Rig does, which is why it is used in an inner block.
    explicit BoxOverride(MsgBoxFunc box) : Previous(MsgBox) { MsgBox = std::move(box); }
    ~BoxOverride() { MsgBox = Previous; }
    MsgBoxFunc Previous;
};

} // namespace

TEST(AbiStore, AbiPwvRunIsStoredWithSamplesTransitsAndCfPwv)
{
    Rig rig;
    // The device answers by command: "STR" brings the four pressures, the later "PWV" command the
    // transit times. Five transits on the left and four on the right let the row counts tell the
    // arms apart.
    rig.sim.SetOnCommand([&rig](const QByteArray &command) {
        if (command == "STR")
            QueueFourCuffs(rig);
        if (command.startsWith("PWV")) {
            rig.sim.QueueTransits(chArmLeft, {100, 104, 98, 102, 101});
            rig.sim.QueueTransits(chArmRight, {110, 112, 108, 111});
        }
    });
    rig.frame->PrepareMeasurement(vmAbiPwvReady);
    // The stopped timer is the sign that the run is complete.
    ASSERT_TRUE(rig.TickUntil([&] { return !rig.frame->Timer->isActive(); }));
    ASSERT_TRUE(rig.frame->BtnSaveMeas->isEnabled());

    rig.frame->BtnSaveMeas->click();
    EXPECT_EQ(rig.boxes.Count(), 0) << "a complete run asks nothing";
    EXPECT_FALSE(rig.frame->isVisible());
    ASSERT_EQ(rig.Saved.size(), 1u);
    const int meId = rig.Saved[0].first;
    EXPECT_GT(meId, 0);
    EXPECT_EQ(rig.Saved[0].second, 7);

    const auto rows =
        rig.Rows("select me_id, pa_id, sys_left_top, dia_left_top, sys_right_top, "
                 "sys_left_bottom, sys_right_bottom, dia_right_bottom, bapwv_l, bapwv_r, cfpwv, "
                 "current_pa_size, date_pre, osz_factor_left_top from measures");
    ASSERT_EQ(rows.size(), 1u);
    const QStringList &row = rows[0];
    EXPECT_EQ(row.at(0).toInt(), meId);
    EXPECT_EQ(row.at(1), "7");
    // Columns 2 to 7 in the order of the select: left arm 120/80, right arm 124, left leg 134,
    // right leg 130/60.
    EXPECT_EQ(row.mid(2, 6), (QStringList{"120", "80", "124", "134", "130", "60"}));
    const CuffProfile &left = *rig.frame->ArmLeft().Profile;
    const CuffProfile &right = *rig.frame->ArmRight().Profile;
    // Without this, a PWV of 0 in both the profile and the row would pass the comparison below.
    EXPECT_GT(left.FilteredPwv(), 0);
    EXPECT_NEAR(row.at(8).toDouble(), left.FilteredPwv(), 1e-5);
    EXPECT_NEAR(row.at(9).toDouble(), right.FilteredPwv(), 1e-5);
    // The right arm's value is the first argument, although the left arm's column comes first in
    // the row.
    EXPECT_NEAR(row.at(10).toDouble(), EstimateCfPwv(right.FilteredPwv(), left.FilteredPwv()),
                1e-5);
    EXPECT_DOUBLE_EQ(row.at(11).toDouble(), 175.0);
    EXPECT_NE(row.at(12), "NULL");
    EXPECT_NEAR(row.at(13).toDouble(), left.m_factor, 1e-5);

    for (const auto &cuff : rig.frame->Cuffs) {
        const QString pos = cuff.Profile->PositionCode();
        // Two empty lists would be equal, so the profile must be shown to have samples first.
        EXPECT_FALSE(cuff.Profile->Samples.empty()) << pos.toStdString();
        EXPECT_EQ(StoredSamples(rig, pos), SampleTexts(*cuff.Profile)) << pos.toStdString();
    }
    EXPECT_EQ(rig.Rows("select pt from pwts where pos = 'AL' order by pwt_id").size(), 5u);
    EXPECT_EQ(rig.Rows("select pt from pwts where pos = 'AR' order by pwt_id").size(), 4u);
    EXPECT_EQ(rig.Count("pwts"), 9);
    // Transits are queued in milliseconds and stored in seconds: the second one on the left, 104,
    // is read back as 0.104.
    EXPECT_EQ(
        rig.Rows("select pt from pwts where pos = 'AL' order by pwt_id").at(1).at(0).toDouble(),
        0.104);
}

TEST(AbiStore, AbiOnlyWithALegErrorStoresZerosAndNoTransits)
{
    Rig rig;
    rig.sim.SetOnCommand([&rig](const QByteArray &command) {
        if (command != "STR")
            return;
        rig.sim.QueueMeasurement(chArmRight, 124, 82, 66);
        rig.sim.QueueMeasurement(chArmLeft, 120, 80, 66);
        rig.sim.QueueMeasurement(chLegRight, 130, 60, 66);
        // State 0x83 is a device error. It counts as the cuff's result, so the run still ends by
        // itself with four results.
        rig.sim.Queue(chLegLeft, Sim::Message(0x83));
    });
    rig.frame->PrepareMeasurement(vmAbiReady);
    ASSERT_TRUE(rig.TickUntil([&] { return !rig.frame->Timer->isActive(); }));
    rig.frame->BtnSaveMeas->click();
    ASSERT_EQ(rig.Saved.size(), 1u);

    const auto rows = rig.Rows("select sys_left_bottom, dia_left_bottom, puls_left_bottom, "
                               "osz_factor_left_bottom, mad_left_bottom, bapwv_l, bapwv_r, "
                               "cfpwv, current_pa_size from measures");
    ASSERT_EQ(rows.size(), 1u);
    // A cuff that ended with an error is stored with zeros, whereas one that never reported gets
    // NULL, as the incomplete runs further down show.
    EXPECT_EQ(rows[0].mid(0, 3), (QStringList{"0", "0", "0"}));
    EXPECT_NEAR(rows[0].at(3).toDouble(), rig.frame->LegLeft().Profile->m_factor, 1e-5);
    EXPECT_EQ(rows[0].at(4), "0");
    // Columns 5 to 7 are both baPWVs and the cfPWV, which an ABI-only run stores as 0.
    for (int column = 5; column <= 7; ++column)
        EXPECT_DOUBLE_EQ(rows[0].at(column).toDouble(), 0.0) << column;
    EXPECT_DOUBLE_EQ(rows[0].at(8).toDouble(), 175.0);
    EXPECT_EQ(rig.Count("pwts"), 0);
    // The left leg sent nothing but its error and so has no samples; the right leg shows that
    // samples were stored at all.
    EXPECT_TRUE(StoredSamples(rig, "BL").isEmpty());
    EXPECT_FALSE(StoredSamples(rig, "BR").isEmpty());
}

TEST(AbiStore, DatabaseFailureAtTheThirdCuffLeavesNothingAndARetryStoresOnce)
{
    Rig rig;
    rig.sim.SetOnCommand([&rig](const QByteArray &command) {
        if (command == "STR")
            QueueFourCuffs(rig);
    });
    rig.frame->PrepareMeasurement(vmAbiReady);
    ASSERT_TRUE(rig.TickUntil([&] { return !rig.frame->Timer->isActive(); }));

    // The third cuff written, the left leg, fails with its first sample.
    rig.Exec("create trigger osz_fail for osz_profiles before insert as begin "
             "if (new.pos = 'BL') then new.pl = 1 / 0; end");
    rig.frame->BtnSaveMeas->click();
    EXPECT_EQ(rig.boxes.Count(), 1) << "the error is shown";
    EXPECT_TRUE(rig.Saved.empty());
    // The samples of the two cuffs before the left leg were already inserted when the trigger
    // failed, so the zero counts show that the whole save was rolled back.
    EXPECT_EQ(rig.Count("measures"), 0);
    EXPECT_EQ(rig.Count("osz_profiles"), 0);
    EXPECT_TRUE(rig.frame->isVisible()) << "the frame stays for a retry";
    EXPECT_TRUE(rig.frame->BtnSaveMeas->isEnabled());

    // The results are still in the frame, so the second click stores the same run without
    // measuring again.
    rig.Exec("drop trigger osz_fail");
    rig.frame->BtnSaveMeas->click();
    ASSERT_EQ(rig.Saved.size(), 1u);
    EXPECT_EQ(rig.Count("measures"), 1);
    // The id announced must be that of the retry's row, not one drawn by the failed attempt.
    EXPECT_EQ(rig.Rows("select me_id from measures").at(0).at(0).toInt(), rig.Saved[0].first);
    for (const auto &cuff : rig.frame->Cuffs)
        EXPECT_EQ(StoredSamples(rig, cuff.Profile->PositionCode()), SampleTexts(*cuff.Profile));
    EXPECT_FALSE(rig.frame->isVisible());
}

TEST(AbiStore, IncompleteRunAsksAndSavesOnlyTheCurrentRunAfterStopping)
{
    Rig rig;
    rig.sim.SetOnCommand([&rig](const QByteArray &command) {
        if (command != "STR")
            return;
        rig.sim.QueueMeasurement(chArmLeft, 120, 80, 66);
        // The right arm sends a single pressure and the legs nothing. One result is enough to
        // enable saving, which makes the incomplete save possible.
        rig.sim.Queue(chArmRight, Sim::Pressure(100)); // the others never finish
    });
    rig.frame->PrepareMeasurement(vmAbiReady);
    ASSERT_TRUE(rig.TickUntil([&] { return rig.frame->BtnSaveMeas->isEnabled(); }));

    // "Nein": nothing is written and the run goes on.
    rig.boxes.Answer(IDNO);
    rig.frame->BtnSaveMeas->click();
    ASSERT_EQ(rig.boxes.Count(), 1);
    EXPECT_EQ(rig.boxes.Last().Text, QStringLiteral("Messung unvollständig, trotzdem speichern?"));
    // The low four bits of the flags hold the kind of buttons; an icon would be in higher bits.
    EXPECT_EQ(rig.boxes.Last().Flags & 0xF, MB_YESNO);
    EXPECT_EQ(rig.Count("measures"), 0);
    EXPECT_TRUE(rig.frame->Timer->isActive());

    // The run is started anew while the question is open: "Ja" stores nothing.
    {
        // The function runs inside click(), so the new run begins while the save still waits for
        // its answer. The "Ja" then belongs to a run that is no longer current.
        BoxOverride box([&rig](const QString &, int, QWidget *) {
            rig.frame->PrepareMeasurement(vmAbiReady);
            return int(IDYES);
        });
        rig.frame->BtnSaveMeas->click();
    }
    EXPECT_EQ(rig.Count("measures"), 0);
    EXPECT_TRUE(rig.Saved.empty());

    // "Ja" for the current run: the cuffs are released first, then the left arm alone is stored.
    ASSERT_TRUE(rig.TickUntil([&] { return rig.frame->BtnSaveMeas->isEnabled(); }));
    rig.boxes.Answer(IDYES);
    rig.frame->BtnSaveMeas->click();
    ASSERT_EQ(rig.Saved.size(), 1u);
    // "STP" being the last command shows that nothing was sent to the device after the release.
    EXPECT_EQ(rig.Commands().last(), "STP");
    EXPECT_FALSE(rig.frame->Timer->isActive());
    const auto rows =
        rig.Rows("select sys_left_top, sys_right_top, sys_right_bottom, cfpwv from measures");
    ASSERT_EQ(rows.size(), 1u);
    // The left arm has its 120, while the cuffs without a result are NULL rather than 0.
    EXPECT_EQ(rows[0].mid(0, 3), (QStringList{"120", "NULL", "NULL"}));
    EXPECT_DOUBLE_EQ(rows[0].at(3).toDouble(), 0.0);
}

// A run saved with "Ja" while cuffs never reported: no column keeps the schema's default of 1.
// The PWVs and the cfPWV are 0 as for any run without pulse-wave phase, and a missing cuff's
// factor is empty like its pressures.
TEST(AbiStore, IncompleteRunWritesEveryValueItselfAndNoPwvOfOne)
{
    const struct {
        const char *name;
        std::array<bool, 4> reports; // left arm, right arm, left leg, right leg
    } cases[] = {
        {"right arm missing", {true, false, true, true}},
        {"left arm missing", {false, true, true, true}},
        {"both legs missing", {true, true, false, false}},
        {"only the left leg", {false, false, true, false}},
    };
    // Left arm, right arm, left leg, right leg: the flags in reports, the frame's Cuffs and the
    // factor columns of the select use this order too, so one position indexes them all.
    const int channels[4] = {chArmLeft, chArmRight, chLegLeft, chLegRight};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new Rig for each case brings an empty database, so exactly one row is expected every
        // time.
        Rig rig;
        rig.sim.SetOnCommand([&rig, &c, &channels](const QByteArray &command) {
            if (command != "STR")
                return;
            for (int position = 0; position < 4; ++position) {
                // The position sets the systolic value: 120, 130, 140 and 150. A cuff meant to be
                // missing sends one pressure of 40 and then no result.
                if (c.reports[size_t(position)])
                    rig.sim.QueueMeasurement(channels[position], 120 + 10 * position, 80, 66);
                else
                    rig.sim.Queue(channels[position], Sim::Pressure(40));
            }
        });
        rig.frame->PrepareMeasurement(vmAbiReady);
        // The timer keeps running in an incomplete run, so the wait is for the expected results
        // instead. Idle() adds that the device has nothing left to deliver, including the lone
        // pressures of the missing cuffs.
        ASSERT_TRUE(rig.TickUntil([&] {
            for (int position = 0; position < 4; ++position) {
                if (c.reports[size_t(position)] &&
                    !rig.frame->Cuffs[size_t(position)].Profile->HasResult)
                    return false;
            }
            return rig.sim.Idle();
        }));
        rig.boxes.Answer(IDYES);
        rig.frame->BtnSaveMeas->click();
        ASSERT_EQ(rig.Saved.size(), 1u);

        const auto rows =
            rig.Rows("select bapwv_l, bapwv_r, cfpwv, osz_factor_left_top, osz_factor_right_top, "
                     "osz_factor_left_bottom, osz_factor_right_bottom, arrhythm_left_top, "
                     "arrhythm_right_top from measures");
        ASSERT_EQ(rows.size(), 1u);
        const QStringList &row = rows[0];
        // Compared as text, so that a NULL fails as well as a default of 1.
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(row.at(column), QStringLiteral("0")) << "column " << column;
        for (int position = 0; position < 4; ++position) {
            // The factors begin at column 3, so the left leg at position 2 is read from column 5.
            const QString factor = row.at(3 + position);
            if (c.reports[size_t(position)])
                EXPECT_NEAR(factor.toDouble(), rig.frame->Cuffs[size_t(position)].Profile->m_factor,
                            1e-5)
                    << position;
            else
                EXPECT_EQ(factor, QStringLiteral("NULL")) << position;
        }
        // Unlike the factor, the arrhythmia value is 0 even for an arm that never reported.
        EXPECT_EQ(row.mid(7, 2), (QStringList{"0", "0"}));
    }
}
