// Disks: partition names and numbers, places, device sizes, models and
// states, single sectors, the dd copies of a disk, the swap disks and the
// system devices.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "appliance_test.h"
#include "child_process.h"
#include "loop_disk.h"
#include "port_fixture.h"
#include "tests/core/helper_processes.h"
#include "vexa/disk.h"
#include "vexa/external.h"
#include "vlibc/error_state.h"
#include "vlibc/lock.h"
#include "vlibc/owner.h"

namespace {

using vexasim::Appliance;
using vexasim::LoopDisk;

using DiskPartitionNameTest = vexasim::ApplianceTest;

TEST_F(DiskPartitionNameTest, BootDeviceHasNoPartitionNamesHere)
{
    // The refusal itself needs no appliance; this test runs inside one to read the log line that
    // goes with it.
    char name[32] = "";
    EXPECT_EQ(-1, VEXADiskDevicePartitionNameGet("/dev/vexaboot", 1, name, sizeof(name)));
    EXPECT_TRUE(app.Logged("we don't generate vexaboot partition name here"));
}

using DiskDeviceTest = vexasim::ApplianceTest;

TEST_F(DiskDeviceTest, SizeAndExistenceOfABlockDevice)
{
    // 3 << 20 bytes are 3145728, which makes 6144 sectors of 512 bytes. The size is answered in
    // sectors, not bytes.
    const LoopDisk disk("/dev/sdb", 3 << 20);
    uint64_t sectors = 0;
    // The result has three values: 1 with a size, 0 for a bay without a disk and -1 for a failure.
    // A caller that tests for nonzero would take a failure for a disk.
    EXPECT_EQ(1, VEXADiskSizeGet("/dev/sdb", &sectors));
    EXPECT_EQ((3u << 20) / 512, sectors);
    EXPECT_EQ(1, VEXADiskIsExist("/dev/sdb"));

    // A regular file opens but answers no size; a missing node does not open.
    Appliance::WriteFile("/dev/sdc", std::string(4096, '\0'));
    EXPECT_EQ(0, VEXADiskIsExist("/dev/sdc"));
    EXPECT_EQ(-1, VEXADiskSizeGet("/dev/sdc", &sectors));
    EXPECT_EQ(0, VEXADiskIsExist("/dev/sdd"));
    // Clears the code left by earlier calls, so that the open error checked below can come only
    // from this query.
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    EXPECT_EQ(-1, VEXADiskSizeGet("/dev/sdd", &sectors));
    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
    // A null path gives -1, unlike a missing node, which is a plain "no" with 0.
    EXPECT_EQ(-1, VEXADiskIsExist(nullptr));
}

TEST_F(DiskDeviceTest, NodeOfAMissingDeviceIsNotAnError)
{
    // A block node of a major that no driver holds opens with ENXIO: a bay
    // without a disk.
    ASSERT_EQ(0, mknod("/dev/sde", S_IFBLK | 0600, makedev(240, 250)));
    // A value the query would not give for an empty bay. It is still 7 afterwards, so the output
    // is left alone when the result is 0.
    uint64_t sectors = 7;
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    EXPECT_EQ(0, VEXADiskSizeGet("/dev/sde", &sectors));
    EXPECT_EQ(7u, sectors);
    // An empty bay is an everyday state: it sets no error code and writes no log line, unlike the
    // missing node in the test above.
    EXPECT_EQ(VLIBC_ERR_NONE, VLIBCErrorCodeGet());
    EXPECT_FALSE(app.Logged("Failed to open /dev/sde"));
}

TEST_F(DiskDeviceTest, ModelFromTheScsiDevice)
{
    // The node has to exist although the model comes from sysfs: the query opens the device too,
    // as the failure for /dev/sdx at the end shows.
    const LoopDisk disk("/dev/sdb", 1 << 20);
    Appliance::MakeDirs("/sys/block/sdb/device");
    Appliance::WriteFile("/sys/block/sdb/device/model", "DATADISK-68N32N0\nsecond line\n");
    char model[128] = "";
    EXPECT_EQ(0, VEXADiskLnxModelGet("/dev/sdb", model, sizeof(model)));
    EXPECT_STREQ("DATADISK-68N32N0", model);

    // Six bytes hold five characters and the closing zero, so the model is cut to "DATAD". A short
    // buffer still counts as success, and callers are not told of the cut.
    char small[6];
    EXPECT_EQ(0, VEXADiskLnxModelGet("/dev/sdb", small, sizeof(small)));
    EXPECT_STREQ("DATAD", small);

    // An empty model file is an error, not an empty model.
    Appliance::WriteFile("/sys/block/sdb/device/model", "");
    EXPECT_EQ(-1, VEXADiskLnxModelGet("/dev/sdb", model, sizeof(model)));
    EXPECT_TRUE(app.Logged("Failed get disk model"));

    EXPECT_EQ(-1, VEXADiskLnxModelGet("/dev/sdx", model, sizeof(model)));
    EXPECT_TRUE(app.Logged("Failed to open /dev/sdx. 2 (No such file or directory)"));
}

TEST_F(DiskDeviceTest, RunningStateAndTemperature)
{
    // No device nodes are made in this test: the running state is read from sysfs alone.
    Appliance::MakeDirs("/sys/block/sda/device");
    Appliance::MakeDirs("/sys/block/sdb/device");
    Appliance::WriteFile("/sys/block/sda/device/state", "running\n");
    Appliance::WriteFile("/sys/block/sdb/device/state", "offline\n");
    struct Case {
        const char *path;
        int running;
    } cases[] = {
        {"/dev/sda", 1},
        {"/dev/sdb", 0},
        {"/dev/sdc", 0},
        {"sda", 0},
    };
    // /dev/sdc has no state file and counts as not running instead of as an error. The bare name
    // "sda" also gives 0 although that disk runs, so callers must pass the full path.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.running, VEXADiskIsRunning(c.path));
    }
    EXPECT_EQ(-1, VEXADiskTemperatureGet("/dev/sdb"));
    EXPECT_EQ(0, VEXADiskTransportTypeGet("/dev/sda"));
}

TEST_F(DiskDeviceTest, SocSataDriver)
{
    // Like the kernel's own tree: the disk's device is a link into the
    // device tree, two levels below its SCSI host.
    const std::string host = "/sys/devices/soc/sata/host0";
    Appliance::MakeDirs(host + "/target0:0:0/0:0:0:0");
    Appliance::MakeDirs(host + "/scsi_host/host0");
    Appliance::MakeDirs(host.substr(0, host.size() - 1) + "1/target1:0:0/1:0:0:0");
    Appliance::MakeDirs(host.substr(0, host.size() - 1) + "1/scsi_host/host1");
    Appliance::MakeDirs("/sys/block/sda");
    Appliance::MakeDirs("/sys/block/sdb");
    Appliance::MakeDirs("/sys/block/sdc");
    // It has to be a link. The query climbs from device by ../.., which the kernel resolves from
    // the link's target: two levels above 0:0:0:0 lies host0 with its scsi_host folder. From a
    // real folder the same path would end in /sys/block.
    ASSERT_EQ(0, symlink((host + "/target0:0:0/0:0:0:0").c_str(), "/sys/block/sda/device"));
    ASSERT_EQ(0, symlink("/sys/devices/soc/sata/host1/target1:0:0/1:0:0:0", "/sys/block/sdb/device"));
    Appliance::WriteFile(host + "/scsi_host/host0/proc_name", "mvSata\n");
    Appliance::WriteFile("/sys/devices/soc/sata/host1/scsi_host/host1/proc_name", "ahci\n");

    // The driver's name decides: mvSata gives 1 and ahci gives 0. The third disk has no device
    // link, so the pattern matches no file and the answer is -1, not 0.
    EXPECT_EQ(1, VEXADiskIsMvSocDriver("/dev/sda"));
    EXPECT_EQ(0, VEXADiskIsMvSocDriver("/dev/sdb"));
    EXPECT_EQ(-1, VEXADiskIsMvSocDriver("/dev/sdc"));
    EXPECT_TRUE(
        app.Logged("Can't get sata chip name from pattern /sys/block/sdc/device/../../scsi_host/host*/proc_name"));
}

TEST_F(DiskDeviceTest, OneSectorByNameOrPath)
{
    const LoopDisk disk("/dev/sda", 1 << 20);
    {
        // The block closes the writing descriptor before the reads below open the device
        // themselves.
        const vlibc::UniqueFd fd(open("/dev/sda", O_WRONLY | O_CLOEXEC));
        ASSERT_TRUE(fd);
        ASSERT_EQ(512, pwrite(fd.get(), std::string(512, 'A').data(), 512, 0));
        ASSERT_EQ(512, pwrite(fd.get(), std::string(512, 'D').data(), 512, 3 * 512));
        // Waits until both sectors have reached the device, so the reads do not depend on data
        // still waiting to be written.
        ASSERT_EQ(0, fsync(fd.get()));
    }
    // The disk has 1048576 / 512 = 2048 sectors, numbered 0 to 2047. Sector 2047 is therefore the
    // last one that can be read, and 2048 lies just past the end and fails.
    struct Case {
        const char *dev;
        uint64_t sector;
        int ret;
        char fill;
    } cases[] = {
        {"sda", 0, 0, 'A'},     {"/dev/sda", 3, 0, 'D'}, {"sda", 2, 0, '\0'},
        {"sda", 2047, 0, '\0'}, {"sda", 2048, -1, 0},    {"sdz", 0, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.dev) + " " + std::to_string(c.sector));
        unsigned char sector[512];
        // Filled with a byte that no case expects. Sectors 2 and 2047 should hold zeros, and an
        // untouched buffer must not pass for them.
        std::memset(sector, 0x5A, sizeof(sector));
        VLIBCErrorCodeSet(VLIBC_ERR_NONE);
        EXPECT_EQ(c.ret, VEXAReadOneSectorFromDev(c.dev, c.sector, sector));
        if (c.ret == 0) {
            EXPECT_EQ(std::string(512, c.fill), std::string(reinterpret_cast<char *>(sector), 512));
        } else {
            EXPECT_NE(VLIBC_ERR_NONE, VLIBCErrorCodeGet());
        }
    }
    EXPECT_TRUE(app.Logged("VEXAReadOneSectorFromDev("));
    // The bare name "sdz" was completed to /dev/sdz before the open; errno 2 is a missing node.
    EXPECT_TRUE(app.Logged("failed to open device [/dev/sdz] (errno = 2)"));
    EXPECT_TRUE(app.Logged("failed to read device [/dev/sda]"));
}

using DiskPlaceTest = storage_test::PortTest;

TEST_F(DiskPlaceTest, PathsParsedIntoTheirPlace)
{
    WriteDefaults();
    // Gives the unit two disks of its own, sdha and sdhb, besides the port disk sdh, so that
    // two-letter names can be traced back to their unit.
    WriteUnit("host4", "/dev/sdha,/dev/sdhb,/dev/sdh");
    // The disk number follows from the letter and the partition from the digits: /dev/sdc3 is disk
    // 3, partition 3, and /dev/sda10 is disk 1, partition 10. A whole disk has partition 0.
    struct Case {
        const char *path;
        DISK_TOPOLOGY topology;
    } cases[] = {
        {"/dev/sdc3", {3, DISK_BAY_INTERNAL, 0, 3}},
        {"sdb", {2, DISK_BAY_INTERNAL, 0, 0}},
        {"/dev/sda10", {1, DISK_BAY_INTERNAL, 0, 10}},
        {"/dev/sde1", {5, DISK_BAY_USB, 0, 1}},
        {"/dev/sdg", {7, DISK_BAY_ESATA, 0, 0}},
        {"/dev/sdi2", {9, DISK_BAY_CACHE, 0, 2}},
        {"/dev/sdh", {8, DISK_BAY_EUNIT, 8, 0}},
        // A two-letter disk of a unit: its unit's letter, and no position
        // until the unit can tell one.
        {"/dev/sdhb5", {0, DISK_BAY_EUNIT, 8, 5}},
        // Ports without a bay are taken as internal.
        {"/dev/sdj1", {10, DISK_BAY_INTERNAL, 0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // No case expects -7, so a field that the parser forgets to set makes the comparison fail.
        DISK_TOPOLOGY t = {-7, -7, -7, -7};
        ASSERT_EQ(0, VEXADiskPathParse(c.path, &t));
        EXPECT_EQ(c.topology.diskNumber, t.diskNumber);
        EXPECT_EQ(c.topology.bayType, t.bayType);
        EXPECT_EQ(c.topology.unitIndex, t.unitIndex);
        EXPECT_EQ(c.topology.partitionNumber, t.partitionNumber);
    }
    // A port without a bay is still parsed with success; the log line is the trace it leaves.
    EXPECT_TRUE(app.Logged("Unknown diskType"));

    DISK_TOPOLOGY t;
    EXPECT_EQ(-1, VEXADiskPathParse("/dev/md0", &t));
    EXPECT_TRUE(app.Logged("bad paramters: unknown device, disk path: /dev/md0"));
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    EXPECT_EQ(-1, VEXADiskPathParse(nullptr, &t));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, VEXADiskPathParse("/dev/sda", nullptr));

    // The container query is stricter than the parser above: /dev/sdj, parsed there as internal,
    // is refused here with -1. On refusal the output keeps its old value, hence the -7.
    struct Bay {
        const char *path;
        int ret;
        int bit;
    } bays[] = {
        {"/dev/sdb3", 0, DISK_BAY_INTERNAL},
        {"/dev/sde", 0, DISK_BAY_USB},
        {"sdg", 0, DISK_BAY_ESATA},
        {"/dev/sdh", 0, DISK_BAY_EUNIT},
        {"sdi", 0, DISK_BAY_CACHE},
        {"/dev/sdj", -1, -7},
        {"vexaboot1", -1, -7},
        {"/dev/md0", -1, -7},
    };
    for (const Bay &b : bays) {
        SCOPED_TRACE(b.path);
        int bit = -7;
        EXPECT_EQ(b.ret, VEXADiskContainerGet(b.path, &bit));
        EXPECT_EQ(b.bit, bit);
    }
    EXPECT_TRUE(app.Logged("bad paramters"));
}

TEST_F(DiskPlaceTest, InformationOfOneDisk)
{
    WriteDefaults();
    // The 700 extra bytes hold one whole sector and 188 bytes of another. The size counts whole
    // sectors, so 2097152 + 512 bytes are expected below.
    const LoopDisk disk("/dev/sdb", (2 << 20) + 700);
    Appliance::MakeDirs("/sys/block/sdb/device");
    Appliance::WriteFile("/sys/block/sdb/device/model", "DATADISK-4T-2DR1\n");
    Appliance::WriteFile("/sys/block/sdb/device/state", "running\n");

    // Both spellings lead to the same record of the whole disk. The partition is dropped from its
    // path and survives only in the topology, as 3 or 0.
    for (const char *path : {"/dev/sdb3", "sdb"}) {
        SCOPED_TRACE(path);
        DISK_INFO *info = nullptr;
        ASSERT_EQ(1, VEXADiskInfoGet(path, &info));
        ASSERT_NE(nullptr, info);
        EXPECT_STREQ("/dev/sdb", info->path);
        EXPECT_STREQ("DATADISK-4T-2DR1", info->model);
        EXPECT_EQ((2u << 20) + 512, info->sizeBytes);
        EXPECT_EQ(2, info->topology.diskNumber);
        EXPECT_EQ(DISK_BAY_INTERNAL, info->topology.bayType);
        EXPECT_EQ(std::string(path) == "sdb" ? 0 : 3, info->topology.partitionNumber);
        EXPECT_EQ(-1, info->temperature);
        // The caller owns the record and gives it back after each successful query.
        VEXADiskInfoFree(info);
    }
    // Freeing null must do nothing; there is no result to check, so the test passes by not
    // crashing.
    VEXADiskInfoFree(nullptr);
}

TEST_F(DiskPlaceTest, InformationOfMissingOrUnknownDisks)
{
    WriteDefaults();
    ASSERT_EQ(0, mknod("/dev/sdc", S_IFBLK | 0600, makedev(240, 251)));
    // A pointer that must not be followed. If a query read or freed what the caller's variable
    // held before, the test would crash.
    DISK_INFO *info = reinterpret_cast<DISK_INFO *>(0x1);
    // The node exists but no device stands behind it, which gives 0 without a log line. For
    // /dev/sdd below the node itself is missing, and that is an error.
    EXPECT_EQ(0, VEXADiskInfoGet("/dev/sdc", &info));
    EXPECT_FALSE(app.Logged("/dev/sdc"));

    struct Case {
        const char *path;
        const char *logged;
    } cases[] = {
        {"/dev/sdd", "Failed to open /dev/sdd, errno=No such file or directory"},
        {"/dev/md0", "Failed to parse disk path /dev/md0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(-1, VEXADiskInfoGet(c.path, &info));
        EXPECT_TRUE(app.Logged(c.logged));
    }

    // A disk without a model file is no usable record.
    const LoopDisk disk("/dev/sda", 1 << 20);
    // The size can be read here, but a record without a model is refused as a whole.
    EXPECT_EQ(-1, VEXADiskInfoGet("/dev/sda", &info));
    EXPECT_TRUE(app.Logged("Failed to open /sys/block/sda/device/model"));
}

using DiskDdTest = vexasim::ApplianceTest;

// The file name carries the disk without /dev/ and the pid of the copy: disk sdb and pid 1234 give
// /tmp/vexadd.sdb.1234.
std::string StatusFile(const char *disk, pid_t pid)
{
    return std::string("/tmp/vexadd.") + disk + "." + std::to_string(pid);
}

// A pid that no process has any more.
pid_t EndedPid()
{
    const pid_t pid = fork();
    if (pid == 0) {
        // _exit leaves out the exit handlers and the flushing of buffers that the child inherited
        // from the test program.
        _exit(0);
    }
    // Collecting the child matters: until then it stays a zombie, whose pid still exists and can
    // be signalled.
    waitpid(pid, nullptr, 0);
    return pid;
}

TEST_F(DiskDdTest, StatusOfALiveCopy)
{
    // Finding the file asks for a live process, not for a dd, so a sleep will do here. The kill
    // tests below need a real dd.
    storage_test::BackgroundProgram copy({"/usr/bin/sleep", "30"});
    const std::string live = StatusFile("sdb", copy.Pid());
    Appliance::WriteFile(live, "1048576000/2097152000\n");
    // Belongs to another disk, though its pid is in use: the search has to go by the disk's name
    // as well.
    Appliance::WriteFile("/tmp/vexadd.sdc.1", "1/2\n");

    char file[128] = "";
    int pid = 0;
    ASSERT_EQ(0, VEXADiskDdStatusFileFind("/dev/sdb", file, sizeof(file), &pid));
    EXPECT_EQ(live, file);
    EXPECT_EQ(copy.Pid(), pid);
    // The outputs are optional; with none of them the call just tells whether a copy is running.
    EXPECT_EQ(0, VEXADiskDdStatusFileFind("sdb", nullptr, 0, nullptr));

    uint64_t copied = 0;
    uint64_t total = 0;
    ASSERT_EQ(0, VEXADiskDdStatusGet("/dev/sdb", &copied, &total));
    // The file counts bytes and the query answers in units of 1048576 bytes: 1048576000 gives 1000
    // and 2097152000 gives 2000.
    EXPECT_EQ(1000u, copied);
    EXPECT_EQ(2000u, total);

    // The process still lives, so this is a failure to read the progress and not "no copy", which
    // would be 0.
    Appliance::WriteFile(live, "half done\n");
    EXPECT_EQ(-1, VEXADiskDdStatusGet("/dev/sdb", &copied, &total));
    EXPECT_EQ(-1, VEXADiskDdStatusGet(nullptr, &copied, &total));
}

TEST_F(DiskDdTest, NoCopyRunning)
{
    const std::string stale = StatusFile("sdd", EndedPid());
    Appliance::WriteFile(stale, "5/10\n");
    // Names that end in no pid are never taken for a process.
    for (const char *name : {"/tmp/vexadd.sdd.0", "/tmp/vexadd.sdd.-1", "/tmp/vexadd.sdd.12x", "/tmp/vexadd.sdd."}) {
        Appliance::WriteFile(name, "5/10\n");
    }
    // The search has a side effect: it removes the file of a copy that has ended. Names without a
    // usable pid are passed over and stay.
    EXPECT_EQ(-1, VEXADiskDdStatusFileFind("/dev/sdd", nullptr, 0, nullptr));
    EXPECT_FALSE(Appliance::Exists(stale)) << "the file of an ended copy is removed";
    EXPECT_TRUE(Appliance::Exists("/tmp/vexadd.sdd.0"));
    uint64_t copied = 7;
    uint64_t total = 7;
    // No copy gives 0, the same result as a running one. Callers can tell the two apart only by
    // presetting the outputs, which keep their values here.
    EXPECT_EQ(0, VEXADiskDdStatusGet("/dev/sdd", &copied, &total));
    EXPECT_EQ(7u, copied);
    EXPECT_EQ(7u, total);
    // With no copy to end there is nothing left to do, which is success, whether stray files lie
    // around or, as for sde, none exist.
    EXPECT_EQ(0, VEXADiskDdKill("/dev/sdd"));
    EXPECT_EQ(0, VEXADiskDdKill("/dev/sde"));
}

TEST_F(DiskDdTest, KillsARunningDd)
{
    // Without a count this dd runs until it is killed. The constructor returns only after the
    // exec, so the process is already a dd when its pid is looked at.
    storage_test::BackgroundProgram copy({"/usr/bin/dd", "if=/dev/zero", "of=/dev/null", "bs=512"});
    Appliance::WriteFile(StatusFile("sdb", copy.Pid()), "512/1024\n");
    EXPECT_EQ(0, VEXADiskDdKill("/dev/sdb"));
    // Waits up to 50 times 20 ms, about a second, for the signal to take effect. Status does not
    // block and stays at -1 while the process runs.
    for (int i = 0; i < 50 && copy.Status() < 0; ++i) {
        usleep(20 * 1000);
    }
    // A status of -1 must not be decoded as a wait status, so the test stops here if dd is still
    // running. Once collected, the status is kept, and asking again is harmless.
    ASSERT_GE(copy.Status(), 0);
    EXPECT_TRUE(WIFSIGNALED(copy.Status()));
    EXPECT_EQ(SIGKILL, WTERMSIG(copy.Status()));
}

TEST_F(DiskDdTest, SignalsNothingButRootsOwnFileOfADd)
{
    storage_test::BackgroundProgram dd({"/usr/bin/dd", "if=/dev/zero", "of=/dev/null", "bs=512"});
    storage_test::BackgroundProgram other({"/usr/bin/sleep", "30"});
    // Each case breaks a single condition and keeps the others: root's plain file naming a sleep,
    // a foreign file naming a real dd, and a link naming a real dd.
    struct Case {
        const char *name;
        pid_t pid;
        bool link;
        uid_t owner;
    } cases[] = {
        {"a pid that is no dd", other.Pid(), false, 0},
        {"a file of another user", dd.Pid(), false, 1000},
        {"a link", dd.Pid(), true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = StatusFile("sdf", c.pid);
        if (c.link) {
            // The target is a well formed file, so the refusal must come from the status file
            // being a link.
            Appliance::WriteFile("/tmp/elsewhere", "1/2\n");
            ASSERT_EQ(0, symlink("/tmp/elsewhere", file.c_str()));
        } else {
            Appliance::WriteFile(file, "1/2\n");
            ASSERT_EQ(0, chown(file.c_str(), c.owner, c.owner));
        }
        EXPECT_EQ(-1, VEXADiskDdKill("/dev/sdf"));
        // The last two cases use the same disk and pid and therefore the same file name; without
        // this, making the link would fail because the name is taken.
        unlink(file.c_str());
    }
    EXPECT_TRUE(app.Logged("does not belong to a running dd"));
    // A signal sent by mistake needs a moment to show. After the pause -1 still means running for
    // both programs.
    usleep(50 * 1000);
    EXPECT_LT(dd.Status(), 0);
    EXPECT_LT(other.Status(), 0);
    EXPECT_EQ(-1, VEXADiskDdKill(nullptr));
}

// Runs `body` in a child process of the test (inside the appliance) and
// gives its exit status: for answers that a process reads only once.
int InChild(const std::function<int()> &body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // Only the low eight bits of the result reach the parent, so a body returning -1 arrives
        // as 255, just like a child ended by a signal. Bodies should keep to small results from 0
        // up.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// Gives the line of the swap key without its newline, or "" when the key is not in the file. On a
// last line without a newline the length is cut at the end of the text.
std::string SwapLine()
{
    const std::string text = Appliance::ReadFile("/etc/vexainfo.conf");
    const std::size_t at = text.find("swap_disks=");
    return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
}

using DiskSwapTest = storage_test::PortTest;

TEST_F(DiskSwapTest, AddAndRemoveInternalDisks)
{
    WriteDefaults();
    // The hostname line stands for the other settings, which the edits must carry over unchanged.
    Appliance::WriteFile("/etc/vexainfo.conf", "hostname=\"nas\"\nswap_disks=\"1 2\"\n");
    struct Step {
        const char *disk;
        int operation;
        int ret;
        const char *line; // "" when the key is gone
    } steps[] = {
        {"/dev/sdc", DISK_SWAP_ADD, 0, "swap_disks=\"1 2 3\""},
        {"/dev/sdc3", DISK_SWAP_ADD, 0, "swap_disks=\"1 2 3\""},
        {"/dev/sdb", DISK_SWAP_REMOVE, 0, "swap_disks=\"1 3\""},
        {"/dev/sdb", DISK_SWAP_REMOVE, 0, "swap_disks=\"1 3\""},
        {"/dev/sde", DISK_SWAP_ADD, 0, "swap_disks=\"1 3\""},
        {"/dev/sda", DISK_SWAP_REMOVE, 0, "swap_disks=\"3\""},
        {"/dev/sdc", DISK_SWAP_REMOVE, 0, ""},
        {"/dev/sdd", DISK_SWAP_ADD, 0, "swap_disks=\"4\""},
        {"/dev/md0", DISK_SWAP_ADD, -1, "swap_disks=\"4\""},
    };
    // The steps build on each other, so their order matters. Adding sdc3 changes nothing because
    // disk 3 is already listed, the USB disk sde is accepted but not entered, and removing the
    // last number removes the key itself.
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(s.disk) + (s.operation == DISK_SWAP_ADD ? " add" : " remove"));
        EXPECT_EQ(s.ret, VEXADiskAssignToSwap(s.disk, s.operation));
        EXPECT_EQ(s.line, SwapLine());
        // Cuts the value out of the expected line: 12 characters come before it and a quote after
        // it. For swap_disks="1 3", 16 characters long, 16 - 13 = 3 are left: "1 3".
        const std::string copy = s.line[0] ? std::string(s.line).substr(12, std::strlen(s.line) - 13) : "";
        // When the key goes, the copy in /tmp must go too and not stay behind as an empty file.
        if (copy.empty()) {
            EXPECT_FALSE(Appliance::Exists("/tmp/swap_disks"));
        } else {
            EXPECT_EQ(copy, Appliance::ReadFile("/tmp/swap_disks"));
        }
    }
    EXPECT_NE(std::string::npos, Appliance::ReadFile("/etc/vexainfo.conf").find("hostname=\"nas\"\n"));
}

TEST_F(DiskSwapTest, WritesOnlyUnderTheSettingsLock)
{
    WriteDefaults();
    Appliance::WriteFile("/etc/vexainfo.conf", "swap_disks=\"1\"\n");
    ASSERT_EQ(0, VLIBCFileLockCheckDir());
    // Kept in an optional so that the lock can be given up in the middle of the test with reset().
    std::optional<vlibctest::LockHolder> holder(std::in_place, "/tmp/lock/lock_vexainfo", LOCK_EX);
    ASSERT_TRUE(holder->held());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, VEXADiskAssignToSwap("/dev/sdb", DISK_SWAP_ADD));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    holder.reset();
    // Shows that the call waited for the lock before giving up; an immediate refusal would also
    // have returned -1. The limit of 4.5 seconds also makes this a slow test.
    EXPECT_GE(seconds, 4.5);
    EXPECT_EQ("swap_disks=\"1\"", SwapLine());

    // The same call goes through once the lock is free, so the failure above was due to the lock
    // alone.
    EXPECT_EQ(0, VEXADiskAssignToSwap("/dev/sdb", DISK_SWAP_ADD));
    EXPECT_EQ("swap_disks=\"1 2\"", SwapLine());
}

TEST_F(DiskSwapTest, ListedDisksFromTheCopy)
{
    WriteDefaults();
    // Only the copy is written here: the answers for these disks come from it, with a partition
    // such as sdc5 counted as its disk 3.
    Appliance::WriteFile("/tmp/swap_disks", "1 3");
    struct Case {
        const char *disk;
        int ret;
    } cases[] = {
        {"/dev/sda", 1}, {"/dev/sdc5", 1}, {"/dev/sdb", 0}, {"/dev/sde", 0}, {"/dev/md0", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.disk);
        EXPECT_EQ(c.ret, VEXADiskIsAssignedToSwap(c.disk));
    }
    Appliance::WriteFile("/tmp/swap_disks", "");
    // An empty list has its own answer, 2, apart from the 0 of a disk missing from a list that has
    // entries.
    EXPECT_EQ(2, VEXADiskIsAssignedToSwap("/dev/sda"));
}

TEST_F(DiskSwapTest, SettingsReadOnceWhenTheCopyIsMissing)
{
    WriteDefaults();
    Appliance::WriteFile("/etc/vexainfo.conf", "swap_disks=\"2\"\n");
    // The settings are read once per process, so a child gives the test a fresh first read. Its
    // results 1 to 4 name the step that failed.
    EXPECT_EQ(0, InChild([] {
                  // A USB disk is answered without any read.
                  if (VEXADiskIsAssignedToSwap("/dev/sde") != 0 || vexasim::Appliance::Exists("/tmp/swap_disks")) {
                      return 1;
                  }
                  if (VEXADiskIsAssignedToSwap("/dev/sdb") != 1) {
                      return 2;
                  }
                  // The first read also writes the copy, which later queries then use.
                  if (vexasim::Appliance::ReadFile("/tmp/swap_disks") != "2") {
                      return 3;
                  }
                  // The files are shared with the parent, unlike the memory, so the copy is gone
                  // for the next child as well.
                  unlink("/tmp/swap_disks");
                  // Later queries take a missing copy as an empty key.
                  return VEXADiskIsAssignedToSwap("/dev/sdb") == 2 ? 0 : 4;
              }));
    Appliance::WriteFile("/etc/vexainfo.conf", "other=\"x\"\n");
    // A new child reads the changed settings. Without the key the answer is the same 2 as for an
    // empty list.
    EXPECT_EQ(2, InChild([] { return VEXADiskIsAssignedToSwap("/dev/sdb"); }));
}

TEST_F(DiskSwapTest, SystemAndFirstDataDevices)
{
    struct Case {
        const char *supportraid;
        const char *system;
        const char *data;
    } cases[] = {
        {"yes", "/dev/md0", "/dev/md2"},
        {"YES", "/dev/md0", "/dev/md2"},
        {"no", "/dev/sda1", "/dev/sda3"},
        {nullptr, "/dev/sda1", "/dev/sda3"},
    };
    // Each case needs its own child, because a process keeps the first answer it reads for the
    // switch. The value is matched without regard to case, and a missing key counts as "no".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.supportraid ? c.supportraid : "(absent)");
        Appliance::WriteFile("/etc.defaults/vexainfo.conf",
                             c.supportraid ? std::string("supportraid=\"") + c.supportraid + "\"\n" : "");
        const std::string system = c.system;
        const std::string data = c.data;
        EXPECT_EQ(0, InChild([&] {
                      char path[32];
                      if (VEXADiskSysDevicePathGet(path, sizeof(path)) != 0 || system != path) {
                          return 1;
                      }
                      if (VEXADiskFirstDataDevicePathGet(path, sizeof(path)) != 0 || data != path) {
                          return 2;
                      }
                      // The shortest answer, /dev/md0, needs nine bytes with its closing zero.
                      // Eight are too few for either system device, so the call must fail instead
                      // of cutting the path.
                      char small[8];
                      return VEXADiskSysDevicePathGet(small, sizeof(small)) == -1 ? 0 : 3;
                  }));
    }
    // Checked in the test process itself, since a null buffer is refused whatever the settings
    // say.
    EXPECT_EQ(-1, VEXADiskSysDevicePathGet(nullptr, 32));
}

} // namespace
