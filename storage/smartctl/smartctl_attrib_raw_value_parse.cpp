// Raw values of SMART attributes, and the temperatures taken from them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "smartctl_int.h"
#include "vlibc/log.h"

namespace {

// Attributes whose raw value is a count kept in its low 16 bits, and the
// power-on time kept in its low 32 bits.
constexpr int kAttrReadErrorRate = 3;
constexpr int kAttrReallocated = 5;
constexpr int kAttrReallocationEvents = 196;
constexpr int kAttrPowerOnHours = 9;

bool IsTemperature(int id)
{
    return id == SMART_ATTR_TEMPERATURE || id == SMART_ATTR_AIRFLOW_TEMPERATURE;
}

// raw[0] is the least significant byte, so the loop runs down from raw[5]: raw bytes 10 27 00 00
// 00 00 (hex) give 0x2710, which is 10000. Six bytes stay below 2^48, so the result is never
// negative and cannot be mistaken for the -1 of a failed parse.
long long Raw48(const SMART_ATTRIBUTE &attr)
{
    long long value = 0;
    for (int i = 5; i >= 0; --i) {
        value = (value << 8) | attr.raw[i];
    }
    return value;
}

// The first entry with the id decides. The number takes the way through the text that
// SmartAttribRawValueParse writes and comes back through atoi, so a result is 0 to 255, and -1
// means a null table or no such attribute.
int TemperatureOf(const SMART_VALUES *pValues, int id)
{
    if (!pValues) {
        return -1;
    }
    for (const SMART_ATTRIBUTE &attr : pValues->attributes) {
        if (attr.id == id) {
            char text[SMART_RAW_TEXT_SIZE];
            if (SmartAttribRawValueParse(nullptr, text, &attr) < 0) {
                return -1;
            }
            return std::atoi(text);
        }
    }
    return -1;
}

} // namespace

// szText must have room for SMART_RAW_TEXT_SIZE bytes, as the size is not passed in. The same
// number goes into the text and the return value; on -1 the text is left untouched.
long long SmartAttribRawValueParse(const void *pUnused, char *szText, const SMART_ATTRIBUTE *pAttr)
{
    (void)pUnused;
    if (!szText || !pAttr) {
        VLIBC_LOG("Invalid input !");
        return -1;
    }
    if (IsTemperature(pAttr->id)) {
        // Just the lowest byte counts as the temperature: raw bytes 38, 0, 20, 0, 45, 0 give 38,
        // where Raw48 would mix the other bytes in.
        std::snprintf(szText, SMART_RAW_TEXT_SIZE, "%d", pAttr->raw[0]);
        return pAttr->raw[0];
    }
    const long long value = Raw48(*pAttr);
    std::snprintf(szText, SMART_RAW_TEXT_SIZE, "%lld", value);
    return value;
}

long long SmartAttribRawValueFormat(const SMART_ATTRIBUTE *pAttr, char *szText, const char *szFormat)
{
    if (!pAttr || !szText || !szFormat) {
        return -1;
    }
    // Each character names the byte to append, most significant first: a digit is an index into
    // raw, a letter one of the other fields. Any format not compared below keeps this plain 48-bit
    // order.
    const char *order = "543210";
    if (std::strcmp(szFormat, "msec24hour32") == 0) {
        order = "r543210";
    } else if (std::strcmp(szFormat, "raw64") == 0 || std::strcmp(szFormat, "hex64") == 0) {
        // Eight bytes, with raw above worst and current: raw[0] = 5 and both others 100 (0x64)
        // give 0x056464, or 353380.
        order = "543210wv";
    }
    unsigned long long value = 0;
    for (const char *c = order; *c; ++c) {
        unsigned char byte = 0;
        if (*c >= '0' && *c <= '5') {
            byte = pAttr->raw[*c - '0'];
        } else if (*c == 'r') {
            byte = pAttr->reserved;
        } else if (*c == 'v') {
            byte = pAttr->current;
        } else if (*c == 'w') {
            byte = pAttr->worst;
        }
        value = (value << 8) | byte;
    }
    // The id has the last word over the format: these cases cut down or replace the number
    // assembled above, and the text and the return value both follow the result.
    switch (pAttr->id) {
    case kAttrReadErrorRate:
    case kAttrReallocated:
    case kAttrReallocationEvents:
        value &= 0xFFFF;
        std::snprintf(szText, SMART_RAW_TEXT_SIZE, "%d", static_cast<int>(value));
        break;
    case kAttrPowerOnHours:
        // Drops what lies above the 32-bit count, such as the reserved byte and raw[5] and raw[4]
        // in the msec24hour32 order.
        value &= 0xFFFFFFFFULL;
        std::snprintf(szText, SMART_RAW_TEXT_SIZE, "%lld", static_cast<long long>(value));
        break;
    case SMART_ATTR_AIRFLOW_TEMPERATURE:
    case SMART_ATTR_TEMPERATURE:
        value = pAttr->raw[0];
        std::snprintf(szText, SMART_RAW_TEXT_SIZE, "%d", static_cast<int>(value));
        break;
    default:
        std::snprintf(szText, SMART_RAW_TEXT_SIZE, "%lld", static_cast<long long>(value));
        break;
    }
    return static_cast<long long>(value);
}

int SmartAttrTemperatureGet(const SMART_VALUES *pValues)
{
    return TemperatureOf(pValues, SMART_ATTR_TEMPERATURE);
}

int SmartAttrAirflowTempGet(const SMART_VALUES *pValues)
{
    return TemperatureOf(pValues, SMART_ATTR_AIRFLOW_TEMPERATURE);
}
