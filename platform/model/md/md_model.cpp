// The array model of the simulated appliance: the md calls on an array
// device that is a regular file (include/platform/md.h).
#include <linux/fs.h>
#include <linux/raid/md_u.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include "model_int.h"
#include "platform/md.h"

namespace {

using platform::internal::FaultInjected;
using platform::internal::ReadWhole;

constexpr const char *kModelDir = "/sys/kernel/md_model/";

// N of the simulated array device "/dev/mdN" that fd names; false with
// ENOTTY for any other name.
bool SimulatedNumber(int fd, unsigned &number)
{
    std::string path;
    if (!platform::internal::PathOfFd(fd, path)) {
        return false;
    }
    constexpr std::string_view kPrefix = "/dev/md";
    // One to six digits must follow the prefix and nothing else, so "/dev/md0" and "/dev/md999999"
    // pass while "/dev/md" and "/dev/md_d0" do not. The limit also keeps the number well inside an
    // unsigned.
    if (path.compare(0, kPrefix.size(), kPrefix) != 0 || path.size() == kPrefix.size() ||
        path.size() > kPrefix.size() + 6 || path.find_first_not_of("0123456789", kPrefix.size()) != std::string::npos) {
        errno = ENOTTY;
        return false;
    }
    number = static_cast<unsigned>(std::strtoul(path.c_str() + kPrefix.size(), nullptr, 10));
    return true;
}

// The model folder of the simulated array fd names.
bool ModelOf(int fd, std::string &dir)
{
    unsigned number = 0;
    if (!SimulatedNumber(fd, number)) {
        return false;
    }
    // The folder name is built from the number and not from the path, so leading zeros vanish:
    // "/dev/md007" uses the folder "md7".
    dir = kModelDir + ("md" + std::to_string(number));
    return true;
}

// A number of the model; 0 when its file is missing.
uint64_t ReadU64(const std::string &path)
{
    std::string text;
    // Base 0 reads "0x1000" as hex and a number with a leading zero as octal.
    return ReadWhole(path, text) ? std::strtoull(text.c_str(), nullptr, 0) : 0;
}

// Fills the record from pairs of name and number in any order. Fields not named stay 0, unknown
// names are skipped, and the later of two equal names wins. Reading stops at the first value that
// is not a number, so the pairs after it are lost.
void FillArrayInfo(const std::string &text, mdu_array_info_t &info)
{
    std::memset(&info, 0, sizeof(info));
    struct Field {
        const char *name;
        int *value;
    };
    // The table maps names to fields through int pointers. The casts let the two time fields fit
    // in even where the kernel header declares them unsigned.
    const Field fields[] = {
        {"major_version", &info.major_version},
        {"minor_version", &info.minor_version},
        {"patch_version", &info.patch_version},
        {"ctime", reinterpret_cast<int *>(&info.ctime)},
        {"level", &info.level},
        {"size", &info.size},
        {"nr_disks", &info.nr_disks},
        {"raid_disks", &info.raid_disks},
        {"md_minor", &info.md_minor},
        {"not_persistent", &info.not_persistent},
        {"utime", reinterpret_cast<int *>(&info.utime)},
        {"state", &info.state},
        {"active_disks", &info.active_disks},
        {"working_disks", &info.working_disks},
        {"failed_disks", &info.failed_disks},
        {"spare_disks", &info.spare_disks},
        {"layout", &info.layout},
        {"chunk_size", &info.chunk_size},
    };
    std::istringstream lines(text);
    std::string name;
    long long value = 0;
    while (lines >> name >> value) {
        for (const Field &f : fields) {
            if (name == f.name) {
                *f.value = static_cast<int>(value);
            }
        }
    }
}

} // namespace

namespace platform::internal {

int MdModelIoctl(int fd, unsigned long request, void *arg)
{
    std::string dir;
    if (!ModelOf(fd, dir)) {
        return -1;
    }
    std::string arrayInfo;
    // This file stands for the array itself: without it every request fails with ENODEV, whatever
    // other files exist. Because it is read before the fault checks, a call on an absent array
    // uses up no injected fault.
    if (!ReadWhole(dir + "/array_info", arrayInfo)) {
        errno = ENODEV;
        return -1;
    }
    if (request == GET_ARRAY_INFO) {
        if (FaultInjected(dir, "info")) {
            return -1;
        }
        FillArrayInfo(arrayInfo, *static_cast<mdu_array_info_t *>(arg));
        return 0;
    }
    if (request == BLKGETSIZE64) {
        if (FaultInjected(dir, "size")) {
            return -1;
        }
        const uint64_t size = ReadU64(dir + "/size");
        // The caller's buffer must hold the full eight bytes of this request. A missing size file
        // reports a size of 0, not an error.
        std::memcpy(arg, &size, sizeof(size));
        return 0;
    }
    if (request == VPLAT_MD_GET_ARRAY_STATUS) {
        if (FaultInjected(dir, "status")) {
            return -1;
        }
        std::string text;
        // A missing file and text that is no number both give status 0.
        const int status = ReadWhole(dir + "/status", text) ? std::atoi(text.c_str()) : 0;
        std::memcpy(arg, &status, sizeof(status));
        return 0;
    }
    if (request == VPLAT_MD_GET_SYNC_STATUS) {
        if (FaultInjected(dir, "sync")) {
            return -1;
        }
        // Starts zeroed because the file may be missing or short: with "1 50" running is 1, done
        // is 50 and total stays 0.
        VPLAT_MD_SYNC_STATUS sync{};
        std::string text;
        if (ReadWhole(dir + "/sync", text)) {
            std::istringstream in(text);
            in >> sync.running >> sync.done >> sync.total;
        }
        std::memcpy(arg, &sync, sizeof(sync));
        return 0;
    }
    errno = ENOTTY;
    return -1;
}

// The answer comes from the device's name alone, with no look at the model folder. A descriptor on
// "/dev/md3" gives MD_MAJOR and 3 even when no array is described there.
int MdModelDeviceGet(int fd, unsigned int *major, unsigned int *minor)
{
    unsigned number = 0;
    if (!SimulatedNumber(fd, number)) {
        // Replaces the EBADF that a failed path lookup leaves, so this call reports ENOTTY for
        // either kind of failure.
        errno = ENOTTY;
        return -1;
    }
    *major = MD_MAJOR;
    *minor = number;
    return 0;
}

} // namespace platform::internal
