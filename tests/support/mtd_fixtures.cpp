// MTD partitions of the flash model and the MTD driver's buffer.
#include "mtd_fixtures.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/mtd.h"
#include "vexasim.h"

namespace vexasim {
namespace {

std::string SysDir(int number)
{
    return "/sys/class/mtd/mtd" + std::to_string(number);
}

std::string DevPath(int number)
{
    return "/dev/mtd" + std::to_string(number);
}

// Pads with 0xFF, the value erased flash reads as, up to exactly `size` bytes: "AB" in a partition
// of 4 bytes becomes 41 42 FF FF.
std::string Erased(const std::string &content, uint32_t size)
{
    // Tested before the subtraction below, whose unsigned result would otherwise wrap to a huge
    // length.
    if (content.size() > size) {
        throw std::invalid_argument("MTD content larger than its partition");
    }
    return content + std::string(size - content.size(), '\xFF');
}

// A partition made anew starts without the model's state of an earlier one
// (shadow, locks, counters, faults).
void ClearSysDir(const std::string &dir)
{
    // A directory that cannot be opened, as for a number not used before, leaves nothing to clear.
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            // Subdirectories and links stay; just regular files go.
            if (e->d_type == DT_REG) {
                unlinkat(dirfd(d), e->d_name, 0);
            }
        }
        closedir(d);
    }
}

void WriteGeometry(int number, const std::string &name, uint32_t size, uint32_t eraseSize)
{
    const std::string dir = SysDir(number);
    // Clearing has to come first, since it would also remove the geometry files written next.
    ClearSysDir(dir);
    Appliance::WriteFile(dir + "/name", name + "\n");
    Appliance::WriteFile(dir + "/size", std::to_string(size) + "\n");
    Appliance::WriteFile(dir + "/erasesize", std::to_string(eraseSize) + "\n");
}

// Appends the text of the current errno, so call it straight after the call that failed.
[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error("flash fixtures: " + what + ": " + std::strerror(errno));
}

} // namespace

void AddMtdPartition(int number, const std::string &name, uint32_t size, uint32_t eraseSize, const std::string &content)
{
    WriteGeometry(number, name, size, eraseSize);
    Appliance::WriteFile(DevPath(number), Erased(content, size), 0600);
}

void AddMtdChip(const std::string &chipPath, uint32_t size)
{
    Appliance::WriteFile(chipPath, std::string(size, '\xFF'), 0600);
}

void AddMtdWindow(int number, const std::string &name, const std::string &chipPath, uint32_t offset, uint32_t size,
                  uint32_t eraseSize)
{
    // Comes before the offset and chip files, which its clearing of the directory would delete.
    WriteGeometry(number, name, size, eraseSize);
    Appliance::WriteFile(SysDir(number) + "/offset", std::to_string(offset) + "\n");
    Appliance::WriteFile(SysDir(number) + "/chip", chipPath + "\n");
    // The window's file is cut from the chip at the first call.
    Appliance::WriteFile(DevPath(number), "", 0600);
    if (VPLATMtdSync(DevPath(number).c_str()) != 0) {
        Fail("cut window " + DevPath(number));
    }
}

std::string FisEntryBytes(const std::string &name, uint32_t flashBase, uint32_t size, uint32_t dataLength)
{
    // Zero filling ends the name with NUL bytes and leaves the bytes not set below at 0.
    std::string e(VPLAT_MTD_FIS_ENTRY_SIZE, '\0');
    // The name field spans bytes 0 to 15, with the flash base at 16; a limit of 15 characters
    // keeps at least one NUL.
    if (name.size() >= 16) {
        throw std::invalid_argument("flash directory name longer than 15: " + name);
    }
    const uint32_t kept = 0x8000;
    std::memcpy(e.data(), name.data(), name.size());
    // The numbers are copied in this machine's byte order: on a little-endian one, 0x8000 is
    // stored as 00 80 00 00.
    std::memcpy(e.data() + 16, &flashBase, 4);
    std::memcpy(e.data() + 20, &kept, 4);
    std::memcpy(e.data() + 24, &size, 4);
    std::memcpy(e.data() + 28, &kept, 4);
    std::memcpy(e.data() + 32, &dataLength, 4);
    return e;
}

void InjectMtdFault(int number, const std::string &call, int count, int err)
{
    // Each call name has its own file: count 2 and err 5 for "erase" put "2 5" in fail_erase.
    Appliance::WriteFile(SysDir(number) + "/fail_" + call, std::to_string(count) + " " + std::to_string(err) + "\n");
}

uint64_t MtdCounter(int number, const std::string &counter)
{
    if (VPLATMtdSync(DevPath(number).c_str()) != 0) {
        Fail("sync " + DevPath(number));
    }
    const std::string path = SysDir(number) + "/" + counter;
    // A counter whose file does not exist counts as 0.
    return Appliance::Exists(path) ? std::stoull(Appliance::ReadFile(path)) : 0;
}

std::string MtdAttribute(int number, const std::string &attribute)
{
    std::string text = Appliance::ReadFile(SysDir(number) + "/" + attribute);
    // Drops the line end that WriteGeometry adds, so a size stored as "65536\n" returns as
    // "65536".
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

std::string MtdContent(int number)
{
    // Synced before reading; a failed sync throws instead of returning bytes that may be out of
    // date.
    if (VPLATMtdSync(DevPath(number).c_str()) != 0) {
        Fail("sync " + DevPath(number));
    }
    return Appliance::ReadFile(DevPath(number));
}

void SetMtdBufferAnswer(int op, int err)
{
    // Any op other than 1 sets the release answer.
    Appliance::WriteFile(std::string("/sys/class/mtd/buffer/") + (op == 1 ? "reserve_errno" : "release_errno"),
                         std::to_string(err) + "\n");
}

std::vector<int> MtdBufferCalls()
{
    std::vector<int> calls;
    std::ifstream in("/sys/class/mtd/buffer/calls");
    // Stops at the end or at the first text that is not a number; without the file the list is
    // empty.
    for (int op; in >> op;) {
        calls.push_back(op);
    }
    return calls;
}

} // namespace vexasim
