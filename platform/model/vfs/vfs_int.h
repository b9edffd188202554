// What the file-system feature calls share: the simulated kernel's answers
// to the ACL capability call.
#pragma once

#include <string_view>

namespace platform::internal {

// The answer of the lines "KIND ANSWER PATH" for the kind and the exact
// path: true with it in `answer`; false when no well-formed line matches.
bool AclAnswerFind(std::string_view text, int kind, std::string_view path, long &answer);

} // namespace platform::internal
