// Service configuration files as packages and older releases left them:
// the validation against the schema, then every array of names read from a
// file that passes it, and the global settings' arrays from any JSON.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_scratch.h"
#include "servicecfg/servicecfg_int.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace services::internal;
    const std::string path = fuzz::InputFile(data, size, "input.cfg");
    PrintBuf pb(printbuf_new());
    JsonObject root;
    if (ServicecfgLoad(path.c_str(), pb.get(), &root) == 0) {
        for (const VEXA_SERVICECFG_CONFIG_INFO *row = VLIBServicecfgConfigInfoTableGet(); row->szKey[0]; ++row) {
            vlibc::OwnedList names(VLIBCSzListAlloc(VLIBC_SZ_LIST_MIN_BYTES));
            if (json_object *holder = ServicecfgHolderGet(root.get(), *row)) {
                VLIBServicecfgArrayToList(holder, row->szKey, names.ptr());
            }
        }
    }
    JsonObject any;
    if (JsonFileRead(path.c_str(), &any) == 0) {
        vlibc::OwnedList names(VLIBCSzListAlloc(VLIBC_SZ_LIST_MIN_BYTES));
        VLIBServicecfgArrayToList(any.get(), "brand-new-start-stop-job", names.ptr());
    }
    return 0;
}
