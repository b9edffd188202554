// No password logs in as root: its shadow field becomes "*".
#include "account_int.h"
#include "step/step_int.h"
#include "vexa/migration.h"

using namespace migration::internal;

int UpdateLockRootPassword(void)
{
    // The shadow file is replaced whole, with its owner and mode, or not at
    // all: a failure leaves it as it was, so no copy of its secrets is made
    // to put back.
    const int ret = EditAccountFields(
        kAccountShadow,
        [](std::vector<std::string> &fields) {
            if (fields.size() < 2 || fields[0] != "root" || fields[1] == "*") {
                return false;
            }
            fields[1].assign(1, '*');
            return true;
        },
        "root");
    if (ret < 0) {
        MIGRATION_LOG("Failed to replace root's password " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
    }
    return 0;
}
