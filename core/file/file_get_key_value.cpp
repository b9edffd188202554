/*
 * Looks up one key in a key=value file and copies its value into the caller's buffer. Each line
 * that is not a comment goes through ParseKeyLine, and the first line with the key ends the search
 * unless VLIBC_FILE_KEY_LAST is set. The result is the value's length plus one, 0 when nothing was
 * found, or -1 on an error.
 */
#include <cstring>
#include <string_view>

#include "file_int.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

using namespace core::internal;

extern "C" int VLIBCFileGetKeyValue(const char *szFile, const char *szKey, char *szValue, int cbValue, int flags)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    VLIBC_CHECK_ARG(0 <= flags, -1);
    VLIBC_CHECK_ARG(0 <= cbValue, -1);
    VLIBC_CHECK_ARG(0 == cbValue || ((void *)0) != szValue, -1);

    vlibc::UniqueFile in(fopen(szFile, "re"));
    if (!in) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    const std::string_view key(szKey);
    int result = 0;
    bool fits = true;
    bool copying = true;
    LineReader reader(in.get());
    while (reader.Next()) {
        std::string_view line = reader.Line();
        if (IsCommentLine(line)) {
            continue;
        }
        KeyLine parsed = ParseKeyLine(line);
        if (parsed.key != key) {
            continue;
        }
        if (!parsed.hasValue) {
            // A key without a value hides any later value from the buffer.
            copying = false;
        } else {
            // The NUL is counted, so a line "k= ", whose value trims to nothing, gives 1 and stays
            // distinct from 0.
            result = static_cast<int>(parsed.value.size()) + 1;
            if (copying) {
                // Strictly less keeps room for the NUL: a value of 5 bytes needs cbValue 6. With
                // cbValue 0 nothing fits, so a null szValue is not written to.
                fits = parsed.value.size() < static_cast<size_t>(cbValue);
                if (fits) {
                    memcpy(szValue, parsed.value.data(), parsed.value.size());
                    szValue[parsed.value.size()] = '\0';
                }
            }
        }
        if (!(flags & VLIBC_FILE_KEY_LAST)) {
            break;
        }
    }
    // A null szValue asks for the size only, so a misfit is no error then.
    if (!fits && szValue) {
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    if (result == 0) {
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return 0;
    }
    return result;
}
