// One request to a chip's GPIO file, and the reader of its answer.
#include "ebox_int.h"
#include "platform/pm_gpio.h"
#include "vexa/ebox.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

namespace storage::internal {

// Reads hexadecimal with or without the prefix: "0x1F" gives 31 and "20" gives 32. A bare "0x" is
// refused, and value is written on success alone.
bool EBoxParseGpioText(std::string_view text, unsigned int &value)
{
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    // More than eight digits cannot be a register's value, whatever their
    // leading zeros say.
    if (text.empty() || text.size() > 8) {
        return false;
    }
    unsigned int v = 0;
    for (const char c : text) {
        unsigned int digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned int>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned int>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned int>(c - 'A' + 10);
        } else {
            return false;
        }
        // Each digit adds four bits, so the eight allowed fill 32 bits and none is shifted out.
        v = v << 4 | digit;
    }
    value = v;
    return true;
}

bool EBoxGpioAnswerRead(const char *szGpioFile, unsigned int &value)
{
    char text[kEBoxKeyBytes];
    // An answer of 0 fails just as a negative one does, and value stays as it was.
    if (VLIBCFileGetKeyValue(szGpioFile, "gpio", text, sizeof(text), 0) <= 0) {
        return false;
    }
    return EBoxParseGpioText(text, value);
}

} // namespace storage::internal

// The platform call reports success as 0; this turns it into the 1 that callers compare with.
int VEXAEBoxGPIORequestWrite(const char *szGpioFile, unsigned int uValue)
{
    VLIBC_CHECK_ARG(((void *)0) != szGpioFile, 0);
    if (VPLATPmGpioWrite(szGpioFile, uValue) != 0) {
        VLIBC_LOG_DEBUG("write 0x%x to %s failed, errno=%m", uValue, szGpioFile);
        return 0;
    }
    return 1;
}
