// Stage C's payload: the system archive and the package, index-database
// and hard-disk-pack archives staged on the target volume for the next
// boot, and the copy of the new system's boot files for system migration.
#pragma once

// The staged names on the target volume.
#define UPDT_STAGED_TAR "VexaUpgrade.tar"
#define UPDT_STAGED_TAR_GZ "VexaUpgrade.tar.gz"
#define UPDT_STAGED_PACKAGES "VexaUpgradePackages"
#define UPDT_STAGED_INDEXDB "VexaUpgradeIndexdb.tgz"
#define UPDT_STAGED_HDPACK "VexaUpgradeVexahdpackImg.tgz"
// Where the system-migration copy goes, under the installed root.
#define UPDT_MIGRATION_ROOT "/tmpRoot"
#define UPDT_MIGRATION_DIR "/.vexa/patch"

enum : int {
    // Room the target volume keeps beside the extracted payload, KB.
    UPDT_STAGING_RESERVE_KB = 10240,
};
