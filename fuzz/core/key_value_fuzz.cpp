// Key-value files as other programs and older releases left them.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_scratch.h"
#include "vlibc/file.h"
#include "vlibc/hash.h"
#include "vlibc/owner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz::InputFile(data, size);
    char value[64];
    for (const char *key : {"majorversion", "buildnumber", "", "a b"}) {
        VLIBCFileGetKeyValue(path.c_str(), key, value, sizeof(value), 0);
        VLIBCFileGetKeyValue(path.c_str(), key, value, sizeof(value), VLIBC_FILE_KEY_LAST);
        VLIBCFileGetKeyValue(path.c_str(), key, nullptr, 0, 0);
    }
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    if (hash) {
        VLIBCFileGetKeys(path.c_str(), nullptr, hash.ptr(), "=");
    }
    return 0;
}
