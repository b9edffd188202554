// A whole normal update on each platform against the raw work it contains,
// measured side by side in one run. The raw work is the work itself, done
// directly: the same image copies, flash writes and read-backs, the same
// decompression of the system archive and the same checksum runs, with the
// same tools where the update starts one for a copy, a checksum or a dump;
// and, beside it, the programs the update must start that the direct work
// does not start itself (mkdir, mount, the flash tools, mv, rm, the child
// that waits for the decompressor, ...), each started alone as the update
// starts it but doing none of its work, measured in the same run. The cost
// of one start of the smallest tool is printed beside them. The update's pauses (5 s
// before the x86 read-back, 1 s between polls of the decompressor) are left
// out: they are waits, not work.
//
// The flash of the UBI and RedBoot appliances is the simulated kernel's
// model, a stand-in the appliance does not have; the time spent in it (in
// the updater and in the flash tools it starts) is reported apart, and the
// product's own work is the whole update without it.
//
// Each update runs in a process of its own, as the appliance starts the
// updater once for each run.
//
// The archive is 2 MB for the smoke run; VEXA_BENCH_ARCHIVE_MB=100 gives the
// figures of a 100 MB archive, VEXA_BENCH_UPDATE_RUNS the number of
// measurements (one by default).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flash_fixtures.h"
#include "install/install_int.h"
#include "platform/mtd.h"
#include "run/run_int.h"
#include "ubi_appliance.h"
#include "updt/ubifs_volume.h"
#include "updt/updater.h"
#include "vexasim.h"
#include "vlibc/owner.h"
#include "vlibc/pause.h"
#include "vlibc/rewrite.h"
#include "vlibc/tool.h"
#include "x86_appliance.h"

namespace {

using namespace updater::internal;

using vexasim::Appliance;

constexpr const char *kPatch = vexasim::kSamplePatchDir;
constexpr const char *kModelTime = "/sys/class/mtd/model_ns";

long long ArchiveBytes()
{
    const char *mb = std::getenv("VEXA_BENCH_ARCHIVE_MB");
    return (mb ? std::atoll(mb) : 2) * 1024 * 1024;
}

std::string Bytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(seed >> 16);
    }
    return bytes;
}

// Realistic images: a kernel of 3 MB, a ramdisk of 6 MB, vendor data of
// 64 KB; the seed tells the installed ones from the patch's.
vexasim::BootImages Images(unsigned seed)
{
    return {
        {"zImage", Bytes(3 << 20, seed)}, {"rd.bin", Bytes(6 << 20, seed + 1)}, {"vendor", Bytes(64 << 10, seed + 2)}};
}

// The decompressor is still polled, at a millisecond instead of a second.
void NoPause(std::chrono::microseconds)
{
    usleep(1000);
}

int Tool(const std::vector<std::string> &argv)
{
    return vlibc::RunTool(argv);
}

// "xz -cd archive > target", as the staging child runs it, then the one
// sync of the volume by which the staging makes the payload last before the
// update reports success.
int Decompress(const std::string &archive, const std::string &target)
{
    const vlibc::UniqueFd out(open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    vlibc::ToolRun how;
    how.outFd = out.get();
    return out && vlibc::RunTool({"/usr/bin/xz", "-cd", archive}, how) == 0 &&
                   vlibc::SyncFileSystemOf(target.c_str()) == 0
               ? 0
               : -1;
}

// Where the raw work takes an image's bytes from, chunk by chunk: the bytes
// held in memory, or the patch's file read from its start, as the flash
// engine of the RedBoot update reads its image for each write and each
// verification.
class ImageChunks {
public:
    explicit ImageChunks(const std::string &image) : image_(image) {}
    ImageChunks(const std::string &image, const std::string &file)
        : image_(image), fd_(open(file.c_str(), O_RDONLY | O_CLOEXEC)), fromFile_(true)
    {
    }

    std::size_t Size() const { return image_.size(); }
    // The n bytes from `at` (the chunks asked for in turn), or null.
    const char *At(std::size_t at, std::size_t n)
    {
        if (!fromFile_) {
            return image_.data() + at;
        }
        buf_.resize(n);
        return fd_ && read(fd_.get(), buf_.data(), n) == static_cast<ssize_t>(n) ? buf_.data() : nullptr;
    }

private:
    const std::string &image_;
    vlibc::UniqueFd fd_;
    bool fromFile_ = false;
    std::vector<char> buf_;
};

// A flash partition as a plain file: erased over its whole size, then the
// image written from its start in chunks of `chunk`.
bool EraseAndWrite(const std::string &flashFile, uint32_t partitionSize, ImageChunks image, std::size_t chunk)
{
    const int fd = open(flashFile.c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0) {
        return false;
    }
    const std::string erased(64 << 10, '\xFF');
    bool ok = true;
    for (uint32_t at = 0; ok && at < partitionSize; at += erased.size()) {
        ok = pwrite(fd, erased.data(), std::min<std::size_t>(erased.size(), partitionSize - at), at) > 0;
    }
    for (std::size_t at = 0; ok && at < image.Size(); at += chunk) {
        const std::size_t n = std::min(chunk, image.Size() - at);
        const char *bytes = image.At(at, n);
        ok = bytes != nullptr && pwrite(fd, bytes, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
    }
    return close(fd) == 0 && ok;
}

// What the flash file holds from its start, compared with the image in
// chunks of `chunk`.
bool ReadBackEquals(const std::string &flashFile, ImageChunks image, std::size_t chunk)
{
    const int fd = open(flashFile.c_str(), O_RDONLY);
    if (fd < 0) {
        return false;
    }
    std::vector<char> buf(chunk);
    bool same = true;
    for (std::size_t at = 0; same && at < image.Size(); at += chunk) {
        const std::size_t n = std::min(chunk, image.Size() - at);
        const char *bytes = image.At(at, n);
        same = bytes != nullptr && pread(fd, buf.data(), n, static_cast<off_t>(at)) == static_cast<ssize_t>(n) &&
               std::memcmp(buf.data(), bytes, n) == 0;
    }
    close(fd);
    return same;
}

// Wall time and processor time of one piece of work: this process's own
// (the updater runs in it) and that of the programs it started and waited
// for.
struct Cost {
    double wall = 0;
    double self = 0;
    double children = 0;
};

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

Cost Measure(const std::function<bool()> &work, bool *pOk)
{
    const double self = CpuSeconds(RUSAGE_SELF), children = CpuSeconds(RUSAGE_CHILDREN);
    const auto start = std::chrono::steady_clock::now();
    *pOk = work() && *pOk;
    Cost cost;
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.self = CpuSeconds(RUSAGE_SELF) - self;
    cost.children = CpuSeconds(RUSAGE_CHILDREN) - children;
    return cost;
}

// The parts of the direct work, in seconds, as a scene's raw work adds them
// up: the image copies onto the volume or boot partition, the flash files
// written and read back, the checksum runs, the archive extracted.
struct RawParts {
    double copies = 0;
    double flash = 0;
    double crc = 0;
    double extract = 0;
};

// Adds the wall time of one piece of the direct work to its part.
bool Timed(double *pPart, const std::function<bool()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    const bool ok = work();
    *pPart += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok;
}

// The system-migration copy of the x86 and RedBoot updates: the new
// system's boot files into the installed root.
bool MigrationCopy()
{
    bool copied = true;
    for (const char *file : {"zImage", "rd.bin", "updater", "VERSION"}) {
        copied = Tool({"/bin/cp", "-f", std::string(kPatch) + "/" + file, "/tmpRoot/.vexa/patch"}) == 0 && copied;
    }
    return copied;
}

// One program start as the update makes it: the smallest tool started
// through the tool runner and waited for; the median of several, measured
// on the appliance of the scene.
double StartSeconds()
{
    std::vector<double> samples;
    for (int i = 0; i < 15; ++i) {
        const auto start = std::chrono::steady_clock::now();
        Tool({"/bin/true"});
        samples.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// A program the update must start beside the direct work, and the argument
// vector that starts it alone, doing none of the update's work (a folder
// that is there, a fake's call, a tool's usage message, a rename); none for
// the child the update forks to wait for the decompressor.
struct Start {
    const char *name;
    std::vector<std::string> argv;
};

// The time of starting each of them once, in turn, on the appliance of the
// scene.
double StartsSeconds(const std::vector<Start> &starts)
{
    const auto start = std::chrono::steady_clock::now();
    for (const Start &program : starts) {
        if (program.argv.empty()) {
            const pid_t child = fork();
            if (child == 0) {
                _exit(0);
            }
            int status = 0;
            waitpid(child, &status, 0);
        } else {
            Tool(program.argv);
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What the x86 and RedBoot updates start beside the direct work: the query
// of the RAID switch and the partitioning tool's two answers of the
// analysis.
std::vector<Start> AnalysisStarts()
{
    return {
        {"sh", {"/bin/sh", "-c", "/bin/get_key_value /etc.defaults/vexainfo.conf supportraid"}},
        {"sfdisk", {"/sbin/sfdisk", "-l", "-uS", "-N1", "/dev/hda"}},
        {"sfdisk", {"/sbin/sfdisk", "-l", "-uS", "-N3", "/dev/hda"}},
    };
}

// What every update starts for the staging: the child that waits for the
// decompressor and the moves of the three other archives (started here on
// the raw work's archive, renamed three times).
std::vector<Start> StagingStarts()
{
    return {
        {"fork", {}},
        {"mv", {"/bin/mv", "-f", "/volume1/raw.tar", "/volume1/raw.1"}},
        {"mv", {"/bin/mv", "-f", "/volume1/raw.1", "/volume1/raw.2"}},
        {"mv", {"/bin/mv", "-f", "/volume1/raw.2", "/volume1/raw.tar"}},
    };
}

// What the x86 and RedBoot updates start for the system-migration copy: the
// installed root mounted, its folder of boot files renewed, unmounted; and
// the update's own folder removed at its end, started here on `saved`, the
// folder of what the raw work saved in its place.
std::vector<Start> MigrationStarts(const std::string &saved)
{
    return {
        {"mkdir", {"/bin/mkdir", "-p", "/tmpRoot"}},           {"mount", {"/bin/mount", "/dev/sda1", "/tmpRoot"}},
        {"rm", {"/bin/rm", "-rf", "/tmpRoot/.vexa/raw@none"}}, {"mkdir", {"/bin/mkdir", "-p", "/tmpRoot/.vexa/patch"}},
        {"umount", {"/bin/umount", "-f", "/tmpRoot"}},         {"rm", {"/bin/rm", "-rf", saved}},
    };
}

std::vector<Start> Joined(std::initializer_list<std::vector<Start>> lists)
{
    std::vector<Start> all;
    for (const std::vector<Start> &list : lists) {
        all.insert(all.end(), list.begin(), list.end());
    }
    return all;
}

// One measurement of the whole update and of its raw work, one after the
// other: the direct work, its parts, and the programs the update must start
// beside it, each started alone.
struct Figures {
    Cost whole;
    double model = 0;
    Cost direct;
    RawParts parts;
    double start = 0;  // one start of the smallest tool
    double starts = 0; // the programs the update must start, each alone
    double Own() const { return whole.wall - model; }
    double Raw() const { return direct.wall + starts; }
    double Ratio() const { return Raw() > 0 ? Own() / Raw() : 0; }
};

double ModelSeconds()
{
    return Appliance::Exists(kModelTime) ? std::atof(Appliance::ReadFile(kModelTime).c_str()) / 1e9 : 0;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Measurements per benchmark: one for the smoke run, which only shows that
// each platform's update and raw work run; VEXA_BENCH_UPDATE_RUNS=5 gives
// the medians of five for the figures of a loaded machine.
int Runs()
{
    const char *runs = std::getenv("VEXA_BENCH_UPDATE_RUNS");
    return runs && std::atoi(runs) > 0 ? std::atoi(runs) : 1;
}

template <typename Field> double MedianOf(const std::vector<Figures> &runs, Field field)
{
    std::vector<double> values;
    for (const Figures &f : runs) {
        values.push_back(field(f));
    }
    return Median(values);
}

// The update measured in a process of its own, as the appliance starts the
// updater for each run: what the updater reads once and keeps (the
// platform switches of the analysis, say) is read in every measurement, not
// only in the first. The clock starts in the new process, after the fork.
Cost UpdateAsItsOwnProcess(int isUsbBoot, int isUbifs, bool *pOk)
{
    struct Result {
        Cost cost;
        bool ok;
    } result{{}, false};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *pOk = false;
        return result.cost;
    }
    const vlibc::UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
    const pid_t child = fork();
    if (child == 0) {
        vlibc::PauseHookSet(&NoPause);
        result.ok = true;
        result.cost = Measure(
            [&] {
                RunStateReset();
                PlatformChoose(isUsbBoot, isUbifs);
                return RunNormalUpdate((std::string(kPatch) + "/updater").c_str()) == 0;
            },
            &result.ok);
        _exit(write(writeEnd.get(), &result, sizeof(result)) == static_cast<ssize_t>(sizeof(result)) ? 0 : 1);
    }
    int status = 1;
    const bool got = child > 0 && read(readEnd.get(), &result, sizeof(result)) == static_cast<ssize_t>(sizeof(result));
    if (child > 0) {
        waitpid(child, &status, 0);
    }
    *pOk = got && status == 0 && result.ok && *pOk;
    return result.cost;
}

// Runs the update of the platform of the two switches and its raw work side
// by side, each measurement on a freshly installed appliance (a scene made
// anew, outside the measurement), and reports the medians: the whole
// update, the model's share, the product's own work (the whole without the
// model), the raw work with its parts and the ratio of the own work to the
// raw work, with the processor time of each beside them.
template <typename Scene> void SideBySide(benchmark::State &state, const char *title, int isUsbBoot, int isUbifs)
{
    std::vector<Figures> runs;
    bool ok = true;
    for (auto _ : state) {
        std::optional<Scene> scene;
        scene.emplace();
        if (!scene->Ok()) {
            state.SkipWithError(scene->Why().c_str());
            return;
        }
        Figures f;
        if (isUsbBoot == 0) {
            Appliance::WriteFile(kModelTime, "0\n");
        }
        f.whole = UpdateAsItsOwnProcess(isUsbBoot, isUbifs, &ok);
        chdir("/");
        f.model = ModelSeconds();
        f.direct = Measure([&] { return scene->RawWork(&f.parts); }, &ok);
        f.start = StartSeconds();
        f.starts = StartsSeconds(Scene::MustStart());
        if (!ok) {
            state.SkipWithError("the update or its raw work failed");
            return;
        }
        state.SetIterationTime(f.whole.wall);
        runs.push_back(f);
    }
    const auto ms = [&](double (*field)(const Figures &)) { return 1000 * MedianOf(runs, field); };
    const double whole = ms([](const Figures &f) { return f.whole.wall; });
    const double model = ms([](const Figures &f) { return f.model; });
    const double own = ms([](const Figures &f) { return f.Own(); });
    const double raw = ms([](const Figures &f) { return f.Raw(); });
    const double direct = ms([](const Figures &f) { return f.direct.wall; });
    const double start = ms([](const Figures &f) { return f.start; });
    const double starts = ms([](const Figures &f) { return f.starts; });
    const double ratio = MedianOf(runs, [](const Figures &f) { return f.Ratio(); });
    const std::vector<Start> must = Scene::MustStart();
    state.counters["whole_ms"] = whole;
    state.counters["model_ms"] = model;
    state.counters["own_ms"] = own;
    state.counters["raw_ms"] = raw;
    state.counters["start_ms"] = start;
    state.counters["own_per_raw"] = ratio;
    state.SetBytesProcessed(state.iterations() * ArchiveBytes());
    std::fprintf(stderr,
                 "%s: whole %.1f ms, model %.1f ms, own %.1f ms; raw %.1f ms (direct %.1f ms + the %zu programs the "
                 "update must start, each alone, %.1f ms); own / raw %.2f; one program start %.2f ms\n",
                 title, whole, model, own, raw, direct, must.size(), starts, ratio, start);
    std::fprintf(stderr, "  programs the update must start beside the direct work:");
    for (const Start &program : must) {
        std::fprintf(stderr, " %s", program.name);
    }
    std::fprintf(stderr, "\n");
    for (const Figures &f : runs) {
        std::fprintf(stderr,
                     "  whole %7.1f ms (cpu %6.1f + programs %6.1f), model %6.1f, own %7.1f; raw %7.1f ms = direct "
                     "%7.1f (copies %6.1f, flash %6.1f, crc %6.1f, extract %6.1f; cpu %6.1f + programs %6.1f) + starts "
                     "%5.1f; own / raw %.2f; one start %.1f ms\n",
                     1000 * f.whole.wall, 1000 * f.whole.self, 1000 * f.whole.children, 1000 * f.model, 1000 * f.Own(),
                     1000 * f.Raw(), 1000 * f.direct.wall, 1000 * f.parts.copies, 1000 * f.parts.flash,
                     1000 * f.parts.crc, 1000 * f.parts.extract, 1000 * f.direct.self, 1000 * f.direct.children,
                     1000 * f.starts, f.Ratio(), 1000 * f.start);
    }
}

// --- x86: the images are files of the boot partition ---------------------

// One appliance with an installed release, a boot partition of 64 MiB
// holding old images and the sample patch.
struct X86Scene {
    Appliance app;
    vexasim::BootPartition part{app, "/dev/vexaboot2", "ext2", 65536};

    X86Scene()
    {
        if (!part.Ok()) {
            return;
        }
        Appliance::MakeDirs("/tmp/bootmnt", 0777);
        Appliance::MakeDirs("/volume1/raw@ckup");
        Appliance::MakeDirs("/tmpRoot/.vexa/patch");
        vexasim::WriteInstalledX86System(app);
        vexasim::WriteBootPartition(part.DevPath(), Images(4));
        vexasim::SamplePatchSpec spec;
        spec.images = Images(1);
        spec.padBytes = ArchiveBytes();
        vexasim::WriteSamplePatch(app, kPatch, spec);
        app.InstallFake("/bin/mount");
        app.InstallFake("/bin/umount");
    }

    bool Ok() const { return part.Ok(); }
    std::string Why() const { return "no loop device: " + part.Why(); }

    // Beside the copies: the analysis's programs, the folder of saved
    // images, the copy of the new checksum list, the staging's programs and
    // those of the system-migration copy.
    static std::vector<Start> MustStart()
    {
        return Joined({AnalysisStarts(),
                       {{"mkdir", {"/bin/mkdir", "-p", "/volume1/vexab@ckup"}},
                        {"cp", {"/bin/cp", "-f", std::string(kPatch) + "/" VEXA_CHECKSUM_LIST, "/volume1/raw@ckup"}}},
                       StagingStarts(),
                       MigrationStarts(std::string(kPatch) + "/b@ckup")});
    }

    // The copies of backup and installation, the sync, the checksum runs of
    // the verification, the decompression and the system-migration copy.
    bool RawWork(RawParts *pParts) const
    {
        const std::string patch = kPatch;
        bool ok = mount(part.DevPath().c_str(), "/tmp/bootmnt", "ext2", 0, nullptr) == 0;
        ok = Timed(&pParts->copies,
                   [&] {
                       bool copied = true;
                       for (const char *image : {"zImage", "rd.bin", "vendor"}) {
                           const std::string boot = std::string("/tmp/bootmnt/") + image;
                           copied = Tool({"/bin/cp", "-f", boot, "/volume1/raw@ckup"}) == 0 && copied;
                           copied = Tool({"/bin/cp", "-f", patch + "/" + image, boot}) == 0 && copied;
                       }
                       return Tool({"/bin/sync"}) == 0 && copied;
                   }) &&
             ok;
        ok = Timed(&pParts->crc,
                   [&] {
                       bool summed = true;
                       for (const char *image : {"zImage", "rd.bin", "vendor"}) {
                           summed =
                               Tool({"/usr/bin/cksum", "-o", "3", std::string("/tmp/bootmnt/") + image}) == 0 && summed;
                       }
                       return summed;
                   }) &&
             ok;
        ok = Timed(&pParts->extract, [&] { return Decompress(patch + "/hda1.tgz", "/volume1/raw.tar") == 0; }) && ok;
        ok = Timed(&pParts->copies, MigrationCopy) && ok;
        return umount("/tmp/bootmnt") == 0 && ok;
    }
};

void BM_X86UpdateAgainstItsRawWork(benchmark::State &state)
{
    SideBySide<X86Scene>(state, "x86", 1, 0);
}
BENCHMARK(BM_X86UpdateAgainstItsRawWork)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(Runs());

// --- UBI: files of the volume "ubi0:patch" and raw copies in MTD partitions --

// Partitions of 8 MiB in erase blocks of 128 KiB and pages of 2 KiB.
constexpr vexasim::UbiFlash kUbiFlash{8 << 20, 128 << 10, 2048};

// An installed UBI appliance with old images in the volume and the MTD
// partitions, and the sample patch. The volume stays bound on the mount
// point; the appliance's mount and umount are recording fakes, as on x86.
struct UbiScene {
    Appliance app;
    vexasim::BootImages images = Images(1);

    UbiScene()
    {
        vexasim::WriteInstalledUbiSystem(app, Images(4), vexasim::X86Release{}, kUbiFlash);
        vexasim::SamplePatchSpec spec;
        spec.images = images;
        spec.padBytes = ArchiveBytes();
        vexasim::WriteSamplePatch(app, kPatch, spec);
        app.InstallFake("/bin/mount");
        app.InstallFake("/bin/umount");
        Appliance::MakeDirs("/tmp/bootmnt", 0777);
        mount(vexasim::UbiVolumeDir("ubi0:patch").c_str(), "/tmp/bootmnt", nullptr, MS_BIND, nullptr);
        Appliance::MakeDirs("/volume1/raw@ckup");
        Appliance::MakeDirs("/volume1/raw@flash");
        Appliance::MakeDirs("/volume1/raw@dump");
    }
    ~UbiScene() { umount("/tmp/bootmnt"); }
    bool Ok() const { return true; }
    std::string Why() const { return ""; }

    // Beside the copies, flash files and dumps: the mount point made and
    // the volume mounted, the folder of saved images, each image's
    // partition erased and written by the flash tools (started here for
    // their usage message: their work is the model's), the volume
    // unmounted, the staging's programs and the update's own folder
    // removed.
    static std::vector<Start> MustStart()
    {
        std::vector<Start> starts = {
            {"mkdir", {"/bin/mkdir", "-p", "/tmp/bootmnt"}},
            {"mount", {"/bin/mount", "-t", "ubifs", "ubi0:patch", "/tmp/bootmnt"}},
            {"mkdir", {"/bin/mkdir", "-p", "/volume1/vexab@ckup"}},
        };
        for (int i = 0; i < 3; ++i) {
            starts.push_back({"flash_erase", {UPDT_FLASH_ERASE_TOOL}});
            starts.push_back({"nandwrite", {UPDT_NAND_WRITE_TOOL}});
        }
        starts.push_back({"umount", {"/bin/umount", "-f", "/tmp/bootmnt"}});
        return Joined({starts, StagingStarts(), {{"rm", {"/bin/rm", "-rf", std::string(kPatch) + "/b@ckup"}}}});
    }

    // The copies of backup and installation, each image erased and written
    // into a flash file of its partition's size, the volume's list copied,
    // the checksum runs of the volume, each flash file dumped and its dump
    // and image checked, and the decompression.
    bool RawWork(RawParts *pParts) const
    {
        const std::string patch = kPatch;
        bool ok = true;
        for (const auto &[name, bytes] : images) {
            const std::string boot = "/tmp/bootmnt/" + name;
            const std::string flash = "/volume1/raw@flash/" + name;
            ok = Timed(&pParts->copies, [&] { return Tool({"/bin/cp", "-f", boot, "/volume1/raw@ckup"}) == 0; }) && ok;
            ok = Timed(&pParts->flash,
                       [&] {
                           return EraseAndWrite(flash, kUbiFlash.partitionSize, ImageChunks(bytes),
                                                kUbiFlash.pageSize * 64);
                       }) &&
                 ok;
            ok = Timed(&pParts->copies, [&] { return Tool({"/bin/cp", "-f", patch + "/" + name, boot}) == 0; }) && ok;
        }
        ok = Timed(&pParts->copies,
                   [&] {
                       return Tool({"/bin/cp", "-f", patch + "/" VEXA_CHECKSUM_LIST, "/tmp/bootmnt"}) == 0;
                   }) &&
             ok;
        for (const auto &[name, bytes] : images) {
            ok = Timed(&pParts->crc,
                       [&] {
                           return Tool({"/usr/bin/cksum", "-o", "3", "/tmp/bootmnt/" + name}) == 0;
                       }) &&
                 ok;
        }
        for (const auto &[name, bytes] : images) {
            const std::string dump = "/volume1/raw@dump/" + name;
            const std::string pages = std::to_string((bytes.size() + kUbiFlash.pageSize - 1) / kUbiFlash.pageSize);
            ok = Timed(&pParts->flash,
                       [&] {
                           return Tool({"/bin/dd", "if=/volume1/raw@flash/" + name, "of=" + dump,
                                        "bs=" + std::to_string(kUbiFlash.pageSize), "count=" + pages, "status=none"}) ==
                                      0 &&
                                  truncate(dump.c_str(), static_cast<off_t>(bytes.size())) == 0;
                       }) &&
                 ok;
            ok =
                Timed(
                    &pParts->crc,
                    [&] {
                        return Tool({"/usr/bin/cksum", dump}) == 0 && Tool({"/usr/bin/cksum", patch + "/" + name}) == 0;
                    }) &&
                ok;
        }
        return Timed(&pParts->extract, [&] { return Decompress(patch + "/hda1.tgz", "/volume1/raw.tar") == 0; }) && ok;
    }
};

void BM_UbiUpdateAgainstItsRawWork(benchmark::State &state)
{
    SideBySide<UbiScene>(state, "UBI", 0, 1);
}
BENCHMARK(BM_UbiUpdateAgainstItsRawWork)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(Runs());

// --- RedBoot: partitions of one NOR flash chip ----------------------------

constexpr uint32_t kNorBlock = 64 << 10;

// The flash of a RedBoot appliance: six windows onto a chip of 12.5 MiB, the
// boot loader's image as the update keeps it, the others as it writes them.
struct NorPartition {
    const char *name;
    const char *file; // the patch's image, or null
    uint32_t base;
    uint32_t size;
};
constexpr NorPartition kNorLayout[] = {
    {"RedBoot", "RedBoot.msys", 0x0, 0x40000},      {"zImage", "zImage", 0x40000, 0x400000},
    {"rd.gz", "rd.bin", 0x440000, 0x800000},        {"vendor", "vendor", 0xC40000, 0x20000},
    {"RedBoot Config", nullptr, 0xC60000, 0x10000}, {"FIS Directory", nullptr, 0xC70000, 0x10000},
};
constexpr uint32_t kNorChipSize = 0xC80000;
constexpr const char *kNorChip = "/.vexasim/flash/chip.img";

// An installed RedBoot appliance (neither platform switch on) with old
// images in the flash, its directory describing them, and the sample patch
// with a boot loader beside the images.
struct RedBootScene {
    Appliance app;
    vexasim::BootImages images = Images(1);

    RedBootScene()
    {
        app.InstallFake("/bin/mount");
        app.InstallFake("/bin/umount");
        vexasim::WriteInstalledX86System(app);
        app.SetProcFile("/proc/sys/kernel/vexa_dyn_module", "0\n");
        images["RedBoot.msys"] = Bytes(0x30000, 7);
        vexasim::SamplePatchSpec spec;
        spec.images = images;
        spec.padBytes = ArchiveBytes();
        vexasim::WriteSamplePatch(app, kPatch, spec);

        const vexasim::BootImages old = Images(4);
        std::string chip(kNorChipSize, '\xFF');
        std::string directory;
        for (const NorPartition &p : kNorLayout) {
            const auto image = p.file ? old.find(p.file) : old.end();
            const std::string data = image != old.end() ? image->second : Bytes(p.size / 2, p.base);
            const bool isDirectory = std::strcmp(p.name, "FIS Directory") == 0;
            if (!isDirectory) {
                chip.replace(p.base, data.size(), data);
            }
            const std::size_t length = isDirectory ? std::size(kNorLayout) * VPLAT_MTD_FIS_ENTRY_SIZE : data.size();
            directory += vexasim::FisEntryBytes(p.name, p.base, p.size, static_cast<uint32_t>(length));
        }
        chip.replace(std::end(kNorLayout)[-1].base, directory.size(), directory);
        vexasim::AddMtdChip(kNorChip, kNorChipSize);
        Appliance::WriteFile(kNorChip, chip, 0600);
        for (int i = 0; i < 6; ++i) {
            vexasim::AddMtdWindow(i, kNorLayout[i].name, kNorChip, kNorLayout[i].base, kNorLayout[i].size, kNorBlock);
        }
        Appliance::MakeDirs("/volume1/raw@ckup");
        Appliance::MakeDirs("/volume1/raw@flash");
        Appliance::MakeDirs("/tmpRoot/.vexa/patch");
    }
    bool Ok() const { return true; }
    std::string Why() const { return ""; }

    // Beside the dumps, flash files and copies: the analysis's programs, the
    // folder of saved partitions renewed, the staging's programs and those
    // of the system-migration copy, whose last removes the raw work's dumps
    // as the update's removes its own.
    static std::vector<Start> MustStart()
    {
        return Joined({AnalysisStarts(),
                       {{"rm", {"/bin/rm", "-rf", std::string(kPatch) + "/b@ckup"}}},
                       StagingStarts(),
                       MigrationStarts("/volume1/raw@ckup")});
    }

    // The dump of every partition, each written image erased, written from
    // the patch's file and read back beside it in the update's chunks, the
    // decompression and the system-migration copy.
    bool RawWork(RawParts *pParts) const
    {
        const std::string patch = kPatch;
        bool ok = true;
        for (int i = 0; i < 6; ++i) {
            ok = Timed(&pParts->flash,
                       [&] {
                           return Tool({"/bin/dd", "if=/dev/mtd" + std::to_string(i),
                                        std::string("of=/volume1/raw@ckup/mtd_") + kNorLayout[i].name, "bs=16384",
                                        "status=none"}) == 0;
                       }) &&
                 ok;
        }
        for (const NorPartition &p : kNorLayout) {
            if (p.file == nullptr || std::strcmp(p.name, "RedBoot") == 0) {
                continue;
            }
            const std::string &image = images.at(p.file);
            const std::string source = patch + "/" + p.file;
            const std::string flash = std::string("/volume1/raw@flash/") + p.file;
            ok = Timed(&pParts->flash,
                       [&] {
                           return EraseAndWrite(flash, p.size, ImageChunks(image, source), 16384) &&
                                  ReadBackEquals(flash, ImageChunks(image, source), 8192);
                       }) &&
                 ok;
        }
        ok = Timed(&pParts->extract, [&] { return Decompress(patch + "/hda1.tgz", "/volume1/raw.tar") == 0; }) && ok;
        return Timed(&pParts->copies, MigrationCopy) && ok;
    }
};

void BM_RedBootUpdateAgainstItsRawWork(benchmark::State &state)
{
    SideBySide<RedBootScene>(state, "RedBoot", 0, 0);
}
BENCHMARK(BM_RedBootUpdateAgainstItsRawWork)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(Runs());

} // namespace
