// Checksum lists ("checksum.vexa") as a patch or a boot partition carries
// them: checked against a folder of images, and one image's line merged
// into an installed list.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "updt/boot_image.h"
#include "updt/checksum.h"

namespace {

constexpr const char *kDir = "/fuzz/boot";

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    // A folder of the kinds of files a list may name.
    vexasim::Appliance::MakeDirs(kDir);
    vexasim::Appliance::WriteFile(std::string(kDir) + "/zImage", "kernel of build 25556\n");
    vexasim::Appliance::WriteFile(std::string(kDir) + "/rd.bin", "abc");
    vexasim::Appliance::WriteFile(std::string(kDir) + "/empty", "");
    mkfifo((std::string(kDir) + "/fifo").c_str(), 0600);
    symlink("zImage", (std::string(kDir) + "/link").c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string list = std::string(kDir) + "/" VEXA_CHECKSUM_LIST;
    fuzz::WriteBytes(list, data, size);
    VEXAChecksumListCheck(kDir, 1);
    VEXAChecksumVerify(kDir);

    // The list as the patch's, merged into an installed one.
    const std::string installed = fuzz::ScratchDir() + "/installed.vexa";
    fuzz::WriteBytes(installed, data, size);
    UPDTMergeChecksumLine(list.c_str(), installed.c_str(), "zImage");
    fuzz::ForgetLog();
    return 0;
}
