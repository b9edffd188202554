// What the logging, time, DDNS and database steps share: the DDNS file and
// its section names, and the informational log line of the steps.
#pragma once

#include "step/step_int.h"

namespace migration::internal {

inline constexpr const char *kSystemDdnsConf = "/etc/ddns.conf";
inline constexpr const char *kSystemDdnsPairFormat = "\t%s=%s\n";

// The maker's own DDNS service.
inline constexpr const char *kDdnsVexamark = "Vexamark";
// The provider DNSPod, by its international and its Chinese domain.
inline constexpr const char *kDdnsDnsPodIntl = "dnspod.com";
inline constexpr const char *kDdnsDnsPodChina = "dnspod.cn";

#define MIGRATION_LOG_INFO(fmt, ...)                                                                                   \
    VLIBC_LOG_INFO_TEXT("%s:%d " fmt, ::migration::internal::kStepModule, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

} // namespace migration::internal
