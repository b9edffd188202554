// What the name-service switch functions share.
#pragma once

namespace shares::internal {

// VLIBLdapNssSet on the given file and factory copy.
int LdapNssSetIn(const char *szFile, const char *szFactory, const char *szDatabase, const char *szService, int add);

} // namespace shares::internal
