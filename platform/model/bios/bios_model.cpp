// The scripted hardware driver of the simulated appliance: each request is
// recorded and answered from the script (include/platform/bios.h).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "bios_int.h"
#include "model_int.h"
#include "mtd/mtd_int.h"
#include "vlibc/owner.h"

namespace platform::internal {

namespace {

constexpr const char *kModelDir = "/sys/kernel/vexabios_model";

// The name serves both as the first word of a record line and as the file name of the script, so
// the two must be spelled alike: upper-case hex padded to eight digits, for example "0x00004701".
std::string RequestName(unsigned long request)
{
    char name[24];
    std::snprintf(name, sizeof(name), "0x%08lX", request);
    return name;
}

std::string HexOf(const uint8_t *bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 0x0F];
    }
    return hex;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Requests of this kind received before, counted in the record.
std::size_t EarlierCalls(int fd, const std::string &name)
{
    std::string text;
    char buf[4096];
    ssize_t n;
    // Reading at explicit offsets starts from the beginning of the record wherever the
    // descriptor's own position is.
    while ((n = pread(fd, buf, sizeof(buf), static_cast<off_t>(text.size()))) > 0) {
        text.append(buf, static_cast<std::size_t>(n));
    }
    std::size_t count = 0;
    // The blank belongs to the comparison, so a name matches only as the whole first word of a
    // line.
    const std::string head = name + " ";
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, head.size(), head) == 0) {
            ++count;
        }
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    return count;
}

// The answer for the call that follows `earlier` calls of the same request:
// false (errno set) when the script cannot be read or does not parse.
bool ScriptedAnswer(const std::string &name, std::size_t earlier, BiosAnswer &answer)
{
    std::string script;
    // Without a script the request succeeds: the result is 0 and no bytes are stored. A script of
    // blank lines alone does the same further down.
    if (!ReadText(std::string(kModelDir) + "/answers/" + name, script)) {
        answer = BiosAnswer{};
        return true;
    }
    std::vector<std::string_view> lines;
    std::string_view rest(script);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // Blank lines are dropped here, so they do not use up a turn in the sequence of answers.
        if (line.find_first_not_of(" \t\r") != std::string_view::npos) {
            lines.push_back(line);
        }
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    if (lines.empty()) {
        answer = BiosAnswer{};
        return true;
    }
    // The last line repeats for good. With three lines, the calls with 0, 1 and 2 earlier ones
    // take the first, second and third, and those with 3 or 7 take the third again.
    if (!ParseBiosAnswer(lines[earlier < lines.size() ? earlier : lines.size() - 1], answer)) {
        errno = EINVAL;
        return false;
    }
    return true;
}

} // namespace

// A line is a decimal result and optional hex bytes. "0 0a1B" gives result 0 and the bytes 0A and
// 1B; "-5" gives result -1 with errno 5. On false the answer may already hold some bytes, so
// callers must not use it.
bool ParseBiosAnswer(std::string_view line, BiosAnswer &answer)
{
    answer = BiosAnswer{};
    std::size_t at = 0;
    while (at < line.size() && IsBlank(line[at])) {
        ++at;
    }
    const bool negative = at < line.size() && line[at] == '-';
    if (negative) {
        ++at;
    }
    long long value = 0;
    const std::size_t digitsAt = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
        value = value * 10 + (line[at] - '0');
        // Testing after each digit keeps the value within int, and also keeps the next
        // multiplication from overflowing however long the number is.
        if (value > INT_MAX) {
            return false;
        }
        ++at;
    }
    if (at == digitsAt) {
        return false;
    }
    while (at < line.size() && IsBlank(line[at])) {
        ++at;
    }
    for (; at < line.size() && !IsBlank(line[at]); at += 2) {
        const int high = HexDigit(line[at]);
        // Digits are taken in pairs, so an odd one at the end has no partner and makes the line
        // invalid: "abc" fails at "c".
        const int low = at + 1 < line.size() ? HexDigit(line[at + 1]) : -1;
        if (high < 0 || low < 0) {
            return false;
        }
        answer.bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    while (at < line.size() && IsBlank(line[at])) {
        ++at;
    }
    if (at != line.size()) {
        return false;
    }
    // Only a number below zero is an errno; "-0" is taken as the plain result 0.
    if (negative && value > 0) {
        answer.result = -1;
        answer.err = static_cast<int>(value);
    } else {
        answer.result = static_cast<int>(value);
    }
    return true;
}

int BiosModelCall(unsigned long request, void *arg)
{
    const std::string name = RequestName(request);
    // The record's size is part of the request number. It bounds both what is logged from the
    // argument and what is stored into it, so a non-null argument must point to at least that many
    // bytes.
    const std::size_t size = _IOC_SIZE(request);
    const auto *record = static_cast<const uint8_t *>(arg);

    // The record and the count of earlier calls are one step under the
    // record's lock, so that two processes never take the same answer.
    const vlibc::UniqueFd log(
        open((std::string(kModelDir) + "/calls").c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    std::size_t earlier = 0;
    // When the record cannot be opened the call is still answered, but nothing is counted, so each
    // such call gets the script's first line.
    if (log) {
        if (flock(log.get(), LOCK_EX) != 0) {
            return -1;
        }
        // Counting comes before this call's own line is appended, so the first request of a kind
        // sees 0 and takes the first answer.
        earlier = EarlierCalls(log.get(), name);
        const std::string line = name + " " + (record ? HexOf(record, size) : std::string("-")) + "\n";
        if (write(log.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            errno = EIO;
            return -1;
        }
    }
    BiosAnswer answer;
    if (!ScriptedAnswer(name, earlier, answer)) {
        return -1;
    }
    // A scripted failure returns before the copy, so the caller's record stays unchanged even if
    // the line also lists bytes.
    if (answer.err != 0) {
        errno = answer.err;
        return -1;
    }
    // Bytes are stored only for requests whose number says that the driver writes to the caller. A
    // short answer leaves the rest of the record as the caller filled it, a long one is cut to the
    // record's size.
    if (arg && (_IOC_DIR(request) & _IOC_READ) && !answer.bytes.empty()) {
        std::memcpy(arg, answer.bytes.data(), answer.bytes.size() < size ? answer.bytes.size() : size);
    }
    return answer.result;
}

} // namespace platform::internal
