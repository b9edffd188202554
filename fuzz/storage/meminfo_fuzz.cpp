// The kernel's memory table ("/proc/meminfo") as a kernel may list it: the
// memory figures read by their labels, in process.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "memory/memory_int.h"
#include "vlibc/owner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const vlibc::UniqueFile fp(fmemopen(const_cast<uint8_t *>(data), size, "r"));
    if (!fp) {
        return 0;
    }
    MEM_INFO info = {};
    storage::internal::MemInfoParse(fp.get(), &info);
    return 0;
}
