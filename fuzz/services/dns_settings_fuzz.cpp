// The DNS mode of a settings file and server lists as they come from the
// administrator, one server a line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dns/dns_int.h"
#include "fuzz/fuzz_scratch.h"
#include "vlibc/owner.h"
#include "vlibc/str.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace services::internal;
    const std::string path = fuzz::InputFile(data, size);
    DnsModeIsStatic(path.c_str());
    const std::string text(reinterpret_cast<const char *>(data), size);
    vlibc::OwnedList list(VLIBCSzListAlloc(VLIBC_SZ_LIST_MIN_BYTES));
    if (list && VLIBCStrSep(text.c_str(), "\n", list.ptr()) >= 0 && DnsServerListOk(list.get())) {
        DnsStaticListWrite((fuzz::ScratchDir() + "/resolv.conf.static").c_str(), list.get());
    }
    return 0;
}
