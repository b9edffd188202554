// The goal and state of an upstart job, from the init tool's status line.
#include <algorithm>
#include <iterator>

#include "servicectl_int.h"
#include "vlibc/log.h"

namespace {

// In the order of their numbers.
constexpr std::string_view kStates[] = {"waiting", "starting", "pre-start", "spawned", "post-start",
                                        "running", "pre-stop", "stopping",  "killed",  "post-stop"};

// The state whose name begins the text ("running," too): its number, or -1.
int StateOf(std::string_view text)
{
    for (size_t i = 0; i < std::size(kStates); ++i) {
        // Matching by prefix lets "running, process 1234" count as "running". substr shortens
        // itself to the text's length, so a text shorter than the name just compares unequal.
        if (text.substr(0, kStates[i].size()) == kStates[i]) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

namespace services::internal {

// Walks the blank-separated tokens until one begins with "start/" or "stop/"; that token alone
// decides the result. pGoal and pState are written only on success.
int ServicectlStatusParse(std::string_view line, int *pGoal, int *pState)
{
    constexpr std::string_view kBlanks = " \t\r\n";
    for (size_t pos = line.find_first_not_of(kBlanks); pos != std::string_view::npos;
         pos = line.find_first_not_of(kBlanks, pos)) {
        // The last token has no blank after it, so the search gives npos and min turns that into
        // the end of the line.
        const size_t end = std::min(line.find_first_of(kBlanks, pos), line.size());
        const std::string_view token = line.substr(pos, end - pos);
        // Must move on before the continue below, or a skipped token would be found again forever.
        pos = end;
        int goal;
        if (token.starts_with("start/")) {
            goal = VEXA_SERVICECTL_GOAL_START;
        } else if (token.starts_with("stop/")) {
            goal = VEXA_SERVICECTL_GOAL_STOP;
        } else {
            continue;
        }
        // For "start/running," the slash is at 5, so StateOf gets "running," and returns 5, its
        // index in kStates.
        const int state = StateOf(token.substr(token.find('/') + 1));
        if (state < 0) {
            return -1;
        }
        *pGoal = goal;
        *pState = state;
        return 0;
    }
    return -1;
}

} // namespace services::internal

using namespace services::internal;

int VLIBServicectlStatus(const char *szJob, int *pGoal, int *pState)
{
    VLIBC_CHECK_ARG(((void *)0) != pGoal, -1);
    VLIBC_CHECK_ARG(((void *)0) != pState, -1);
    if (ServicectlJobNameCheck(szJob) != 0) {
        return -1;
    }
    std::string line;
    int status = -1;
    if (ServicectlInitctl("status", szJob, false, &line, &status) != 0) {
        return -1;
    }
    // An empty line or one without a known goal and state is recorded as a format error, and the
    // caller's two values stay as they were.
    if (line.empty() || ServicectlStatusParse(line, pGoal, pState) != 0) {
        VLIBC_LOG("bad status of job [%s]: [%s]", szJob, line.c_str());
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    return 0;
}
