// The progress file of a running file-system resize
// ("/tmp/resize2fs.progress.<device>") as the tool leaves it, read in
// process as the caller's poll reads it while resize2fs runs.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fs/fs_int.h"
#include "vlibc/owner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const vlibc::UniqueFile fp(fmemopen(const_cast<uint8_t *>(data), size, "r"));
    if (fp) {
        volatile double percent = storage::internal::ResizePercentRead(fp.get());
        (void)percent;
    }
    return 0;
}
