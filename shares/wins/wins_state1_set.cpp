// The join's progress for the user interface: each stage's last message,
// and the stage and message of the first problem.
#include <cstring>
#include <string>

#include "vlibc/file.h"
#include "vlibc/log.h"
#include "wins_int.h"

using namespace shares::internal;

namespace {

constexpr char kStateFormat[] = "%s=\"%s\"\n";

bool IsProgress(const char *szMessage)
{
    return std::strncmp(szMessage, "start", 5) == 0 || std::strncmp(szMessage, "success", 7) == 0;
}

} // namespace

int VLIBWinsState1Set(const char *szKey, const char *szValue)
{
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    VLIBC_CHECK_ARG(NULL != szValue, -1);
    // A message may be a tool's output line: it stays one line.
    std::string message(szValue);
    message = message.substr(0, message.find_first_of("\r\n"));
    if (VLIBCFileSetKeyValue(kWinsStatePath, szKey, message.c_str(), kStateFormat) != 1) {
        return -1;
    }
    char first[1024] = "";
    if (VLIBCFileGetKeyValue(kWinsStatePath, "winstate_error", first, sizeof(first), 0) > 0 && !IsProgress(first)) {
        return 0;
    }
    if (VLIBCFileSetKeyValue(kWinsStatePath, "winstate_func", szKey, kStateFormat) != 1 ||
        VLIBCFileSetKeyValue(kWinsStatePath, "winstate_error", message.c_str(), kStateFormat) != 1) {
        return -1;
    }
    return 0;
}
