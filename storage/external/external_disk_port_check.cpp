// The port type of a disk from its kernel name and the platform's port masks.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "external_int.h"
#include "vexa/disk.h"
#include "vexa/external.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

namespace storage::internal {

namespace {

// One bit per disk letter (sda is bit 0); read on the first query and kept.
struct PortMasks {
    bool loaded = false;
    uint64_t usb = 0;
    uint64_t esata = 0;
    uint64_t internal = 0;
    uint64_t cache = 0;
};

PortMasks gMasks;

// 1 read, 0 absent or unreadable.
bool ReadMask(const char *key, uint64_t *mask)
{
    char value[64] = "";
    if (VLIBCFileGetKeyValue(vlibc::kPlatformDefaults, key, value, sizeof(value), 0) <= 0) {
        *mask = 0;
        return false;
    }
    *mask = std::strtoull(value, nullptr, 16);
    return true;
}

bool LoadMasks()
{
    if (gMasks.loaded) {
        return true;
    }
    if (!ReadMask("usbportcfg", &gMasks.usb)) {
        VLIBC_LOG("Get %s key from %s Error", "usbportcfg", vlibc::kPlatformDefaults);
        return false;
    }
    ReadMask("esataportcfg", &gMasks.esata);
    ReadMask("internalportcfg", &gMasks.internal);
    ReadMask("cacheportcfg", &gMasks.cache);
    gMasks.loaded = true;
    return true;
}

// Whether the names of an expansion-unit list (each followed by a space)
// hold the name itself: "sdi" is no disk of a unit that lists "sdia".
bool ListHoldsName(std::string_view list, std::string_view name)
{
    while (!list.empty()) {
        const std::size_t space = list.find(' ');
        if (list.substr(0, space) == name) {
            return true;
        }
        if (space == std::string_view::npos) {
            break;
        }
        list.remove_prefix(space + 1);
    }
    return false;
}

} // namespace

void ExternalPortMasksReset()
{
    gMasks = PortMasks{};
}

} // namespace storage::internal

DISK_PORT_TYPE VEXAExternalDiskPortTypeGet(const char *szDiskName)
{
    using storage::internal::gMasks;
    if (!szDiskName || !storage::internal::LoadMasks()) {
        return DISK_PORT_UNKNOWN;
    }
    if (std::strncmp(szDiskName, "isd", 3) == 0) {
        return DISK_PORT_ISD;
    }
    if (std::strncmp(szDiskName, "sd", 2) != 0) {
        VLIBC_LOG_DEBUG("expected sdx or /dev/sdx, not %s, not match any port type", szDiskName);
        return DISK_PORT_UNKNOWN;
    }
    // The masks speak of the letters a to z only; any other byte there
    // names no port and must not shift past the mask's width.
    const char letter = szDiskName[2];
    const uint32_t bit = (letter >= 'a' && letter <= 'z') ? (1u << (letter - 'a')) : 0u;

    if (static_cast<uint32_t>(gMasks.esata) & bit) {
        char eunitDisks[1024];
        if (VEXAExternalDiskPortEnumEunit(0, eunitDisks, sizeof(eunitDisks)) == 0 &&
            storage::internal::ListHoldsName(eunitDisks, szDiskName)) {
            return DISK_PORT_EUNIT;
        }
        return DISK_PORT_ESATA;
    }
    if (static_cast<uint32_t>(gMasks.internal) & bit) {
        return DISK_PORT_INTERNAL;
    }
    if (static_cast<uint32_t>(gMasks.usb) & bit) {
        return DISK_PORT_USB;
    }
    if (static_cast<uint32_t>(gMasks.cache) & bit) {
        return DISK_PORT_CACHE;
    }
    return DISK_PORT_OTHER;
}

DISK_PORT_TYPE VEXAExternalDiskPortCheck(const char *szDevPath)
{
    if (!szDevPath) {
        VLIBC_LOG("device path should not be NULL");
        return DISK_PORT_UNKNOWN;
    }
    char disk[32];
    if (VEXADiskPartitionNumRemove(szDevPath, disk, sizeof(disk)) != 0) {
        return DISK_PORT_UNKNOWN;
    }
    const char *dev = std::strstr(disk, "/dev/");
    const char *name = dev ? dev + 5 : disk;
    if (std::strncmp(name, "vexaboot", 8) == 0) {
        return DISK_PORT_BOOT;
    }
    return VEXAExternalDiskPortTypeGet(name);
}
