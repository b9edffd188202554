// The file-index daemon's reply to a request: any bytes it sends back on the
// socket, read as the one 4-byte answer or refused when fewer came.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "index/index_int.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096) {
        return 0;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        return 0;
    }
    if (size > 0 && write(pair[1], data, size) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    shutdown(pair[1], SHUT_WR);
    VEXA_FINDEX_REQUEST request;
    std::memset(&request, 0, sizeof(request));
    int reply = 0;
    const int rc = shares::internal::FindexRequestExchange(pair[0], request, &reply);
    int32_t first = 0;
    if (size >= sizeof(first)) {
        std::memcpy(&first, data, sizeof(first));
    }
    if ((rc == 0) != (size >= sizeof(first)) || (rc == 0 && reply != first)) {
        std::abort();
    }
    close(pair[0]);
    close(pair[1]);
    return 0;
}
