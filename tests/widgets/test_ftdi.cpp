// FTDI driver binding: run-time loading with the library missing, and the wrappers over a
// scripted driver (globals, serial numbers, error boxes).
#include "FakeFtdiDriver.h"
#include "FtdiDriver.h"
#include "MsgBoxHook.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cstring>

// GoogleTest finds this overload by argument-dependent lookup and prints a failed comparison as
// quoted text. The attribute keeps the build quiet when no assertion needs it.
[[maybe_unused]] static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
[[maybe_unused]] static void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '{';
    for (const QString &text : list)
        *os << " \"" << text.toStdString() << '"';
    *os << " }";
}

TEST(FtdiLibrary, MissingLibraryGivesNoDriver)
{
    // Opening the file itself fails here, so the loader has no library to look into and must
    // return an empty pointer.
    EXPECT_EQ(LoadLibFtdiDriver("libftdi-not-installed.so.9"), nullptr);
}

TEST(FtdiLibrary, LibraryWithoutTheFunctionsGivesNoDriver)
{
    // The maths library opens without trouble on a glibc system but exports no FTDI functions, so
    // this reaches the symbol lookup, which the previous test never gets to.
    EXPECT_EQ(LoadLibFtdiDriver("libm.so.6"), nullptr);
}

TEST(FtdiLibrary, MissingLibraryIsQuietAndOffersNoDevices)
{
    MsgBoxHook boxes;
    // A driver left loaded by an earlier test would make LoadFtdiLib return early, and the loader
    // set below would not run.
    UnloadFtdiLib();
    SetFtdiDriverLoader([] { return LoadLibFtdiDriver("libftdi-not-installed.so.9"); });
    LoadFtdiLib();
    // From here each wrapper runs without a driver: status calls must give something other than
    // FT_OK, transfers must give zero bytes, and none may show a box.
    EXPECT_FALSE(FtdiLoaded());
    EXPECT_NE(GetFTDeviceCount(), FT_OK);
    EXPECT_NE(GetFTDeviceSerialNo(0), FT_OK);
    EXPECT_NE(OpenFTDeviceBySerial("FT12AB"), FT_OK);
    EXPECT_EQ(ReadFTDevice(10), 0);
    EXPECT_EQ(WriteFTDevice(10), 0);
    EXPECT_NE(CloseFTDevice(), FT_OK);
    EXPECT_EQ(boxes.Count(), 0);
    // Drops the lambda so that later tests do not load through it. The checks above are EXPECT,
    // not ASSERT, so a failure still reaches this line.
    SetFtdiDriverLoader(nullptr);
}

TEST(FtdiLibrary, InstalledLibraryBindsAndCounts)
{
    std::unique_ptr<FtdiDriver> driver = LoadLibFtdiDriver();
    if (!driver)
        GTEST_SKIP() << "libftdi1.so.2 is not installed";
    // No device count can be -1, so a driver that reports FT_OK without writing the count fails
    // the check below. The status itself may be an error, as it depends on the machine.
    qint32 count = -1;
    const qint32 status = driver->ListDeviceCount(count);
    if (status == FT_OK) {
        EXPECT_GE(count, 0);
    }
    char serial[16];
    // The index is one past the end: with two devices 0 and 1 are valid and 2 must fail. If the
    // count stayed at -1, index 0 is tried instead.
    EXPECT_NE(driver->ListSerialByIndex(count < 0 ? 0 : count, serial), FT_OK);
    FT_HANDLE handle = nullptr;
    EXPECT_NE(driver->OpenBySerial("no-such-serial", handle), FT_OK);
    EXPECT_EQ(driver->Close(nullptr), FT_INVALID_HANDLE);
}

namespace
{

// The box hook is declared before the fake driver, so it is constructed first and destroyed last,
// and boxes raised while the fake goes away are still caught.
class FtdiBindingTest : public ::testing::Test
{
protected:
    // Runs after the members are built, so the load goes through the fake. If the assertion fails,
    // GoogleTest skips the test body.
    void SetUp() override
    {
        LoadFtdiLib();
        ASSERT_TRUE(FtdiLoaded());
    }
    FakeFtdiState &Fake() { return *m_ftdi.State; }

    MsgBoxHook m_boxes;
    FakeFtdiInstall m_ftdi;
};

} // namespace

TEST_F(FtdiBindingTest, LoadsOnceAndUnloads)
{
    // SetUp has already loaded once. This second call must leave the counter at 1; only the load
    // after UnloadFtdiLib raises it to 2.
    LoadFtdiLib();
    EXPECT_EQ(Fake().Loads, 1);
    UnloadFtdiLib();
    EXPECT_FALSE(FtdiLoaded());
    LoadFtdiLib();
    EXPECT_EQ(Fake().Loads, 2);
}

TEST_F(FtdiBindingTest, DeviceCount)
{
    Fake().AddDevice("A1");
    Fake().AddDevice("B2");
    EXPECT_EQ(GetFTDeviceCount(), FT_OK);
    EXPECT_EQ(FtdiDeviceCount, 2);
    EXPECT_EQ(m_boxes.Count(), 0);

    // Fail maps a driver method name to the status it returns. The failed call must leave the
    // global count at 2 and raise one box.
    Fake().Fail["ListDeviceCount"] = FT_IO_ERROR;
    EXPECT_EQ(GetFTDeviceCount(), FT_IO_ERROR);
    EXPECT_EQ(FtdiDeviceCount, 2);
    ASSERT_EQ(m_boxes.Count(), 1);
    EXPECT_EQ(m_boxes.Last().Text, "GetFTDeviceCount - General IO error...");
    EXPECT_EQ(m_boxes.Last().Flags, 0x10);
}

TEST_F(FtdiBindingTest, SerialNumberFillingAllSixteenBytes)
{
    // Sixteen characters leave no room for a terminating zero, so the wrapper must stop at the
    // buffer's end. The shorter number read next must not carry over the tail of this one.
    Fake().AddDevice("0123456789ABCDEF");
    Fake().AddDevice("FT12AB");
    EXPECT_EQ(GetFTDeviceSerialNo(0), FT_OK);
    EXPECT_EQ(FtdiSerialNo, "0123456789ABCDEF");
    EXPECT_EQ(GetFTDeviceSerialNo(1), FT_OK);
    EXPECT_EQ(FtdiSerialNo, "FT12AB");
}

TEST_F(FtdiBindingTest, FailedSerialNumberKeepsTheLastOne)
{
    Fake().AddDevice("FT12AB");
    ASSERT_EQ(GetFTDeviceSerialNo(0), FT_OK);
    // Only index 0 exists. The global keeps the number read before, so callers have to check the
    // status rather than the text.
    EXPECT_EQ(GetFTDeviceSerialNo(5), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(FtdiSerialNo, "FT12AB");
    ASSERT_EQ(m_boxes.Count(), 1);
    EXPECT_EQ(m_boxes.Last().Text, "GetFTDeviceSerialNo - Device not found...");
}

TEST_F(FtdiBindingTest, OpenCutsTheSerialNumberAndShowsNoBox)
{
    const QString longSerial = QString(60, 'S');
    EXPECT_EQ(OpenFTDeviceBySerial(longSerial), FT_DEVICE_NOT_FOUND);
    // Of the 60 characters 49 reach the driver. The fake logs the call even though it finds no
    // such device.
    EXPECT_EQ(Fake().Calls.last(), "OpenBySerial(" + QString(49, 'S') + ")");
    EXPECT_EQ(FtdiDeviceHandle, nullptr);
    EXPECT_EQ(m_boxes.Count(), 0);

    Fake().AddDevice("FT12AB");
    EXPECT_EQ(OpenFTDeviceBySerial("FT12AB"), FT_OK);
    EXPECT_NE(FtdiDeviceHandle, nullptr);
    EXPECT_EQ(Fake().OpenIndex, 0);
}

TEST_F(FtdiBindingTest, TransfersThroughTheGlobalBuffers)
{
    FakeFtdiDevice &device = Fake().AddDevice("FT12AB");
    device.Input = "hello";
    ASSERT_EQ(OpenFTDeviceBySerial("FT12AB"), FT_OK);

    // Copies four bytes without a terminator; the length passed to WriteFTDevice alone decides how
    // much is sent.
    std::memcpy(FtdiOutBuffer, "ping", 4);
    EXPECT_EQ(WriteFTDevice(4), 4);
    EXPECT_EQ(device.Written, "ping");
    EXPECT_EQ(ReadFTDevice(3), 3);
    EXPECT_EQ(QByteArray(FtdiInBuffer, 3), "hel");
    // Three of the five input bytes are gone, so asking for 255 gives the remaining two. A short
    // read counts as success and leaves FtdiStatus at FT_OK.
    EXPECT_EQ(ReadFTDevice(255), 2);
    EXPECT_EQ(QByteArray(FtdiInBuffer, 2), "lo");
    EXPECT_EQ(FtdiStatus, FT_OK);

    // The setters for baud rate and data format take no arguments and read these globals, so they
    // must be filled first. The logged 8,2,0 is word length, stop bits and parity.
    FtdiBaudRate = 4800;
    FtdiWordLength = FT_BITS_8;
    FtdiStopBits = FT_STOP_BITS_2;
    FtdiParity = FT_PARITY_NONE;
    EXPECT_EQ(SetFTBaudRate(), FT_OK);
    EXPECT_EQ(SetFTDataCharacteristics(), FT_OK);
    EXPECT_EQ(SetFTTimeouts(50, 0), FT_OK);
    EXPECT_TRUE(Fake().Calls.contains("SetBaudRate(4800)"));
    EXPECT_TRUE(Fake().Calls.contains("SetDataCharacteristics(8,2,0)"));
    EXPECT_TRUE(Fake().Calls.contains("SetTimeouts(50,0)"));
    EXPECT_EQ(m_boxes.Count(), 0);

    EXPECT_EQ(CloseFTDevice(), FT_OK);
    EXPECT_EQ(FtdiDeviceHandle, nullptr);
    // The fake holds the list index of the open device here, and -1 when none is open.
    EXPECT_EQ(Fake().OpenIndex, -1);
}

TEST_F(FtdiBindingTest, DriverFailuresAreReportedByName)
{
    Fake().AddDevice("FT12AB").Input = "data";
    ASSERT_EQ(OpenFTDeviceBySerial("FT12AB"), FT_OK);
    // Assigned after opening, so that the open succeeds. Four bytes are waiting, so the zero from
    // ReadFTDevice comes from the scripted status and not from an empty input.
    Fake().Fail = {{"Read", FT_IO_ERROR},
                   {"Write", FT_FAILED_TO_WRITE_DEVICE},
                   {"SetBaudRate", FT_INVALID_BAUD_RATE},
                   {"SetDataCharacteristics", FT_INVALID_PARAMETER},
                   {"SetTimeouts", FT_INVALID_ARGS},
                   {"Close", FT_IO_ERROR}};
    EXPECT_EQ(ReadFTDevice(4), 0);
    EXPECT_EQ(FtdiStatus, FT_IO_ERROR);
    EXPECT_EQ(WriteFTDevice(4), 0);
    EXPECT_EQ(FtdiStatus, FT_FAILED_TO_WRITE_DEVICE);
    SetFTBaudRate();
    SetFTDataCharacteristics();
    SetFTTimeouts(50, 0);
    CloseFTDevice();
    QStringList texts;
    for (const ShownMsgBox &box : m_boxes.Shown())
        texts << box.Text;
    // One box per failed call, in call order, each starting with the driver function's name.
    EXPECT_EQ(texts, (QStringList{"FT_Read - General IO error...", "FT_Write - Failed to write...",
                                  "FT_SetBaudRate - Invalid baud rate...",
                                  "FT_SetDataCharacteristics - Invalid parameter...",
                                  "FT_SetTimeouts - Invalid arguments...",
                                  "FT_Close - General IO error..."}));
}

TEST_F(FtdiBindingTest, ReportsCanBeSwitchedOff)
{
    FtdiReportErrors = false;
    Fake().Fail["ListDeviceCount"] = FT_IO_ERROR;
    // Switching reports off silences only the box; the caller still gets the status.
    EXPECT_EQ(GetFTDeviceCount(), FT_IO_ERROR);
    EXPECT_EQ(m_boxes.Count(), 0);
}

TEST(FtdiStatusText, TableAndCodesPastIt)
{
    // Texts are compared exactly, including 8 and 9, which have no dash. Codes 18 and 1000 get the
    // same text as 17.
    const std::vector<std::pair<qint32, QString>> cases = {
        {1, " - Invalid handle..."},
        {2, " - Device not found..."},
        {3, " - Device not opened..."},
        {5, " - Insufficient resources..."},
        {8, " Device not opened for erase..."},
        {9, " Device not opened for write..."},
        {11, " - EEPROM read failed..."},
        {12, " - EEPROM write failed..."},
        {13, " - EEPROM erase failed..."},
        {14, " - EEPROM not present..."},
        {15, " - EEPROM not programmed..."},
        {17, " - Other error ..."},
        {18, " - Other error ..."},
        {1000, " - Other error ..."},
    };
    for (const auto &[status, text] : cases)
        EXPECT_EQ(FtdiStatusText(status), text) << status;
}
