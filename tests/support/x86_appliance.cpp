// The installed x86 appliance and the sample patch.
#include "x86_appliance.h"

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "crc32.h"
#include "flash_fixtures.h"

namespace vexasim {

namespace {

// Writes the fixtures of an x86 appliance: the installed system, a sample patch, the boot
// partition, the copies of an earlier release and the record of a run. Wherever images are
// written, their names are collected or listed first and the checksum list is made after the files
// are in place. The boot partition is reached through a guard that mounts it at one fixed folder
// for the length of a scope. Both VERSION texts take their number keys from one helper, so they
// keep the same form.
constexpr const char *kMountPoint = "/tmp/bootmnt";

[[noreturn]] void Fail(const std::string &what)
{
    // Reads errno, so nothing that may change it should run between the failed call and this one.
    throw std::runtime_error("x86 appliance: " + what + ": " + std::strerror(errno));
}

// Leaves out the "unique" key, which PatchVersionText puts in front; the installed VERSION file
// goes without it.
std::string VersionKeys(const X86Release &r)
{
    return "majorversion=\"" + std::to_string(r.major) + "\"\nminorversion=\"" + std::to_string(r.minor) +
           "\"\nbuildphase=\"" + std::to_string(r.phase) + "\"\nbuildnumber=\"" + std::to_string(r.build) +
           "\"\nsmallfixnumber=\"0\"\n";
}

// The partition mounted on the mount point while the guard lives.
class BootMount {
public:
    // If the mount fails, the exception leaves the constructor and the destructor does not run, so
    // nothing is unmounted that was never mounted.
    explicit BootMount(const std::string &devPath)
    {
        Appliance::MakeDirs(kMountPoint, 0777);
        if (mount(devPath.c_str(), kMountPoint, "ext2", MS_SILENT, nullptr) != 0) {
            Fail("mount " + devPath);
        }
    }
    // Runs also when writing or reading the partition throws, so the mount point is released for
    // the next guard.
    ~BootMount() { umount(kMountPoint); }
    // A copy would unmount the same folder a second time.
    BootMount(const BootMount &) = delete;
    BootMount &operator=(const BootMount &) = delete;
};

// root stays fixed while rel grows with the depth, so the keys are relative, such as
// "usr/vexa/bin/hello". The first call passes an empty rel.
void ReadTreeInto(const std::string &root, const std::string &rel, std::map<std::string, std::string> *pOut)
{
    DIR *dir = opendir((rel.empty() ? root : root + "/" + rel).c_str());
    // A folder that cannot be opened adds nothing and raises no error.
    if (!dir) {
        return;
    }
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // ext2 keeps a lost+found folder of its own, which is not part of what was written.
        if (name == "." || name == ".." || name == "lost+found") {
            continue;
        }
        const std::string path = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        // lstat does not follow links, so a link to a folder is not descended into and cannot
        // cause a loop.
        if (lstat((root + "/" + path).c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            ReadTreeInto(root, path, pOut);
        } else {
            (*pOut)[path] = Appliance::ReadFile(root + "/" + path);
        }
    }
    closedir(dir);
}

} // namespace

// The sfdisk script picks its answer by the third argument. The size it gives for partition 1 is
// in sectors of 512 bytes: 4980480 / 2 = 2490240 KB.
void WriteInstalledX86System(Appliance &app, const X86Release &installed)
{
    Appliance::MakeDirs("/etc.defaults");
    Appliance::WriteFile("/etc.defaults/VERSION", VersionKeys(installed));
    Appliance::WriteFile("/etc.defaults/vexainfo.conf", "unique=\"" + installed.unique + "\"\n");
    Appliance::WriteFile("/etc/vexainfo.conf", "unique=\"" + installed.unique + "\"\n");
    Appliance::MakeDirs("/initrd");
    app.SetProcFile("/proc/sys/kernel/vexa_dyn_module", "1\n");
    app.SetProcFile("/proc/sys/kernel/vexa_install_flag", "");
    // The partitioning tool's answer for the system disk: a partition 1 of
    // 2490240 KB, far more than a patch needs.
    Appliance::InstallScript("/sbin/sfdisk", "case \"$3\" in\n"
                                             "-N1) echo \"/dev/hda1 256 0 4980480 83\" ;;\n"
                                             "-N3) echo \"/dev/hda3 9437184 0 1000000 83\" ;;\n"
                                             "esac\n");
    app.SetProcFile("/proc/mounts", "/dev/md0 / ext4 rw,relatime 0 0\n"
                                    "/dev/md2 /volume1 ext4 rw,relatime 0 0\n");
    // An ordinary folder: only the mount table above presents it as a volume of its own.
    Appliance::MakeDirs("/volume1");
}

// Both sizes are written as given; the -1 of SamplePatchSpec must be resolved by the caller
// beforehand.
std::string PatchVersionText(const X86Release &release, long long extractKb, long long packageKb)
{
    return "unique=\"" + release.unique + "\"\n" + VersionKeys(release) + "extractsize=\"" + std::to_string(extractKb) +
           "\"\npackageextractsize=\"" + std::to_string(packageKb) +
           "\"\nindexdbextractsize=\"10\"\nvexahdpackimgextractsize=\"10\"\n";
}

std::string WriteSamplePatch(const Appliance &app, const std::string &dir, const SamplePatchSpec &spec)
{
    Appliance::MakeDirs(dir);
    std::vector<std::string> names;
    for (const auto &[name, bytes] : spec.images) {
        Appliance::WriteFile(dir + "/" + name, bytes);
        names.push_back(name);
    }
    WriteChecksumList(dir, names);

    // The system archive: a tar of the files, compressed with xz.
    const std::string tree = std::string(kSimDir) + "/hda1";
    for (const auto &[path, bytes] : spec.archive) {
        const std::string file = tree + "/" + path;
        // The tree prefix always holds a slash, so the cut is valid even for a file at the
        // archive's top. "etc.defaults/VERSION" needs "/.vexasim/hda1/etc.defaults".
        Appliance::MakeDirs(file.substr(0, file.rfind('/')));
        Appliance::WriteFile(file, bytes);
    }
    if (spec.padBytes > 0) {
        // Needed when the archive map is empty and the loop above made no folder.
        Appliance::MakeDirs(tree);
        // Random bytes hardly compress, so the padding enlarges the compressed archive as well as
        // the tar.
        const RunResult pad = app.Run(
            {"/bin/sh", "-c", "head -c " + std::to_string(spec.padBytes) + " /dev/urandom > " + tree + "/pad.bin"});
        if (pad.status != 0) {
            throw std::runtime_error("x86 appliance: padding the archive: " + pad.err);
        }
    }
    const std::string tar = std::string(kSimDir) + "/hda1.tar";
    // Two commands joined by && instead of a pipe: a failure of either reaches the status, and the
    // plain tar remains to be measured and returned. The longer limit of 600 seconds leaves room
    // for heavy padding.
    const RunResult made = app.Run(
        {"/bin/sh", "-c", "tar -cf " + tar + " -C " + tree + " . && xz -T1 -0 -c " + tar + " > " + dir + "/hda1.tgz"},
        "", 600);
    if (made.status != 0) {
        throw std::runtime_error("x86 appliance: making hda1.tgz: " + made.err);
    }
    // Must be read before the file is removed below.
    const std::string tarBytes = Appliance::ReadFile(tar);
    unlink(tar.c_str());
    // Otherwise a later patch made in the same appliance would also pack these files.
    app.Run({"/bin/rm", "-rf", tree});

    // Zero counts as a given size; only a negative value takes the measured one. The + 1 rounds
    // up, so a tar of 10240 bytes gives 11.
    const long long extractKb =
        spec.extractKb >= 0 ? spec.extractKb : static_cast<long long>(tarBytes.size() / 1024 + 1);
    Appliance::WriteFile(dir + "/VERSION", PatchVersionText(spec.release, extractKb, spec.packageKb));
    if (spec.packages) {
        Appliance::MakeDirs(dir + "/packages");
        Appliance::WriteFile(dir + "/packages/photo.vpk", "a package\n");
    }
    if (spec.indexdb) {
        Appliance::WriteFile(dir + "/indexdb.tgz", "the index database\n");
    }
    if (spec.hdpack) {
        Appliance::WriteFile(dir + "/vexahdpack_img.tgz", "the hard-disk pack\n");
    }
    Appliance::InstallUpdater(dir + "/updater");
    return tarBytes;
}

void WriteBootPartition(const std::string &devPath, const BootImages &images)
{
    // The guard needs a name: an unnamed one would unmount again at the end of this statement.
    BootMount mounted(devPath);
    std::vector<std::string> names;
    for (const auto &[name, bytes] : images) {
        Appliance::WriteFile(std::string(kMountPoint) + "/" + name, bytes);
        names.push_back(name);
    }
    // Written while the partition is still mounted, so the list lands beside the images.
    WriteChecksumList(kMountPoint, names);
}

std::map<std::string, std::string> ReadTree(const std::string &dir)
{
    std::map<std::string, std::string> files;
    // A missing folder leaves the map empty.
    ReadTreeInto(dir, "", &files);
    return files;
}

std::map<std::string, std::string> ReadBootPartition(const std::string &devPath)
{
    BootMount mounted(devPath);
    // The result is built before the guard's destructor unmounts the partition.
    return ReadTree(kMountPoint);
}

std::map<std::string, std::string> WriteEarlierReleaseCopies(const std::string &dir)
{
    std::map<std::string, std::string> files = {{"zImage", "kernel of build 24922\n"},
                                                {"rd.bin", "ramdisk of build 24922\n"},
                                                {"vendor", "vendor data of build 24922\n"}};
    for (const auto &[name, bytes] : files) {
        Appliance::WriteFile(dir + "/" + name, bytes);
    }
    // Added after the loop so that the loop writes only the three images; the map then also holds
    // the list's text.
    files["checksum.vexa"] = WriteChecksumList(dir, {"zImage", "rd.bin", "vendor"});
    return files;
}

// The copies must already be in the folder, since their sizes and checksums are taken from the
// files there. The planned images are only named and need not exist.
std::string WriteRunRecord(const std::string &dir, const std::string &patchBuild, const std::string &installedBuild,
                           const std::vector<std::string> &planned, const std::vector<std::string> &copies)
{
    std::string text = "patch=" + patchBuild + "\ninstalled=" + installedBuild + "\n";
    for (const std::string &name : planned) {
        text += "image=" + name + "\n";
    }
    for (const std::string &name : copies) {
        const std::string bytes = Appliance::ReadFile(dir + "/" + name);
        // The size and the CRC are decimal. For the kernel copy of WriteEarlierReleaseCopies, 22
        // bytes long, the line starts with "copy=22 " and ends with " zImage".
        text += "copy=" + std::to_string(bytes.size()) + " " +
                std::to_string(Crc32Ethernet(bytes.data(), bytes.size())) + " " + name + "\n";
    }
    // The checksum covers each line so far with its newline, but not the end line itself. A new
    // line must therefore be added above this one.
    text += "end=" + std::to_string(Crc32Ethernet(text.data(), text.size())) + "\n";
    Appliance::WriteFile(dir + "/run.record", text);
    return text;
}

} // namespace vexasim
