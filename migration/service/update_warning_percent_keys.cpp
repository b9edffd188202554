// Older releases kept the usage warning thresholds of the external disk
// kinds under each other's keys: each kind takes back its own value.
#include <cstdio>
#include <cstring>

#include "service_int.h"
#include "step/step_int.h"
#include "vexa/migration.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/hash.h"
#include "vlibc/owner.h"

using namespace migration::internal;

namespace {

constexpr int kValueBytes = 32;
constexpr const char *kAbsent = "0.01";

// Set, in the same rewrite as the thresholds, once they are in their own
// keys: a second run must not move them on once more.
constexpr const char *kRotatedKey = "warning_percent_keys_rotated";

// Each row takes the value the next row held before; the last takes the
// first's.
constexpr const char *kRings[][3] = {
    {"usb_disk_warning_percent", "sdcard_warning_percent", "esata_disk_warning_percent"},
    {"usb_partition_warning_percent", "sdcard_partition_warning_percent", "esata_partition_warning_percent"},
};

void ReadThreshold(const char *szKey, char (&value)[kValueBytes])
{
    std::snprintf(value, sizeof(value), "%s", kAbsent);
    if (VLIBCFileGetKeyValue(vlibc::kSystemSettings, szKey, value, sizeof(value), 0) <= 0) {
        MIGRATION_LOG("Failed to get key %s from file %s.", szKey, vlibc::kSystemSettings);
        std::snprintf(value, sizeof(value), "%s", kAbsent);
    }
}

} // namespace

int UpdateWarningPercentKeys(void)
{
    char done[8] = "";
    if (VLIBCFileGetKeyValue(vlibc::kSystemSettings, kRotatedKey, done, sizeof(done), 0) > 0 &&
        std::strcmp(done, "yes") == 0) {
        return 0;
    }
    vlibc::OwnedHash set(VLIBCSzHashAlloc(1024));
    if (!set) {
        MIGRATION_LOG("Failed to Set key %s to file %s.", kRings[0][0], vlibc::kSystemSettings);
        return -1;
    }
    for (const auto &ring : kRings) {
        char old[3][kValueBytes];
        for (int i = 0; i < 3; ++i) {
            ReadThreshold(ring[i], old[i]);
        }
        for (int i = 0; i < 3; ++i) {
            if (VLIBCSzHashSetValue(set.ptr(), ring[i], old[(i + 1) % 3]) < 0) {
                MIGRATION_LOG("Failed to Set key %s to file %s.", ring[i], vlibc::kSystemSettings);
                return -1;
            }
        }
    }
    if (VLIBCSzHashSetValue(set.ptr(), kRotatedKey, "yes") < 0) {
        MIGRATION_LOG("Failed to Set key %s to file %s.", kRotatedKey, vlibc::kSystemSettings);
        return -1;
    }
    // All six and the mark in one rewrite: the file holds the old values or
    // the new ones, never a rotation half done.
    if (VLIBCFileSetKeys(vlibc::kSystemSettings, set.ptr(), nullptr, kServiceKeyFormat) < 0) {
        MIGRATION_LOG("Failed to Set key %s to file %s.", kRings[0][0], vlibc::kSystemSettings);
        return -1;
    }
    return 0;
}
