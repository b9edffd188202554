// The database server's account "postgres" with its fixed ids.
#include "account_int.h"
#include "vexa/migration.h"

int UpdatePostgresUser(void)
{
    return migration::internal::RunAccountScript("postgres", 55, "/var/services/pgsql", "/bin/sh");
}
