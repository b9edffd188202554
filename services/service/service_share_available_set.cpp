// The share test of the resource check. Shares are kept by the library
// above this one, which installs its availability test here: the engine
// asks through it and never names that library.
#include "service_int.h"

namespace {

VEXA_SERVICE_SHARE_AVAILABLE_FN g_shareAvailable = nullptr;

} // namespace

VEXA_SERVICE_SHARE_AVAILABLE_FN VLIBServiceShareAvailableSet(VEXA_SERVICE_SHARE_AVAILABLE_FN pfnAvailable)
{
    VEXA_SERVICE_SHARE_AVAILABLE_FN before = g_shareAvailable;
    g_shareAvailable = pfnAvailable;
    return before;
}

namespace services::internal {

VEXA_SERVICE_SHARE_AVAILABLE_FN ServiceShareAvailableGet()
{
    return g_shareAvailable;
}

} // namespace services::internal
