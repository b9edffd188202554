// A share's file-index queue and its companion file as the daemon and other
// programs leave them: any bytes read for a pending rebuild line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "index/index_int.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ClearScratch();
    const std::string queue = fuzz::InputFile(data, size, "VEXA@file_index_queue");
    shares::internal::FindexQueueHasRebuild(queue, queue + ".tmp");
    const std::string companion = fuzz::InputFile(data, size, "VEXA@file_index_queue.tmp");
    shares::internal::FindexQueueHasRebuild(queue, companion);
    return 0;
}
