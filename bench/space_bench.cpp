// The space enumeration and the mounted-volume listing of an appliance with
// 64 pools, at 100 and at 1,000 volumes. Every pool's arrays are read once
// per enumeration and every volume costs a fixed amount more, so both
// figures should grow linearly with the number of volumes.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "storage/external/external_int.h"
#include "tests/storage/raid_fixture.h"
#include "tests/storage/space_fixture.h"
#include "vexa/space.h"
#include "vexa/volume.h"
#include "vexasim.h"
#include "vlibc/owner.h"

namespace {

using vexasim::Appliance;

// Builds a simulated appliance from files and a fake /proc/mounts, then times two listings over
// it. Both benchmarks construct their Scene before the timed loop, so the setup stays out of the
// figures. Each compares the listing's count with what the Scene put in and marks the run as
// failed on a mismatch, so a listing that finds too little cannot pass as a fast one. The pool
// count feeds both the fixture and the expected total.
constexpr int kPools = 64;

// 64 pools of one RAID 5 array each; the volumes dealt out over the pools
// in turn, each with its device-mapper node and mounted read-write.
struct Scene {
    explicit Scene(int volumes)
    {
        storage::internal::ExternalPortMasksReset();
        Appliance::WriteFile("/etc.defaults/vexainfo.conf", "usbportcfg=\"0x0\"\ninternalportcfg=\"0xffff\"\n");
        Appliance::MakeDirs("/tmp/space");
        Appliance::MakeDirs("/dev/mapper");
        std::vector<storage_test::PoolXmlSpec> pools(kPools);
        for (int p = 0; p < kPools; ++p) {
            pools[p].vg = p + 1;
            // The numbers are offset so that groups, arrays and partitions stay distinct: p = 0
            // gives vg 1 on /dev/md2 with members sda5, sdb5 and sdc5, and p = 63 gives vg 64 on
            // /dev/md65 with partition 68.
            pools[p].arrays = {"/dev/md" + std::to_string(p + 2)};
            storage_test::MdArray array;
            array.number = p + 2;
            array.raidDisks = array.activeDisks = 3;
            for (int m = 0; m < 3; ++m) {
                array.members.push_back({.name = std::string("sd") + static_cast<char>('a' + m) + std::to_string(p + 5),
                                         .state = "in_sync",
                                         .slot = std::to_string(m)});
            }
            storage_test::WriteArray(array);
        }
        std::string mounts;
        for (int v = 1; v <= volumes; ++v) {
            // With 100 volumes the first 36 pools get two each and the other 28 get one; volume 65
            // lands in pool 0 again.
            storage_test::PoolXmlSpec &pool = pools[(v - 1) % kPools];
            const std::string name = "volume_" + std::to_string(v);
            const std::string path = "/volume" + std::to_string(v);
            pool.volumes.push_back({.reference = path, .name = name});
            const std::string node = "/dev/mapper/vg" + std::to_string(pool.vg) + "-" + name;
            Appliance::WriteFile(node, "");
            // Extends the empty file to 1 MiB without writing any data, so 1,000 volumes stay
            // cheap to set up.
            truncate(node.c_str(), 1 << 20);
            Appliance::MakeDirs(path);
            // The mount line spells the device /dev/vg1/volume_1 where the node above is
            // /dev/mapper/vg1-volume_1; group and name must agree in both.
            mounts += "/dev/vg" + std::to_string(pool.vg) + "/" + name + " " + path + " ext4 rw,relatime 0 0\n";
        }
        std::string xml;
        // This has to follow the volume loop, which fills each pool's volume list.
        for (const storage_test::PoolXmlSpec &pool : pools) {
            xml += storage_test::PoolXml(pool);
        }
        Appliance::WriteFile("/tmp/space/space_mapping.xml", storage_test::SpaceMapOf(xml));
        app.SetProcFile("/proc/mounts", mounts);
    }
    // The body runs before app is destroyed, so the reset happens while the simulated appliance
    // still exists.
    ~Scene() { storage::internal::ExternalPortMasksReset(); }
    Appliance app;
};

void BM_SpaceInfoEnum(benchmark::State &state)
{
    const int volumes = static_cast<int>(state.range(0));
    Scene scene(volumes);
    for (auto _ : state) {
        SPACE_INFO *pList = nullptr;
        const int count = VEXASpaceInfoEnum(nullptr, &pList);
        VEXASpaceInfoListFree(pList);
        // Each pool is expected as a space of its own beside the volumes: 100 volumes give 164 and
        // 1,000 give 1,064. The list is already freed here, so leaving the loop leaks nothing.
        if (count != volumes + kPools) {
            state.SkipWithError("the enumeration missed spaces");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * volumes);
}
BENCHMARK(BM_SpaceInfoEnum)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_MountVolInfoEnum(benchmark::State &state)
{
    const int volumes = static_cast<int>(state.range(0));
    Scene scene(volumes);
    for (auto _ : state) {
        // The owner frees the list at the end of every pass, so the release is part of the
        // measured time.
        const vlibc::Owned<MOUNT_VOL_INFO, VEXAMountVolInfoFree> list(VEXAMountVolInfoEnum(0, 0));
        int mounted = 0;
        for (const MOUNT_VOL_INFO *v = list.get(); v; v = v->next) {
            mounted += v->mounted;
        }
        if (mounted != volumes) {
            state.SkipWithError("the listing missed mounted volumes");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * volumes);
}
BENCHMARK(BM_MountVolInfoEnum)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
