#include "ringlog_int.h"

#include <cstdint>
#include <vector>

#include "vexa/ringlog.h"

namespace migration::internal {

namespace {

bool ReadLe(FILE *in, int bytes, uint32_t *pValue)
{
    unsigned char raw[4];
    if (std::fread(raw, 1, static_cast<size_t>(bytes), in) != static_cast<size_t>(bytes)) {
        return false;
    }
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = value << 8 | raw[i];
    }
    *pValue = value;
    return true;
}

enum class Stop {
    Limit, // the position reached the limit
    End,   // the end of the records or of the file
    Broken // a record length of 1: nothing after it can be trusted
};

// Records from the stream's position while the position before a record is
// below the limit (none when negative).
Stop ReadRecords(FILE *in, FILE *out, long limit, std::vector<unsigned char> &body)
{
    for (;;) {
        if (limit >= 0 && std::ftell(in) >= limit) {
            return Stop::Limit;
        }
        uint32_t length = 0;
        if (!ReadLe(in, 2, &length) || length == 0) {
            return Stop::End;
        }
        if (length == 1) {
            return Stop::Broken;
        }
        body.resize(length - 2);
        if (std::fread(body.data(), 1, body.size(), in) != body.size()) {
            return Stop::End;
        }
        LogRecordToText(out, body.data(), static_cast<int>(body.size()));
    }
}

} // namespace

bool RingLogToText(FILE *in, FILE *out)
{
    uint32_t head = 0;
    uint32_t tail = 0;
    if (std::fseek(in, kRingHeadOffset, SEEK_SET) != 0 || !ReadLe(in, 4, &head) || !ReadLe(in, 4, &tail)) {
        return false;
    }
    std::vector<unsigned char> body;
    if (std::fseek(in, static_cast<long>(head), SEEK_SET) != 0) {
        return true;
    }
    if (head <= tail) {
        ReadRecords(in, out, static_cast<long>(tail), body);
        return true;
    }
    // Wrapped: the oldest records run from the head to the end of the file,
    // the newer ones from the start of the record area up to the tail.
    if (ReadRecords(in, out, -1, body) == Stop::Broken || tail == kRingFirstRecord) {
        return true;
    }
    if (std::fseek(in, kRingFirstRecord, SEEK_SET) == 0) {
        ReadRecords(in, out, static_cast<long>(tail), body);
    }
    return true;
}

} // namespace migration::internal
