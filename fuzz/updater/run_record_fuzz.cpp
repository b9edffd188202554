// The record of a run in progress as a later run reads it from the folder of
// saved copies, whatever the disk holds there.
//
// Input: the record file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "install/install_int.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::optional<updater::internal::RunRecord> record = updater::internal::RunRecordParse(text);
    if (!record) {
        return 0;
    }
    // A record read is one the writer gives back byte for byte.
    if (updater::internal::RunRecordText(*record) != text) {
        std::abort();
    }
    return 0;
}
