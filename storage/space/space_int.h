// What the space functions share: their public header, the log and format
// helpers, the owners, and reading decimal values of outside text.
#pragma once

#include <cstdint>
#include <string_view>

#include "vexa/space.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace storage::internal {

// A whole decimal value of the files the space code reads: false for any
// text that is not one (empty, a sign other than a leading '-', trailing
// text, out of range).
bool SpaceParseInt(std::string_view text, int *pValue);
bool SpaceParseU64(std::string_view text, uint64_t *pValue);

} // namespace storage::internal
