// The web server's account "http" takes the ids 1023 that an older release
// gave the group of "nobody"; "nobody" moves to 99.
#include <string>
#include <vector>

#include "account_int.h"
#include "step/step_int.h"
#include "vexa/migration.h"
#include "vexa/migration_step.h"

using namespace migration::internal;

namespace {

constexpr unsigned int kHttpId = 1023;
constexpr unsigned int kNobodyId = 99;

// Once the group of id 1023 is the web server's, 1023 as a primary group
// means "http": an account in it stays there.
bool WebGroupInPlace()
{
    bool found = false;
    EditAccountFields(
        kAccountGroup,
        [&found](std::vector<std::string> &fields) {
            if (fields.size() >= 3 && fields[0] == "http" && fields[2] == std::to_string(kHttpId)) {
                found = true;
            }
            return false;
        },
        "http");
    return found;
}

} // namespace

int UpdateHttpNobodyUsers(void)
{
    if (!WebGroupInPlace()) {
        // Only the group field (the fourth) of a line: a user id, a comment
        // or a home folder that reads 1023 stays as it is. A line of that
        // group holds ":1023"; the others are not taken apart.
        const std::string httpId = std::to_string(kHttpId);
        const int moved = EditAccountFields(
            kAccountPasswd,
            [&httpId](std::vector<std::string> &fields) {
                if (fields.size() < 4 || fields[3] != httpId) {
                    return false;
                }
                fields[3] = std::to_string(kNobodyId);
                return true;
            },
            nullptr, (":" + httpId).c_str());
        if (moved < 0) {
            MIGRATION_LOG("failed to migrate old nobody group [%m]" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return -1;
        }
    }
    if (RunAccountScript("http", kHttpId, "/var/services/web", "/bin/false") != 0 ||
        RunAccountScript("nobody", kNobodyId, "/", "/bin/false") != 0) {
        return -1;
    }
    if (FileSetOrAddLine("/etc/group_desc", "http:", "http:System default group for Web services") != 0) {
        MIGRATION_LOG("failed to add description for group http [%m]" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
