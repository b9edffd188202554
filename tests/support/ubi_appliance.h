// An installed UBI appliance: the volumes "ubi0:patch" and "ubi0:rootfs"
// as fixture folders that the appliance's "/bin/mount" binds where asked,
// the MTD partitions of kernel, ramdisk and vendor data in the flash model,
// and the appliance's flash tools. Call inside an appliance (except
// InstallFlashTools, which builds a root).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vexasim.h"
#include "x86_appliance.h"

namespace vexasim {

// Places the flash tools "/usr/vexa/bin/flash_erase", "nandwrite" and
// "nanddump" under the root being built (this machine's path, before
// entering). Every appliance has them.
void InstallFlashTools(const std::string &root);

// The folder that holds the volume ("ubi0:patch" -> "/.vexasim/ubi/patch").
std::string UbiVolumeDir(const std::string &volume);

// Replaces "/bin/mount" and "/bin/umount": "mount -t ubifs ubi0:NAME DIR"
// binds the volume's folder on DIR and adds its line to the fixture
// "/proc/mounts"; "umount" of such a mount point takes both away again.
// Anything else goes to this machine's tools. Each start is recorded.
void InstallUbiMount(Appliance &app);
// The starts, oldest first: "mount -t ubifs ubi0:patch /tmp/bootmnt".
std::vector<std::string> UbiMountCalls();

// The MTD partitions of the boot images and their geometry.
struct UbiFlash {
    uint32_t partitionSize = 64 * 1024;
    uint32_t eraseSize = 16 * 1024;
    uint32_t pageSize = 512;
};

// The device number of a file of the image table ("zImage" 3, "rd.bin" 4,
// "vendor" 5).
int UbiMtdNumber(const std::string &file);
// What a partition holds after the tool wrote `bytes` to it erased: the
// bytes, then 0xFF (the tool's padding and the erased rest).
std::string UbiMtdBytes(const std::string &bytes, const UbiFlash &flash = UbiFlash{});

// The installed system of WriteInstalledX86System on a UBI appliance
// ("support_ubifs_volume" yes, no USB-boot switch, the root on
// "ubi0:rootfs"), with the UBI mount in place, `images` and their checksum
// list in "ubi0:patch", and each image also in its MTD partition. An image
// left out has an erased partition.
void WriteInstalledUbiSystem(Appliance &app, const BootImages &images, const X86Release &installed = X86Release{},
                             const UbiFlash &flash = UbiFlash{});

// The flash tool that writes the patch's kernel ("/volume1/upd@te/zImage")
// clears one bit of its first byte afterwards, as a flash that lost a bit
// would.
void CorruptKernelWrites();

} // namespace vexasim
