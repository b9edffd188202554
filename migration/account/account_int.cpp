#include "account_int.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

#include "step/step_int.h"
#include "vexa/migration_step.h"
#include "vlibc/base64.h"
#include "vlibc/line_reader.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"
#include "vlibc/scrambler.h"
#include "vlibc/tool.h"

namespace migration::internal {

namespace {

// An open account file's size and last change when its lines were read.
// The lines that stay are copied from it to the new file, which gives them
// whole only while the file is not changed in place (a file replaced by
// another is still the one read).
struct ReadState {
    off_t size = 0;
    struct timespec changedAt = {};
};

// The state of the open file once `size` bytes of lines were read from it:
// false when the file holds more or fewer.
bool TakeReadState(int fd, off_t size, ReadState *pState)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size != size) {
        return false;
    }
    pState->size = size;
    pState->changedAt = st.st_mtim;
    return true;
}

// Whether the open file is still as it was read: false (errno EAGAIN) when
// it was changed in place since.
bool StillAsRead(int fd, const ReadState &state)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size != state.size || st.st_mtim.tv_sec != state.changedAt.tv_sec ||
        st.st_mtim.tv_nsec != state.changedAt.tv_nsec) {
        errno = EAGAIN;
        return false;
    }
    return true;
}

} // namespace

int RunAccountScript(const char *szName, unsigned int id, const char *szHomeDir, const char *szShell)
{
    USER_GROUP_SCRIPT script;
    if (WriteUserGroupScript(szName, id, id, szHomeDir, szShell, &script) != 0) {
        MIGRATION_LOG("failed to create script for adding system user [%m]" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    if (access(script.file.c_str(), F_OK) != 0 || vlibc::RunTool({"/bin/sh", script.file.Path()}) < 0) {
        MIGRATION_LOG("failed to create system user [%m]" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    // The script synced each account file's text before moving it into
    // place; the moves (and the user tools' changes) last once the file
    // system holding them is synced, before the next step relies on them.
    if (vlibc::SyncFileSystemOf(kAccountPasswd) != 0) {
        MIGRATION_LOG("failed to create system user [%m]" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

int ReencryptStored(const char *szStored, std::string &encrypted)
{
    const int len = static_cast<int>(std::strlen(szStored));
    std::vector<unsigned char> scrambled(static_cast<size_t>(len) + 1, 0);
    int cbScrambled = len + 1;
    if (!VEXAEncodingBase64Decode(szStored, len, scrambled.data(), &cbScrambled)) {
        MIGRATION_LOG("VEXAEncodingBase64Decode failed");
        return -1;
    }
    // Unscrambled over the decoded length, not up to a first 0: a scrambled
    // byte may be 0 where the password has none.
    std::vector<char> plain(static_cast<size_t>(len) + 1, 0);
    int cbPlain = len + 1;
    std::vector<char> out(static_cast<size_t>(len) / 3 * 4 + 8, 0);
    if (VEXABufCrypt(scrambled.data(), cbScrambled, plain.data(), &cbPlain) != 0 ||
        !VLIBCryptSzEncrypt(plain.data(), out.data(), static_cast<int>(out.size()))) {
        MIGRATION_LOG("VLIBCryptSzEncrypt failed");
        return -1;
    }
    encrypted = out.data();
    return 0;
}

int EditAccountFields(const char *szPath, const std::function<bool(std::vector<std::string> &fields)> &edit,
                      const char *szOnlyName, const char *szMustHold)
{
    const std::string_view onlyName = szOnlyName ? szOnlyName : "";
    const std::string_view mustHold = szMustHold ? szMustHold : "";
    vlibc::UniqueFile in(fopen(szPath, "re"));
    if (!in) {
        return -1;
    }
    // The file is read a line at a time and only the lines that change are
    // kept, by their place: the rest goes from the file as read to the new
    // one in runs, in the kernel. In a file of many accounts most lines
    // stay as they are.
    struct Changed {
        off_t start, end;
        std::string text;
    };
    std::vector<Changed> changes;
    // One set of field strings for every line: a file of many accounts is
    // not taken apart into a fresh string for each field.
    std::vector<std::string> fields;
    vlibc::LineReader reader(in.get());
    // Only the lines that hold the text are handed out, found a block at a
    // time.
    while (reader.NextHolding(mustHold)) {
        const std::string_view raw = reader.Line();
        const off_t at = static_cast<off_t>(reader.Consumed());
        const off_t start = at - static_cast<off_t>(raw.size());
        const bool hasBreak = raw.back() == '\n';
        const std::string_view line = hasBreak ? raw.substr(0, raw.size() - 1) : raw;
        if (szOnlyName &&
            !(line.starts_with(onlyName) && (line.size() == onlyName.size() || line[onlyName.size()] == ':'))) {
            continue;
        }
        size_t count = 0;
        if (!line.empty() && line[0] != '#') {
            for (size_t from = 0;; ++count) {
                const size_t colon = line.find(':', from);
                if (fields.size() <= count) {
                    fields.emplace_back();
                }
                fields[count].assign(
                    line.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from));
                if (colon == std::string_view::npos) {
                    ++count;
                    break;
                }
                from = colon + 1;
            }
        }
        fields.resize(count);
        if (count == 0 || !edit(fields)) {
            continue;
        }
        std::string text;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i) {
                text += ':';
            }
            text += fields[i];
        }
        if (hasBreak) {
            text += '\n';
        }
        changes.push_back({start, at, std::move(text)});
    }
    if (reader.Failed()) {
        errno = EIO;
        return -1;
    }
    const off_t at = static_cast<off_t>(reader.Consumed());
    ReadState read;
    if (!TakeReadState(fileno(in.get()), at, &read)) {
        errno = EAGAIN;
        return -1;
    }
    if (changes.empty()) {
        return 0;
    }
    vlibc::Rewrite rewrite;
    if (rewrite.Begin(szPath, in.get(), VLIBC_HERE) != 0) {
        return -1;
    }
    if (!StillAsRead(fileno(in.get()), read)) {
        return -1;
    }
    // A failed write stays in the stream's error state, and a failed copy
    // in the rewrite's: the commit reports either.
    const int from = fileno(in.get());
    off_t kept = 0; // the file before this is in the new one
    for (const Changed &change : changes) {
        if (change.start > kept) {
            rewrite.CopyFrom(from, kept, change.start - kept);
        }
        fwrite(change.text.data(), 1, change.text.size(), rewrite.Out());
        kept = change.end;
    }
    if (at > kept) {
        rewrite.CopyFrom(from, kept, at - kept);
    }
    return rewrite.Commit(VLIBC_HERE) == 0 ? 1 : -1;
}

CryptedMarks::CryptedMarks(const char *szConfFile) : path_(std::string(szConfFile) + ".crypted")
{
    vlibc::UniqueFile in(fopen(path_.c_str(), "re"));
    if (!in) {
        return;
    }
    char line[64];
    while (fgets(line, sizeof(line), in.get())) {
        std::string mark(line);
        while (!mark.empty() && (mark.back() == '\n' || mark.back() == '\r')) {
            mark.pop_back();
        }
        if (!mark.empty()) {
            stored_.insert(mark);
        }
    }
}

std::string CryptedMarks::Fingerprint(std::string_view place, std::string_view value)
{
    // FNV-1a over the place, a separator no place holds, and the value.
    uint64_t hash = 0xcbf29ce484222325ULL;
    auto add = [&hash](std::string_view bytes) {
        for (const char c : bytes) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001b3ULL;
        }
    };
    add(place);
    add(std::string_view("\0", 1));
    add(value);
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

bool CryptedMarks::Scrambled(std::string_view place, std::string_view value) const
{
    return stored_.count(Fingerprint(place, value)) > 0;
}

void CryptedMarks::Keep(std::string_view place, std::string_view value)
{
    kept_.insert(Fingerprint(place, value));
}

bool CryptedMarks::Save() const
{
    std::string text;
    for (const std::string &mark : kept_) {
        text += mark + "\n";
    }
    vlibc::Rewrite rewrite;
    vlibc::UniqueFile in;
    if (rewrite.OpenOrCreate(path_.c_str(), "re", 0600, in, VLIBC_HERE) != 0) {
        return false;
    }
    if (fwrite(text.data(), 1, text.size(), rewrite.Out()) != text.size()) {
        rewrite.Abandon();
        return false;
    }
    return rewrite.Commit(VLIBC_HERE) == 0;
}

} // namespace migration::internal
