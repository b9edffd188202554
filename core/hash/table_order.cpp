// The listing order of a table after a run of sets, found from the keys and
// the lengths of the values alone, by the table's own rules.
#include <algorithm>
#include <climits>
#include <vector>

#include "hash_int.h"

using namespace core::internal;

namespace {

// A table as its placement sees it: which key each slot holds (-1 none),
// how long each key's value is, and the area's room. A new table has no
// deleted slot, and these sets make none. Without slots, it follows only
// the room and the growths: the shapes the table takes, and after which
// set, which with the same keys set in the same order place them alike.
class Placement {
public:
    Placement(int cbArea, std::span<const uint32_t> sums, std::span<const std::string_view> keys, bool withSlots)
        : keys_(keys.size()), withSlots_(withSlots),
          areaSize_(cbArea < VLIBC_SZ_HASH_MIN_AREA ? VLIBC_SZ_HASH_MIN_AREA : cbArea), areaFree_(areaSize_)
    {
        for (size_t k = 0; k < keys.size(); ++k) {
            keys_[k].sum = sums[k];
            keys_[k].cbKey = static_cast<int64_t>(keys[k].size()) + 1;
        }
        if (withSlots_) {
            slots_.assign(VLIBC_SZ_HASH_FIRST_SLOTS, -1);
        }
    }

    // As VLIBCSzHashSetValue: false when the table would outgrow what it
    // can describe (the set fails there too).
    bool Set(size_t key, size_t cbValue)
    {
        ++sets_;
        Key &k = keys_[key];
        const int64_t value = static_cast<int64_t>(cbValue) + 1;
        if (k.stored) {
            if (value <= static_cast<int64_t>(k.length) + 1) {
                k.length = cbValue;
                return true;
            }
            if (!Reserve(value)) {
                return false;
            }
            areaFree_ -= value;
            k.length = cbValue;
            return true;
        }
        if (!Reserve(k.cbKey + value)) {
            return false;
        }
        int slot = -1;
        if (withSlots_ && (slot = Find(key)) < 0) {
            return false;
        }
        k.length = cbValue;
        Store(slot, key);
        return true;
    }

    void Order(std::vector<size_t> *pOrder) const
    {
        pOrder->clear();
        for (const int key : slots_) {
            if (key >= 0) {
                pOrder->push_back(static_cast<size_t>(key));
            }
        }
    }

    const std::vector<vlibc::TableOrder::Growth> &Growths() const { return growths_; }

private:
    struct Key {
        uint32_t sum = 0;
        int64_t cbKey = 0; // its bytes and NUL
        size_t length = 0; // of its value
        bool stored = false;
    };

    // SlotFind of a key that no slot holds yet.
    int Find(size_t key) const
    {
        const int n = static_cast<int>(slots_.size());
        const int home = static_cast<int>(keys_[key].sum % static_cast<uint32_t>(n));
        return ProbeForStore(
            n, home, [](int) { return false; }, [&](int s) { return slots_[s] >= 0; },
            [&](int s) { return slots_[s] < 0; });
    }

    void Store(int slot, size_t key)
    {
        if (withSlots_) {
            slots_[slot] = static_cast<int>(key);
        }
        keys_[key].stored = true;
        areaFree_ -= keys_[key].cbKey + static_cast<int64_t>(keys_[key].length) + 1;
        ++pairs_;
    }

    // As VLIBCSzHashReserve: a rebuild puts the pairs into the new shape in
    // the old slot order.
    bool Reserve(int64_t cbNeed)
    {
        const TableShape shape = ShapeForNeed(slotCount_, pairs_, areaSize_, areaFree_, cbNeed);
        if (!shape.grows) {
            return true;
        }
        if (AreaStart(shape.slots) + shape.area > INT_MAX) {
            return false;
        }
        growths_.push_back({sets_, shape.slots, shape.area});
        slotCount_ = shape.slots;
        areaSize_ = shape.area;
        areaFree_ = shape.area;
        pairs_ = 0;
        if (!withSlots_) {
            // The room the pairs take is the same in any slot order.
            for (size_t key = 0; key < keys_.size(); ++key) {
                if (keys_[key].stored) {
                    Store(-1, key);
                }
            }
            return true;
        }
        old_.swap(slots_);
        slots_.assign(static_cast<size_t>(shape.slots), -1);
        for (const int key : old_) {
            if (key >= 0) {
                Store(Find(static_cast<size_t>(key)), static_cast<size_t>(key));
            }
        }
        return true;
    }

    std::vector<Key> keys_;
    bool withSlots_;
    std::vector<int> slots_, old_;
    int64_t slotCount_ = VLIBC_SZ_HASH_FIRST_SLOTS;
    int64_t areaSize_;
    int64_t areaFree_;
    int64_t pairs_ = 0;
    size_t sets_ = 0;
    std::vector<vlibc::TableOrder::Growth> growths_;
};

} // namespace

vlibc::TableOrder::TableOrder(std::vector<std::string_view> keys) : keys_(std::move(keys))
{
    // Each key's sum once: its home slot in every shape is that sum modulo
    // the slot count.
    for (const std::string_view key : keys_) {
        sums_.push_back(KeySum(key));
    }
}

bool vlibc::TableOrder::Order(int cbArea, std::span<const TableSet> sets, std::vector<size_t> *pOrder) const
{
    if (!pOrder) {
        return false;
    }
    // The growths first, without slots: sets of the same keys in the same
    // order that grow the table alike place the keys alike, whatever the
    // lengths of their values, and the writer of many sections of the same
    // keys gets the order of the last one again for a fraction of a table.
    Placement growths(cbArea, sums_, keys_, false);
    for (const TableSet &set : sets) {
        if (set.key >= keys_.size() || !growths.Set(set.key, set.cbValue)) {
            return false;
        }
    }
    const bool sameKeys = last_.made && last_.cbArea == cbArea && last_.keys.size() == sets.size() &&
                          std::equal(sets.begin(), sets.end(), last_.keys.begin(),
                                     [](const TableSet &set, size_t key) { return set.key == key; });
    if (sameKeys && last_.growths == growths.Growths()) {
        *pOrder = last_.order;
        return true;
    }
    last_.made = false;
    Placement placement(cbArea, sums_, keys_, true);
    for (const TableSet &set : sets) {
        if (!placement.Set(set.key, set.cbValue)) {
            return false;
        }
    }
    placement.Order(pOrder);
    last_.cbArea = cbArea;
    last_.keys.clear();
    for (const TableSet &set : sets) {
        last_.keys.push_back(set.key);
    }
    last_.growths = growths.Growths();
    last_.order = *pOrder;
    last_.made = true;
    return true;
}
