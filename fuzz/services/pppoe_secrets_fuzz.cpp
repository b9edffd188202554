// PAP secrets files as the PPP daemon's other users left them: read for a
// user, and rewritten with one account replaced.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "pppoe/pppoe_int.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace services::internal;
    const std::string text(reinterpret_cast<const char *>(data), size);
    PppoeUserUnescape(text);
    PppoeUserEscape(text);
    const std::string path = fuzz::InputFile(data, size, "pap-secrets");
    for (const char *user : {"user", "isp\\#user", ""}) {
        VEXA_PPPOE_CONF conf{};
        PppoeSecretFind(path.c_str(), user, &conf);
    }
    PppoeSecretsWrite(path.c_str(), "user", "olduser", "pw");
    return 0;
}
