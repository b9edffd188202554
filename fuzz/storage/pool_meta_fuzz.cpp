// A pool's meta store as a damaged or foreign reserved LV holds it: header
// and slots walked by every operator; a key that Set stored must be found,
// and gone after Delete.
//
// Input: a key (one line), then the store's bytes.
#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/pool.h"
#include "vlibc/hash.h"
#include "vlibc/owner.h"

namespace {

constexpr const char *kVg = "/dev/vg1";
constexpr const char *kStore = "/dev/vg1/vexa_vg_reserved_area";

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance().MakeDirs(kVg);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    std::string key = in.Line(1023);
    if (key.empty() || key == "@deleted") {
        key = "iscsi_0";
    }
    const std::string_view store = in.Rest();
    fuzz::WriteBytes(kStore, store.data(), store.size());

    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    VEXASpacePoolMetaEnum(kVg, hash.ptr());
    char buf[POOL_META_FIELD_SIZE];
    const POOL_META_QUERY byKey = {key.c_str(), nullptr};
    VEXASpacePoolMetaGet(kVg, &byKey, buf, sizeof(buf));
    const POOL_META_QUERY byValue = {nullptr, key.c_str()};
    VEXASpacePoolMetaGet(kVg, &byValue, buf, sizeof(buf));

    POOL_META_HANDLE handle{};
    POOL_META_OPERATOR ops{};
    if (VEXASpacePoolMetaOpen(kVg, O_RDWR, &handle, &ops) == 0) {
        ops.Update(&handle, key.c_str(), "updated");
        if (ops.Set(&handle, key.c_str(), "fuzz-value") == 0) {
            if (ops.Get(&handle, key.c_str(), buf, sizeof(buf)) != 1 || std::strcmp(buf, "fuzz-value") != 0) {
                std::abort();
            }
            if (ops.Delete(&handle, key.c_str()) != 1 || ops.Get(&handle, key.c_str(), buf, sizeof(buf)) != 0) {
                std::abort();
            }
        }
        VEXASpacePoolMetaClose(&handle);
    }
    fuzz::ForgetLog();
    return 0;
}
