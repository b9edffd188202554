// The first line a plug-in script prints when asked for its plug-in
// interface version.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plugin/plugin_int.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int major = 0;
    int minor = 0;
    services::internal::PluginVersionParse(std::string_view(reinterpret_cast<const char *>(data), size), &major,
                                           &minor);
    return 0;
}
