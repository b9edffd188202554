// Plain text files edited line by line (crontab, profile scripts, NTP and
// syslog files, Samba password files): the line test, the readers and the
// writers.
//
// Input: the pattern on the first line, a flags byte, then the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "vlibc/file.h"
#include "vlibc/list.h"

namespace {

constexpr int kFlagBits = VLIBC_FILE_LINE_LAST | VLIBC_FILE_LINE_PREFIX | VLIBC_FILE_LINE_SUFFIX |
                          VLIBC_FILE_LINE_AFTER | VLIBC_FILE_LINE_UPPER;

// The flags byte spread over the flag bits of the line functions.
int Flags(uint8_t b)
{
    const int spread = (b & 0x07) | ((b & 0x08) << 6) | ((b & 0x10) << 6);
    return spread & kFlagBits;
}

void Readers(const std::string &path, std::string_view file, const std::string &pattern, int flags)
{
    VLIBC_SZ_LIST *lines = VLIBCSzListAlloc(512);
    if (lines) {
        VLIBCFileReadLines(path.c_str(), &lines);
        VLIBCSzListFree(lines);
    }
    char buf[64];
    VLIBCFileGetLine(path.c_str(), pattern.c_str(), buf, sizeof(buf), flags);
    VLIBCFileGetLine(path.c_str(), pattern.c_str(), buf, 1, flags);
    VLIBCFileReplaceLine(path.c_str(), pattern.c_str(), nullptr, 0);
    while (!file.empty()) {
        const size_t end = file.find('\n');
        const std::string line(file.substr(0, end == std::string_view::npos ? file.size() : end + 1));
        file.remove_prefix(line.size());
        VLIBCFileLineMatch(line.c_str(), pattern.c_str(), flags);
    }
}

void Writers(std::string_view file, const std::string &pattern, int flags)
{
    const std::string path = fuzz::InputFile(file);
    VLIBCFileSetLine(path.c_str(), pattern.c_str(), "replaced", flags);
    fuzz::InputFile(file);
    VLIBCFileSetLine(path.c_str(), pattern.c_str(), nullptr, flags);
    fuzz::InputFile(file);
    VLIBCFileAddLine(path.c_str(), pattern.c_str(), "added", flags);
    fuzz::InputFile(file);
    VLIBCFileAddLine(path.c_str(), nullptr, "added", flags);
    fuzz::InputFile(file);
    VLIBCFileReplaceLine(path.c_str(), pattern.c_str(), "new", 1);
    fuzz::InputFile(file);
    VLIBCFileReplaceLine(path.c_str(), pattern.c_str(), nullptr, -1);
    for (int uncomment : {0, 1}) {
        fuzz::InputFile(file);
        VLIBCFileLineComment(path.c_str(), pattern.c_str(), uncomment);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const std::string pattern = in.Line();
    const int flags = Flags(in.Byte());
    const std::string_view file = in.Rest();
    Readers(fuzz::InputFile(file), file, pattern, flags);
    Writers(file, pattern, flags);
    return 0;
}
