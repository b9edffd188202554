// A user virtual-host file of the web server: its "Listen" ports and its
// <VirtualHost> sections.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_scratch.h"
#include "vexa/vhost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz::InputFile(data, size);
    int ports[30];
    VEXAVHostPortGet(path.c_str(), ports, 30);
    VEXA_VHOST_INFO *hosts = nullptr;
    VLIBVHostInfoGet(path.c_str(), 1, &hosts);
    VHostInfoListFree(hosts);
    return 0;
}
