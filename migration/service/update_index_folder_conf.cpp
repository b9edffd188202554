// The media index folders of an older release were marked as defaults that
// the user could not change; they become ordinary folders, and the three
// media folders are named after their kind.
#include <json-c/json.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "vexa/migration.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"

namespace {

constexpr const char *kIndexFolderConf = "/usr/vexa/etc/index_folder.conf";

using Json = vlibc::Owned<json_object, json_object_put>;

// One folder entry converted: true when it changed.
bool ConvertEntry(json_object *entry)
{
    json_object *isDefault = nullptr;
    if (!json_object_is_type(entry, json_type_object) || !json_object_object_get_ex(entry, "default", &isDefault) ||
        !json_object_is_type(isDefault, json_type_boolean) || !json_object_get_boolean(isDefault)) {
        return false;
    }
    json_object_object_add(entry, "default", json_object_new_boolean(0));
    json_object *path = nullptr;
    if (json_object_object_get_ex(entry, "path", &path) && json_object_is_type(path, json_type_string)) {
        const char *text = json_object_get_string(path);
        for (const char *kind : {"music", "photo", "video"}) {
            if (text[0] == '/' && std::strcmp(text + 1, kind) == 0) {
                json_object_object_add(entry, "name", json_object_new_string(kind));
            }
        }
    }
    return true;
}

} // namespace

int UpdateIndexFolderConf(void)
{
    Json root(json_object_from_file(kIndexFolderConf));
    if (!root || !json_object_is_type(root.get(), json_type_array)) {
        return 0;
    }
    bool changed = false;
    const size_t count = json_object_array_length(root.get());
    for (size_t i = 0; i < count; ++i) {
        changed = ConvertEntry(json_object_array_get_idx(root.get(), i)) || changed;
    }
    if (!changed) {
        return 0;
    }
    // The index service reads this file at any time: it sees the old one or
    // the new one, whole.
    const char *text = json_object_to_json_string_ext(root.get(), JSON_C_TO_STRING_PRETTY);
    vlibc::UniqueFile in(std::fopen(kIndexFolderConf, "re"));
    vlibc::Rewrite rewrite;
    if (!text || !in || rewrite.Begin(kIndexFolderConf, in.get(), VLIBC_HERE) != 0) {
        return 0;
    }
    const size_t size = std::strlen(text);
    if (std::fwrite(text, 1, size, rewrite.Out()) != size) {
        rewrite.Abandon();
        return 0;
    }
    rewrite.Commit(VLIBC_HERE);
    return 0;
}
