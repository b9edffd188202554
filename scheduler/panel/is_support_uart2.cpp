#include <cstring>

#include "panel_int.h"
#include "vexa/panel.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"

namespace {

// -1 until the setting was read: it belongs to the model and does not
// change while the process runs.
int gSupportUart2 = -1;

} // namespace

namespace scheduler::internal {

void PanelUart2Forget()
{
    gSupportUart2 = -1;
}

} // namespace scheduler::internal

int VEXAIsSupportUart2(void)
{
    if (gSupportUart2 < 0) {
        char value[512] = {};
        const int found = VLIBCFileGetKeyValue(vlibc::kPlatformDefaults, "supportuart2", value, sizeof(value), 0);
        gSupportUart2 = found > 0 && std::strcmp(value, "yes") == 0 ? 1 : 0;
    }
    return gSupportUart2;
}
