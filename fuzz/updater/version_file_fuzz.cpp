// VERSION files: the patch's, the installed system's (beside its model
// identity) and the one a configuration update names, then the version rules
// on what was read.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "updt/analysis.h"
#include "updt/config_update.h"

namespace {

constexpr const char *kPatchDir = "/fuzz/patch";
constexpr const char *kRoot = "/fuzz/root";

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // libFuzzer calls this once before the first input, so the folders made here stay and each
    // input only rewrites the files inside them.
    fuzz::EnterAppliance();
    vexasim::Appliance::MakeDirs(kPatchDir);
    vexasim::Appliance::MakeDirs(std::string(kRoot) + "/etc.defaults");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string patchVersion = std::string(kPatchDir) + "/VERSION";
    // One input fills all three files, so both version readers below parse the same bytes.
    fuzz::WriteBytes(patchVersion, data, size);
    fuzz::WriteBytes(std::string(kRoot) + "/etc.defaults/VERSION", data, size);
    fuzz::WriteBytes(std::string(kRoot) + "/etc.defaults/vexainfo.conf", data, size);

    UPDT_PATCH_VERSION patch{};
    UPDT_SYS_VERSION sys{};
    int patchCode = 0, sysCode = 0, code = 0;
    const int patchOk = UPDTGetPatchVersionInfo(kPatchDir, &patch, &patchCode);
    const int sysOk = UPDTGetSysVersionInfo(kRoot, &sys, &sysCode);
    // The rules run only on records whose reads both returned 0. Their verdicts are ignored, since
    // arbitrary text has no expected answer.
    if (patchOk == 0 && sysOk == 0) {
        UPDTCheckVersion(&sys, &patch, 0, 0, &code);
        UPDTCheckVersion(&sys, &patch, 1, 1, &code);
    }
    // Outside the check above, so bytes that either version reader refuses still reach this one,
    // with a zeroed record for each event.
    for (const char *event : {"all", "before_service_start"}) {
        CONFIG_UPDATE_INFO info{};
        ConfigUpdateGetOrigInfo(patchVersion.c_str(), event, &info);
    }
    fuzz::ForgetLog();
    return 0;
}
