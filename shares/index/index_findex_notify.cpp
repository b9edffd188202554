// The request that tells the file-index daemon a share's index was switched
// on or off.
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdio>
#include <cstring>

#include "index_int.h"
#include "vlibc/owner.h"

// The struct goes over the socket as raw bytes, so its size is part of the protocol.
static_assert(sizeof(VEXA_FINDEX_REQUEST) == 500, "the daemon reads exactly 500 bytes");

int VEXAIndexFindexNotify(const char *szName, int iCommand)
{
    if (!shares::internal::FindexIsSupported()) {
        VLIBC_ERR(VEXA_ERR_FINDEX_NOT_SUPPORTED);
        return -1;
    }
    VEXA_FINDEX_REQUEST request;
    // The whole request is sent, so the bytes behind a short name must be zero and not leftovers
    // of the stack; a null name goes out as an empty one.
    std::memset(&request, 0, sizeof(request));
    request.command = iCommand;
    if (szName) {
        std::snprintf(request.szName, sizeof(request.szName), "%s", szName);
    }
    const vlibc::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The copy includes the NUL, 20 bytes for the 19 characters; the length below counts 2 + 20 -
    // 1 = 21.
    std::memcpy(addr.sun_path, shares::internal::kFindexSocket, sizeof(shares::internal::kFindexSocket));
    // The daemon's address is the path without its NUL.
    const socklen_t len = static_cast<socklen_t>(sizeof(addr.sun_family) + sizeof(shares::internal::kFindexSocket) - 1);
    if (connect(fd.get(), reinterpret_cast<const sockaddr *>(&addr), len) != 0) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    int reply = 0;
    if (shares::internal::FindexRequestExchange(fd.get(), request, &reply) != 0) {
        return -1;
    }
    // The daemon's own value is not passed on: a negative reply becomes -1, and zero or more
    // counts as done.
    return reply < 0 ? -1 : 0;
}
