// A run of section edits made both ways: by the one-section functions, each
// reading and rewriting the file on disk, and on one section file model in
// memory (vlibc::SectionFile), read once and written once at the end. Each
// edit gives the same result and every lookup the same pairs, and the two
// files end byte for byte the same: the model's kept state after any edits
// is the file a fresh read of the bytes would give.
//
// Input: a section name on the first line, a key on the second, the edits
// on the third (one byte each: the edit, the name and the line format it
// uses), then the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "vlibc/hash.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

namespace {

void Check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

std::map<std::string, std::string> Read(const VLIBC_SZ_HASH *pHash)
{
    std::map<std::string, std::string> pairs;
    vlibc::OwnedList keys(VLIBCSzListAlloc(0));
    Check(keys && VLIBCSzHashEnumKey(pHash, keys.ptr()) >= 0);
    for (int i = 0; i < keys.get()->count; ++i) {
        const char *key = VLIBCSzListGet(keys.get(), i);
        pairs[key] = VLIBCSzHashGetValue(pHash, key);
    }
    return pairs;
}

// The formats an edit may use: the default, a tabbed and quoted one, one
// whose last line lacks its break (the next line joins it) and one the
// pair writer refuses.
constexpr const char *kFormats[] = {nullptr, "\t%s=\"%s\"\n", "%s=%s\n;", "%s=%d\n"};

struct Edit {
    int kind;
    const char *name;
    const char *other; // the new name of a rename
    const char *format;
};

// VLIBCFileSetSectionValue made on the model: the caller's key is checked
// as every writer checks it, the pairs read are written back as they stand.
int SetValueInMemory(vlibc::SectionFile &file, const Edit &e, const char *key)
{
    vlibc::OwnedHash given(VLIBCSzHashAlloc(1024));
    Check(given && VLIBCSzHashSetValue(given.ptr(), key, "1") >= 0);
    if (!e.format || !vlibc::SectionFile::CanStore("", given.get())) {
        return -1;
    }
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    Check(hash && file.Get(e.name, hash.ptr()) >= 0);
    if (VLIBCSzHashPairNum(hash.get()) == 0) {
        return -1;
    }
    Check(VLIBCSzHashSetValue(hash.ptr(), key, "1") >= 0);
    return file.Set(e.name, nullptr, hash.get(), e.format) >= 1 ? 0 : -1;
}

// One edit on disk and in memory: the same result, and for a lookup the
// same pairs.
void Apply(const std::string &path, vlibc::SectionFile &file, const Edit &e, const VLIBC_SZ_HASH *pHash,
           const char *key)
{
    const bool storable = vlibc::SectionFile::CanStore(e.name, pHash);
    int onDisk = 0, inMemory = 0;
    switch (e.kind) {
    case 0:
        onDisk = VLIBCFileSetSection(path.c_str(), e.name, nullptr, pHash, e.format);
        inMemory = storable ? file.Set(e.name, nullptr, pHash, e.format) : -1;
        break;
    case 1:
        onDisk = VLIBCFileSetSection(path.c_str(), e.name, e.other, pHash, e.format);
        inMemory = storable && vlibc::SectionFile::CanStore(e.other, nullptr)
                       ? file.Set(e.name, e.other, pHash, e.format)
                       : -1;
        break;
    case 2:
        onDisk = VLIBCFileModifySection(path.c_str(), e.name, nullptr, nullptr, VLIBC_FILE_SECTION_WRITE, e.format);
        inMemory = vlibc::SectionFile::CanStore(e.name, nullptr) ? file.Set(e.name, nullptr, nullptr, e.format) : -1;
        break;
    case 3:
        onDisk = VLIBCFileRemoveSection(path.c_str(), e.name);
        inMemory = file.Remove(e.name);
        break;
    case 4:
        onDisk = VLIBCFileAddSection(path.c_str(), e.name, pHash, e.format);
        inMemory = storable ? file.Add(e.name, pHash, e.format) : -1;
        break;
    case 5:
        onDisk = e.format ? VLIBCFileSetSectionValue(path.c_str(), e.name, key, "1", e.format) : -1;
        inMemory = SetValueInMemory(file, e, key);
        break;
    default: {
        vlibc::OwnedHash a(VLIBCSzHashAlloc(1024)), b(VLIBCSzHashAlloc(1024));
        Check(a && b);
        onDisk = VLIBCFileGetSection(path.c_str(), e.name, a.ptr());
        inMemory = file.Get(e.name, b.ptr());
        Check(Read(a.get()) == Read(b.get()));
        break;
    }
    }
    Check(onDisk == inMemory);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const std::string section = in.Line();
    const std::string key = in.Line();
    const std::string edits = in.Line(32);
    const std::string path = fuzz::InputFile(in.Rest());

    vlibc::SectionFile file;
    Check(file.Load(path.c_str(), VLIBC_HERE) == 0);
    Check(file.Text() == in.Rest());
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    // A value that closes a header: a key that begins with '[' writes a
    // line that reads as one.
    Check(hash && VLIBCSzHashSetValue(hash.ptr(), "k", "5") >= 0 &&
          VLIBCSzHashSetValue(hash.ptr(), key.c_str(), "v]") >= 0);
    const char *names[] = {section.c_str(), "global", key.c_str(), ""};
    for (const char c : edits) {
        const auto b = static_cast<uint8_t>(c);
        const Edit e{b % 7, names[(b / 7) % 4], names[(b / 7 + 1) % 4], kFormats[(b / 28) % 4]};
        Apply(path, file, e, hash.get(), key.c_str());
    }
    Check(file.Text() == fuzz::FileBytes(path));
    return 0;
}
