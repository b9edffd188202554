// The one read of a whole file into memory (vlibc/file_read.h).
#include <sys/stat.h>

#include <cstdio>

#include "vlibc/file_read.h"
#include "vlibc/owner.h"

namespace vlibc {

bool ReadFile(FILE *in, std::string *pText)
{
    pText->clear();
    // One block of the file's size where it has one: a large file is not
    // grown piece by piece.
    struct stat st;
    if (fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        pText->reserve(static_cast<size_t>(st.st_size));
    }
    char chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof(chunk), in)) > 0;) {
        pText->append(chunk, n);
    }
    // A failed read leaves the errno of the read that failed.
    return !ferror(in);
}

std::optional<std::string> ReadFile(const char *path)
{
    const UniqueFile in(fopen(path, "re"));
    std::string text;
    if (!in || !ReadFile(in.get(), &text)) {
        return std::nullopt;
    }
    return text;
}

} // namespace vlibc
