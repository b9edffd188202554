// What the register model of the simulated appliance's chips shares
// (described in include/platform/pm_gpio.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::internal {

// The value of the first line "key=value" of a chip's info text (blanks and
// one pair of double quotes around the value removed); empty when absent.
std::string PmInfoValue(std::string_view text, std::string_view key);

// A register value as the model's files hold it (decimal or 0x hex, blanks
// around it); false when it does not parse or exceeds 32 bits.
bool ParseRegisterText(std::string_view text, uint32_t &value);

} // namespace platform::internal
