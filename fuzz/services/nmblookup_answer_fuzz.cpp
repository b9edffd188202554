// Answer lines of the NetBIOS name tool, as any host on the network may
// make it print them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "netprobe/netprobe_int.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    std::string address;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        for (const char *host :
             {"fileserver", "", "A-VERY-LONG-NETBIOS-NAME-THAT-IS-LONGER-THAN-THE-PATTERN-BUFFER-OF-70"}) {
            services::internal::NetbiosAnswerAddress(line, host, &address);
        }
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    }
    return 0;
}
