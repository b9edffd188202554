// The database server's account "mysql" with its fixed ids.
#include "account_int.h"
#include "vexa/migration.h"

int UpdateMysqlUser(void)
{
    return migration::internal::RunAccountScript("mysql", 66, "/var/services/mysql", "/bin/false");
}
