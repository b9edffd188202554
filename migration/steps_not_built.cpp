// Migration steps that this build does not carry yet. Each one says so in
// the system log and fails, so that the runner reports the update as not
// complete instead of taking a missing conversion for a done one. A step
// leaves this file when its real conversion is built.
#include "vexa/migration.h"
#include "vlibc/log.h"

#define VEXA_STEP_NOT_BUILT(name)                                                    \
    int name(void)                                                                   \
    {                                                                                \
        VLIBC_LOG("%s: this migration step is not available in this build", #name); \
        return -1;                                                                   \
    }

