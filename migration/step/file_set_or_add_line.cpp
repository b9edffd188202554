// One line of a plain configuration file put in place: the line that holds
// the pattern is replaced, or the line is added at the end.
#include "step_int.h"
#include "vexa/migration_step.h"
#include "vlibc/file.h"

int FileSetOrAddLine(const char *szFile, const char *szPattern, const char *szLine)
{
    const int set = VLIBCFileSetLine(szFile, szPattern, szLine, 0);
    if (set < 0) {
        MIGRATION_LOG("Failed to replace %s to %s in %s." VLIBC_ERR_SUFFIX, szPattern, szLine, szFile, VLIBC_ERR_ARGS);
        return -1;
    }
    if (set > 0) {
        return 0;
    }
    if (VLIBCFileAddLine(szFile, nullptr, szLine, VLIBC_FILE_LINE_AFTER) <= 0) {
        MIGRATION_LOG("Failed to add line [%s] to %s" VLIBC_ERR_SUFFIX, szLine, szFile, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
