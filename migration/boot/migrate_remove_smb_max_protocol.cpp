// The Samba configurations lose the protocol limit of older releases, both
// the defaults and the system's own.
#include "boot_int.h"
#include "vexa/migration.h"
#include "vexa/migration_boot.h"

using namespace migration::internal;

int MigrateRemoveSmbMaxProtocol(void)
{
    const int defaults = SmbConfRemoveMaxProtocol(kBootSmbDefaults);
    const int system = SmbConfRemoveMaxProtocol(kBootSmbConf);
    return defaults < 0 || system < 0 ? -1 : 0;
}

// The same work, registered for the updates from the releases that wrote
// the limit.
int UpdateRemoveSmbMaxProtocol(void)
{
    return MigrateRemoveSmbMaxProtocol();
}
