// What the flash fuzz targets share: the boot images of a patch, of sizes
// the input chooses.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "install/install_int.h"
#include "install/redboot/redboot_int.h"
#include "run/run_int.h"
#include "updt/boot_image.h"
#include "updt/redboot.h"
#include "updt/updater.h"

namespace fuzz {

// A fresh run state of the RedBoot platform with its update directory.
inline void SetUpRedBootRun(const char *dir)
{
    updater::internal::RunStateReset();
    std::snprintf(updater::internal::gRun.szUpdateDir, sizeof(updater::internal::gRun.szUpdateDir), "%s", dir);
    updater::internal::RedBootSetUp();
}

// For each row of the boot-image table one input byte: 0 leaves the image
// out of the patch in `dir`, n makes it n x `unit` bytes.
inline void WriteImages(Input &in, const char *dir, unsigned unit)
{
    for (int row = 0; row < updater::internal::gPartCount; ++row) {
        const std::string image = std::string(dir) + "/" + updater::internal::gPartTable[row].szFile;
        const uint8_t count = in.Byte();
        if (count == 0) {
            unlink(image.c_str());
        } else {
            const std::string bytes(count * unit, 'i');
            WriteBytes(image, bytes.data(), bytes.size());
        }
    }
}

} // namespace fuzz
