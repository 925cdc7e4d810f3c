// One cuff's profile: the oscillation factor from the inflation time, the bars of the oscillation
// samples, the result and error codes, and the baPWV from the transit samples.
#include "CuffProfile.h"
#include "RecordingLogger.h"
#include "SimAbiDevice.h"
#include "SimTicks.h"

#include <gtest/gtest.h>

#include <QPointF>

namespace
{

using Sim = SimAbiDevice;

struct ProfileRig {
    ProfileRig() : ticks(std::make_shared<SimTicks>())
    {
        auto recording = std::make_unique<RecordingLogger>();
        logger = recording.get();
        profile = std::make_unique<CuffProfile>(0, ticks, std::move(recording));
        profile->PatientSize = [this] { return heightCm; };
        profile->OnBar = [this](double x, double y) { bars.emplace_back(x, y); };
        profile->Beep = [this] { ++beeps; };
        profile->ResetProfile();
    }
    void Profile(const QByteArray &message)
    {
        profile->ParseProfileLine(AbiMessageState(message), message);
    }
    void Pwt(const QByteArray &message)
    {
        profile->ParsePwtLine(AbiMessageState(message), message);
    }

    std::shared_ptr<SimTicks> ticks;
    RecordingLogger *logger = nullptr;
    std::unique_ptr<CuffProfile> profile;
    std::vector<QPointF> bars;
    int heightCm = 175;
    int beeps = 0;
};

} // namespace

TEST(OszProfile, FactorFromInflationTimeKeptOverRestart)
{
    ProfileRig rig;
    rig.ticks->Now = 5000;
    rig.Profile(Sim::Pressure(20)); // first pressure message: the inflation starts
    rig.ticks->Now = 11000;
    rig.Profile(Sim::Pressure(100)); // not above 100 yet
    EXPECT_DOUBLE_EQ(rig.profile->m_factor, 1.0);
    rig.ticks->Now = 17000;
    rig.Profile(Sim::Pressure(101)); // 12 s after the first
    EXPECT_DOUBLE_EQ(rig.profile->m_factor, 1.1);
    EXPECT_EQ(rig.profile->m_pressure, 101);
    EXPECT_TRUE(rig.profile->PressureSeen);

    rig.Profile(Sim::Message(0x84));
    EXPECT_TRUE(rig.profile->Restarted);
    EXPECT_DOUBLE_EQ(rig.profile->m_factor, 1.1);
    // After the restart the factor is not measured again.
    rig.ticks->Now = 18000;
    rig.Profile(Sim::Pressure(20));
    rig.ticks->Now = 40000;
    rig.Profile(Sim::Pressure(150));
    EXPECT_DOUBLE_EQ(rig.profile->m_factor, 1.1);

    // A reset for a new run starts over.
    rig.profile->ResetProfile();
    EXPECT_DOUBLE_EQ(rig.profile->m_factor, 1.0);
    EXPECT_FALSE(rig.profile->Restarted);
}

TEST(OszProfile, PressureWithUnequalFieldsChangesNothing)
{
    ProfileRig rig;
    rig.Profile(Sim::Message(0x40, "414A"));
    EXPECT_EQ(rig.profile->m_pressure, 0);
    EXPECT_FALSE(rig.profile->PressureSeen);
    EXPECT_TRUE(rig.profile->AwaitFirstPressure);
    // 0x41 gives the pressure + 256 but does not count as a pressure seen in the sensor test.
    rig.Profile(Sim::Pressure(300));
    EXPECT_EQ(rig.profile->m_pressure, 300);
    EXPECT_FALSE(rig.profile->PressureSeen);
}

TEST(OszProfile, OscillationBarsFromTheFirstSampleOn)
{
    ProfileRig rig;
    rig.ticks->Now = 1000;
    rig.Profile(Sim::Pressure(20));
    rig.ticks->Now = 11000;
    rig.Profile(Sim::Pressure(120)); // factor 1.0
    rig.ticks->Now = 30000;
    rig.Profile(Sim::Oscillation(150, 10, 40)); // the first sample sits at 0 whatever its interval
    rig.Profile(Sim::Oscillation(145, 20, 32)); // 32 × 15.625 ms = 0.5 s
    rig.Profile(Sim::Oscillation(140, 0, 32));  // level 0: pressure taken, no bar
    rig.Profile(Sim::Oscillation(300, 30, 64)); // 0x51: pressure + 256, 1 s later
    ASSERT_EQ(rig.bars.size(), 3u);
    EXPECT_DOUBLE_EQ(rig.bars[0].x(), 0.0);
    EXPECT_DOUBLE_EQ(rig.bars[0].y(), 10.0);
    EXPECT_DOUBLE_EQ(rig.bars[1].x(), 0.5);
    EXPECT_DOUBLE_EQ(rig.bars[2].x(), 1.5);
    EXPECT_EQ(rig.profile->FirstSampleTick, 30000);
    ASSERT_EQ(rig.profile->Samples.size(), 3u);
    EXPECT_EQ(rig.profile->Samples[2].m_pressure, 300);
    EXPECT_EQ(rig.profile->m_pressure, 300);
    // A sample whose check fails leaves everything as it was.
    rig.Profile(Sim::Message(0x50, "64201055"));
    EXPECT_EQ(rig.bars.size(), 3u);
    EXPECT_EQ(rig.profile->m_pressure, 300);
}

TEST(OszProfile, ResultAndErrorCodes)
{
    ProfileRig rig;
    EXPECT_EQ(rig.profile->ProfileSys(), 0);
    rig.Profile(Sim::Result(120, 80, 72, 93, 1));
    EXPECT_TRUE(rig.profile->HasResult);
    EXPECT_EQ(rig.profile->ProfileSys(), 120);
    EXPECT_EQ(rig.profile->pulse, 72);
    EXPECT_EQ(rig.profile->mad, 93);
    EXPECT_EQ(rig.profile->arrhythmia, 1);

    for (int code : {0x81, 0x82, 0x83, 0x89, 0x8B, 0xF1, 0xF2}) {
        ProfileRig failed;
        failed.Profile(Sim::Message(code));
        EXPECT_TRUE(failed.profile->HasResult) << code;
        EXPECT_EQ(failed.profile->ErrorCode, code);
        // A cuff with a device error counts as systolic 0.
        EXPECT_EQ(failed.profile->ProfileSys(), 0);
    }
    // A result with a wrong check is ignored.
    ProfileRig wrong;
    wrong.Profile("00802850485B006C");
    EXPECT_FALSE(wrong.profile->HasResult);
}

TEST(OszProfile, EveryHandledMessageIsLogged)
{
    ProfileRig rig;
    rig.Profile(Sim::Pressure(40));
    rig.Pwt(Sim::Transit(90, 80, 0x71));
    rig.Pwt(Sim::Message(0x69));
    ASSERT_EQ(rig.logger->Lines.size(), 3u);
    EXPECT_EQ(rig.logger->Lines[0].second, 0);
    EXPECT_TRUE(rig.logger->Lines[0].first.startsWith(QStringLiteral("01402828")));
    EXPECT_TRUE(rig.profile->PwvDone);
}

TEST(OszProfile, TransitSamplesAndTheirPwv)
{
    ProfileRig rig;
    for (int ms : {100, 100, 120, 500})
        rig.Pwt(Sim::Transit(90, 80, ms));
    rig.Pwt(Sim::Message(0x60, "5A50064X")); // wrong check: not taken
    ASSERT_EQ(rig.profile->Transits.size(), 4u);
    EXPECT_EQ(rig.beeps, 4);
    EXPECT_DOUBLE_EQ(rig.profile->LastTransit, 0.5);
    EXPECT_EQ(rig.profile->Transits[0].armPressure, 90);
    EXPECT_EQ(rig.profile->Transits[0].legPressure, 80);
    EXPECT_NEAR(rig.profile->FilteredPwv(), 11.09, 0.005);
}

TEST(OszProfile, PwvFormulas)
{
    EXPECT_NEAR(AbiPathLength(1.75), 1.182464, 1e-6);
    EXPECT_NEAR(AbiPathLength(0), 0.144014, 1e-9);
    struct Case {
        std::vector<double> times;
        double filtered;
    } cases[] = {
        {{0.10, 0.10, 0.12, 0.50}, 11.0856}, // 0.50 lies outside 0.04..0.2
        {{0.10, 0.10, 0.10, 0.19}, 11.8246}, // 0.19 lies outside 0.8..1.2 of the first mean
        {{0.10, 0.11, 0.30}, 11.2616},
        {{0.25, 0.30, 0.50}, 0}, // all above 0.2 s: 0, no error
        {{0.04, 0.20}, 0},       // nothing within 0.8..1.2 of the first mean 0.12
        {{}, 0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(AbiFilteredPwv(c.times, 1.75), c.filtered, 0.0001) << c.times.size();
    // MeanPwv counts a transit time of 0 but adds nothing for it.
    EXPECT_NEAR(AbiMeanPwv({0.1, 0}, 1.75), 5.91232, 1e-5);
    EXPECT_DOUBLE_EQ(AbiMeanPwv({}, 1.75), 0);
}

TEST(OszProfile, HeightOfTheCurrentPatientAtReset)
{
    ProfileRig rig;
    EXPECT_DOUBLE_EQ(rig.profile->PatientHeight, 1.75);
    rig.heightCm = 0;
    rig.profile->ResetProfile();
    EXPECT_DOUBLE_EQ(rig.profile->PatientHeight, 0);
    rig.Pwt(Sim::Transit(90, 80, 100));
    // Without a height the path is 0.144014 m.
    EXPECT_NEAR(rig.profile->MeanPwv(), 1.44014, 1e-5);
}
