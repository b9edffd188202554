// A text as a JSON string token in a reusable heap buffer.
#include <cstdlib>
#include <cstring>

#include "step_int.h"
#include "vexa/migration_step.h"

int JsonStrQuote(const char *szText, char **pszBuf, int *pcbBuf)
{
    if (!szText || !pszBuf || !pcbBuf) {
        return -1;
    }
    const size_t len = std::strlen(szText);
    const size_t need = len + 3;
    // A buffer the caller has not allocated yet is made here as well, so
    // that the first call may start from nothing.
    if (!*pszBuf || *pcbBuf < 0 || static_cast<size_t>(*pcbBuf) < need) {
        std::free(*pszBuf);
        *pszBuf = static_cast<char *>(std::calloc(need, 1));
        if (!*pszBuf) {
            *pcbBuf = 0;
            MIGRATION_LOG("Failed to malloc");
            return -1;
        }
        *pcbBuf = static_cast<int>(need);
    }
    char *out = *pszBuf;
    out[0] = '"';
    std::memcpy(out + 1, szText, len);
    out[len + 1] = '"';
    out[len + 2] = '\0';
    return 0;
}
