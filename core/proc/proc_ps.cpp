// Looks processes up in the appliance's process table.
#include <regex.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "vlibc/log.h"
#include "vlibc/proc.h"
#include "vlibc/tool.h"

namespace {

constexpr const char *kPsPath = "/bin/ps";

// The process lister's output, run directly: no shell sees the pattern. It
// keeps our environment and session; only its standard streams other than
// the output are on "/dev/null".
bool ListProcesses(const char *options, std::string *out)
{
    vlibc::ToolRun how;
    how.forkFlags = VLIBC_FORK_NULL_STDIO;
    how.capture = true;
    vlibc::ToolResult result;
    if (vlibc::RunTool({kPsPath, options}, how, &result) != 0) {
        return false;
    }
    *out = std::move(result.output);
    return true;
}

template <typename Fn> void ForEachLine(std::string_view text, Fn fn)
{
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        if (!fn(std::string(text.substr(0, nl)))) {
            return;
        }
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    }
}

class BasicRegex {
public:
    explicit BasicRegex(const char *pattern) : ok_(regcomp(&re_, pattern, REG_NOSUB) == 0) {}
    ~BasicRegex()
    {
        if (ok_) {
            regfree(&re_);
        }
    }
    BasicRegex(const BasicRegex &) = delete;
    BasicRegex &operator=(const BasicRegex &) = delete;
    bool ok() const { return ok_; }
    bool Matches(const std::string &line) const { return regexec(&re_, line.c_str(), 0, nullptr, 0) == 0; }

private:
    regex_t re_;
    bool ok_;
};

// The line of a grep looking for the same pattern is not the process.
bool IsGrepFor(const std::string &line, const std::string &pattern)
{
    return line.find("grep " + pattern) != std::string::npos ||
           line.find("grep '" + pattern + "'") != std::string::npos;
}

} // namespace

int VLIBCPs(const char *szPattern, int *pPids, int cPids)
{
    VLIBC_CHECK_ARG(((void *)0) != szPattern, -1);
    VLIBC_CHECK_ARG(0 <= cPids, -1);
    VLIBC_CHECK_ARG(0 == cPids || ((void *)0) != pPids, -1);
    const BasicRegex re(szPattern);
    VLIBC_CHECK_ARG(re.ok(), -1);

    std::string listing;
    if (!ListProcesses("-Iwww", &listing)) {
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }
    const std::string pattern(szPattern);
    int count = 0;
    int stored = 0;
    ForEachLine(listing, [&](const std::string &line) {
        if (!re.Matches(line) || IsGrepFor(line, pattern)) {
            return true;
        }
        ++count;
        int pid;
        // A line without a leading pid is counted but gives no pid: a 0
        // in the array would make a caller's kill reach its own group.
        if (stored < cPids && std::sscanf(line.c_str(), "%d", &pid) == 1 && pid > 0) {
            pPids[stored++] = pid;
        }
        return true;
    });
    return count;
}

int VLIBCPsGrep(const char *szName)
{
    VLIBC_CHECK_ARG(((void *)0) != szName, 0);
    const BasicRegex re(szName);
    std::string listing;
    if (!re.ok() || !ListProcesses("-I", &listing)) {
        return 0;
    }
    int found = 0;
    ForEachLine(listing, [&](const std::string &line) {
        if (!re.Matches(line) || line.find("grep") != std::string::npos) {
            return true;
        }
        found = line.find(szName) != std::string::npos ? 1 : 0;
        return false;
    });
    return found;
}
