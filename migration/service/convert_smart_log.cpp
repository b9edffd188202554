// A SMART history log of an older release names each disk by its device,
// which changes when disks move; the new one names it by its serial number.
#include <sys/file.h>

#include <cstdio>
#include <string>

#include "service_int.h"
#include "vexa/migration_service.h"
#include "vexa/smartctl.h"
#include "vlibc/file_read.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"

using namespace migration::internal;

namespace {

constexpr int kSerialBytes = 256;

bool ReadSerial(const std::string &device, std::string *serial)
{
    // Only a device of "/dev" itself is opened, not a path the log could
    // lead elsewhere with.
    if (device.find("/..") != std::string::npos) {
        return false;
    }
    char firmware[kSerialBytes] = "";
    char number[kSerialBytes] = "";
    if (SmartFirmAndSerialRead(device.c_str(), firmware, sizeof(firmware), number, sizeof(number)) != 0 ||
        number[0] == '\0') {
        return false;
    }
    *serial = number;
    return true;
}

} // namespace

int ConvertSmartLog(const char *szLogPath)
{
    if (!szLogPath) {
        return 0;
    }
    vlibc::UniqueFile log(std::fopen(szLogPath, "r+e"));
    if (!log) {
        return 0;
    }
    // Whoever writes the log takes the same lock: the whole conversion
    // happens while it is held.
    if (flock(fileno(log.get()), LOCK_EX) != 0) {
        return 0;
    }
    std::string text;
    if (!vlibc::ReadFile(log.get(), &text) || text.empty()) {
        return 0;
    }
    const std::string converted = ConvertSmartLogText(text, ReadSerial);
    if (converted == text) {
        return 0;
    }
    // The new text replaces the old whole: a crash leaves the one or the
    // other, never a log cut short.
    vlibc::Rewrite rewrite;
    if (rewrite.Begin(szLogPath, log.get(), VLIBC_HERE) != 0) {
        return 0;
    }
    if (std::fwrite(converted.data(), 1, converted.size(), rewrite.Out()) != converted.size()) {
        rewrite.Abandon();
        return 0;
    }
    rewrite.Commit(VLIBC_HERE);
    return 0;
}
