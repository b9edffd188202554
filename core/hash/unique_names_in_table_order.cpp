// The order of a new table's listing, found without making the table.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "hash_int.h"

using namespace core::internal;

namespace {

// The slots of a new table of the smallest size, by the table's own rules:
// a name goes to its home slot or, when that is taken, on to the next one;
// a name met again stays where it is; a name that would make the table
// rebuild ends the placement. Only the slots whose bit is set are read.
class NewTableSlots {
public:
    NewTableSlots(const char *list, size_t cbValue) : list_(list), cbValue_(static_cast<int64_t>(cbValue)) {}

    // The name at [at, at + len) of the list; false when it would make the
    // table grow.
    bool Add(uint32_t at, uint32_t len)
    {
        const std::string_view name(list_ + at, len);
        unsigned slot = KeyHash(name, kSlots);
        while (used_ & (uint32_t{1} << slot)) {
            if (Name(slot) == name) {
                return true;
            }
            slot = (slot + 1) % kSlots;
        }
        // The key's bytes and NUL, then the value's.
        const int64_t need = static_cast<int64_t>(len) + 1 + cbValue_;
        if (SlotsGrow(kSlots, pairs_) || AreaGrows(areaFree_, need)) {
            return false;
        }
        slots_[slot] = {at, len};
        used_ |= uint32_t{1} << slot;
        ++pairs_;
        areaFree_ -= need;
        return true;
    }

    // The names in slot order joined with ",": never longer than the area
    // they took in the table.
    size_t Join(char *out) const
    {
        char *at = out;
        for (uint32_t left = used_; left != 0; left &= left - 1) {
            const std::string_view name = Name(static_cast<unsigned>(std::countr_zero(left)));
            if (at != out) {
                *at++ = ',';
            }
            std::memcpy(at, name.data(), name.size());
            at += name.size();
        }
        return static_cast<size_t>(at - out);
    }

private:
    static constexpr int kSlots = VLIBC_SZ_HASH_FIRST_SLOTS;
    static_assert(kSlots <= 32, "the used slots are the bits of one word");

    struct Slot {
        uint32_t at;
        uint32_t len;
    };

    std::string_view Name(unsigned slot) const { return {list_ + slots_[slot].at, slots_[slot].len}; }

    const char *list_;
    int64_t cbValue_;
    Slot slots_[kSlots];
    uint32_t used_ = 0;
    int64_t pairs_ = 0;
    int64_t areaFree_ = VLIBC_SZ_HASH_MIN_AREA;
};

} // namespace

bool vlibc::UniqueNamesInTableOrder(char *szList, size_t cbList, const char *szValue)
{
    if (!szList || !szValue || cbList > UINT32_MAX) {
        return false;
    }
    NewTableSlots slots(szList, std::strlen(szValue) + 1);
    const std::string_view list(szList, cbList);
    for (size_t field = 0; field <= list.size();) {
        size_t comma = list.find(',', field);
        if (comma == std::string_view::npos) {
            comma = list.size();
        }
        if (comma > field && !slots.Add(static_cast<uint32_t>(field), static_cast<uint32_t>(comma - field))) {
            return false;
        }
        field = comma + 1;
    }
    char joined[VLIBC_SZ_HASH_MIN_AREA];
    const size_t cbJoined = slots.Join(joined);
    std::memcpy(szList, joined, cbJoined);
    szList[cbJoined] = '\0';
    return true;
}
