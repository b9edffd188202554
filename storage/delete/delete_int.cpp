// LVM names for the deletion functions.
#include "delete_int.h"

namespace storage::internal {

// Checks single VG and LV names and joins a pair of them into a device-mapper name. LvDmName does
// no checking of its own, so names go through LvmNameIsValid first.
bool LvmNameIsValid(std::string_view name)
{
    if (name.empty() || name.size() > 127 || name.front() == '-' || name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '_' || c == '.' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::string LvDmName(std::string_view vgName, std::string_view lvName)
{
    std::string out;
    bool first = true;
    for (const std::string_view part : {vgName, lvName}) {
        if (!first) {
            out += '-';
        }
        first = false;
        // Doubling keeps the lone '-' recognisable as the separator: "a-b" and "c" give "a--b-c",
        // while "a" and "b-c" give "a-b--c".
        for (const char c : part) {
            out += c;
            if (c == '-') {
                out += '-';
            }
        }
    }
    return out;
}

} // namespace storage::internal
