// The logging convention shared by every library and the updater.
//
// The file recorded with an error and printed at the head of a log line is
// the source file's own name without its folder ("file_get_key_value.cpp"),
// as the compiler's __FILE_NAME__ gives it: log lines and error records then
// name the same place, and neither depends on where the tree was built.
#pragma once

#include <syslog.h>

#include "vlibc/error_state.h"

#define VLIBC_SRC_FILE __FILE_NAME__

// "file:line text" at LOG_ERR; the format must be a literal.
#define VLIBC_LOG(fmt, ...) syslog(LOG_ERR, "%s:%d " fmt, VLIBC_SRC_FILE, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// "file:line text" at LOG_DEBUG, for diagnostics and the expected misses of
// queries.
#define VLIBC_LOG_DEBUG(fmt, ...) syslog(LOG_DEBUG, "%s:%d " fmt, VLIBC_SRC_FILE, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// "file:line text" at LOG_NOTICE, for failures another program may still
// mend (a record database that cannot be opened).
#define VLIBC_LOG_NOTICE(fmt, ...) syslog(LOG_NOTICE, "%s:%d " fmt, VLIBC_SRC_FILE, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// "function(line): text", the form of the boot, flash, SMART and sector code.
#define VLIBC_LOG_FN(fmt, ...) syslog(LOG_ERR, "%s(%d): " fmt, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// "function(line)" followed directly by the text, with no separator of its
// own: the form of the log lines of the file-system and SMART queries, whose
// texts bring their own blank or none ("VEXAGetFSAvailSize(12)bad
// parameter", "VEXAGetFSType(30) statfs failed").
#define VLIBC_LOG_FN_BARE(fmt, ...) syslog(LOG_ERR, "%s(%d)" fmt, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// "file function(line): text", the form of the byte scrambler's refusals.
#define VLIBC_LOG_FILE_FN(fmt, ...)                                                                                    \
    syslog(LOG_ERR, "%s %s(%d): " fmt, VLIBC_SRC_FILE, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// A line whose prefix the message spells itself, for the older messages of
// the forms "function(line) ", "file (line) " and "function: " (the function
// or file and the line are its first arguments), and for the text alone: the
// lines of the flash tools' runners, the boot lock's semaphore and the flash
// plan.
#define VLIBC_LOG_TEXT(fmt, ...) syslog(LOG_ERR, fmt __VA_OPT__(, ) __VA_ARGS__)

// The text alone at LOG_WARNING, for notes of what a run changes that are
// no failure (the time zone a migration step applies again).
#define VLIBC_LOG_WARNING_TEXT(fmt, ...) syslog(LOG_WARNING, fmt __VA_OPT__(, ) __VA_ARGS__)

// The text alone at LOG_INFO, for the notes of a conversion that went as
// planned or was skipped on purpose.
#define VLIBC_LOG_INFO_TEXT(fmt, ...) syslog(LOG_INFO, fmt __VA_OPT__(, ) __VA_ARGS__)

// "function (line) text", the form of the crontab line writer.
#define VLIBC_LOG_FN_SP(fmt, ...) syslog(LOG_ERR, "%s (%d) " fmt, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// "name(line): text", the form of VLIBC_LOG_FN for a helper that logs under
// the name of the function it works for.
#define VLIBC_LOG_FN_AS(name, fmt, ...) syslog(LOG_ERR, "%s(%d): " fmt, (name), __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// "name: text", the flash engine's lines about one partition.
#define VLIBC_LOG_TAG(name, fmt, ...) syslog(LOG_ERR, "%s: " fmt, (name)__VA_OPT__(, ) __VA_ARGS__)

// "file:line(name) text", the flash engine's write and verify lines.
#define VLIBC_LOG_AT(name, fmt, ...)                                                                                   \
    syslog(LOG_ERR, "%s:%d(%s) " fmt, VLIBC_SRC_FILE, __LINE__, (name)__VA_OPT__(, ) __VA_ARGS__)

// Appended to the log line of a failed library call: the callee's last error.
#define VLIBC_ERR_SUFFIX "[0x%04X %s:%d]"
#define VLIBC_ERR_ARGS static_cast<unsigned>(VLIBCErrorCodeGet()), VLIBCErrorFileText(), VLIBCErrorLineGet()

// Records the code at this file and line.
#define VLIBC_ERR(code) VLIBCErrorSet((code), VLIBC_SRC_FILE, __LINE__)

// The argument check at the top of a library function: the failed condition
// is logged as written, the code is VLIBC_ERR_BAD_ARGUMENT and the function returns `ret`.
#define VLIBC_CHECK_ARG(cond, ret) VLIBC_ARG_REFUSE_(cond, #cond, VLIBC_ERR_BAD_ARGUMENT, ret)

// The same check for a function that records another code for the refusal
// (an argument that is well-formed but asks for what the call cannot do).
#define VLIBC_CHECK_ARG_CODE(cond, code, ret) VLIBC_ARG_REFUSE_(cond, #cond, code, ret)

// The condition's text is made by the macro the caller wrote, before any
// macro inside it (NULL) is expanded, so that the line shows it as written.
#define VLIBC_ARG_REFUSE_(cond, text, code, ret)                                                                       \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            syslog(LOG_ERR, "%s:%d Invaild Argument (%s)=[%d]\n", VLIBC_SRC_FILE, __LINE__, text, 0);                  \
            VLIBCErrorSet((code), VLIBC_SRC_FILE, __LINE__);                                                           \
            return ret;                                                                                                \
        }                                                                                                              \
    } while (0)

// The error's file for a "%s" conversion: "(null)" when a code was set
// without a place.
inline const char *VLIBCErrorFileText(void)
{
    const char *file = VLIBCErrorFileGet();
    return file ? file : "(null)";
}
