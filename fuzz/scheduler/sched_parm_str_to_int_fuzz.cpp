// Numbers of the task file's parameter table as a task file written by
// anyone may hold them: signed and unsigned 32-bit fields.
//
// Input: the text of one value (up to a NUL, as the C string the reader
// receives).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vexa/sched_task.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    // Room beyond the field: a reader that stored more than 4 bytes would
    // change the guard.
    struct {
        uint32_t field;
        uint32_t guard;
    } out = {0, 0xA5A5A5A5};
    for (int (*parse)(const char *, void *) : {VEXASchedParmStrToInt, VEXASchedParmStrToUInt}) {
        const int rc = parse(text.c_str(), &out.field);
        if ((rc != 0 && rc != -1) || out.guard != 0xA5A5A5A5) {
            std::abort();
        }
        parse(text.c_str(), nullptr);
    }
    return 0;
}
