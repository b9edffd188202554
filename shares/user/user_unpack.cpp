// Unpacking account lines into records of their fields.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "user_int.h"
#include "vexa/user.h"
#include "vlibc/log.h"

namespace {

using shares::internal::SplitFields;

// The record and copies of its texts in one block, so that one free
// releases all: each text field points at its copy.
template <typename Record>
Record *AllocRecord(std::initializer_list<std::pair<const char * Record::*, std::string_view>> texts)
{
    size_t cb = sizeof(Record);
    for (const auto &text : texts) {
        cb += text.second.size() + 1;
    }
    auto *record = static_cast<Record *>(std::calloc(1, cb));
    if (!record) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    char *area = reinterpret_cast<char *>(record + 1);
    for (const auto &[field, text] : texts) {
        std::memcpy(area, text.data(), text.size());
        area[text.size()] = '\0';
        record->*field = area;
        area += text.size() + 1;
    }
    return record;
}

// The fields of a line that must have exactly `count` of them and a name.
bool Fields(const char *szLine, size_t count, std::vector<std::string_view> &fields)
{
    if (!szLine) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return false;
    }
    fields = SplitFields(szLine);
    if (fields.size() != count) {
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return false;
    }
    if (fields[0].empty()) {
        VLIBC_ERR(VEXA_ERR_ACCOUNT_EMPTY_NAME);
        return false;
    }
    return true;
}

// A number of days as atoi reads it, with an empty field giving the
// default and values past 32 bits held at the limit.
int32_t Days(std::string_view field, int32_t iDefault)
{
    if (field.empty()) {
        return iDefault;
    }
    const std::string text(field);
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

// An id as strtoul reads it; one past 32 bits (or "-1") is the id of nobody.
uint32_t Id(std::string_view field)
{
    const std::string text(field);
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

} // namespace

VEXA_USER_SHADOW *VEXAUserUnpackShadow(const char *szLine)
{
    std::vector<std::string_view> f;
    if (!Fields(szLine, 9, f)) {
        return nullptr;
    }
    VEXA_USER_SHADOW *record =
        AllocRecord<VEXA_USER_SHADOW>({{&VEXA_USER_SHADOW::name, f[0]}, {&VEXA_USER_SHADOW::password, f[1]}});
    if (!record) {
        return nullptr;
    }
    record->lastChange = Days(f[2], 1);
    record->minimum = Days(f[3], 0);
    record->maximum = Days(f[4], 99999);
    record->warning = Days(f[5], 0);
    record->inactive = Days(f[6], 0);
    record->expiry = Days(f[7], -1);
    return record;
}

VEXA_USER_PASSWD *VEXAUserUnpackPasswd(const char *szLine)
{
    std::vector<std::string_view> f;
    if (!Fields(szLine, 7, f)) {
        return nullptr;
    }
    VEXA_USER_PASSWD *record = AllocRecord<VEXA_USER_PASSWD>({{&VEXA_USER_PASSWD::name, f[0]},
                                                              {&VEXA_USER_PASSWD::password, f[1]},
                                                              {&VEXA_USER_PASSWD::gecos, f[4]},
                                                              {&VEXA_USER_PASSWD::home, f[5]},
                                                              {&VEXA_USER_PASSWD::shell, f[6]}});
    if (!record) {
        return nullptr;
    }
    record->uid = Id(f[2]);
    record->gid = Id(f[3]);
    return record;
}

VEXA_USER_SMBPASSWD *VEXAUserUnpackSmbpasswd(const char *szLine)
{
    std::vector<std::string_view> f;
    if (!Fields(szLine, 7, f)) {
        return nullptr;
    }
    VEXA_USER_SMBPASSWD *record = AllocRecord<VEXA_USER_SMBPASSWD>({{&VEXA_USER_SMBPASSWD::name, f[0]},
                                                                    {&VEXA_USER_SMBPASSWD::lmHash, f[2]},
                                                                    {&VEXA_USER_SMBPASSWD::ntHash, f[3]},
                                                                    {&VEXA_USER_SMBPASSWD::flags, f[4]},
                                                                    {&VEXA_USER_SMBPASSWD::lastChange, f[5]}});
    if (!record) {
        return nullptr;
    }
    record->uid = Id(f[1]);
    return record;
}
