// Section files ("[name]" headers and key=value bodies) as the Samba
// configuration, the task file and the DDNS and backup files are found:
// every reader, and every writer rewriting such a file; the writers of many
// sections at once leave the bytes and results of the one-section writers
// called in turn.
//
// Input: the section name on the first line, a key on the second, then the
// file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "vlibc/hash.h"
#include "vlibc/list.h"
#include "vlibc/section.h"

namespace {

// Results are dropped on purpose: a reader may refuse the name or the file, and what is exercised
// here is that each call comes through any bytes. The file is written once by the caller, since
// these calls only look things up.
void Readers(const std::string &path, const std::string &section, const std::string &key)
{
    VLIBC_SZ_LIST *names = VLIBCSzListAlloc(512);
    if (names) {
        VLIBCFileEnumSection(path.c_str(), &names);
        VLIBCSzListFree(names);
    }
    for (const char *name : {section.c_str(), "global", ""}) {
        VLIBC_SZ_HASH *hash = VLIBCSzHashAlloc(512);
        if (hash) {
            VLIBCFileGetSection(path.c_str(), name, &hash);
            VLIBCSzHashFree(hash);
        }
        // The lookup runs twice, with the full 32 bytes and then with a size of 1, where a C
        // string has room for its terminator and nothing else.
        char value[32];
        VLIBCFileGetSectionValue(path.c_str(), name, key.c_str(), value, sizeof(value));
        VLIBCFileGetSectionValue(path.c_str(), name, key.c_str(), value, 1);
    }
}

// Each line of the file through the header tests.
void Lines(std::string_view file, const std::string &section)
{
    while (!file.empty()) {
        const size_t end = file.find('\n');
        // The line keeps its break, and a last line without one takes all that is left: "[a]\nk=v"
        // is cut into "[a]\n" and "k=v". The npos case needs its own branch because npos + 1 wraps
        // to 0, which would give an empty line, remove nothing and loop forever.
        const std::string line(file.substr(0, end == std::string_view::npos ? file.size() : end + 1));
        file.remove_prefix(line.size());
        // The length comes from strlen, not line.size(), so it agrees with the C string passed: a
        // line "[a", NUL, "b]" is given as length 2.
        VLIBCFileLineIsSection(line.c_str(), static_cast<int>(std::strlen(line.c_str())));
        VLIBCFileMatchSection(line.c_str(), static_cast<int>(std::strlen(line.c_str())), section.c_str());
    }
}

// InputFile rewrites the same path each time, so every writer starts from the original input and
// not from what the writer before it left. The one hash serves all the calls and is freed after
// the last.
void Writers(std::string_view file, const std::string &section, const std::string &key)
{
    const std::string path = fuzz::InputFile(file);
    VLIBC_SZ_HASH *hash = VLIBCSzHashAlloc(512);
    if (!hash || VLIBCSzHashSetValue(&hash, "k", "5") < 0 || VLIBCSzHashSetValue(&hash, key.c_str(), "x") < 0) {
        VLIBCSzHashFree(hash);
        return;
    }
    fuzz::InputFile(file);
    VLIBCFileSetSection(path.c_str(), section.c_str(), nullptr, hash, nullptr);
    fuzz::InputFile(file);
    VLIBCFileSetSection(path.c_str(), section.c_str(), "renamed", hash, "%s = %s\n");
    fuzz::InputFile(file);
    VLIBCFileRemoveSection(path.c_str(), section.c_str());
    fuzz::InputFile(file);
    VLIBCFileModifySection(path.c_str(), section.c_str(), nullptr, nullptr, VLIBC_FILE_SECTION_WRITE, nullptr);
    fuzz::InputFile(file);
    VLIBCFileAddSection(path.c_str(), section.c_str(), hash, nullptr);
    fuzz::InputFile(file);
    VLIBCFileSetSectionValue(path.c_str(), section.c_str(), key.c_str(), "1", "%s=%s\n");
    VLIBCSzHashFree(hash);
}

// A batch writer against the one-section writer it stands for, on two
// copies of the file: the same results and, once rewritten, the same bytes.
template <typename Batch, typename One> void SameAsOneByOne(std::string_view file, size_t count, Batch batch, One one)
{
    // The two names keep the copies apart; with the default name both would be the same file.
    const std::string many = fuzz::InputFile(file, "many");
    const std::string single = fuzz::InputFile(file, "single");
    // Each result starts at 7, so an entry the batch never fills in shows up as a difference
    // unless the single writer returned 7 too.
    std::vector<int> results(count, 7), expected(count);
    const int rc = batch(many.c_str(), results);
    for (size_t i = 0; i < count; ++i) {
        // The single writers run in index order on one file, so each sees the edits of those
        // before it, and the batch has to match that.
        expected[i] = one(single.c_str(), i);
    }
    // A batch that returns anything but 0 is not compared at all.
    if (rc == 0 && (results != expected || fuzz::FileBytes(many) != fuzz::FileBytes(single))) {
        std::abort();
    }
}

void Batches(std::string_view file, const std::string &section, const std::string &key)
{
    VLIBC_SZ_HASH *hash = VLIBCSzHashAlloc(512);
    if (!hash || VLIBCSzHashSetValue(&hash, "k", "5") < 0 || VLIBCSzHashSetValue(&hash, key.c_str(), "x") < 0) {
        VLIBCSzHashFree(hash);
        return;
    }
    const vlibc::SectionWrite writes[] = {{section.c_str(), hash, nullptr}, {"global", hash, "%s = %s\n"}};
    SameAsOneByOne(
        file, 2, [&](const char *path, std::span<int> r) { return vlibc::SetSections(path, writes, r); },
        [&](const char *path, size_t i) {
            return VLIBCFileSetSection(path, writes[i].szSection, nullptr, writes[i].pHash, writes[i].szFormat);
        });
    // The first and third entries name the same section, so the third must build on the first;
    // when the input key is "k" they even set the same value, "1" and then "2".
    const vlibc::SectionValue values[] = {{section.c_str(), key.c_str(), "1", "%s=%s\n"},
                                          {"global", "k", "v", "\t%s=\"%s\"\n"},
                                          {section.c_str(), "k", "2", "%s=%s\n"}};
    SameAsOneByOne(
        file, 3, [&](const char *path, std::span<int> r) { return vlibc::SetSectionValues(path, values, r); },
        [&](const char *path, size_t i) {
            return VLIBCFileSetSectionValue(path, values[i].szSection, values[i].szKey, values[i].szValue,
                                            values[i].szFormat);
        });
    // The section is added twice, so the third result depends on what the first add did.
    const vlibc::SectionToAdd adds[] = {{section.c_str(), hash}, {"new", hash}, {section.c_str(), hash}};
    SameAsOneByOne(
        file, 3,
        [&](const char *path, std::span<int> r) { return vlibc::AddSections(path, adds, nullptr, r) < 0 ? -1 : 0; },
        [&](const char *path, size_t i) {
            return VLIBCFileAddSection(path, adds[i].szSection, adds[i].pHash, nullptr);
        });
    VLIBCSzHashFree(hash);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const std::string section = in.Line();
    const std::string key = in.Line();
    // Taken after both Line calls, which consume the input from the front; it is a view into the
    // engine's buffer, valid for this call only.
    const std::string_view file = in.Rest();
    Readers(fuzz::InputFile(file), section, key);
    Lines(file, section);
    Writers(file, section, key);
    Batches(file, section, key);
    return 0;
}
