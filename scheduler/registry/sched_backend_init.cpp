// The registry of the built-in backends, filled once per process.
#include "backends/backends_int.h"
#include "registry_int.h"
#include "vlibc/log.h"

using namespace scheduler::internal;

namespace {

VEXA_SCHED_BACKEND gBackends[kMaxBackends];
int gCount = 0;
// Set only once every built-in is registered, so a failed attempt is repeated by the next call.
bool gDone = false;

struct BuiltIn {
    int32_t id;
    const char *name;
    const char *initName;
    int (*init)(const char *szName, VEXA_SCHED_BACKEND *pBackend);
};

// The order here is the registry order, in which lookups by id ask the backends.
constexpr BuiltIn kBuiltIns[] = {
    {VEXA_SCHED_BACKEND_VEXASCHEDULE, "vexaschedule", "vexaschedule_init", vexaschedule_init},
    {VEXA_SCHED_BACKEND_VEXAAUTOPOWER, "vexaautopower", "vexaautopower_init", vexaautopower_init},
};

} // namespace

namespace scheduler::internal {

// The caller gets the static table itself, not a copy.
VEXA_SCHED_BACKEND *BackendTable(int *pCount)
{
    *pCount = gCount;
    return gBackends;
}

} // namespace scheduler::internal

int VEXASchedBackendInit(void)
{
    if (gDone) {
        return 0;
    }
    for (const BuiltIn &b : kBuiltIns) {
        if (gCount == kMaxBackends) {
            VLIBC_LOG("Too many backends");
            gCount = 0;
            return -1;
        }
        // Cleared first, so that an operation the init function leaves out stays null, which the
        // callers take as not offered, and nothing of an earlier failed attempt remains.
        gBackends[gCount] = VEXA_SCHED_BACKEND{};
        gBackends[gCount].id = b.id;
        if (b.init(b.name, &gBackends[gCount]) != 0) {
            VLIBC_LOG("Backend init failed on backends %s.", b.initName);
            // The next call starts over.
            gCount = 0;
            return -1;
        }
        // Counted only after its init succeeded.
        ++gCount;
    }
    gDone = true;
    return 0;
}
