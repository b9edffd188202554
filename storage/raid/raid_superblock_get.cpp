// The md superblock of a member device, as "mdadm -E" prints it.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "raid_int.h"
#include "vlibc/str.h"
#include "vlibc/tool.h"

namespace {

// Lines longer than this are cut, as the reader's line buffer did.
constexpr std::size_t kLineMax = 1023;

// "Name" ("host:N", with a note after it) and "Preferred Minor" ("N").
void MdPathOf(const char *szValue, RAID_SUPERBLOCK *pSuperblock)
{
    const char *colon = std::strrchr(szValue, ':');
    const char *number = colon ? colon + 1 : szValue;
    char *end = nullptr;
    const long n = std::strtol(number, &end, 10);
    // A name that carries no array number names no md device.
    if (end == number || n < 0 || n > 0x7FFFFFFF) {
        return;
    }
    vlibc::FormatInto(pSuperblock->mdPath, sizeof(pSuperblock->mdPath), "/dev/md%ld", n);
}

} // namespace

namespace storage::internal {

int RaidSuperblockLine(std::string_view line, RAID_SUPERBLOCK *pSuperblock)
{
    char text[kLineMax + 1];
    const std::size_t n = line.size() < kLineMax ? line.size() : kLineMax;
    std::memcpy(text, line.data(), n);
    text[n] = '\0';

    char *colon = std::strchr(text, ':');
    if (!colon) {
        // The member line of the old format: "this" and the member's row,
        // whose first number is its role.
        if (std::strncmp(text, "this", 4) != 0) {
            return 0;
        }
        char *rest = text + 4;
        if (VLIBCStrTrimSpace(rest, nullptr, 0) < 0) {
            VLIBC_LOG("Failed to trim val: '%s'.", rest);
            return -1;
        }
        pSuperblock->role = std::atoi(rest);
        return 0;
    }
    *colon = '\0';
    char *key = text;
    char *value = colon + 1;
    if (VLIBCStrTrimSpace(key, nullptr, 0) < 0 || VLIBCStrTrimSpace(value, nullptr, 0) < 0) {
        VLIBC_LOG("Failed to trim key:'%s' or val: '%s'.", key, value);
        return -1;
    }
    if (std::strcmp(key, "Version") == 0) {
        const char *dot = std::strchr(value, '.');
        if (!dot) {
            VLIBC_LOG("bad version format: '%s'.", value);
            return -1;
        }
        pSuperblock->metaMajor = std::atoi(value);
        pSuperblock->metaMinor = std::atoi(dot + 1);
    } else if (std::strcmp(key, "Array UUID") == 0 || std::strcmp(key, "UUID") == 0) {
        // "xxxxxxxx:...:xxxxxxxx (local to host nas)": the note goes.
        const char *paren = std::strchr(value, '(');
        std::size_t len = paren ? static_cast<std::size_t>(paren - value) : std::strlen(value);
        while (len > 0 && value[len - 1] == ' ') {
            --len;
        }
        if (len >= sizeof(pSuperblock->uuid)) {
            VLIBC_LOG("bad uuid format: '%s'.", value);
            return -1;
        }
        std::memcpy(pSuperblock->uuid, value, len);
        pSuperblock->uuid[len] = '\0';
    } else if (std::strcmp(key, "Raid Devices") == 0) {
        pSuperblock->raidDevices = std::atoi(value);
    } else if (std::strcmp(key, "Raid Level") == 0) {
        // A level the system has no bit for is taken for raid5, as it
        // always was.
        const int level = storage::internal::RaidLevelOfName(value);
        pSuperblock->level = level != 0 ? level : RAID_LEVEL_RAID5;
    } else if (std::strcmp(key, "Name") == 0 || std::strcmp(key, "Preferred Minor") == 0) {
        MdPathOf(value, pSuperblock);
    } else if (std::strcmp(key, "Device Role") == 0) {
        constexpr std::string_view kActive = "Active device ";
        if (std::strncmp(value, kActive.data(), kActive.size()) == 0) {
            pSuperblock->role = std::atoi(value + kActive.size());
        } else if (std::strncmp(value, "spare", 5) == 0) {
            pSuperblock->role = -1;
        } else {
            VLIBC_LOG("bad device order format: '%s'.", value);
            return -1;
        }
    } else if (std::strcmp(key, "Events") == 0) {
        pSuperblock->events = std::atoi(value);
    } else if (std::strcmp(key, "Data Offset") == 0) {
        // "2048 sectors"; a value without a number leaves the offset unknown
        // (0) rather than failing the whole examination.
        if (*value >= '0' && *value <= '9') {
            errno = 0;
            const unsigned long long sectors = std::strtoull(value, nullptr, 10);
            pSuperblock->dataOffset = errno == 0 ? sectors : 0;
        }
    }
    return 0;
}

} // namespace storage::internal

int VEXARaidSuperblockGet(const char *szDevice, RAID_SUPERBLOCK *pSuperblock)
{
    if (!szDevice || !pSuperblock) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const std::vector<std::string> argv = {storage::internal::kMdadm, "-E", szDevice};
    int lines = 0;
    bool bad = false;
    vlibc::ToolRun how;
    how.onLine = [&](std::string_view line) {
        ++lines;
        if (!bad && storage::internal::RaidSuperblockLine(line, pSuperblock) != 0) {
            bad = true;
        }
    };
    vlibc::ToolResult result;
    vlibc::RunTool(argv, how, &result);
    if (!result.started) {
        VLIBC_LOG("Failed to popen cmd = '%s', errno=%m.",
                  storage::internal::RaidCommandText(argv, " 2>/dev/null").c_str());
        VLIBC_ERR(VLIBC_ERR_FORK);
        return -1;
    }
    if (bad) {
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    return lines > 0 ? 1 : 0;
}
