// The domain's NetBIOS name as the last NetBIOS query wrote it.
#include <cstdio>
#include <fstream>
#include <string>

#include "join_int.h"
#include "vlibc/log.h"

using namespace shares::internal;

// Takes the domain name from the first line of the file at kWorkgroupPath, which WINIWorkgroup
// writes as "Workgroup: NAME". No controller is asked, so the answer is only as recent as that
// file. The caller's buffer is written only on success.
int WINIReadADSWorkgroup(char *szWorkgroup, int cbWorkgroup)
{
    VLIBC_CHECK_ARG(((void *)0) != szWorkgroup, -1);
    VLIBC_CHECK_ARG(0 < cbWorkgroup, -1);
    std::ifstream in(kWorkgroupPath);
    if (!in) {
        VLIBC_LOG_TEXT("can't open workgroup file (2)\n");
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    std::string line;
    if (!std::getline(in, line) || line.empty()) {
        VLIBC_LOG_TEXT("%s(%d) can't get workgroup information\n", __func__, __LINE__);
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    std::string name;
    // A name that does not fit is refused, not cut: 15 characters need cbWorkgroup of at least 16.
    if (!WorkgroupLineParse(line, name) || !DomainNameIsValid(name) ||
        name.size() >= static_cast<size_t>(cbWorkgroup)) {
        VLIBC_LOG_TEXT("can't get workgroup name from file (1)\n");
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    std::snprintf(szWorkgroup, static_cast<size_t>(cbWorkgroup), "%s", name.c_str());
    return 0;
}
