// The installed UBI appliance and its flash tools.
#include "ubi_appliance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "flash_fixtures.h"
#include "standard_tools.h"

#ifndef VEXASIM_FLASH_TOOL_HOST_PATH
#error "VEXASIM_FLASH_TOOL_HOST_PATH must name the built flash tool"
#endif

namespace vexasim {
namespace {

// Stands up an appliance whose UBI volumes are plain folders and whose mount and umount are shell
// scripts. The scripts and the C++ code meet in files: the scripts append each start to the calls
// file, which is read back line by line, and they edit the fixture mount table written here. The
// flash tools go into a root still being built, while the other installing functions use absolute
// paths and need the process to be inside the appliance.
constexpr const char *kUbiDir = "/.vexasim/ubi";
// The mount and umount scripts spell this path out themselves, so a change here must be made in
// both of them too.
constexpr const char *kUbiCalls = "/.vexasim/ubi/calls";

// The volumes are folders of the appliance; a bind mount stands for the
// ubifs mount, and the fixture mount table says what the kernel would.
constexpr const char *kMountScript = R"(#!/bin/sh
echo "mount $*" >> /.vexasim/ubi/calls
if [ "$1" = -t ] && [ "$2" = ubifs ] && [ $# -eq 4 ]; then
    case "$3" in
    ubi0:*) src=/.vexasim/ubi/${3#ubi0:} ;;
    *) echo "mount: $3: not a UBI volume" >&2; exit 32 ;;
    esac
    [ -d "$src" ] || { echo "mount: $3: no such volume" >&2; exit 32; }
    /.vexasim/host/usr/bin/mount --bind "$src" "$4" || exit 32
    echo "$3 $4 ubifs rw,relatime 0 0" >> /proc/mounts
    exit 0
fi
exec /.vexasim/host/usr/bin/mount "$@"
)";

// The empty loop leaves the last argument in dir, which skips options before the mount point. The
// table changes only after the real umount succeeded. awk writes to a temporary file because
// redirecting straight into the table would empty it before awk had read it.
constexpr const char *kUmountScript = R"(#!/bin/sh
echo "umount $*" >> /.vexasim/ubi/calls
for dir; do :; done
/.vexasim/host/usr/bin/umount "$@" || exit $?
awk -v d="$dir" '!($2 == d && $3 == "ubifs")' /proc/mounts > /.vexasim/ubi/mounts.tmp &&
    cat /.vexasim/ubi/mounts.tmp > /proc/mounts
exit 0
)";

// The message takes errno, so call this directly after the failed system call.
[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error("UBI appliance: " + what + ": " + std::strerror(errno));
}

void MakeDir(const std::string &path)
{
    // A folder that already exists is accepted. mkdir makes one level only, so parents must be
    // made first.
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        Fail("mkdir " + path);
    }
}

} // namespace

void InstallFlashTools(const std::string &root)
{
    MakeDir(root + "/usr/vexa");
    MakeDir(root + "/usr/vexa/bin");
    const std::string first = root + "/usr/vexa/bin/flash_erase";
    CopyProgram(VEXASIM_FLASH_TOOL_HOST_PATH, first);
    // The other two tools are copies of the flash_erase just placed, so that copy has to come
    // first.
    CopyProgram(first, root + "/usr/vexa/bin/nandwrite");
    CopyProgram(first, root + "/usr/vexa/bin/nanddump");
}

std::string UbiVolumeDir(const std::string &volume)
{
    const std::string prefix = "ubi0:";
    // rfind with position 0 matches only at the start, so "xubi0:patch" is refused.
    if (volume.rfind(prefix, 0) != 0) {
        throw std::invalid_argument("not a UBI volume: " + volume);
    }
    return std::string(kUbiDir) + "/" + volume.substr(prefix.size());
}

void InstallUbiMount(Appliance &)
{
    Appliance::MakeDirs(kUbiDir);
    Appliance::WriteFile(kUbiCalls, "");
    // Clears the name first, so that no link at this path can be followed when the script is
    // written. A name that does not exist is no error.
    unlink("/bin/mount");
    unlink("/bin/umount");
    Appliance::InstallScript("/bin/mount", kMountScript);
    Appliance::InstallScript("/bin/umount", kUmountScript);
}

std::vector<std::string> UbiMountCalls()
{
    // A calls file that cannot be opened gives an empty list.
    std::vector<std::string> calls;
    std::ifstream in(kUbiCalls);
    for (std::string line; std::getline(in, line);) {
        calls.push_back(line);
    }
    return calls;
}

// Takes the image table's name, so the ramdisk is "rd.bin" here and not its partition name
// "rd.gz".
int UbiMtdNumber(const std::string &file)
{
    if (file == "zImage") {
        return 3;
    }
    if (file == "rd.bin") {
        return 4;
    }
    if (file == "vendor") {
        return 5;
    }
    throw std::invalid_argument("no MTD partition for " + file);
}

std::string UbiMtdBytes(const std::string &bytes, const UbiFlash &flash)
{
    // Must precede the subtraction below, which is unsigned and would wrap for a larger image.
    // With the default 65536, 100 bytes get 65436 bytes of 0xFF, and an image of exactly that size
    // gets none.
    if (bytes.size() > flash.partitionSize) {
        throw std::invalid_argument("image larger than its MTD partition");
    }
    return bytes + std::string(flash.partitionSize - bytes.size(), '\xFF');
}

void WriteInstalledUbiSystem(Appliance &app, const BootImages &images, const X86Release &installed,
                             const UbiFlash &flash)
{
    // Comes first because the steps below replace the module switch, the model file in
    // /etc.defaults and the mount table that it writes.
    WriteInstalledX86System(app, installed);
    app.SetProcFile("/proc/sys/kernel/vexa_dyn_module", "0\n");
    Appliance::WriteFile("/etc.defaults/vexainfo.conf",
                         "unique=\"" + installed.unique + "\"\nsupport_ubifs_volume=\"yes\"\n");
    app.SetProcFile("/proc/mounts", "ubi0:rootfs / ubifs rw,relatime 0 0\n"
                                    "/dev/md2 /volume1 ext4 rw,relatime 0 0\n");
    InstallUbiMount(app);

    for (const char *volume : {"ubi0:patch", "ubi0:rootfs"}) {
        const std::string dir = UbiVolumeDir(volume);
        // Removes the folder with its contents, so that images of an earlier setup do not stay
        // beside the new ones.
        app.Run({"/bin/rm", "-rf", dir});
        Appliance::MakeDirs(dir);
    }
    const std::string patch = UbiVolumeDir("ubi0:patch");
    std::vector<std::string> names;
    for (const auto &[name, bytes] : images) {
        Appliance::WriteFile(patch + "/" + name, bytes);
        names.push_back(name);
    }
    WriteChecksumList(patch, names);

    for (const auto &[file, name] :
         {std::pair<const char *, const char *>{"zImage", "zImage"}, {"rd.bin", "rd.gz"}, {"vendor", "vendor"}}) {
        // The first name of each pair finds the number and the image; the second only labels the
        // partition.
        const int number = UbiMtdNumber(file);
        const auto image = images.find(file);
        AddMtdPartition(number, name, flash.partitionSize, flash.eraseSize, image == images.end() ? "" : image->second);
        Appliance::WriteFile("/sys/class/mtd/mtd" + std::to_string(number) + "/writesize",
                             std::to_string(flash.pageSize) + "\n");
    }
}

void CorruptKernelWrites()
{
    Appliance::MakeDirs("/usr/vexa/real");
    // Needs the tool from InstallFlashTools in place. Call this once per appliance: a second call
    // would move the wrapper over the real tool, and the wrapper would then start itself.
    rename("/usr/vexa/bin/nandwrite", "/usr/vexa/real/nandwrite");
    // A failure of the real tool is passed on before anything is altered. The third argument
    // selects the kernel, and conv=notrunc leaves the bytes after the first as written.
    Appliance::InstallScript("/usr/vexa/bin/nandwrite",
                             "/usr/vexa/real/nandwrite \"$@\" || exit $?\n"
                             "[ \"$3\" = /volume1/upd@te/zImage ] || exit 0\n"
                             "printf '\\001' | dd of=\"$2\" bs=1 count=1 conv=notrunc 2>/dev/null\n");
}

} // namespace vexasim
