// A whole normal update on a simulated x86 appliance against the raw work
// it contains: the same image copies, the same decompression of the system
// archive and the same checksum runs, done directly. The update's pauses
// (5 s before the read-back, 1 s between polls of the decompressor) are
// left out: they are waits, not work.
//
// The archive is 2 MB for the smoke run; VEXA_BENCH_ARCHIVE_MB=100 gives the
// figures of a 100 MB archive.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "flash_fixtures.h"
#include "install/install_int.h"
#include "run/run_int.h"
#include "updt/updater.h"
#include "vexasim.h"
#include "vlibc/proc.h"
#include "vlibc/pause.h"
#include "x86_appliance.h"

namespace {

using namespace updater::internal;

using vexasim::Appliance;

constexpr const char *kPatch = vexasim::kSamplePatchDir;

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

// The decompressor is still polled, at a millisecond instead of a second.
void NoPause(std::chrono::microseconds)
{
    usleep(1000);
}

// One appliance with an installed release, a boot partition of 64 MiB
// holding old images and the sample patch with realistic image sizes.
struct UpdateScene {
    Appliance app;
    vexasim::BootPartition part{app, "/dev/vexaboot2", "ext2", 65536};
    vexasim::BootImages images = {
        {"zImage", Bytes(3 << 20, 1)}, {"rd.bin", Bytes(6 << 20, 2)}, {"vendor", Bytes(64 << 10, 3)}};

    UpdateScene()
    {
        if (!part.Ok()) {
            return;
        }
        vexasim::WriteInstalledX86System(app);
        vexasim::WriteBootPartition(
            part.DevPath(),
            {{"zImage", Bytes(3 << 20, 4)}, {"rd.bin", Bytes(6 << 20, 5)}, {"vendor", Bytes(64 << 10, 6)}});
        vexasim::SamplePatchSpec spec;
        spec.images = images;
        spec.padBytes = ArchiveBytes();
        vexasim::WriteSamplePatch(app, kPatch, spec);
        app.InstallFake("/bin/mount");
        app.InstallFake("/bin/umount");
    }
};

void BM_WholeNormalUpdate(benchmark::State &state)
{
    UpdateScene scene;
    if (!scene.part.Ok()) {
        state.SkipWithError(("no loop device: " + scene.part.Why()).c_str());
        return;
    }
    vlibc::PauseHookSet(&NoPause);
    for (auto _ : state) {
        RunStateReset();
        PlatformChoose(1, 0);
        const int code = RunNormalUpdate((std::string(kPatch) + "/updater").c_str());
        if (code != 0) {
            state.SkipWithError(("the update failed with " + std::to_string(code)).c_str());
            break;
        }
    }
    vlibc::PauseHookSet(nullptr);
    chdir("/");
    state.SetBytesProcessed(state.iterations() * ArchiveBytes());
}
BENCHMARK(BM_WholeNormalUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// "xz -cd archive > target", as the staging child runs it.
int Decompress(const std::string &archive, const std::string &target)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        execl("/usr/bin/xz", "/usr/bin/xz", "-cd", archive.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_RawWorkOfTheUpdate(benchmark::State &state)
{
    UpdateScene scene;
    if (!scene.part.Ok()) {
        state.SkipWithError(("no loop device: " + scene.part.Why()).c_str());
        return;
    }
    Appliance::MakeDirs("/tmp/bootmnt", 0777);
    Appliance::MakeDirs("/volume1/raw@ckup");
    Appliance::MakeDirs("/tmpRoot/.vexa/patch");
    mount(scene.part.DevPath().c_str(), "/tmp/bootmnt", "ext2", 0, nullptr);
    const std::string patch = kPatch;
    int failures = 0;
    for (auto _ : state) {
        for (const char *image : {"zImage", "rd.bin", "vendor"}) {
            const std::string boot = std::string("/tmp/bootmnt/") + image;
            failures += VLIBCExec("/bin/cp", "-f", boot.c_str(), "/volume1/raw@ckup", nullptr) != 0;
            failures += VLIBCExec("/bin/cp", "-f", (patch + "/" + image).c_str(), boot.c_str(), nullptr) != 0;
        }
        failures += VLIBCExec("/bin/sync", nullptr, nullptr, nullptr, nullptr) != 0;
        for (const char *image : {"zImage", "rd.bin", "vendor"}) {
            const std::string boot = std::string("/tmp/bootmnt/") + image;
            failures += VLIBCExec("/usr/bin/cksum", "-o", "3", boot.c_str(), nullptr) != 0;
        }
        failures += Decompress(patch + "/hda1.tgz", "/volume1/raw.tar") != 0;
        for (const char *file : {"zImage", "rd.bin", "updater", "VERSION"}) {
            failures += VLIBCExec("/bin/cp", "-f", (patch + "/" + file).c_str(), "/tmpRoot/.vexa/patch", nullptr) != 0;
        }
    }
    umount("/tmp/bootmnt");
    if (failures != 0) {
        state.SkipWithError("a command of the raw work failed");
    }
    state.SetBytesProcessed(state.iterations() * ArchiveBytes());
}
BENCHMARK(BM_RawWorkOfTheUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
