// The further log-line forms of the boot, flash and MTD code, beside the
// three of vlibc/log.h. Each form has one macro, so that no code outside the
// logging headers calls syslog itself.
#pragma once

#include "vlibc/log.h"

// The text alone at LOG_ERR, without a prefix: the lines of the flash
// tools' runners, the boot lock's semaphore and the flash plan.
#define VLIBC_LOG_TEXT(fmt, ...) syslog(LOG_ERR, fmt __VA_OPT__(, ) __VA_ARGS__)

// "name(line): text", the form of VLIBC_LOG_FN for a helper that logs under
// the name of the function it works for.
#define VLIBC_LOG_FN_AS(name, fmt, ...) \
    syslog(LOG_ERR, "%s(%d): " fmt, (name), __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// "name: text", the flash engine's lines about one partition.
#define VLIBC_LOG_TAG(name, fmt, ...) syslog(LOG_ERR, "%s: " fmt, (name) __VA_OPT__(, ) __VA_ARGS__)

// "file:line(name) text", the flash engine's write and verify lines.
#define VLIBC_LOG_AT(name, fmt, ...) \
    syslog(LOG_ERR, "%s:%d(%s) " fmt, VLIBC_SRC_FILE, __LINE__, (name) __VA_OPT__(, ) __VA_ARGS__)
