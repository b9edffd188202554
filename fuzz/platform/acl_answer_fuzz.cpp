// The simulated kernel's answers to the ACL capability call, as a test
// writes them: any text searched for the line of a kind and a path.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/vfs/vfs_int.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    long answer = 0;
    for (int kind : {1, 2}) {
        platform::internal::AclAnswerFind(text, kind, "/volume1", answer);
        platform::internal::AclAnswerFind(text, kind, "", answer);
    }
    return 0;
}
