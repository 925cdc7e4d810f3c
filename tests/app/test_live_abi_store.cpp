// A live ABI + PWV run of the main window stored through the live frame, with the simulated device
// behind the real device service and the patient read from the database: the patient's height
// keeps its decimals from the patient row to the stored measurement and into the PWV.
#include "main_test_support.h"
#include "test_sim_abi_support.h"

#include "CuffProfile.h"
#include "LiveMeasurementView.h"

#include <QPushButton>
#include <QTimer>

namespace
{

using Sim = SimAbiDevice;

// The baPWV of transit times (ms) that all lie within the filter's windows, for a height in
// metres: the arm-to-ankle path over their mean.
double ExpectedPwv(double heightMetres, const QList<int> &transitMs)
{
    const double path = (0.8129 * heightMetres + 0.12328) - (0.2195 * heightMetres - 0.020734);
    double sum = 0;
    for (int ms : transitMs)
        sum += ms / 1000.0;
    return path / (sum / transitMs.size());
}

} // namespace

TEST(LiveAbiStore, HeightWithDecimalsReachesTheStoredMeasurementAndThePwv)
{
    SimAbiDevice sim;
    TempDatabase temp;
    PageLog log;
    MainEnvironment env;
    env.Log = &log;
    Exec(temp.db(),
         QStringLiteral("insert into patients (pa_id, pa_no, name, prename, pa_size) values "
                        "(1, '1001', 'Meier', 'Anna', 176.5)"));
    std::shared_ptr<SimTicks> clock;
    MainWindow *window = StartOnSimulatedDevice(
        env, temp.path(), [&] { return std::make_unique<SimDevicePages>(log, sim); }, clock);
    ASSERT_NE(window, nullptr);
    window->Timer->setInterval(60000);

    const QList<int> left = {100, 104, 98, 102, 101};
    const QList<int> right = {110, 112, 108, 111};
    sim.SetOnCommand([&](const QByteArray &command) {
        if (command == "STR") {
            sim.QueueMeasurement(chArmRight, 124, 82, 66);
            sim.QueueMeasurement(chArmLeft, 120, 80, 66);
            sim.QueueMeasurement(chLegRight, 130, 60, 66);
            sim.QueueMeasurement(chLegLeft, 134, 60, 66);
        }
        if (command.startsWith("PWV")) {
            sim.QueueTransits(chArmLeft, left);
            sim.QueueTransits(chArmRight, right);
        }
    });
    ASSERT_TRUE(window->StartAbiRun(6));
    DeliverPosted();
    auto *host = qobject_cast<LiveMeasPageHost *>(window->FraViewMeas.data());
    ASSERT_NE(host, nullptr);
    LiveMeasurementView &frame = *host->Frame;
    frame.Timer->setInterval(60000); // the test steps the frame itself
    clock->Now = 1000000;
    for (int i = 0; i < 5000 && !frame.GrpCfPwv->isVisible(); ++i)
        StepLiveFrame(*window, sim, frame, *clock);
    ASSERT_TRUE(frame.GrpCfPwv->isVisible());
    EXPECT_DOUBLE_EQ(frame.ArmLeft().Profile->PatientHeight, 1.765);
    frame.BtnSaveMeas->click();
    DeliverPosted();

    FbTransaction transaction(temp.db(), FbIsolation::ReadCommitted);
    FbQuery stored(transaction, QStringLiteral("select current_pa_size, bapwv_l, bapwv_r from "
                                               "measures where pa_id = 1"));
    stored.execute();
    ASSERT_TRUE(stored.next()) << "nothing stored";
    EXPECT_DOUBLE_EQ(stored.value(0).toDouble(), 176.5);
    // NUMERIC(15,6): six decimals.
    EXPECT_NEAR(stored.value(1).toDouble(), ExpectedPwv(1.765, left), 1e-6);
    EXPECT_NEAR(stored.value(2).toDouble(), ExpectedPwv(1.765, right), 1e-6);
    EXPECT_FALSE(stored.next());
}
