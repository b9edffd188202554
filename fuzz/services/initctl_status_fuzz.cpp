// The init tool's status lines as any upstart release prints them: every
// line of the input through the parser of goal and state.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "servicectl/servicectl_int.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        int goal = 0;
        int state = 0;
        services::internal::ServicectlStatusParse(text.substr(0, nl), &goal, &state);
        if (nl == std::string_view::npos) {
            break;
        }
        text.remove_prefix(nl + 1);
    }
    return 0;
}
