// The store paths, the queue's rebuild test and the exchange with the
// file-index daemon.
#include <unistd.h>

#include <cstring>

#include "index_int.h"
#include "vexa/ea.h"
#include "vlibc/file.h"

namespace shares::internal {

bool FindexStorePath(const char *szSharePath, const char *szStream, char *szBuf, int cbBuf)
{
    return VEXAEAPath(VEXA_EA_FORM_FOLDER, szSharePath, szStream, szBuf, cbBuf, VEXA_EA_STORE_EADIR) == 0;
}

bool FindexQueueHasRebuild(const std::string &queue, const std::string &companion)
{
    constexpr int kLineMax = 8192;
    char line[kLineMax];
    // Either file is enough. Only a result above 0 is a match; anything else moves on to the next
    // file, and after both the answer is false.
    for (const std::string *file : {&companion, &queue}) {
        if (VLIBCFileGetLine(file->c_str(), "R:", line, sizeof(line), VLIBC_FILE_LINE_UPPER | VLIBC_FILE_LINE_SUFFIX) >
            0) {
            return true;
        }
    }
    return false;
}

int FindexRequestExchange(int fd, const VEXA_FINDEX_REQUEST &request, int *pReply)
{
    // The request goes out in a single write; a short count is a failure and the rest is not sent.
    if (write(fd, &request, sizeof(request)) != static_cast<ssize_t>(sizeof(request))) {
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    // The reply is exactly four bytes on the wire. It is read into a local first, so *pReply keeps
    // its old value when the read fails.
    int32_t reply = 0;
    if (read(fd, &reply, sizeof(reply)) != static_cast<ssize_t>(sizeof(reply))) {
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }
    *pReply = reply;
    return 0;
}

} // namespace shares::internal
