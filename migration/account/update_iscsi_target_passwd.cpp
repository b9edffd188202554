// The CHAP secrets of the iSCSI targets are stored scrambled, no longer in
// the clear. The targets are converted on a copy that replaces the file
// when every target has been seen, so that the target service never reads a
// file half converted.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "account_int.h"
#include "step/step_int.h"
#include "vexa/iscsi.h"
#include "vexa/migration.h"
#include "vlibc/file.h"
#include "vlibc/file_read.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"
#include "vlibc/scrambler.h"
#include "vlibc/section.h"

using namespace migration::internal;

namespace {

constexpr const char *kTargetConf = "/usr/vexa/etc/iscsi_target.conf";
constexpr int kSecretBytes = 64;

// The copy is made beside the file under a new name, with the file's owner
// and mode from its first byte: it holds the same secrets.
bool CopyBeside(vlibc::ScratchFile &copy)
{
    vlibc::UniqueFile in(fopen(kTargetConf, "re"));
    struct stat st = {};
    if (!in || fstat(fileno(in.get()), &st) != 0 || !copy.Create(std::string(kTargetConf) + ".XXXXXX") ||
        fchmod(copy.Fd(), 0600) != 0 || fchown(copy.Fd(), st.st_uid, st.st_gid) != 0 ||
        fchmod(copy.Fd(), st.st_mode & 07777) != 0) {
        return false;
    }
    std::string text;
    return vlibc::ReadFile(in.get(), &text) && copy.Write(text) && fsync(copy.Fd()) == 0 && copy.CloseFd();
}

// The secret of one key of one target scrambled in the copy, unless the
// marks say it is already: false when the work on the target ends.
bool ConvertSecret(const char *szCopy, const char *szTarget, const char *szKey, CryptedMarks &marks, bool &changed,
                   int &failure)
{
    char secret[kSecretBytes] = "";
    if (VLIBCFileGetSectionValue(szCopy, szTarget, szKey, secret, sizeof(secret)) != 0) {
        failure = 0;
        return false;
    }
    const std::string place = std::string(szTarget) + "\n" + szKey;
    if (marks.Scrambled(place, secret)) {
        marks.Keep(place, secret);
        return true;
    }
    char crypted[kSecretBytes] = "";
    if (!VLIBCryptSzEncrypt(secret, crypted, sizeof(crypted))) {
        failure = 1;
        return false;
    }
    if (VLIBCFileSetSectionValue(szCopy, szTarget, szKey, crypted, "\t%s=%s\n") != 0) {
        failure = 2;
        return false;
    }
    marks.Keep(place, crypted);
    changed = true;
    return true;
}

} // namespace

int UpdateIscsiTargetPasswd(void)
{
    if (VLIBCFileIsRegFile(kTargetConf) != 1) {
        return 0;
    }
    vlibc::ScratchFile copy;
    if (!CopyBeside(copy)) {
        MIGRATION_LOG("failed to copy target config file" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    VLIBC_SZ_LIST *raw = nullptr;
    const int count = VLIBIscsiConfSectionEnum(copy.c_str(), &raw);
    const vlibc::OwnedList targets(raw);
    if (count <= 0 || !targets) {
        MIGRATION_LOG("failed to enum iscsi target" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    CryptedMarks marks(kTargetConf);
    bool changed = false;
    for (int i = 0; i < targets->count; ++i) {
        const char *target = VLIBCSzListGet(targets.get(), i);
        int failure = 0;
        if (!ConvertSecret(copy.c_str(), target, "password", marks, changed, failure)) {
            static constexpr const char *kMessages[] = {
                "failed to get CHAP password", "failed to encrypt CHAP password", "failed to set CHAP password"};
            MIGRATION_LOG("%s" VLIBC_ERR_SUFFIX, kMessages[failure], VLIBC_ERR_ARGS);
            continue;
        }
        if (!ConvertSecret(copy.c_str(), target, "mutual_password", marks, changed, failure)) {
            static constexpr const char *kMessages[] = {"failed to get Mutual CHAP password",
                                                        "failed to encrypt Mutual CHAP password",
                                                        "failed to set Mutual CHAP password"};
            MIGRATION_LOG("%s" VLIBC_ERR_SUFFIX, kMessages[failure], VLIBC_ERR_ARGS);
        }
    }
    if (!changed) {
        return 0;
    }
    // The copy's text is on the disk (each change to it was synced): its
    // rename lasts with the folder.
    if (!marks.Save() || vlibc::LastingRename(-1, copy.c_str(), kTargetConf) != 0) {
        MIGRATION_LOG("failed to copy target config file back" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    copy.Keep();
    return 0;
}
