// The operations of a unit handle: disks counted and lit across the chips,
// what the first chip answers for the unit, and the lock of a unit.
#include <sys/ipc.h>
#include <sys/sem.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ebox_fixture.h"
#include "vlibc/error_state.h"
#include "vlibc/owner.h"

namespace {

using storage_test::Chip;
using storage_test::EBoxTest;
using Words = std::vector<unsigned>;
using HostList = vlibc::Owned<EBOX_HOST_INFO, VEXAEBoxHostInfoFree>;

// Simulated expansion units for the tests of a unit handle. A builder describes chips on fake
// hosts, enumerates them into units_ and returns the handle inside the first list entry, and the
// tests then call through its function pointers and compare answers, GPIO requests and LED outputs
// per host. Chip handles hang off the unit's next pointer, and a call on the unit is spread over
// them or answered by the first. The returned handle points into the list, so it is good only
// while units_ holds that list.
class EBoxUnitTest : public EBoxTest {
protected:
    // A QF3433 of three chips on hosts 3, 4 and 5; the third chip's
    // error-handling flag as given.
    EBOX_HANDLE *ThreeChipUnit(const std::string &thirdErrorHandle = "no")
    {
        // Three disks per chip, so unit index 0 to 2 falls on host3, 3 to 5 on host4 and 6 to 8 on
        // host5.
        AddChip({.host = "host3", .devices = "/dev/sdga,/dev/sdgb,/dev/sdgc"});
        AddChip({.host = "host4", .emid = "1", .devices = "/dev/sdgd,/dev/sdge,/dev/sdgf"});
        AddChip({.host = "host5",
                 .emid = "2",
                 .devices = "/dev/sdgg,/dev/sdgh,/dev/sdgi",
                 .errorHandle = thirdErrorHandle});
        // EXPECT and not ASSERT, because a fatal assertion cannot stand in a function that returns
        // a value. Callers must therefore check the result for null themselves.
        EXPECT_EQ(1, VEXAEBoxHostInfoEnum(units_.ptr()));
        // Requests sent while enumerating are dropped, so that a test sees only those its own
        // calls cause.
        for (const char *host : {"host3", "host4", "host5"}) {
            ClearRequests(host);
        }
        return units_ ? &units_.get()->handle : nullptr;
    }
    // A unit with a first chip of that chip family and model on host3.
    EBOX_HANDLE *OneChipUnit(const char *deviceId, const char *unique)
    {
        AddChip({.host = "host3", .deviceId = deviceId, .unique = unique, .devices = "/dev/sdga"});
        EXPECT_EQ(1, VEXAEBoxHostInfoEnum(units_.ptr()));
        ClearRequests("host3");
        return units_ ? &units_.get()->handle : nullptr;
    }

    // Owns the enumerated list and frees it with VEXAEBoxHostInfoFree. Resetting it invalidates
    // each handle a builder returned before.
    HostList units_;
};

// The index runs on from chip to chip, less the disks of the chips before. Disk 4 is 4 - 3 = 1 on
// host4, bit 1, so 0x2; disk 8 is 8 - 6 = 2 on host5, so 0x4. Disk 9 is past the last chip and -1
// before the first, and both answer 0.
TEST_F(EBoxUnitTest, DiskLedsAreSpreadOverTheChips)
{
    EBOX_HANDLE *unit = ThreeChipUnit();
    ASSERT_NE(nullptr, unit);
    EXPECT_EQ(9, unit->MaxDiskGet(unit));
    struct Case {
        int disk;
        const char *host; // NULL: no chip takes it
        unsigned led;
    } cases[] = {{0, "host3", 0x1}, {2, "host3", 0x4}, {3, "host4", 0x1}, {4, "host4", 0x2},
                 {8, "host5", 0x4}, {9, nullptr, 0},   {-1, nullptr, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.disk);
        // Outputs start from zero in each case, or an LED lit by an earlier case would be counted
        // in this one.
        for (const char *host : {"host3", "host4", "host5"}) {
            vexasim::Appliance::WriteFile(HostPath(host) + "gpio_model/outputs", "0\n");
        }
        EXPECT_EQ(c.host ? 1 : 0, unit->LedDiskStatusControl(unit, EBOX_LED_DISK_STATUS_ON, c.disk));
        for (const char *host : {"host3", "host4", "host5"}) {
            SCOPED_TRACE(host);
            // All three hosts are compared, so lighting the right LED on a second chip as well
            // fails too.
            EXPECT_EQ(c.host && std::string(c.host) == host ? c.led : 0u, Outputs(host));
        }
    }
}

// One chip that cannot count makes the whole count -1, not the 6 disks of the other two.
TEST_F(EBoxUnitTest, ChipInErrorModeLeavesTheUnitWithoutADiskCount)
{
    EBOX_HANDLE *unit = ThreeChipUnit("yes");
    ASSERT_NE(nullptr, unit);
    EXPECT_EQ(-1, unit->MaxDiskGet(unit));
    EXPECT_TRUE(app.Logged("failed to get disk number of host 5"));
    // The chip that cannot count takes every index that reaches it, and
    // leaves its LEDs alone.
    EXPECT_EQ(1, unit->LedDiskStatusControl(unit, EBOX_LED_DISK_STATUS_ON, 7));
    // Past the first two chips this is 40 - 6 = 34, far more than a chip has disks, but without a
    // count there is no upper bound to refuse it.
    EXPECT_EQ(1, unit->LedDiskStatusControl(unit, EBOX_LED_DISK_STATUS_ON, 40));
    EXPECT_TRUE(Requests("host5").empty());
    EXPECT_EQ(0u, Outputs("host4"));

    int errorMode = 0;
    ASSERT_EQ(1, unit->ErrorProcessGet(unit, &errorMode));
    EXPECT_EQ(1, errorMode);
}

TEST_F(EBoxUnitTest, ChipWithoutOperationsAddsNoDisks)
{
    EBOX_HANDLE *unit = OneChipUnit("3726", "QF632");
    ASSERT_NE(nullptr, unit);
    // A secondary chip of a model without secondary chips has no
    // operations; appended by hand it counts for nothing.
    AddChip({.host = "host4", .emid = "1", .unique = "QF632", .devices = "/dev/sdgb"});
    // Zeroed memory, so an operation that VEXAEBoxHandleGet does not fill in stays a null pointer.
    auto *chip = static_cast<EBOX_HANDLE *>(std::calloc(1, sizeof(EBOX_HANDLE)));
    ASSERT_EQ(1, VEXAEBoxHandleGet(HostPath("host4").c_str(), chip, 4));
    ASSERT_EQ(1, VEXAEBoxUnitChipAppend(units_.get(), chip));
    // Four comes from the model, not from the device list, which names a single disk. The appended
    // chip adds nothing, whereas asking it directly below is an error.
    EXPECT_EQ(4, unit->MaxDiskGet(unit));
    EXPECT_EQ(-1, VEXAEBoxMaxDiskGet(chip));
    char paths[128];
    ASSERT_EQ(1, unit->DiskPathGet(unit, paths, sizeof(paths)));
    EXPECT_STREQ("/dev/sdga", paths);
}

// The list is given whole or not at all: a short buffer, a list that is too long and a chip
// without a list each make the call answer 0.
TEST_F(EBoxUnitTest, DiskListOfAUnitMustFitWhole)
{
    EBOX_HANDLE *unit = ThreeChipUnit();
    ASSERT_NE(nullptr, unit);
    // The nine names would fit in 127 bytes (three lists of 29 characters plus separators), yet
    // the call refuses it; the lists below get 128.
    char small[127];
    EXPECT_EQ(0, unit->DiskPathGet(unit, small, sizeof(small)));
    char list[128];
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    // Rewriting the host after enumeration is enough, as the handle reads the device list at each
    // call. The lists are now 29 + 29 + 79 = 137 characters even before separators, too many for
    // 128 bytes.
    AddChip({.host = "host5",
             .emid = "2",
             .devices = "/dev/sdgg,/dev/sdgh,/dev/sdgi,/dev/sdgj,/dev/sdgk,/dev/sdgl,/dev/sdgm,/dev/sdgn"});
    EXPECT_EQ(0, unit->DiskPathGet(unit, list, sizeof(list)));
    EXPECT_EQ(VLIBC_ERR_BUFFER_TOO_SMALL, VLIBCErrorCodeGet());
    AddChip({.host = "host4", .emid = "1", .devices = ""});
    EXPECT_EQ(0, unit->DiskPathGet(unit, list, sizeof(list)));
    // The list of host5 is still too long, so the 0 alone would not show which chip failed; the
    // message does.
    EXPECT_TRUE(app.Logged("Failed to get disk path of Host 4"));
}

TEST_F(EBoxUnitTest, FirstChipAnswersForTheUnit)
{
    EBOX_HANDLE *unit = OneChipUnit("9705", "QF3436rp");
    ASSERT_NE(nullptr, unit);
    // The two bits of 0xC0 come back from RedundantPowerStatGet as a count of 2 and as the mask 3.
    SetGpio("host3", 18, 0xC0);
    EXPECT_STREQ("Vexamark-QF3436rp", unit->UniqueGet(unit));
    EXPECT_EQ(4, unit->MaxFanGet(unit));
    EXPECT_EQ(0x1000, unit->GPIOAddrGet(unit, 20));
    EXPECT_EQ(1, unit->IsPowerOn(unit, nullptr));
    int bits = 0;
    EXPECT_EQ(2, unit->RedundantPowerStatGet(unit, &bits));
    EXPECT_EQ(3, bits);
    EXPECT_EQ(1, unit->IsSupportPowerBtnDisable(unit));
    // The queries above sent requests of their own. Clearing them makes index 4 below the fifth
    // request of FanControl itself.
    ClearRequests("host3");
    ASSERT_EQ(1, unit->FanControl(unit, 5));
    EXPECT_EQ(0x1201u, Requests("host3")[4]);
    EXPECT_EQ(1, unit->LedDiskLight(unit, 0));
    EXPECT_EQ(0x40u, Gpio("host3", 17) & 0x40);
    unsigned value = 0;
    ASSERT_EQ(1, unit->ReadGPIO(unit, 18, &value));
    EXPECT_EQ(0xE0u, value);

    // A unit whose chip lacks the operations.
    unit->next->RedundantPowerStatGet = nullptr;
    // The pointers are cleared on the chip, not on the unit, so the unit's own functions still run
    // and find nothing to forward to. The missing operation reads as 0 for the power state but as
    // -1 for the buzzer.
    unit->next->PsuBuzzerMute = nullptr;
    EXPECT_EQ(0, unit->RedundantPowerStatGet(unit, &bits));
    EXPECT_EQ(-1, unit->PsuBuzzerMute(unit));
    EXPECT_EQ(-1, unit->RedundantPowerStatGet(unit, nullptr));
    EXPECT_EQ(-1, VEXAEBoxUnitPsuBuzzerMute(nullptr));
    EXPECT_TRUE(app.Logged("Wrong parameter"));
}

// Pins the answer of each operation when the first chip has none to forward to. The values differ
// on purpose of the callers' checks: 0, 1 or -1 by operation, and GPIOAddrGet hands its argument
// back unchanged.
TEST_F(EBoxUnitTest, UnitWithoutChipsGivesNeutralAnswers)
{
    EBOX_HANDLE unit{};
    ASSERT_EQ(1, VEXAEBoxUnitHandleGet(HostPath("host3").c_str(), &unit, 3));
    // Its first chip is still empty.
    EBOX_HANDLE *h = &unit;
    unsigned value = 0;
    int bits = 0;
    struct Case {
        const char *name;
        std::function<int()> call;
        int answer;
    } cases[] = {
        {"GPIOAddrGet", [&] { return h->GPIOAddrGet(h, 17); }, 17},
        {"ReadGPIO", [&] { return h->ReadGPIO(h, 17, &value); }, 0},
        {"WriteGPIO", [&] { return h->WriteGPIO(h, 0x1300); }, 0},
        {"IsPowerOn", [&] { return h->IsPowerOn(h, nullptr); }, -1},
        {"WhichFanErr", [&] { return h->WhichFanErr(h, nullptr); }, -1},
        {"FanSpeedGet", [&] { return h->FanSpeedGet(h); }, 1},
        {"PowerControl", [&] { return h->PowerControl(h, 1); }, 0},
        {"LedRaidReadyControl", [&] { return h->LedRaidReadyControl(h, 1); }, 0},
        {"LedDiskStatusControl", [&] { return h->LedDiskStatusControl(h, 4, 0); }, 0},
        {"LedDiskStatusAllControl", [&] { return h->LedDiskStatusAllControl(h, 4); }, 0},
        {"FanControl", [&] { return h->FanControl(h, 1); }, 0},
        {"RedundantPowerStatGet", [&] { return h->RedundantPowerStatGet(h, &bits); }, 0},
        {"MaxDiskGet", [&] { return h->MaxDiskGet(h); }, 0},
        {"MaxFanGet", [&] { return h->MaxFanGet(h); }, -1},
        {"PsuBuzzerMute", [&] { return h->PsuBuzzerMute(h); }, -1},
        {"PowerBtnDisableSet", [&] { return h->PowerBtnDisableSet(h, 1); }, 0},
        {"IsPowerBtnDisabled", [&] { return h->IsPowerBtnDisabled(h); }, 0},
        {"IsSupportPowerBtnDisable", [&] { return h->IsSupportPowerBtnDisable(h); }, 0},
        {"SwitchModeGet", [&] { return h->SwitchModeGet(h); }, -1},
        {"DeepSleepLedCtl", [&] { return h->DeepSleepLedCtl(h, 1); }, 1},
        {"LedDiskLight", [&] { return h->LedDiskLight(h, 1); }, 1},
        {"Wait", [&] { return h->Wait(h); }, 1},
        {"Signal", [&] { return h->Signal(h); }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.answer, c.call());
    }
    EXPECT_STREQ("Unknown", h->UniqueGet(h));
    // Starts at a value the call does not give, so that the 0 below proves it was written.
    int errorMode = -1;
    EXPECT_EQ(1, h->ErrorProcessGet(h, &errorMode));
    EXPECT_EQ(0, errorMode);

    // Without any chip at all.
    VEXAEBoxHandleFree(unit.next);
    // The pointer must be cleared once the chip is freed, or the calls below would follow it into
    // freed memory.
    unit.next = nullptr;
    // No chip at all is an error, where an empty chip answered 0 to the same two calls.
    EXPECT_EQ(-1, h->RedundantPowerStatGet(h, &bits));
    EXPECT_EQ(-1, h->IsSupportPowerBtnDisable(h));
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    EXPECT_EQ(-1, VEXAEBoxUnitIsSupportPowerBtnDisable(nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    // The 7 must survive: with a null unit the call answers 1 and leaves the output alone.
    errorMode = 7;
    EXPECT_EQ(1, VEXAEBoxUnitErrorProcessGet(nullptr, &errorMode));
    EXPECT_EQ(7, errorMode);
}

TEST_F(EBoxUnitTest, PowerButtonLockOnlyOnSomeModels)
{
    struct Case {
        const char *deviceId;
        const char *unique;
        int supported;
    } cases[] = {
        {"3826", "QE735", 1},  {"3826", "QE435", 1},    {"9705", "QF635", 1},
        {"9705", "QF3436", 1}, {"9705", "QF3436rp", 1}, {"3726", "QF632", 0},
        {"3726", "QF3433", 0}, {"3726", "QE7", 0},      {"3726", "QF3433rp", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unique);
        // Each case reuses host3 and units_, so the previous list is released before the next
        // enumeration fills the pointer.
        units_.reset();
        EBOX_HANDLE *unit = OneChipUnit(c.deviceId, c.unique);
        ASSERT_NE(nullptr, unit);
        EXPECT_EQ(c.supported, unit->IsSupportPowerBtnDisable(unit));
    }
}

TEST_F(EBoxUnitTest, ErrorModeOfAUnitIsAnyChips)
{
    EBOX_HANDLE *unit = ThreeChipUnit();
    ASSERT_NE(nullptr, unit);
    int errorMode = -1;
    ASSERT_EQ(1, unit->ErrorProcessGet(unit, &errorMode));
    EXPECT_EQ(0, errorMode);
    // The flag is read from the host at each call, so the change counts without enumerating again.
    // One chip in error mode is enough for the unit.
    AddChip({.host = "host4", .emid = "1", .devices = "/dev/sdgd", .errorHandle = "yes"});
    ASSERT_EQ(1, unit->ErrorProcessGet(unit, &errorMode));
    EXPECT_EQ(1, errorMode);
    // An empty flag is neither yes nor no, and fails the call for the whole unit.
    AddChip({.host = "host4", .emid = "1", .devices = "/dev/sdgd", .errorHandle = ""});
    EXPECT_EQ(0, unit->ErrorProcessGet(unit, &errorMode));
}

TEST_F(EBoxUnitTest, AllDiskLedsOfEveryChip)
{
    EBOX_HANDLE *unit = ThreeChipUnit();
    ASSERT_NE(nullptr, unit);
    ASSERT_EQ(1, unit->LedDiskStatusAllControl(unit, EBOX_LED_DISK_STATUS_ON));
    for (const char *host : {"host3", "host4", "host5"}) {
        SCOPED_TRACE(host);
        // Five LED bits per chip although each lists three disks: the list does not limit which
        // LEDs are set.
        EXPECT_EQ(0x1Fu, Outputs(host));
    }
    // The answer is the last chip's.
    FailRequests("host5", 5);
    EXPECT_EQ(0, unit->LedDiskStatusAllControl(unit, EBOX_LED_DISK_STATUS_OFF));
    EXPECT_EQ(0u, Outputs("host3"));
    EXPECT_EQ(0u, Outputs("host4"));
    FailRequests("host5", 0);
    // Now the first chip fails and the last works, and the answer is 1: a failure on an earlier
    // chip does not show in the result.
    FailRequests("host3", 5);
    EXPECT_EQ(1, unit->LedDiskStatusAllControl(unit, EBOX_LED_DISK_STATUS_ON));
}

TEST_F(EBoxUnitTest, LockedAccessThroughAUnitWaitsForEveryChip)
{
    EBOX_HANDLE *unit = ThreeChipUnit();
    ASSERT_NE(nullptr, unit);
    // Another holder of the second chip's semaphore.
    EBOX_HANDLE second = Handle("host4");
    // The semaphore is taken through a separate handle on host4, the middle chip, so the reader
    // can lock host3 but must stop at the second.
    ASSERT_EQ(1, VEXAEBox3xxxWait(&second));

    // Stays -1 until the reader returns, which tells "still waiting" from an answer.
    std::atomic<int> result{-1};
    unsigned value = 0;
    std::thread reader([&] { result = VEXAEBoxGPIOInfoGet(4, unit, &value, 1); });
    // GETNCNT counts those blocked until the semaphore rises. Polling up to 300 times 10 ms gives
    // the reader about 3 seconds to get there, and the check after the loop fails if it never did.
    for (int i = 0; i < 300 && semctl(second.Semid, 0, GETNCNT) != 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(1, semctl(second.Semid, 0, GETNCNT));
    // Nothing is read while the chip is held elsewhere.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(-1, result.load());
    // Even host3, whose semaphore nobody else holds, has seen no request: the locks of all chips
    // come before the first read.
    EXPECT_TRUE(Requests("host3").empty());

    // Must come before the join, as the reader cannot finish while host4 is held.
    ASSERT_EQ(1, VEXAEBox3xxxSignal(&second));
    reader.join();
    EXPECT_EQ(1, result.load());
    EXPECT_EQ(Words{0x200}, Requests("host3"));
    // Every chip's semaphore is given back.
    for (int host : {3, 4, 5}) {
        SCOPED_TRACE(host);
        // Without IPC_CREAT this only finds the semaphore the library made, keyed by base plus
        // host number. A value of 1 means it is free.
        const int semid = semget(storage::internal::kEBoxSemKeyBase + host, 1, 0);
        EXPECT_EQ(1, semctl(semid, 0, GETVAL));
    }
}

} // namespace
