// Many sections of one file changed in one read and one rewrite
// (vlibc/section.h), for files of many sections whose every section a step
// changes: the task files of the backup tools. Each change is made on the
// one section file model that the one-section functions are made of.
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "file_int.h"
#include "vlibc/hash.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

using namespace core::internal;

namespace {

// The file read for its rewrite: 0, or -1 (recorded).
int Open(const char *szFile, vlibc::UniqueFile &in, vlibc::Rewrite &rw, vlibc::SectionFile &file)
{
    if (rw.OpenExisting(szFile, in, VLIBC_HERE) != 0) {
        return -1;
    }
    if (file.Read(in.get()) != 0) {
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }
    return 0;
}

// The rewrite of the file with what it now holds: 0, or -1 (recorded).
int Commit(const vlibc::SectionFile &file, vlibc::Rewrite &rw)
{
    file.Write(rw.Out());
    return rw.Commit(VLIBC_HERE);
}

// The writes that VLIBCFileSetSection would refuse before reading the file;
// the same lines are logged.
bool WriteIsValid(const vlibc::SectionWrite &w)
{
    VLIBC_CHECK_ARG(((void *)0) != w.pHash, false);
    VLIBC_CHECK_ARG(((void *)0) != w.szSection, false);
    VLIBC_CHECK_ARG(SectionNameIsStorable(w.szSection), false);
    VLIBC_CHECK_ARG(HashIsStorable(w.pHash), false);
    VLIBC_CHECK_ARG(HashKeysAreStorable(w.pHash), false);
    return true;
}

// One write as VLIBCFileSetSection makes it: 1; 0 no such section; -1.
int WriteSection(vlibc::SectionFile &file, const vlibc::SectionWrite &w)
{
    return WriteIsValid(w) ? file.Set(w.szSection, nullptr, w.pHash, w.szFormat) : -1;
}

// The values that VLIBCFileSetSectionValue would refuse before reading the
// file; the same lines are logged.
bool ValueIsValid(const vlibc::SectionValue &v)
{
    VLIBC_CHECK_ARG(((void *)0) != v.szSection, false);
    VLIBC_CHECK_ARG(((void *)0) != v.szKey, false);
    VLIBC_CHECK_ARG(((void *)0) != v.szValue, false);
    VLIBC_CHECK_ARG(NULL != v.szFormat, false);
    VLIBC_CHECK_ARG(KeyIsStorable(v.szKey), false);
    VLIBC_CHECK_ARG(TextIsStorable(v.szValue), false);
    return true;
}

// One value as VLIBCFileSetSectionValue sets it: 0; -1 (*pAbsent set for a
// section that is absent or empty).
int SetValue(vlibc::SectionFile &file, const vlibc::SectionValue &v, bool *pAbsent)
{
    if (!ValueIsValid(v)) {
        return -1;
    }
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    if (!hash || file.Get(v.szSection, hash.ptr()) < 0) {
        return -1;
    }
    // No section is made for one value.
    if (VLIBCSzHashPairNum(hash.get()) == 0) {
        *pAbsent = true;
        return -1;
    }
    if (VLIBCSzHashSetValue(hash.ptr(), v.szKey, v.szValue) < 0) {
        return -1;
    }
    // The other pairs are written back as they were read, unchecked, as
    // VLIBCFileSetSectionValue writes them.
    return file.Set(v.szSection, nullptr, hash.get(), v.szFormat) >= 1 ? 0 : -1;
}

// What a batch of one file does around its items: every result -1 until the
// file is rewritten, one read, each item made on the file in memory
// (apply gives its result and tells of a section it did not find), one
// rewrite, then the results and, for a section not found, absentCode. 0;
// -1 when the file was not rewritten.
template <typename Item, typename Apply>
int Batch(const char *szFile, std::span<const Item> items, std::span<int> results, int absentCode, Apply apply)
{
    VLIBC_CHECK_ARG(results.size() >= items.size(), -1);
    std::fill_n(results.begin(), items.size(), -1);
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);

    vlibc::UniqueFile in;
    vlibc::Rewrite rw;
    vlibc::SectionFile file;
    if (Open(szFile, in, rw, file) != 0) {
        return -1;
    }
    std::vector<int> got;
    bool absent = false;
    for (const Item &item : items) {
        got.push_back(apply(file, item, &absent));
    }
    if (Commit(file, rw) != 0) {
        return -1;
    }
    std::copy(got.begin(), got.end(), results.begin());
    if (absent) {
        VLIBC_ERR(absentCode);
    }
    return 0;
}

} // namespace

namespace vlibc {

int SetSections(const char *szFile, std::span<const SectionWrite> writes, std::span<int> results)
{
    return Batch(szFile, writes, results, VLIBC_ERR_NOT_FOUND,
                 [](SectionFile &file, const SectionWrite &w, bool *pAbsent) {
                     const int ret = WriteSection(file, w);
                     *pAbsent = *pAbsent || ret == 0;
                     return ret;
                 });
}

int SetSectionValues(const char *szFile, std::span<const SectionValue> values, std::span<int> results)
{
    return Batch(szFile, values, results, VLIBC_ERR_SECTION_NOT_FOUND, SetValue);
}

int EditSections(const char *szFile, const SectionEdit &edit)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);

    UniqueFile in;
    Rewrite rw;
    SectionFile file;
    if (Open(szFile, in, rw, file) != 0) {
        return -1;
    }
    // The names as VLIBCFileEnumSection lists them before the walk.
    std::vector<std::string> names;
    for (size_t i = 0; i < file.Count(); ++i) {
        if (file.HeaderSize(i) > kSectionHeaderMax) {
            VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        names.push_back(file.Name(i));
    }
    for (const std::string &name : names) {
        const SectionFile::Pairs pairs = file.Lookup(name.c_str());
        SectionWrite w{name.c_str(), nullptr, nullptr};
        const int r = edit(name.c_str(), pairs, &w);
        if (r < 0) {
            break;
        }
        if (r == 1) {
            WriteSection(file, {name.c_str(), w.pHash, w.szFormat});
        }
    }
    return Commit(file, rw) == 0 ? 0 : -1;
}

} // namespace vlibc
