// What the boot-event and every-run migration steps ask and change beside
// their own steps: whether the appliance is a member of a Windows domain,
// and the removal of the "max protocol" option of a Samba configuration.
#pragma once

extern "C" {

// 1 when the appliance is a member of a Windows domain (security "ads" or
// "domain" in smb.conf), else 0, also when that cannot be told (logged).
int IsDomainEnabled(void);

// Removes "max protocol" from the "[global]" section of the Samba
// configuration file. 0, also when the section does not hold it; -1 when
// the file has no "[global]" section or cannot be read or written (logged).
int SmbConfRemoveMaxProtocol(const char *szFile);
}
