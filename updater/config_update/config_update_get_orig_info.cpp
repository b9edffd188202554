// What the configuration update starts from: the boot event named on the
// command line and the build of the release the appliance is upgraded from.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "updt/config_update.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

namespace {

struct EventName {
    const char *name;
    int event;
};

constexpr EventName kEvents[] = {
    {"before_service_start", CONFIG_UPDATE_EVENT_BEFORE_SERVICE_START},
    {"before_network_start", CONFIG_UPDATE_EVENT_BEFORE_NETWORK_START},
    {"before_space_assemble", CONFIG_UPDATE_EVENT_BEFORE_SPACE_ASSEMBLE},
    {"before_scemd_start", CONFIG_UPDATE_EVENT_BEFORE_SCEMD_START},
    {"all", CONFIG_UPDATE_EVENT_ALL},
};

// The number of a key of the file (its text in buf): false when the key is
// absent or the file unreadable.
bool ReadNumber(const char *szFile, const char *szKey, char (&buf)[64], long *pValue)
{
    if (VLIBCFileGetKeyValue(szFile, szKey, buf, sizeof(buf), 0) <= 0) {
        return false;
    }
    *pValue = std::strtol(buf, nullptr, 10);
    return true;
}

} // namespace

int ConfigUpdateGetOrigInfo(const char *szVersionFile, const char *szEvent, CONFIG_UPDATE_INFO *pInfo)
{
    if (!szVersionFile || !szEvent || !pInfo) {
        VLIBC_LOG("bad parameters");
        return -1;
    }
    int event = 0;
    for (const EventName &e : kEvents) {
        if (std::strcmp(szEvent, e.name) == 0) {
            event = e.event;
        }
    }
    if (event == 0) {
        VLIBC_LOG("bad parameters: %s", szEvent);
        return -1;
    }
    pInfo->event = event;

    char text[64] = "";
    long build = 0;
    if (!ReadNumber(szVersionFile, "buildnumber", text, &build)) {
        VLIBC_LOG("failed to get buildnumber from %s", szVersionFile);
        return -1;
    }
    // A build that is not a positive number cannot be compared with the
    // rows' builds: refused like a missing one.
    if (build <= 0 || build > INT32_MAX) {
        VLIBC_LOG("bad original version number: %s, event: %s", text, szEvent);
        return -1;
    }
    pInfo->build = static_cast<int>(build);

    long smallfix = -1;
    if (!ReadNumber(szVersionFile, "smallfixnumber", text, &smallfix)) {
        smallfix = -1;
    }
    pInfo->smallfix = static_cast<int>(smallfix);

    VLIBC_LOG("Original info before upgrade, krmversion: %d, smallfixnumber: %d, event: %s", pInfo->build,
              pInfo->smallfix, szEvent);
    return 0;
}
