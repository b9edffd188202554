// The helpers the domain functions share.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "vlibc/conf.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"
#include "wins_int.h"

namespace shares::internal {

namespace {

// Checks domain names and controller lists, runs the net tool, rewrites files and parses short
// texts about domains, users and processes. KdcListRead filters its lines through
// DomainDcEntryIsValid and joins them with commas, the form DomainListSplit takes apart.
// WinsToolOutputToFile hands net commands to WinsNetRun, so that the password is passed in one
// place. Both file writers go through vlibc::Rewrite and commit only after the whole text was
// produced.
constexpr size_t kDomainNameMax = 255;
constexpr char kNameForbidden[] = ";=\"<>*+:\\|?,[]/";
// What would end a line or open a section, a block or a comment in
// smb.conf, smb.ads or krb5.conf.
constexpr char kListForbidden[] = "\"=[]{};#\\";

} // namespace

bool DomainNameIsValid(std::string_view name)
{
    if (name.empty() || name.size() > kDomainNameMax || name.front() == '.' || name.front() == '-') {
        return false;
    }
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Control characters and the space are refused, but bytes from 0x80 up pass, so a UTF-8
        // name is accepted.
        if (u <= 0x20 || u == 0x7F || std::strchr(kNameForbidden, c)) {
            return false;
        }
    }
    return true;
}

bool DomainDcEntryIsValid(std::string_view entry)
{
    // A leading "-" could be read as an option by a command that is given the entry.
    if (entry.empty() || entry.size() > kDomainNameMax || entry.front() == '-') {
        return false;
    }
    for (const char c : entry) {
        // Commas and spaces are refused, so one entry cannot become two in a joined list. So is
        // "*", which DomainDcListIsValid lets through.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':') {
            return false;
        }
    }
    return true;
}

bool DomainDcListIsValid(std::string_view list)
{
    // An empty list is valid, and commas, spaces and "*" pass: the list is checked as one text,
    // not entry by entry.
    for (const char c : list) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || std::strchr(kListForbidden, c)) {
            return false;
        }
    }
    return true;
}

std::string DomainDcEntryHost(std::string_view entry)
{
    // An entry with "*" names no single host.
    if (entry.find('*') != std::string_view::npos) {
        return "";
    }
    // "dc1:389" gives "dc1"; without a colon the whole entry is taken.
    return std::string(entry.substr(0, entry.find(':')));
}

std::vector<std::string> DomainListSplit(std::string_view list)
{
    std::vector<std::string> entries;
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string_view entry = list.substr(0, comma);
        // Empty entries are dropped, so "a,,b," gives "a" and "b"; spaces are kept.
        if (!entry.empty()) {
            entries.emplace_back(entry);
        }
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
    }
    return entries;
}

int WinsTrustDomainSupported(const char *file, int line)
{
    if (VLIBCConfDefaultsIsYes("supporttrustdomain") == 1) {
        return 1;
    }
    // Set with the caller's file and line, so the error points at the place that asked.
    VLIBCErrorSet(VLIBC_ERR_NOT_SUPPORTED, file, line);
    return 0;
}

int WinsNetRun(const std::vector<std::string> &words, const char *szPassword, vlibc::ToolRun how,
               vlibc::ToolResult *pResult)
{
    std::vector<std::string> argv{kWinsNetTool};
    argv.insert(argv.end(), words.begin(), words.end());
    // Declared outside the block so that the text is still alive while RunTool runs.
    std::string secret;
    if (szPassword) {
        // The password goes in as a line on standard input, and PASSWD_FD=0 makes the tool read it
        // there, which keeps it off the command line. The caller's input and env are replaced.
        secret = std::string(szPassword) + "\n";
        how.input = secret;
        how.hasInput = true;
        how.env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "PASSWD_FD=0"};
    }
    return vlibc::RunTool(argv, how, pResult);
}

int WinsToolOutputToFile(const std::vector<std::string> &argv, const char *path, const char *szPassword,
                         unsigned timeoutSec)
{
    vlibc::Rewrite rewrite;
    vlibc::UniqueFile old;
    if (rewrite.OpenOrCreate(path, "re", 0644, old, VLIBC_HERE) != 0) {
        return -1;
    }
    // Empties the stream's buffer before the tool writes to the same descriptor, or buffered text
    // could land after the output.
    std::fflush(rewrite.Out());
    vlibc::ToolRun how;
    how.outFd = fileno(rewrite.Out());
    how.timeoutSec = timeoutSec;
    int status;
    // Only the net tool gets the password; for another command szPassword is not used. The tool's
    // name is cut off because WinsNetRun puts it in front again.
    if (argv.size() > 1 && argv[0] == kWinsNetTool) {
        status = WinsNetRun({argv.begin() + 1, argv.end()}, szPassword, how);
    } else {
        status = vlibc::RunTool(argv, how);
    }
    if (status != 0) {
        rewrite.Abandon();
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    // The tool wrote through its own descriptor: the stream's offset is
    // moved past what it wrote before the stream is flushed and synced.
    std::fseek(rewrite.Out(), 0, SEEK_END);
    return rewrite.Commit(VLIBC_HERE);
}

int WinsFileWrite(const char *path, std::string_view text)
{
    vlibc::Rewrite rewrite;
    vlibc::UniqueFile old;
    if (rewrite.OpenOrCreate(path, "re", 0644, old, VLIBC_HERE) != 0) {
        return -1;
    }
    if (std::fwrite(text.data(), 1, text.size(), rewrite.Out()) != text.size()) {
        rewrite.Abandon();
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    return rewrite.Commit(VLIBC_HERE);
}

bool WbinfoSidParse(std::string_view output, std::string &sid)
{
    while (!output.empty()) {
        const size_t end = output.find('\n');
        const std::string_view line = output.substr(0, end);
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
        const size_t colon = line.find(':');
        if (line.substr(0, 3) == "SID" && colon != std::string_view::npos) {
            // Skips the colon and the one character after it: "SID: S-1-5-21" gives "S-1-5-21". A
            // line that ends at the colon still counts as found, with an empty sid.
            const std::string_view rest = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string_view();
            sid.assign(rest.substr(0, rest.find('\r')));
            return true;
        }
    }
    return false;
}

bool AuthUserLineParse(std::string_view line, std::string &domain, std::string &user, std::string &password)
{
    line = line.substr(0, line.find('\n'));
    // The first backslash and the first "%" after it are the cuts, so a password may hold both:
    // "DOM\bob%a%b" gives "DOM", "bob" and "a%b". Without a "%" the password is empty.
    const size_t slash = line.find('\\');
    if (slash == std::string_view::npos) {
        return false;
    }
    domain.assign(line.substr(0, slash));
    const std::string_view rest = line.substr(slash + 1);
    const size_t percent = rest.find('%');
    user.assign(rest.substr(0, percent));
    password.assign(percent == std::string_view::npos ? std::string_view() : rest.substr(percent + 1));
    return true;
}

// True means the file could be opened, even when no line was valid and joined is empty. On false,
// joined and the count are left as they were.
bool KdcListRead(const char *path, std::string &joined, int *pLines)
{
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    joined.clear();
    int lines = 0;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!DomainDcEntryIsValid(line)) {
            if (!line.empty()) {
                VLIBC_LOG("skip invalid address [%s] of %s", line.c_str(), path);
            }
            continue;
        }
        joined += (joined.empty() ? "" : ",") + line;
        ++lines;
    }
    if (pLines) {
        *pLines = lines;
    }
    return true;
}

// Returns the recorded process id only if that process exists, leads its own process group,
// belongs to root and bears the worker's name, else 0. A number left in an old pid file may since
// have gone to another process.
int WinsWorkerPid(const char *szPidFile, const char *szWorkerName)
{
    const int pid = VLIBCProcPidFileRead(szPidFile);
    // Signal 0 only tests for the process. To kill, 0 and negative numbers would mean process
    // groups, and 1 is init.
    if (pid <= 1 || kill(pid, 0) != 0 || getpgid(pid) != pid) {
        return 0;
    }
    const std::string dir = "/proc/" + std::to_string(pid);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || st.st_uid != 0) {
        return 0;
    }
    std::ifstream comm(dir + "/comm");
    std::string name;
    std::getline(comm, name);
    // Linux keeps at most 15 characters of a process name in comm, so a longer szWorkerName would
    // not match.
    return name == szWorkerName ? pid : 0;
}

} // namespace shares::internal
