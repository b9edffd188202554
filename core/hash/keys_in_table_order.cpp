// The listing order of a table after a run of sets, found from the keys and
// the lengths of the values alone, by the table's own rules.
#include <climits>
#include <vector>

#include "hash_int.h"

using namespace core::internal;

namespace {

// A table as its placement sees it: which key each slot holds (-1 none),
// how long each key's value is, and the area's room. A new table has no
// deleted slot, and these sets make none.
class Placement {
public:
    Placement(int cbArea, std::span<const std::string_view> keys)
        : keys_(keys), slots_(VLIBC_SZ_HASH_FIRST_SLOTS, -1), lengths_(keys.size(), 0), slotOf_(keys.size(), -1),
          areaSize_(cbArea < VLIBC_SZ_HASH_MIN_AREA ? VLIBC_SZ_HASH_MIN_AREA : cbArea), areaFree_(areaSize_)
    {
    }

    // As VLIBCSzHashSetValue: false when the table would outgrow what it
    // can describe (the set fails there too).
    bool Set(size_t key, size_t cbValue)
    {
        const int64_t value = static_cast<int64_t>(cbValue) + 1;
        if (slotOf_[key] >= 0) {
            if (value <= static_cast<int64_t>(lengths_[key]) + 1) {
                lengths_[key] = cbValue;
                return true;
            }
            if (!Reserve(value)) {
                return false;
            }
            areaFree_ -= value;
            lengths_[key] = cbValue;
            return true;
        }
        if (!Reserve(static_cast<int64_t>(keys_[key].size()) + 1 + value)) {
            return false;
        }
        const int slot = Find(key);
        if (slot < 0) {
            return false;
        }
        lengths_[key] = cbValue;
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

private:
    int Find(size_t key) const
    {
        const int n = static_cast<int>(slots_.size());
        return ProbeForStore(
            n, static_cast<int>(KeyHash(keys_[key], n)), [&](int s) { return slots_[s] == static_cast<int>(key); },
            [&](int s) { return slots_[s] >= 0; }, [&](int s) { return slots_[s] < 0; });
    }

    void Store(int slot, size_t key)
    {
        slots_[slot] = static_cast<int>(key);
        slotOf_[key] = slot;
        areaFree_ -= static_cast<int64_t>(keys_[key].size()) + 1 + static_cast<int64_t>(lengths_[key]) + 1;
        ++pairs_;
    }

    // As VLIBCSzHashReserve: a rebuild puts the pairs into the new shape in
    // the old slot order.
    bool Reserve(int64_t cbNeed)
    {
        const TableShape shape = ShapeForNeed(static_cast<int64_t>(slots_.size()), pairs_, areaSize_, areaFree_, cbNeed);
        if (!shape.grows) {
            return true;
        }
        if (AreaStart(shape.slots) + shape.area > INT_MAX) {
            return false;
        }
        const std::vector<int> old = std::move(slots_);
        slots_.assign(static_cast<size_t>(shape.slots), -1);
        areaSize_ = shape.area;
        areaFree_ = shape.area;
        pairs_ = 0;
        for (const int key : old) {
            if (key >= 0) {
                Store(Find(static_cast<size_t>(key)), static_cast<size_t>(key));
            }
        }
        return true;
    }

    std::span<const std::string_view> keys_;
    std::vector<int> slots_;
    std::vector<size_t> lengths_;
    std::vector<int> slotOf_;
    int64_t areaSize_;
    int64_t areaFree_;
    int64_t pairs_ = 0;
};

} // namespace

bool vlibc::KeysInTableOrder(int cbArea, std::span<const std::string_view> keys, std::span<const TableSet> sets,
                             std::vector<size_t> *pOrder)
{
    if (!pOrder) {
        return false;
    }
    Placement placement(cbArea, keys);
    for (const TableSet &set : sets) {
        if (set.key >= keys.size() || !placement.Set(set.key, set.cbValue)) {
            return false;
        }
    }
    placement.Order(pOrder);
    return true;
}
