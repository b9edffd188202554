// An adapter's firewall rule file as the firewall's user interface and
// older releases left it, read from a file in memory against a small list
// of firewall services.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "firewall/firewall_int.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/firewall.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    VEXA_FW_SERVICE services[2] = {};
    strcpy(services[0].szName, "ftp");
    strcpy(services[1].szName, "ssh");
    services[0].next = &services[1];

    const std::string path = fuzz::MemoryFile(data, size);
    auto *adapter = static_cast<VEXA_FW_ADAPTER *>(calloc(1, sizeof(VEXA_FW_ADAPTER)));
    if (!adapter) {
        return 0;
    }
    services::internal::FwRuleFileRead(path.c_str(), services, adapter);
    VLIBFirewallAdapterFree(adapter);

    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string kept;
    services::internal::RuleServiceFilter(text.substr(0, text.find('\0')).c_str(), services, &kept);
    return 0;
}
