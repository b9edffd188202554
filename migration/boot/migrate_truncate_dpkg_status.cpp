// The package database of the old release describes packages the new one
// does not carry: it starts empty.
#include <unistd.h>

#include <cstdio>

#include "step/step_int.h"
#include "vexa/migration.h"
#include "vlibc/owner.h"

int MigrateTruncateDpkgStatus(void)
{
    constexpr const char *kStatus = "/var/lib/dpkg/status";
    vlibc::UniqueFile status(fopen(kStatus, "we"));
    if (!status) {
        MIGRATION_LOG("Failed to truncate the file [%s] [%m]", kStatus);
        return -1;
    }
    // Emptied on the disk, not only in memory: a power cut must not leave
    // the package tools a database cut anywhere.
    fsync(fileno(status.get()));
    return 0;
}
