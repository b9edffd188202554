// A SMART values sector as any disk returns it (short answers padded with
// zeroes): the two temperatures, and every entry's raw value parsed and
// formatted in each byte order.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "vexa/smartctl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SMART_VALUES values{};
    std::memcpy(&values, data, size < sizeof(values) ? size : sizeof(values));
    SmartAttrTemperatureGet(&values);
    SmartAttrAirflowTempGet(&values);
    char text[SMART_RAW_TEXT_SIZE];
    for (const SMART_ATTRIBUTE &attr : values.attributes) {
        SmartAttribRawValueParse(nullptr, text, &attr);
        for (const char *format : {"msec24hour32", "raw64", "hex64", "raw48"}) {
            SmartAttribRawValueFormat(&attr, text, format);
        }
    }
    return 0;
}
