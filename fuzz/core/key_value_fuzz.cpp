// Key-value files as other programs and older releases left them: every
// reader, and every writer rewriting such a file.
//
// Input: the key on the first line, then the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "vlibc/file.h"
#include "vlibc/hash.h"
#include "vlibc/list.h"

namespace {

// A key that a writer stores as it is and a reader finds again: no blanks,
// quotes, '=' or comment character around it.
bool PlainKey(const std::string &key)
{
    // The loop below would let an empty key through.
    if (key.empty()) {
        return false;
    }
    for (char c : key) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    return true;
}

// Compares no results: a run fails here only if a reader itself goes wrong.
void Readers(const std::string &path, const std::string &key)
{
    char value[64];
    for (const char *k : {key.c_str(), "majorversion", "", "a b"}) {
        VLIBCFileGetKeyValue(path.c_str(), k, value, sizeof(value), 0);
        VLIBCFileGetKeyValue(path.c_str(), k, value, sizeof(value), VLIBC_FILE_KEY_LAST);
        // The smallest buffers a caller can pass: one byte, then none at all.
        VLIBCFileGetKeyValue(path.c_str(), k, value, 1, 0);
        VLIBCFileGetKeyValue(path.c_str(), k, nullptr, 0, 0);
        VLIBCFileCheckKeyValue(path.c_str(), k, "yes", -1);
    }
    for (const char *sep : {"=", " \t", ":="}) {
        VLIBC_SZ_HASH *all = VLIBCSzHashAlloc(1024);
        if (all) {
            VLIBCFileGetKeys(path.c_str(), nullptr, &all, sep);
            VLIBCSzHashFree(all);
        }
        // The same read again, limited to a list of wanted keys.
        VLIBC_SZ_HASH *some = VLIBCSzHashAlloc(1024);
        VLIBC_SZ_LIST *wanted = VLIBCSzListAlloc(512);
        if (some && wanted && VLIBCSzListPush(&wanted, key.c_str()) >= 0 && VLIBCSzListPush(&wanted, "a") >= 0) {
            VLIBCFileGetKeys(path.c_str(), wanted, &some, sep);
        }
        VLIBCSzListFree(wanted);
        VLIBCSzHashFree(some);
    }
}

// Puts the input back on the disk before each writer, since the one before may have changed the
// file. Without that, a later writer would work on an earlier one's output instead of the fuzzed
// bytes.
void Writers(const uint8_t *data, size_t size, const std::string &key)
{
    const std::string path = fuzz::InputFile(data, size);
    // The cast gives both elements one type; a bare nullptr beside a string literal would not
    // compile in this list.
    for (const char *format : {static_cast<const char *>(nullptr), "%s=\"%s\"\n"}) {
        fuzz::InputFile(data, size);
        // Only a plain key is held to the read-back: one with blanks or "=" in it may be parsed
        // differently from how it was written.
        if (VLIBCFileSetKeyValue(path.c_str(), key.c_str(), "v", format) == 1 && PlainKey(key)) {
            // What was just written reads back.
            char value[8] = "";
            if (VLIBCFileGetKeyValue(path.c_str(), key.c_str(), value, sizeof(value), 0) != 2 ||
                std::strcmp(value, "v") != 0) {
                // The abort is what makes libFuzzer report the input.
                std::abort();
            }
        }
    }
    fuzz::InputFile(data, size);
    VLIBCFileRemoveKey(path.c_str(), key.c_str());

    fuzz::InputFile(data, size);
    // Sets and removes in a single call. When the fuzzed key is "a", the same key stands in both
    // tables, and when it is "new", the second value replaces or joins the first before the file
    // is touched.
    VLIBC_SZ_HASH *set = VLIBCSzHashAlloc(512);
    VLIBC_SZ_HASH *remove = VLIBCSzHashAlloc(512);
    if (set && remove && VLIBCSzHashSetValue(&set, key.c_str(), "1") >= 0 &&
        VLIBCSzHashSetValue(&set, "new", "2") >= 0 && VLIBCSzHashSetValue(&remove, "a", "") >= 0) {
        VLIBCFileSetKeys(path.c_str(), &set, &remove, nullptr);
    }
    VLIBCSzHashFree(set);
    VLIBCSzHashFree(remove);
}

} // namespace

// Splits the input into key and file, then runs the readers before the writers. Both get the
// file's bytes from memory, so the writers can restore the file however often they change it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const std::string key = in.Line();
    const std::string_view file = in.Rest();
    const auto *bytes = reinterpret_cast<const uint8_t *>(file.data());
    Readers(fuzz::InputFile(bytes, file.size()), key);
    Writers(bytes, file.size(), key);
    return 0;
}
