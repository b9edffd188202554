// "function(line)" followed directly by the text, with no separator of its
// own: the form of the log lines of the file-system and SMART queries, whose
// texts bring their own blank or none ("VEXAGetFSAvailSize(12)bad
// parameter", "VEXAGetFSType(30) statfs failed").
#pragma once

#include "vlibc/log.h"

#define VLIBC_LOG_FN_BARE(fmt, ...) \
    syslog(LOG_ERR, "%s(%d)" fmt, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
