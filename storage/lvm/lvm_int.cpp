// The lvm2 tool runner, the field splitting and the names shared by the LVM
// functions.
#include <unistd.h>

#include <cstring>

#include "lvm_int.h"
#include "vlibc/tool.h"

namespace storage::internal {

// Runs the lvm2 tools from argument vectors and helps turn their text output into values.
// LvmToolRun serves steps where only the exit status counts; LvmToolLines collects the output
// lines, and LvmToolOutput adds the log line and the recorded error on top of it. The splitting,
// size, device-mapper and path helpers work on strings alone: they keep no state and start no
// tool.
int LvmToolRun(const std::vector<std::string> &argv, int outFd)
{
    vlibc::ToolRun how;
    how.outFd = outFd;
    // Standard error follows the output only into a given descriptor; the default -1 leaves
    // nothing to join.
    how.errToOutFd = outFd >= 0;
    return vlibc::RunTool(argv, how);
}

int LvmToolLines(const std::vector<std::string> &argv, std::vector<std::string> *pLines)
{
    vlibc::ToolRun how;
    how.capture = true;
    how.onLine = [pLines](std::string_view line) { pLines->emplace_back(line); };
    return vlibc::RunTool(argv, how);
}

int LvmToolOutput(const std::vector<std::string> &argv, std::vector<std::string> *pLines, std::string_view redirect,
                  vlibc::Where where)
{
    // Any nonzero status fails here, be it the tool's own exit code or -1; lines already collected
    // stay in pLines.
    if (LvmToolLines(argv, pLines) == 0) {
        return 0;
    }
    VLIBC_LOG_TEXT("%s:%d Failed to do '%s'", where.file, where.line, LvmCommandText(argv, redirect).c_str());
    vlibc::RecordError(VLIBC_ERR_CHILD, where);
    return -1;
}

std::string LvmCommandText(const std::vector<std::string> &argv, std::string_view redirect)
{
    std::string text = vlibc::ToolCommandText(argv);
    text += redirect;
    return text;
}

std::vector<std::string_view> LvmSplitFields(std::string_view line, std::string_view separators)
{
    // The views point into the caller's text and must not outlive it. With the separators " :" the
    // line " a::b" gives "a" and "b".
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t start = line.find_first_not_of(separators, pos);
        if (start == std::string_view::npos) {
            break;
        }
        std::size_t end = line.find_first_of(separators, start);
        if (end == std::string_view::npos) {
            end = line.size();
        }
        fields.push_back(line.substr(start, end - start));
        pos = end;
    }
    return fields;
}

bool LvmParseSize(std::string_view field, uint64_t *pValue)
{
    if (field.empty() || field[0] < '0' || field[0] > '9') {
        return false;
    }
    uint64_t value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') {
            break;
        }
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before the multiplication, which would wrap: after 1844674407370955161 a digit 5
        // gives exactly UINT64_MAX and passes, a 6 is refused.
        if (value > (UINT64_MAX - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    *pValue = value;
    return true;
}

bool LvmDmPath(std::string_view vgName, std::string_view lvName, char *szBuf, int cbBuf)
{
    // The device mapper joins the two names with one '-', so a '-' inside
    // either is written twice to keep the join unambiguous.
    std::string path = kDevMapper;
    path += '/';
    auto append = [&path](std::string_view name) {
        for (const char c : name) {
            path += c;
            if (c == '-') {
                path += '-';
            }
        }
    };
    // Group "vg1" and volume "a-b" give "/dev/mapper/vg1-a--b".
    append(vgName);
    path += '-';
    append(lvName);
    return vlibc::FormatInto(szBuf, cbBuf, "%s", path.c_str());
}

bool LvmIsVgPath(const char *szPath)
{
    constexpr std::string_view kPrefix = "/dev/vg";
    if (!szPath || std::strncmp(szPath, kPrefix.data(), kPrefix.size()) != 0) {
        return false;
    }
    const char *digits = szPath + kPrefix.size();
    // The digit loop would let a bare "/dev/vg" through, having nothing to check.
    if (*digits == '\0') {
        return false;
    }
    for (const char *p = digits; *p; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
    }
    // "/dev/vg01" is not the name of group 1.
    return digits[0] != '0' || digits[1] == '\0';
}

} // namespace storage::internal
