// Whether an interface is a port of a bridge: the kernel gives every bridge
// port a "brport" folder of attributes.
#include <unistd.h>

#include <string>

#include "net_int.h"

int VLIBNetIsBridgePort(const char *szIfname)
{
    if (!services::internal::NetIfNameOk(szIfname)) {
        return 0;
    }
    const std::string path = std::string("/sys/class/net/") + szIfname + "/brport";
    return access(path.c_str(), R_OK) == 0 ? 1 : 0;
}
