// The script that makes sure a system account (a database server's, say)
// exists with exactly the lines it needs in the account files, whatever an
// older release or an administrator left there under its name or ids.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "step_int.h"
#include "vexa/migration_step.h"

namespace {

// The body, after the lines that set the account's values. Every variable
// is quoted; awk reads the values from its environment, so no value is
// ever taken for awk or shell syntax. Each account file is rewritten
// through a copy of itself (cp -p keeps its owner and mode, so the shadow
// file stays private) that is moved over it, and every file the script
// makes is made under umask 077.
constexpr std::string_view kScriptBody = R"SH(
alt_name="${name}$(tr -dc 'A-Za-z' < /dev/urandom | head -c 8)"
passwd_line="${name}:x:${uid}:${gid}::${homedir}:${shell}"
shadow_line="${name}:*:10933:0:99999:7:::"
group_line="${name}:x:${gid}:"
export name uid gid homedir shell alt_name passwd_line shadow_line group_line

# The account's passwd line, its comment any.
account_line='function same(a, b) { return (a "") == (b "") }
    function is_account() {
        return NF == 7 && same($1, ENVIRON["name"]) && $2 == "x" && same($3, ENVIRON["uid"]) &&
            same($4, ENVIRON["gid"]) && same($6, ENVIRON["homedir"]) && same($7, ENVIRON["shell"])
    }'
has_passwd() {
    awk -F: "$account_line"' is_account() { found = 1 } END { exit !found }' "$PASSWD"
}
has_shadow() {
    grep -Fxq -- "$shadow_line" "$SHADOW"
}
has_group() {
    grep -Fxq -- "$group_line" "$GROUP"
}

# The file replaced by what the awk program makes of it. The new text is on
# the disk before it takes the file's place: a power cut never leaves the
# name on a file whose lines were not yet written.
rewrite() {
    f=$1
    rm -f "$f.mod" &&
        cp -p "$f" "$f.mod" &&
        awk -F: -v OFS=: "$2" "$f" > "$f.mod" &&
        sync -- "$f.mod" &&
        mv -f "$f.mod" "$f" && return 0
    rm -f "$f.mod"
    return 1
}

# The first line whose name is the account's in any case: its name, or its id.
same_name_field() {
    awk -F: -v field="$2" 'tolower($1) == tolower(ENVIRON["name"]) { print $field; exit }' "$1"
}

rename_in_place='!done && tolower($1) == tolower(ENVIRON["name"]) { $1 = ENVIRON["alt_name"]; done = 1 } { print }'

# The line put at the head of the file.
put_first() {
    first_line=$2
    export first_line
    rewrite "$1" 'BEGIN { print ENVIRON["first_line"] } { print }'
}

# Makes room for the account's line in the passwd or group file (file,
# wanted id, highest id renamed in place, tool that renames above it, the
# line, what follows the lines that went): the lines of the wanted id go, a
# line of the same name in any case gets the spare name (its old name left
# in $renamed), and the account's line comes first.
take_place() {
    want_id=$2
    renamed=
    export want_id
    rewrite "$1" '($3 "") != ENVIRON["want_id"]' || return 1
    ${6:-true} || return 1
    old_name=$(same_name_field "$1" 1)
    if [ -n "$old_name" ]; then
        renamed=$old_name
        old_id=$(same_name_field "$1" 3)
        if [ "$old_id" -gt "$3" ] 2>/dev/null; then
            "$4" --rename "$old_name" "$alt_name" || return 1
        else
            rewrite "$1" "$rename_in_place" || return 1
        fi
    fi
    put_first "$1" "$5"
}

# The accounts whose passwd lines went for the wanted user id ($dropped, one
# name a line): their shadow lines go with them, and their names leave the
# member lists of the groups, so that the files still name the same
# accounts.
forget_accounts() {
    [ -n "$dropped" ] || return 0
    export dropped
    gone='BEGIN { n = split(ENVIRON["dropped"], names, "\n"); for (i = 1; i <= n; i++) gone[names[i]] = 1 }'
    rewrite "$SHADOW" "$gone"' !(($1 "") in gone)' || return 1
    rewrite "$GROUP" "$gone"'
        NF >= 4 && $4 != "" {
            m = split($4, members, ","); kept = ""; cut = 0
            for (i = 1; i <= m; i++) {
                if (members[i] in gone) { cut = 1 } else { kept = kept (kept == "" ? "" : ",") members[i] }
            }
            if (cut) { $4 = kept }
        }
        { print }'
}

if has_passwd && has_shadow && has_group; then
    exit 0
fi

# Each backup is copied whole beside its place, and on the disk, before it
# takes it: a copy cut short (a full disk) goes, and the backup before it
# stays.
for f in "$PASSWD" "$SHADOW" "$GROUP"; do
    rm -f "$f.mod" && cp -p "$f" "$f.mod" && sync -- "$f.mod" && mv -f "$f.mod" "$f.bak" || {
        rm -f "$f.mod"
        exit 1
    }
done

renamed=
if ! has_passwd; then
    dropped=$(awk -F: '($3 "") == ENVIRON["uid"] { gone[$1] = 1; next } { kept[$1] = 1 }
        END { for (n in gone) if (n != "" && !(n in kept) && n != ENVIRON["name"]) print n }' "$PASSWD")
    take_place "$PASSWD" "$uid" 1023 /usr/vexa/sbin/vexauser "$passwd_line" forget_accounts || exit 1
fi
# A shadow line goes with the account it belongs to. The account that took
# the spare name in passwd ($renamed) takes it here too: its line is the
# one of its old name, or else the first of the name in another case. A
# line of exactly the account's name is the account's own, unless another
# passwd line carries that name: it makes way for the account's locked
# line. Lines of accounts that passwd still names as they are stay.
renamed_shadow() {
    [ -n "$renamed" ] || return 0
    export renamed
    awk -F: 'tolower($1) == tolower(ENVIRON["name"]) {
            if (($1 "") == ENVIRON["renamed"]) { print $1; found = 1; exit }
            if (other == "" && ($1 "") != ENVIRON["name"]) { other = $1 }
        }
        END { if (!found && other != "") print other }' "$SHADOW"
}
name_has_other_account() {
    awk -F: "$account_line"' same($1, ENVIRON["name"]) && !is_account() { found = 1; exit }
        END { exit !found }' "$PASSWD"
}

if ! has_shadow; then
    spare_shadow=$(renamed_shadow) || exit 1
    own_shadow=drop
    if name_has_other_account; then
        own_shadow=
    fi
    export spare_shadow own_shadow
    rewrite "$SHADOW" '!done && ENVIRON["spare_shadow"] != "" && ($1 "") == ENVIRON["spare_shadow"] {
            $1 = ENVIRON["alt_name"]; done = 1; print; next
        }
        ENVIRON["own_shadow"] != "" && ($1 "") == ENVIRON["name"] { next }
        { print }' && put_first "$SHADOW" "$shadow_line" || exit 1
fi
if ! has_group; then
    take_place "$GROUP" "$gid" 65535 /usr/vexa/sbin/vexagroup "$group_line" || exit 1
fi
exit 0
)SH";

// A field of an account file holds neither the field separator nor a line
// break.
bool FitsAccountFile(const char *sz)
{
    return sz && !std::strpbrk(sz, ":\n\r");
}

} // namespace

using migration::internal::ShellWord;

int WriteUserGroupScript(const char *szName, unsigned int uid, unsigned int gid, const char *szHomeDir,
                         const char *szShell, USER_GROUP_SCRIPT *pScript)
{
    if (!pScript || !FitsAccountFile(szName) || !*szName || !FitsAccountFile(szHomeDir) || !FitsAccountFile(szShell)) {
        MIGRATION_LOG("Bad account for the user and group script");
        return -1;
    }
    if (!pScript->dir.Create("/tmp/.@DDUSERGROUP.XXXXXX") ||
        !pScript->file.Create(pScript->dir.Path() + "/.@DDUSERGROUP.sh.XXXXXX")) {
        MIGRATION_LOG("Failed to open user and group script [%m]");
        return -1;
    }
    std::string script = "#!/bin/sh\n"
                         "umask 077\n"
                         "PASSWD=/etc/passwd\n"
                         "SHADOW=/etc/shadow\n"
                         "GROUP=/etc/group\n";
    script += "name=" + ShellWord(szName) + "\n";
    script += "uid=" + std::to_string(uid) + "\n";
    script += "gid=" + std::to_string(gid) + "\n";
    script += "homedir=" + ShellWord(szHomeDir) + "\n";
    script += "shell=" + ShellWord(szShell) + "\n";
    script += kScriptBody;
    // The script is run by the caller at once: a short write is a script
    // that would stop half-way, so it counts as a failure here.
    if (!pScript->file.Write(script) || !pScript->file.CloseFd()) {
        MIGRATION_LOG("Failed to write user and group script [%m]");
        return -1;
    }
    return 0;
}
