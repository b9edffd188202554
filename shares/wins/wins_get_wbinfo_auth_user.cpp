// The account winbind uses, as the Samba tool keeps it.
#include <cstdio>
#include <string>

#include "vlibc/log.h"
#include "vlibc/tool.h"
#include "wins_int.h"

using namespace shares::internal;

namespace {

// Strictly less, which leaves room for the terminator: an 8-byte name needs a buffer of 9. The
// cast relies on the caller having refused sizes of 0 and below.
bool Fits(const std::string &text, int cbBuf)
{
    return text.size() < static_cast<size_t>(cbBuf);
}

} // namespace

int VLIBWinsGetWbinfoAuthUser(char *szDomain, int cbDomain, char *szUser, int cbUser, char *szPassword, int cbPassword)
{
    if (!szDomain || cbDomain <= 0 || !szUser || cbUser <= 0 || !szPassword || cbPassword <= 0) {
        VLIBC_LOG("get auth user parameter fail");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    vlibc::ToolRun how;
    how.capture = true;
    vlibc::ToolResult result;
    // The exit status is not looked at here: success is judged by whether the tool started and
    // whether its output parses. No password is handed over, as this call only reads.
    WinsNetRun({"getauthuser"}, nullptr, how, &result);
    if (!result.started) {
        VLIBC_LOG("get auth user fail");
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    std::string domain;
    std::string user;
    std::string password;
    // "DOM\joe%pw" gives DOM, joe and pw. A line without "%" still succeeds with an empty
    // password, while one without a backslash fails.
    if (!AuthUserLineParse(result.output, domain, user, password)) {
        VLIBC_LOG("verify auth user fail");
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    // All three lengths are checked before the first copy, so a failure leaves every buffer of the
    // caller untouched and no value is ever handed back cut.
    if (!Fits(domain, cbDomain)) {
        VLIBC_LOG("get auth user, domain buffer size not enough");
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    if (!Fits(user, cbUser)) {
        VLIBC_LOG("get auth user, user buffer size not enough");
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    if (!Fits(password, cbPassword)) {
        VLIBC_LOG("get auth user, pass buffer size not enough");
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    std::snprintf(szDomain, static_cast<size_t>(cbDomain), "%s", domain.c_str());
    std::snprintf(szUser, static_cast<size_t>(cbUser), "%s", user.c_str());
    std::snprintf(szPassword, static_cast<size_t>(cbPassword), "%s", password.c_str());
    return 0;
}
