// md arrays of the simulated appliance: the array device, what the md calls
// answer (include/platform/md.h) and the sysfs attributes of the array and
// its members, written from one small description.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vexasim.h"

namespace storage_test {

// One member entry "/sys/block/mdN/md/dev-<name>".
struct MdMember {
    std::string name;  // "sda5"
    std::string state; // "in_sync", "faulty", "spare", ...
    std::string slot;  // "0", "none"
};

struct MdArray {
    int number = 2;
    int kernelLevel = 5; // 0, 1, 5, 6, 10, -1 linear
    int metaMajor = 1;
    int metaMinor = 2;
    int raidDisks = 0;
    int activeDisks = 0;
    int spareDisks = 0;
    long long sizeKiB = 1048576; // the array information's component size
    uint64_t arrayBytes = 3ULL << 30;
    std::string componentSizeAttr; // sysfs component_size in KiB; empty for none
    std::vector<MdMember> members;
    std::string sync = "0 0 0"; // running done total
    int kernelStatus = 0;       // what the array-status call answers
    bool running = true;        // false: the kernel knows no such array
};

inline std::string MdModelDir(int number)
{
    return "/sys/kernel/md_model/md" + std::to_string(number);
}

inline std::string MdSysDir(int number)
{
    return "/sys/block/md" + std::to_string(number) + "/md";
}

inline void WriteArray(const MdArray &a)
{
    using vexasim::Appliance;
    const std::string n = std::to_string(a.number);
    Appliance::WriteFile("/dev/md" + n, "");
    const std::string model = MdModelDir(a.number);
    Appliance::MakeDirs(model);
    if (a.running) {
        Appliance::WriteFile(model + "/array_info",
                             "major_version " + std::to_string(a.metaMajor) + "\nminor_version " +
                                 std::to_string(a.metaMinor) + "\nlevel " + std::to_string(a.kernelLevel) + "\nsize " +
                                 std::to_string(a.sizeKiB) + "\nraid_disks " + std::to_string(a.raidDisks) +
                                 "\nactive_disks " + std::to_string(a.activeDisks) + "\nspare_disks " +
                                 std::to_string(a.spareDisks) + "\nmd_minor " + n + "\n");
    } else {
        unlink((model + "/array_info").c_str());
    }
    Appliance::WriteFile(model + "/size", std::to_string(a.arrayBytes) + "\n");
    Appliance::WriteFile(model + "/status", std::to_string(a.kernelStatus) + "\n");
    Appliance::WriteFile(model + "/sync", a.sync + "\n");
    const std::string sys = MdSysDir(a.number);
    Appliance::MakeDirs(sys);
    if (!a.componentSizeAttr.empty()) {
        Appliance::WriteFile(sys + "/component_size", a.componentSizeAttr + "\n");
    }
    for (const MdMember &m : a.members) {
        Appliance::WriteFile(sys + "/dev-" + m.name + "/state", m.state + "\n");
        Appliance::WriteFile(sys + "/dev-" + m.name + "/slot", m.slot + "\n");
    }
}

// The next `count` calls of one kind on the array fail with errno `err`.
inline void FailMdCall(int number, const std::string &call, int count, int err = 5)
{
    vexasim::Appliance::WriteFile(MdModelDir(number) + "/fail_" + call,
                                  std::to_string(count) + " " + std::to_string(err) + "\n");
}

// Descriptors this process holds on files whose path begins with prefix
// ("/dev/md"): none may be left behind by a read.
inline int OpenDescriptors(const std::string &prefix = "/dev/md")
{
    int count = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (dirent *e = readdir(d)) {
            char target[256];
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            const ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
            if (n > 0 && std::string(target, static_cast<std::size_t>(n)).rfind(prefix, 0) == 0) {
                ++count;
            }
        }
        closedir(d);
    }
    return count;
}

// "mdadm -E" as recorded on members of the two metadata formats.
inline std::string ExamineOutput12(const std::string &uuid, const std::string &name, const std::string &role,
                                   const std::string &level = "raid5")
{
    return "/dev/sdb5:\n"
           "          Magic : a92b4efc\n"
           "        Version : 1.2\n"
           "    Feature Map : 0x0\n"
           "     Array UUID : " +
           uuid +
           "\n"
           "           Name : " +
           name +
           "  (local to host nas)\n"
           "  Creation Time : Tue Mar  5 10:11:12 2024\n"
           "     Raid Level : " +
           level +
           "\n"
           "   Raid Devices : 4\n"
           "\n"
           " Avail Dev Size : 7804858368 (3721.65 GiB 3996.09 GB)\n"
           "    Data Offset : 2048 sectors\n"
           "          State : clean\n"
           "    Device UUID : 0d2bc1a6:1f2e3d4c:5b6a7980:a1b2c3d4\n"
           "    Update Time : Wed Mar  6 01:02:03 2024\n"
           "         Events : 1234\n"
           "\n"
           "   Device Role : " +
           role +
           "\n"
           "   Array State : AAAA ('A' == active, '.' == missing, 'R' == replacing)\n";
}

inline std::string ExamineOutput090(const std::string &uuid, int preferredMinor, int thisRole,
                                    const std::string &level = "raid1")
{
    return "/dev/sda1:\n"
           "          Magic : a92b4efc\n"
           "        Version : 0.90.00\n"
           "           UUID : " +
           uuid +
           " (local to host nas)\n"
           "  Creation Time : Sat Jan  1 00:00:01 2022\n"
           "     Raid Level : " +
           level +
           "\n"
           "  Used Dev Size : 2490176 (2.37 GiB 2.55 GB)\n"
           "   Raid Devices : 2\n"
           "  Total Devices : 2\n"
           "Preferred Minor : " +
           std::to_string(preferredMinor) +
           "\n"
           "\n"
           "         Events : 0.3071\n"
           "\n"
           "      Number   Major   Minor   RaidDevice State\n"
           "this     " +
           std::to_string(thisRole) + "       8        1        " + std::to_string(thisRole) +
           "      active sync   /dev/sda1\n"
           "\n"
           "   0     0       8        1        0      active sync   /dev/sda1\n"
           "   1     1       8       17        1      active sync   /dev/sdb1\n";
}

// An mdadm that answers "-E DEVICE" with the text kept in
// "/.vexasim/examine/<name>" (nothing for a device without one), records
// every start in "/.vexasim/mdadm.calls" and exits with the status kept in
// "/.vexasim/mdadm.status" (0 when missing).
inline void InstallExamineMdadm()
{
    vexasim::Appliance::MakeDirs("/.vexasim/examine");
    vexasim::Appliance::InstallScript("/sbin/mdadm", R"(echo "$*" >> /.vexasim/mdadm.calls
if [ "$1" = "-E" ]; then
    f="/.vexasim/examine/${2##*/}"
    [ -f "$f" ] && cat "$f"
fi
s=0
[ -f /.vexasim/mdadm.status ] && s=$(cat /.vexasim/mdadm.status)
exit "$s"
)");
}

inline void SetExamine(const std::string &device, const std::string &text)
{
    vexasim::Appliance::WriteFile("/.vexasim/examine/" + device.substr(device.rfind('/') + 1), text);
}

inline std::vector<std::string> MdadmCalls()
{
    std::vector<std::string> calls;
    const std::string text = vexasim::Appliance::Exists("/.vexasim/mdadm.calls")
                                 ? vexasim::Appliance::ReadFile("/.vexasim/mdadm.calls")
                                 : std::string();
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        calls.push_back(text.substr(start, nl - start));
    }
    return calls;
}

} // namespace storage_test
