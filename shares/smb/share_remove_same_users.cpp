// A user list with every name once.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "smb_int.h"
#include "vexa/smb.h"
#include "vlibc/hash.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace shares::internal {

namespace {

// The names are listed in the table's slot order, so a table used again
// must place them as a new one of 512 bytes would: one of that shape with
// every slot empty, not merely reset (a reset leaves its slots deleted,
// and a deleted slot moves where a later name lands). A table that grew is
// made anew.
bool MakeFresh(vlibc::OwnedHash &seen)
{
    VLIBC_SZ_HASH *table = seen.get();
    if (table && table->slotCount == VLIBC_SZ_HASH_FIRST_SLOTS && table->areaSize == VLIBC_SZ_HASH_MIN_AREA) {
        VLIBCSzHashReset(table);
        for (int slot = 0; slot < table->slotCount; ++slot) {
            table->slots[slot].value = 0;
        }
        return true;
    }
    seen.reset(VLIBCSzHashAlloc(VLIBC_SZ_HASH_MIN_AREA));
    return static_cast<bool>(seen);
}

// The order of a new name table of 512 bytes, found without one: smb.conf
// is regenerated with a user list for every share, and a short list of a
// few names (the usual case) is placed here in a small array of views into
// the list, by the table's own rules: the home slot of a name is the sum
// of its bytes taken as little-endian 32-bit words (the last one padded
// with zeros) modulo the slot count, a taken slot passes the name on to the
// next one, and a name met again stays where it is. A list whose names
// would make the table grow (a pair beyond three quarters of its slots, or
// past its text area, each name taking its bytes, its NUL and the value
// "1" with its NUL) is left to the table itself: the order after growth is
// that of the rebuild.
class FreshTableOrder {
public:
    explicit FreshTableOrder(const char *list) : list_(list) {}

    // The name at [at, at + len) of the list; false when it would make the
    // table grow.
    bool Add(uint32_t at, uint32_t len)
    {
        const std::string_view name(list_ + at, len);
        unsigned slot = Home(name);
        while (used_ & (uint32_t{1} << slot)) {
            if (Name(slot) == name) {
                return true;
            }
            slot = (slot + 1) % kSlots;
        }
        const int need = static_cast<int>(len) + 3;
        if ((kSlots - pairs_) * 4 < kSlots || areaFree_ <= need) {
            return false;
        }
        slots_[slot] = {at, len};
        used_ |= uint32_t{1} << slot;
        ++pairs_;
        areaFree_ -= need;
        return true;
    }

    // The names in slot order joined with ",": never longer than the text
    // area the names took.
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

    static constexpr size_t kJoinedMax = VLIBC_SZ_HASH_MIN_AREA;

private:
    static constexpr int kSlots = VLIBC_SZ_HASH_FIRST_SLOTS;
    static_assert(kSlots <= 32, "the used slots are the bits of one word");

    struct Slot {
        uint32_t at;
        uint32_t len;
    };

    std::string_view Name(unsigned slot) const { return {list_ + slots_[slot].at, slots_[slot].len}; }

    static unsigned Home(std::string_view name)
    {
        const auto *p = reinterpret_cast<const unsigned char *>(name.data());
        const size_t whole = name.size() & ~size_t{3};
        uint32_t sum = 0;
        for (size_t i = 0; i < whole; i += 4) {
            sum += static_cast<uint32_t>(p[i]) | static_cast<uint32_t>(p[i + 1]) << 8 |
                   static_cast<uint32_t>(p[i + 2]) << 16 | static_cast<uint32_t>(p[i + 3]) << 24;
        }
        uint32_t last = 0;
        for (size_t k = 0; whole + k < name.size(); ++k) {
            last |= static_cast<uint32_t>(p[whole + k]) << (8 * k);
        }
        return (sum + last) % static_cast<uint32_t>(kSlots);
    }

    const char *list_;
    // Only the slots whose bit is set in used_ are ever read.
    Slot slots_[kSlots];
    uint32_t used_ = 0;
    int pairs_ = 0;
    int areaFree_ = VLIBC_SZ_HASH_MIN_AREA;
};

// The list through FreshTableOrder: false, with the list untouched, when
// the table would have grown.
bool RemoveSameUsersUnderTable(char *szUserList, size_t cbList)
{
    if (cbList > UINT32_MAX) {
        return false;
    }
    FreshTableOrder order(szUserList);
    const std::string_view list(szUserList, cbList);
    for (size_t field = 0; field <= list.size();) {
        size_t comma = list.find(',', field);
        if (comma == std::string_view::npos) {
            comma = list.size();
        }
        if (comma > field && !order.Add(static_cast<uint32_t>(field), static_cast<uint32_t>(comma - field))) {
            return false;
        }
        field = comma + 1;
    }
    char joined[FreshTableOrder::kJoinedMax];
    const size_t cbJoined = order.Join(joined);
    std::memcpy(szUserList, joined, cbJoined);
    szUserList[cbJoined] = '\0';
    return true;
}

} // namespace

int RemoveSameUsers(char *szUserList, vlibc::OwnedHash &seen)
{
    if (!szUserList) {
        VLIBC_LOG("szUserList is NULL!!\n");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (szUserList[0] == '\0') {
        return 0;
    }
    const size_t cbList = std::strlen(szUserList);
    if (!std::memchr(szUserList, ',', cbList)) {
        return 1; // one name: nothing to repeat
    }
    if (RemoveSameUsersUnderTable(szUserList, cbList)) {
        return 1;
    }
    if (!MakeFresh(seen)) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Each name once, the empty fields dropped. The names are cut out in
    // place: the table keeps its own copies, and the list is written anew
    // from them below (or mended again when the table fails).
    char *const end = szUserList + cbList;
    for (char *field = szUserList; field;) {
        char *comma = std::strchr(field, ',');
        if (comma) {
            *comma = '\0';
        }
        if (*field != '\0' && VLIBCSzHashSetValue(seen.ptr(), field, "1") < 0) {
            std::replace(szUserList, end, '\0', ',');
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
        field = comma ? comma + 1 : nullptr;
    }
    // The names in the table's slot order, the order of its listing. The
    // result is never longer than the list it replaces: every name of it
    // came from the list, once, with one comma between two.
    const VLIBC_SZ_HASH *table = seen.get();
    const char *block = reinterpret_cast<const char *>(table);
    char *out = szUserList;
    for (int slot = 0; slot < table->slotCount; ++slot) {
        if (table->slots[slot].key == 0) {
            continue;
        }
        const char *name = block + table->slots[slot].key;
        if (out != szUserList) {
            *out++ = ',';
        }
        const size_t len = std::strlen(name);
        std::memcpy(out, name, len);
        out += len;
    }
    *out = '\0';
    return 1;
}

} // namespace shares::internal

int RemoveSameUsers(char *szUserList)
{
    vlibc::OwnedHash seen;
    return shares::internal::RemoveSameUsers(szUserList, seen);
}
