// Chip and unit handles: the operations each chip kind gets, the info-file
// readers, GPIO access through the operations, and the host semaphore.
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "ebox_fixture.h"
#include "vlibc/error_state.h"

namespace {

using storage_test::Chip;
using storage_test::EBoxTest;

// The operation slots in their order, slot 1 first.
std::set<int> SlotsOf(const EBOX_HANDLE &h)
{
    // The position in this array is the slot number the tests expect, so the order is fixed:
    // WhichFanErr is the sixth entry and counts as slot 6. Moving an entry would shift the
    // expected sets below. The casts give function pointers of different signatures one type to
    // test for null.
    const void *slots[] = {
        reinterpret_cast<const void *>(h.GPIOAddrGet),
        reinterpret_cast<const void *>(h.GPIOValueTranslate),
        reinterpret_cast<const void *>(h.ReadGPIO),
        reinterpret_cast<const void *>(h.WriteGPIO),
        reinterpret_cast<const void *>(h.IsPowerOn),
        reinterpret_cast<const void *>(h.WhichFanErr),
        reinterpret_cast<const void *>(h.FanSpeedGet),
        reinterpret_cast<const void *>(h.UniqueGet),
        reinterpret_cast<const void *>(h.PowerControl),
        reinterpret_cast<const void *>(h.LedRaidReadyControl),
        reinterpret_cast<const void *>(h.LedDiskStatusControl),
        reinterpret_cast<const void *>(h.LedDiskStatusAllControl),
        reinterpret_cast<const void *>(h.FanControl),
        reinterpret_cast<const void *>(h.VendorIdGet),
        reinterpret_cast<const void *>(h.DeviceIdGet),
        reinterpret_cast<const void *>(h.RedundantPowerStatGet),
        reinterpret_cast<const void *>(h.DiskPathGet),
        reinterpret_cast<const void *>(h.ErrorProcessGet),
        reinterpret_cast<const void *>(h.HasDeviceList),
        reinterpret_cast<const void *>(h.MaxDiskGet),
        reinterpret_cast<const void *>(h.MaxFanGet),
        reinterpret_cast<const void *>(h.Wait),
        reinterpret_cast<const void *>(h.Signal),
        reinterpret_cast<const void *>(h.PsuBuzzerMute),
        reinterpret_cast<const void *>(h.PowerBtnDisableSet),
        reinterpret_cast<const void *>(h.IsPowerBtnDisabled),
        reinterpret_cast<const void *>(h.IsSupportPowerBtnDisable),
        reinterpret_cast<const void *>(h.SwitchModeGet),
        reinterpret_cast<const void *>(h.DeepSleepLedCtl),
        reinterpret_cast<const void *>(h.LedDiskLight),
    };
    // Ties the array to the literal 30 in the loop below, which would otherwise read past the end
    // if an entry were removed.
    static_assert(sizeof(slots) / sizeof(slots[0]) == 30, "a handle has 30 operations");
    std::set<int> set;
    for (int i = 0; i < 30; ++i) {
        if (slots[i]) {
            // A null pointer means the handle lacks the operation. Index 0 becomes slot 1, so the
            // set holds numbers from 1 to 30.
            set.insert(i + 1);
        }
    }
    return set;
}

// The key of host 0's semaphore that every program of the appliance uses;
// written out, so that a wrong key in the product fails here.
constexpr key_t kHostSemKeyBase = 0x10953726;

// The value of the host's semaphore, -1 when there is none.
int SemValue(int hostNumber)
{
    // Without IPC_CREAT this only looks the set up, so asking for the value never creates the
    // semaphore a test is checking for. Host 3 has the key 0x10953726 + 3 = 0x10953729.
    const int semid = semget(kHostSemKeyBase + hostNumber, 1, 0);
    // A value of 1 means the semaphore is free, 0 that someone holds it.
    return semid < 0 ? -1 : semctl(semid, 0, GETVAL);
}

using EBoxHandleTest = EBoxTest;

// Every row rewrites the info file of host3 and builds a new handle from it, so the device id,
// EMID and model alone decide which slots are filled.
TEST_F(EBoxHandleTest, OperationsOfEachChipKind)
{
    // Compared with a primary chip, a secondary one lacks slots 6, 7, 9, 10, 13 and 21: the fan
    // operations, power control and the RAID-ready LED. Slot 2 is in none of the sets.
    const std::set<int> secondary3xxx = {1, 3, 4, 5, 8, 11, 12, 14, 15, 17, 18, 19, 20, 22, 23};
    const std::set<int> primary3xxx = {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 22, 23};
    std::set<int> primary9705 = primary3xxx;
    // Adds the power button pair (25, 26), the switch mode (28), the deep sleep LED (29) and the
    // disk light (30). Of these, a secondary 9705 gets only slot 30.
    primary9705.insert({25, 26, 28, 29, 30});
    std::set<int> secondary9705 = secondary3xxx;
    secondary9705.insert(30);
    // Takes the base set by value, so adding slots for one row leaves the shared sets unchanged
    // for the others.
    auto with = [](std::set<int> s, std::initializer_list<int> more) {
        s.insert(more);
        return s;
    };
    // An empty slot set stands for a model that has no secondary chips, which still yields a
    // handle. EMID is compared as text: "00" is not "0", so that row expects the secondary set.
    // multiFan matters only for 3xxx primaries.
    struct Case {
        const char *deviceId;
        const char *emid;
        const char *unique;
        std::set<int> slots;
        bool multiFan = false;
    } cases[] = {
        {.deviceId = "3726", .emid = "0", .unique = "QF632", .slots = primary3xxx},
        {.deviceId = "3726", .emid = "0", .unique = "QE7", .slots = primary3xxx},
        {.deviceId = "3726", .emid = "0", .unique = "QF3433", .slots = primary3xxx, .multiFan = true},
        {.deviceId = "3726", .emid = "0", .unique = "QE3433", .slots = primary3xxx, .multiFan = true},
        {.deviceId = "3726", .emid = "0", .unique = "QF3433rp", .slots = with(primary3xxx, {16, 24}), .multiFan = true},
        {.deviceId = "3826",
         .emid = "0",
         .unique = "QE735",
         .slots = with(primary3xxx, {25, 26, 28}),
         .multiFan = true},
        {.deviceId = "1095:3826", .emid = "0", .unique = "QE435", .slots = with(primary3xxx, {25, 26, 28})},
        {.deviceId = "3726", .emid = "1", .unique = "QF3433", .slots = secondary3xxx},
        {.deviceId = "3726", .emid = "2", .unique = "QF3433rp", .slots = secondary3xxx},
        {.deviceId = "3726", .emid = "1", .unique = "QE3433", .slots = secondary3xxx},
        {.deviceId = "3726", .emid = "1", .unique = "QF632", .slots = {}},
        // The model is the code compared exactly.
        {.deviceId = "3726", .emid = "1", .unique = "qf3433", .slots = {}},
        {.deviceId = "3726", .emid = "00", .unique = "QF3433", .slots = secondary3xxx},
        {.deviceId = "9705", .emid = "0", .unique = "QF635", .slots = primary9705},
        {.deviceId = "9705", .emid = "0", .unique = "QF3436", .slots = primary9705},
        {.deviceId = "9705", .emid = "0", .unique = "QF3436rp", .slots = with(primary9705, {16, 24})},
        {.deviceId = "9705", .emid = "1", .unique = "QF3436", .slots = secondary9705},
        {.deviceId = "9705", .emid = "1", .unique = "QF3436rp", .slots = secondary9705},
        {.deviceId = "9705", .emid = "1", .unique = "QF635", .slots = {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.deviceId) + " " + c.emid + " " + c.unique);
        AddChip({.host = "host3", .deviceId = c.deviceId, .emid = c.emid, .unique = c.unique, .devices = "/dev/sdga"});
        const EBOX_HANDLE h = Handle("host3");
        EXPECT_EQ(c.slots, SlotsOf(h));
        // The slot sets show only that an operation is present, not which function fills it. Slot
        // 6 exists on primaries alone, so secondary rows skip this check.
        if (c.slots.count(6)) {
            const bool is3xxx = std::string(c.deviceId).find("9705") == std::string::npos;
            // The plain 3xxx fan reader is expected only on a 3xxx chip without multiFan. QF632
            // gives false on both sides, QF3433 gives true through multiFan, and a 9705 gives true
            // whatever multiFan says.
            EXPECT_EQ(!is3xxx || c.multiFan, h.WhichFanErr != VEXAEBox3xxxFanErrGet);
        }
        EXPECT_STREQ("/sys/class/scsi_host/host3/vexa_pm_gpio", h.szGpioFile);
        EXPECT_STREQ("/sys/class/scsi_host/host3/vexa_pm_info", h.szInfoFile);
        EXPECT_EQ(3, h.hostNumber);
        EXPECT_EQ(nullptr, h.next);
    }
}

TEST_F(EBoxHandleTest, HandleNeedsASupportedChipWithItsKeys)
{
    // Each row spoils one key of an otherwise usable chip, so a handle that is still granted
    // points at the key that was not checked.
    struct Case {
        const char *name;
        Chip chip;
    } cases[] = {
        {"no device list", {.host = "host3", .devices = ""}},
        {"no device id", {.host = "host3", .deviceId = "", .devices = "/dev/sdga"}},
        {"no EMID", {.host = "host3", .emid = "", .devices = "/dev/sdga"}},
        {"no model", {.host = "host3", .unique = "", .devices = "/dev/sdga"}},
        {"unknown chip", {.host = "host3", .deviceId = "9123", .devices = "/dev/sdga"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AddChip(c.chip);
        EBOX_HANDLE h{};
        EXPECT_EQ(0, VEXAEBoxHandleGet(HostPath("host3").c_str(), &h, 3));
    }
    // The chip is complete again, so the refusals that follow can come only from the null
    // arguments and then from the driver's answer.
    AddChip({.host = "host3", .devices = "/dev/sdga"});
    EBOX_HANDLE h{};
    EXPECT_EQ(0, VEXAEBoxHandleGet(nullptr, &h, 3));
    EXPECT_EQ(0, VEXAEBoxHandleGet(HostPath("host3").c_str(), nullptr, 3));
    SupportAnswer(3);
    // The support answer is remembered between calls. Without forgetting it, the new answer 3,
    // which does not count as support, would not be asked for.
    storage::internal::EBoxSupportForget();
    EXPECT_EQ(0, VEXAEBoxHandleGet(HostPath("host3").c_str(), &h, 3));
}

// No chip is added here: the unit handle gets its operations from the unit code and not from a
// chip's info file. Its calls are passed on to the chips linked behind it.
TEST_F(EBoxHandleTest, UnitHandleForwardsEveryOperationButTheTranslation)
{
    EBOX_HANDLE unit{};
    ASSERT_EQ(1, VEXAEBoxUnitHandleGet(HostPath("host3").c_str(), &unit, 3));
    std::set<int> all;
    // Expects 29 slots, all 30 but GPIOValueTranslate.
    for (int i = 1; i <= 30; ++i) {
        if (i != 2) {
            all.insert(i);
        }
    }
    EXPECT_EQ(all, SlotsOf(unit));
    EXPECT_STREQ("/sys/class/scsi_host/host3/vexa_pm_info", unit.szInfoFile);
    // A new unit handle already has one chip record behind it, with no operations and no
    // successor. Code that walks the chips must therefore start at next, and an enumerated unit
    // has its primary chip there.
    ASSERT_NE(nullptr, unit.next);
    EXPECT_TRUE(SlotsOf(*unit.next).empty());
    EXPECT_EQ(nullptr, unit.next->next);
    EXPECT_GE(unit.Semid, 0);
    // The unit handle itself is on the stack, so only the chain behind it is freed.
    VEXAEBoxHandleFree(unit.next);
}

TEST_F(EBoxHandleTest, InfoKeysOfAChip)
{
    AddChip({.host = "host3", .devices = "/dev/sdga,/dev/sdgb", .portNo = "4", .sataHost = "9"});
    EBOX_HANDLE h = Handle("host3");
    // The readers share one signature, so one loop can check them all for the value and for the
    // buffer size.
    struct Case {
        const char *name;
        int (*reader)(EBOX_HANDLE *, char *, int);
        const char *value;
    } cases[] = {
        {"vendor", VEXAEBoxVendorIdGet, "1095"},
        {"device", VEXAEBoxDeviceIdGet, "3726"},
        {"disks", VEXAEBoxDeviceListGet, "/dev/sdga,/dev/sdgb"},
        {"port", VEXAEBoxPortNoGet, "4"},
        {"SATA host", VEXAEBoxSataHostGet, "9"},
        {"EMID", VEXAEBoxHostInfoDeviceEmidGet, "0"},
        {"model", VEXAEBoxHostInfoDeviceUniqueGet, "QF3433"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char value[128] = "";
        EXPECT_EQ(1, c.reader(&h, value, sizeof(value)));
        EXPECT_STREQ(c.value, value);
        // Buffers below the sizes of the driver's values are refused.
        VLIBCErrorCodeSet(VLIBC_ERR_NONE);
        char small[16];
        // The size of the buffer is checked, not the length of the value: "3726" would fit into 16
        // bytes, yet the device reader refuses them. The vendor reader accepts a buffer this small
        // and is left out.
        if (c.reader != VEXAEBoxVendorIdGet) {
            EXPECT_EQ(0, c.reader(&h, small, sizeof(small)));
            EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        }
    }
    EXPECT_EQ(1, VEXAEBoxHasDeviceList(&h));
    int errorMode = -1;
    EXPECT_EQ(1, VEXAEBoxHostInfoErrorProcessGet(&h, &errorMode));
    EXPECT_EQ(0, errorMode);

    // Keys the chip lacks: the readers that name them log which host.
    AddChip({.host = "host3", .emid = "", .unique = "", .devices = "/dev/sdga", .errorHandle = "yes"});
    char value[32];
    // The handle was made before the info file was rewritten. The readers open the file by its
    // path on each call, so they see the missing keys.
    EXPECT_EQ(0, VEXAEBoxHostInfoDeviceEmidGet(&h, value, sizeof(value)));
    EXPECT_TRUE(app.Logged("Failed to get EMID of host 3"));
    EXPECT_EQ(0, VEXAEBoxHostInfoDeviceUniqueGet(&h, value, sizeof(value)));
    EXPECT_TRUE(app.Logged("Failed to get Unique of host 3"));
    EXPECT_EQ(1, VEXAEBoxHostInfoErrorProcessGet(&h, &errorMode));
    EXPECT_EQ(1, errorMode);
    AddChip({.host = "host3", .devices = "/dev/sdga", .errorHandle = ""});
    // A missing key is a failed read, which differs from "no": that succeeds and sets the mode to
    // 0.
    EXPECT_EQ(0, VEXAEBoxHostInfoErrorProcessGet(&h, &errorMode));
    // A value too long for the buffer is no value.
    EXPECT_EQ(0, VEXAEBoxInfoKeyGet("deviceid", h.szInfoFile, value, 4));
    // "3726" needs five bytes with its terminator. A buffer of four is left empty instead of
    // holding the cut value "372".
    EXPECT_STREQ("", value);
}

TEST_F(EBoxHandleTest, GpioAccessThroughTheOperations)
{
    AddChip({.host = "host3", .devices = "/dev/sdga", .gpio = {{4, 0x61}}});
    EBOX_HANDLE h = Handle("host3");
    unsigned value = 0;
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    // GPIO numbers start at 1, so 0 is refused. The empty request list below shows that bad
    // arguments are caught before anything is sent to the chip.
    EXPECT_EQ(0, VEXAEBoxGPIOInfoGet(0, &h, &value, 1));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(0, VEXAEBoxGPIOInfoGet(4, nullptr, &value, 1));
    EXPECT_EQ(0, VEXAEBoxGPIOInfoGet(4, &h, nullptr, 1));
    EXPECT_TRUE(Requests("host3").empty());

    ASSERT_EQ(1, VEXAEBoxGPIOInfoGet(4, &h, &value, 1));
    EXPECT_EQ(0x61u, value);
    EXPECT_EQ(1, SemValue(3));
    ASSERT_EQ(1, VEXAEBoxGPIOInfoSet(&h, 0x420, 1));
    EXPECT_EQ(0x420u, Outputs("host3"));
    // The read sent 0x200 and the write sent 0x420, one word each and in that order.
    EXPECT_EQ((std::vector<unsigned>{0x200, 0x420}), Requests("host3"));

    // A failed request gives the semaphore back.
    FailRequests("host3", 2);
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    EXPECT_EQ(0, VEXAEBoxGPIOInfoGet(4, &h, &value, 1));
    EXPECT_EQ(VEXA_ERR_EBOX_GPIO, VLIBCErrorCodeGet());
    EXPECT_TRUE(app.Logged("Read GPIO fail"));
    // Uses up the second of the two scripted failures; the read above took the first.
    EXPECT_EQ(0, VEXAEBoxGPIOInfoSet(&h, 0, 1));
    EXPECT_TRUE(app.Logged("Write GPIO fail"));
    EXPECT_EQ(1, SemValue(3));

    // A handle without the operation has nothing to do.
    EBOX_HANDLE bare{};
    // Zero can be a valid semaphore id, so a zeroed handle must be set to -1 to say that it has
    // none.
    bare.Semid = -1;
    EXPECT_EQ(1, VEXAEBoxGPIOInfoGet(4, &bare, &value, 1));
    EXPECT_EQ(1, VEXAEBoxGPIOInfoSet(&bare, 0, 1));

    // Answers that are no hexadecimal register value fail the read.
    for (const char *answer : {"gpio=zz\n", "gpio=\n", "other=0x1\n", "gpio=0x123456789\n"}) {
        SCOPED_TRACE(answer);
        EBOX_HANDLE stale = h;
        // Replaces the read with one that only parses the answer file, so no chip request
        // overwrites the text under test. The stub goes into a copy and h keeps its real
        // operation.
        stale.ReadGPIO = [](EBOX_HANDLE *handle, int, unsigned *v) {
            return storage::internal::EBoxGpioAnswerRead(handle->szGpioFile, *v) ? 1 : 0;
        };
        vexasim::Appliance::WriteFile(h.szGpioFile, answer);
        EXPECT_EQ(0, VEXAEBoxGPIOInfoGet(4, &stale, &value, 0));
    }
}

TEST_F(EBoxHandleTest, HostSemaphoreIsSharedAndFreedByADeadHolder)
{
    AddChip({.host = "host3", .devices = "/dev/sdga"});
    EBOX_HANDLE h = Handle("host3");
    ASSERT_GE(h.Semid, 0);
    EXPECT_EQ(1, SemValue(3));
    semid_ds ds{};
    ASSERT_EQ(0, semctl(h.Semid, 0, IPC_STAT, &ds));
    // Read and write for everyone lets programs of different users share the semaphore. The mask
    // drops mode bits that are not permissions.
    EXPECT_EQ(0666u, ds.sem_perm.mode & 0777);
    // The next handle of the host opens the same set, as it is.
    ASSERT_EQ(1, VEXAEBox3xxxWait(&h));
    EBOX_HANDLE again = Handle("host3");
    EXPECT_EQ(h.Semid, again.Semid);
    // Still 0: opening the set again must not reset its value to 1, or a second program could
    // enter while the first holds the host.
    EXPECT_EQ(0, SemValue(3));

    // Another process waits for the holder.
    const pid_t child = fork();
    if (child == 0) {
        // The child reports through its exit code and leaves with _exit, so it does not run the
        // parent's test teardown or exit handlers.
        _exit(VEXAEBox3xxxWait(&again) == 1 && VEXAEBox3xxxSignal(&again) == 1 ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    // Waits up to 200 × 10 ms, or two seconds, until one process is blocked on the semaphore.
    // Signalling earlier would let the child pass without ever having waited.
    for (int i = 0; i < 200 && semctl(h.Semid, 0, GETNCNT) != 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(1, semctl(h.Semid, 0, GETNCNT));
    ASSERT_EQ(1, VEXAEBox3xxxSignal(&h));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // A holder that dies gives the semaphore back.
    const pid_t holder = fork();
    if (holder == 0) {
        // Exits on purpose without signalling. The value 1 seen afterwards comes from the kernel
        // undoing the wait when the process ends.
        _exit(VEXAEBox3xxxWait(&again) == 1 ? 0 : 1);
    }
    ASSERT_EQ(holder, waitpid(holder, &status, 0));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(1, SemValue(3));
}

TEST_F(EBoxHandleTest, WaitAndSignalObtainTheSemaphoreLate)
{
    EBOX_HANDLE h{};
    // No chip exists for this host. The semaphore key needs only the host number, so Wait can
    // create the set and store its id in the handle.
    h.hostNumber = 12;
    h.Semid = -1;
    ASSERT_EQ(1, VEXAEBox3xxxWait(&h));
    EXPECT_GE(h.Semid, 0);
    EXPECT_EQ(0, SemValue(12));
    ASSERT_EQ(1, VEXAEBox3xxxSignal(&h));
    EXPECT_EQ(1, SemValue(12));

    // A set removed under the handle fails the operation.
    ASSERT_EQ(0, semctl(h.Semid, 0, IPC_RMID));
    // The handle keeps the id of the removed set and does not open a new one, so the call returns
    // 0.
    EXPECT_EQ(0, VEXAEBox3xxxWait(&h));
    EXPECT_TRUE(app.Logged("semop fail semid"));
}

} // namespace
