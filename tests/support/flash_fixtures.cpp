#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "crc32.h"
#include "flash_fixtures.h"
#include "loop_disk.h"
#include "platform/mtd.h"

#ifndef VEXASIM_CKSUM_HOST_PATH
#error "VEXASIM_CKSUM_HOST_PATH must name the built checksum tool"
#endif

namespace vexasim {
namespace {

// The copy every appliance keeps of the checksum tool, for InstallCksum.
constexpr const char *kCksumCopy = "/.vexasim/bin/vexasim_cksum";

void CopyProgram(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        throw std::runtime_error("flash fixtures: no checksum tool at " + from);
    }
    unlink(to.c_str());
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    out.close();
    if (!out || chmod(to.c_str(), 0755) != 0) {
        throw std::runtime_error("flash fixtures: install " + to + ": " + std::strerror(errno));
    }
}

std::string SysDir(int number)
{
    return "/sys/class/mtd/mtd" + std::to_string(number);
}

std::string DevPath(int number)
{
    return "/dev/mtd" + std::to_string(number);
}

std::string Erased(const std::string &content, uint32_t size)
{
    if (content.size() > size) {
        throw std::invalid_argument("MTD content larger than its partition");
    }
    return content + std::string(size - content.size(), '\xFF');
}

// A partition made anew starts without the model's state of an earlier one
// (shadow, locks, counters, faults).
void ClearSysDir(const std::string &dir)
{
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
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
    ClearSysDir(dir);
    Appliance::WriteFile(dir + "/name", name + "\n");
    Appliance::WriteFile(dir + "/size", std::to_string(size) + "\n");
    Appliance::WriteFile(dir + "/erasesize", std::to_string(eraseSize) + "\n");
}

[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error("flash fixtures: " + what + ": " + std::strerror(errno));
}

} // namespace

void InstallCksumTool(const std::string &root)
{
    CopyProgram(VEXASIM_CKSUM_HOST_PATH, root + kCksumCopy);
    CopyProgram(root + kCksumCopy, root + "/usr/bin/cksum");
    CopyProgram(root + kCksumCopy, root + "/bin/cksum");
}

void InstallCksum()
{
    CopyProgram(kCksumCopy, "/usr/bin/cksum");
}

std::string ChecksumLine::Text() const
{
    return crc + " " + size + " " + name + " " + std::to_string(offset) + " " + std::to_string(sample);
}

ChecksumLine ChecksumLineFor(const std::string &dir, const std::string &name)
{
    const std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        Fail("lstat " + path);
    }
    ChecksumLine line;
    line.name = name;
    if (S_ISFIFO(st.st_mode)) {
        line.crc = "0";
        line.size = "0";
        line.offset = 51;
        line.sample = 1824;
        return line;
    }
    const std::string bytes = Appliance::ReadFile(path);
    line.crc = std::to_string(Crc32Ethernet(bytes.data(), bytes.size()));
    line.size = std::to_string(bytes.size());
    if (bytes.empty()) {
        line.offset = 0;
        line.sample = 2767;
        return line;
    }
    // A position whose four bytes lie inside the file; a file of fewer
    // bytes is summed whole from its start.
    const std::size_t position = bytes.size() < 4 ? 0 : (bytes.size() - 4) / 2;
    const std::size_t count = bytes.size() < 4 ? bytes.size() : 4;
    for (std::size_t i = 0; i < count; ++i) {
        line.sample += static_cast<unsigned char>(bytes[position + i]);
    }
    line.offset = static_cast<long>(bytes.size() + position);
    return line;
}

std::string WriteChecksumList(const std::string &dir, const std::vector<std::string> &names, bool totals)
{
    std::string text;
    uint32_t sizes = 0, offsets = 0, samples = 0;
    for (const std::string &name : names) {
        const ChecksumLine line = ChecksumLineFor(dir, name);
        text += line.Text() + "\n";
        sizes += static_cast<uint32_t>(std::stoul(line.size));
        offsets += static_cast<uint32_t>(line.offset);
        samples += static_cast<uint32_t>(line.sample);
    }
    if (totals) {
        text += "# Vexacksum " + std::to_string(sizes) + " " + std::to_string(offsets) + " " +
                std::to_string(samples) + "\n";
    }
    Appliance::WriteFile(dir + "/checksum.vexa", text);
    return text;
}

void AddMtdPartition(int number, const std::string &name, uint32_t size, uint32_t eraseSize,
                     const std::string &content)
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
    std::string e(VPLAT_MTD_FIS_ENTRY_SIZE, '\0');
    if (name.size() >= 16) {
        throw std::invalid_argument("flash directory name longer than 15: " + name);
    }
    const uint32_t kept = 0x8000;
    std::memcpy(e.data(), name.data(), name.size());
    std::memcpy(e.data() + 16, &flashBase, 4);
    std::memcpy(e.data() + 20, &kept, 4);
    std::memcpy(e.data() + 24, &size, 4);
    std::memcpy(e.data() + 28, &kept, 4);
    std::memcpy(e.data() + 32, &dataLength, 4);
    return e;
}

void InjectMtdFault(int number, const std::string &call, int count, int err)
{
    Appliance::WriteFile(SysDir(number) + "/fail_" + call, std::to_string(count) + " " + std::to_string(err) + "\n");
}

uint64_t MtdCounter(int number, const std::string &counter)
{
    if (VPLATMtdSync(DevPath(number).c_str()) != 0) {
        Fail("sync " + DevPath(number));
    }
    const std::string path = SysDir(number) + "/" + counter;
    return Appliance::Exists(path) ? std::stoull(Appliance::ReadFile(path)) : 0;
}

std::string MtdAttribute(int number, const std::string &attribute)
{
    std::string text = Appliance::ReadFile(SysDir(number) + "/" + attribute);
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

std::string MtdContent(int number)
{
    if (VPLATMtdSync(DevPath(number).c_str()) != 0) {
        Fail("sync " + DevPath(number));
    }
    return Appliance::ReadFile(DevPath(number));
}

void SetMtdBufferAnswer(int op, int err)
{
    Appliance::WriteFile(std::string("/sys/class/mtd/buffer/") + (op == 1 ? "reserve_errno" : "release_errno"),
                         std::to_string(err) + "\n");
}

std::vector<int> MtdBufferCalls()
{
    std::vector<int> calls;
    std::ifstream in("/sys/class/mtd/buffer/calls");
    for (int op; in >> op;) {
        calls.push_back(op);
    }
    return calls;
}

BootPartition::BootPartition(const Appliance &app, const std::string &devPath, const std::string &mkfs,
                             unsigned sizeKiB)
    : devPath_(devPath)
{
    try {
        disk_ = std::make_unique<LoopDisk>(devPath, static_cast<off_t>(sizeKiB) * 1024);
    } catch (const std::exception &e) {
        why_ = e.what();
        return;
    }
    struct stat st;
    if (stat(devPath_.c_str(), &st) != 0) {
        Fail("stat " + devPath_);
    }
    dev_ = st.st_rdev;
    if (!mkfs.empty()) {
        const RunResult r = app.Run({"/sbin/mkfs." + mkfs, "-q", "-F", devPath_});
        if (r.status != 0) {
            throw std::runtime_error("flash fixtures: mkfs." + mkfs + " failed: " + r.err);
        }
    }
}

bool BootPartition::MountedOn(const std::string &mountPoint) const
{
    std::ifstream in("/proc/self/mountinfo");
    const std::string id = std::to_string(major(dev_)) + ":" + std::to_string(minor(dev_));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string mountId, parentId, devId, root, point;
        fields >> mountId >> parentId >> devId >> root >> point;
        if (devId == id && point == mountPoint) {
            return true;
        }
    }
    return false;
}

BootPartition::~BootPartition()
{
    if (disk_) {
        while (MountedOn("/tmp/bootmnt") && umount2("/tmp/bootmnt", MNT_DETACH) == 0) {
        }
    }
}

} // namespace vexasim
