// The rewrite of a service's configuration file: the engine and the other
// readers of the store see the old file or the new one, whole.
#include <cstdio>
#include <cstring>

#include "servicecfg_int.h"
#include "vlibc/log.h"
#include "vlibc/rewrite.h"
#include "vlibc/unicode.h"

using namespace services::internal;

namespace {

// The mode of a service file the store creates.
constexpr mode_t kServicecfgMode = 0644;

} // namespace

int VLIBServicecfgRootObjectSet(const char *szService, struct json_object *pObj)
{
    VLIBC_CHECK_ARG(((void *)0) != szService, -1);
    VLIBC_CHECK_ARG(((void *)0) != pObj, -1);
    std::string path;
    if (const int code = ServicecfgPath(szService, &path)) {
        VLIBC_ERR(code);
        return -1;
    }
    const char *text = json_object_to_json_string_ext(pObj, JSON_C_TO_STRING_PLAIN);
    if (!text) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // JSON is UTF-8 text. json-c writes the bytes of a text as they are, so
    // one that is no UTF-8 would leave a file that readers holding to JSON
    // refuse whole; the old file stays instead.
    if (!vlibc::Utf8Valid(text)) {
        VLIBC_LOG("Refused the configuration of %s: a text in it is no UTF-8", szService);
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    vlibc::UniqueFile old;
    vlibc::Rewrite rewrite;
    if (rewrite.OpenOrCreate(path.c_str(), "r", kServicecfgMode, old, VLIBC_HERE) != 0) {
        return -1;
    }
    const size_t len = strlen(text);
    if (fwrite(text, 1, len, rewrite.Out()) != len) {
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    return rewrite.Commit(VLIBC_HERE);
}
