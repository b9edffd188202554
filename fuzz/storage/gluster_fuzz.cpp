// The cluster file of the GlusterFS package ("vexagluster.conf") as the
// package or an older release left it: the appliance's role and the keys
// read from it, and the bricks on a volume.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/gluster.h"
#include "vexa/volume.h"

namespace {

constexpr const char *kGlusterDir = "/var/packages/ZavezuredOrud/etc";

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    vexasim::Appliance::WriteFile("/etc/vexainfo.conf", "join_krm_cms=\"yes\"\n");
    vexasim::Appliance::MakeDirs(kGlusterDir);
    vexasim::Appliance::MakeDirs("/volume1/@brick");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteBytes(std::string(kGlusterDir) + "/vexagluster.conf", data, size);
    const int role = VEXAGlusterRoleGet();
    // A role is a mask of the four roles, 0 for none, or -1.
    if (role < -1 || role > 15) {
        std::abort();
    }
    VEXAGlusterRoleHas(GLUSTER_ROLE_STORAGE_NODE);
    VEXAGlusterIsStorageNode();
    VEXAVolumeIsUsedByGlusterfs("/volume1/share");
    for (int cb : {1, 8, 64}) {
        char value[64];
        VEXAGlusterConfGet("gluster_id", value, cb);
        VEXAGlusterConfGet("role", value, cb);
    }
    VEXAGlusterConfGet("role", nullptr, 0);
    fuzz::ForgetLog();
    return 0;
}
