// The NetBIOS lookup and one non-blocking connection attempt.
#include "netprobe_int.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/select.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "vexa/netprobe.h"
#include "vlibc/owner.h"
#include "vlibc/tool.h"

namespace services::internal {

namespace {

// Room for a name of 68 characters, the "<" and the terminating null; snprintf cuts a longer name
// and the "<" is lost.
constexpr int kNamePatternBytes = 70;

} // namespace

bool NetbiosAnswerAddress(std::string_view line, const char *szHost, std::string *pAddress)
{
    char pattern[kNamePatternBytes];
    snprintf(pattern, sizeof(pattern), "%s<", szHost);
    if (line.find(pattern) == std::string_view::npos) {
        return false;
    }
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        return false;
    }
    const size_t end = line.find_first_of(" \t", start);
    const std::string word(line.substr(start, end == std::string_view::npos ? end : end - start));
    in_addr addr;
    if (inet_pton(AF_INET, word.c_str(), &addr) != 1) {
        return false;
    }
    *pAddress = word;
    return true;
}

void NetbiosLookup(const char *szHost, const std::function<bool(const std::string &)> &onAddress)
{
    // The name is the tool's one argument: one starting with '-' would be
    // taken as an option instead.
    if (!szHost || !*szHost || szHost[0] == '-') {
        return;
    }
    // Addresses are gathered while the tool runs and handed on only after it ends, so a slow
    // callback, such as a connection attempt, does not hold up reading its output.
    std::vector<std::string> addresses;
    vlibc::ToolRun how;
    how.capture = true;
    how.onLine = [&](std::string_view line) {
        std::string address;
        if (NetbiosAnswerAddress(line, szHost, &address)) {
            addresses.push_back(std::move(address));
        }
    };
    vlibc::RunTool({kNetprobeNmblookup, szHost}, how);
    for (const std::string &address : addresses) {
        if (!onAddress(address)) {
            return;
        }
    }
}

bool NetprobeConnect(const sockaddr *pAddr, socklen_t cbAddr, int timeoutSec)
{
    vlibc::UniqueFd sock(socket(pAddr->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock) {
        return false;
    }
    const int flags = fcntl(sock.get(), F_GETFL);
    // Without O_NONBLOCK connect itself would block, and timeoutSec would not limit the wait.
    if (flags < 0 || fcntl(sock.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        return false;
    }
    if (connect(sock.get(), pAddr, cbAddr) == 0) {
        return true;
    }
    // A descriptor beyond the select sets cannot be waited for with them.
    if (errno != EINPROGRESS || sock.get() >= FD_SETSIZE) {
        return false;
    }
    fd_set readSet;
    fd_set writeSet;
    FD_ZERO(&readSet);
    FD_SET(sock.get(), &readSet);
    writeSet = readSet;
    // A zero or negative timeout makes select check once and return at once.
    timeval limit{.tv_sec = timeoutSec > 0 ? timeoutSec : 0, .tv_usec = 0};
    // A result of 0 is a timeout and a negative one an error. A positive one only says that the
    // attempt ended, so IsSocketConnected decides whether it succeeded.
    if (select(sock.get() + 1, &readSet, &writeSet, nullptr, &limit) <= 0 ||
        !IsSocketConnected(sock.get(), &readSet, &writeSet)) {
        return false;
    }
    const char zero = 0;
    // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE in the caller. The
    // result is ignored, as the connection was already made.
    send(sock.get(), &zero, 1, MSG_NOSIGNAL);
    return true;
}

} // namespace services::internal
