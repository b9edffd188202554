// Whether a connection that select reported on has been made.
#include <sys/socket.h>

#include "vexa/netprobe.h"

// Takes readiness in either set only as a cue to read SO_ERROR, since a failed connect also makes
// a socket ready; 0 there means connected.
int IsSocketConnected(int sock, fd_set *pReadSet, fd_set *pWriteSet)
{
    if (sock < 0 || sock >= FD_SETSIZE) {
        return 0;
    }
    const bool reported = (pReadSet && FD_ISSET(sock, pReadSet)) || (pWriteSet && FD_ISSET(sock, pWriteSet));
    if (!reported) {
        return 0;
    }
    int error = -1;
    socklen_t cbError = sizeof(error);
    if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &cbError) != 0) {
        return 0;
    }
    return error == 0 ? 1 : 0;
}
