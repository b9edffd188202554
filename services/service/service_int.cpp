// The helpers of service_int.h: the switchable check, lists of names and
// the depth-first walk over the requirements.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "service_int.h"
#include "vexa/servicecfg.h"
#include "vlibc/log.h"

namespace services::internal {

bool ServiceIsSwitchable(const char *szService)
{
    if (!szService || strcmp(szService, kSystemService) == 0) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return false;
    }
    return true;
}

int ServiceSwitchableStatus(const char *szService, int *pStatus)
{
    // The name is tested first, so for a refused service the status is not looked up and *pStatus
    // keeps its value.
    return ServiceIsSwitchable(szService) && VLIBServiceStatusGet(szService, pStatus) == 0 ? 0 : -1;
}

vlibc::OwnedList ServiceListNew()
{
    vlibc::OwnedList list(VLIBCSzListAlloc(VLIBC_SZ_LIST_MIN_BYTES));
    if (!list) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
    }
    return list;
}

int ServiceListAdd(VLIBC_SZ_LIST **ppList, const char *szName)
{
    if (VLIBCSzListFind(*ppList, szName) >= 0) {
        return 0;
    }
    return VLIBCSzListPush(ppList, szName) < 0 ? -1 : 0;
}

namespace {

using Names = std::vector<std::string>;

// The requirements of one service: 0 with the names, or -1.
int RequiredOf(const char *szService, Names *pNames)
{
    vlibc::OwnedList list = ServiceListNew();
    if (!list || VLIBServicecfgConfigInfoGet(szService, VEXA_SERVICECFG_REQUIRED, list.ptr()) != 0) {
        return -1;
    }
    // Cleared only once the read has worked, so a failure leaves *pNames as it was.
    pNames->clear();
    for (int i = 0; i < list.get()->count; ++i) {
        pNames->emplace_back(VLIBCSzListGet(list.get(), i));
    }
    return 0;
}

// One walk keeps two records: path_ holds the services being visited, from the start to the
// current one, and the result list holds those that are finished. If a requires b and c, and b
// requires c, the walk goes a, b, c, appends c, then b, and skips c when a comes to it.
class Walk {
public:
    Walk(ServiceWalkDirection direction, VLIBC_SZ_LIST **ppResult) : direction_(direction), result_(ppResult) {}

    // 0 done, -1 failed, kCycle with path_ holding the path into the cycle.
    static constexpr int kCycle = -2;

    int Visit(const std::string &service)
    {
        // Meeting a service that is still on the path closes a cycle. If a requires b, b requires
        // c and c requires b, the path is a, b, c when b comes up again, so it also holds a, which
        // only leads there.
        for (const std::string &on : path_) {
            if (on == service) {
                return kCycle;
            }
        }
        path_.push_back(service);
        Names related;
        if (Related(service, &related) != 0) {
            return -1;
        }
        for (const std::string &name : related) {
            // Names the caller had in the list beforehand count as finished too, and are not
            // walked.
            if (VLIBCSzListFind(*result_, name.c_str()) >= 0) {
                continue;
            }
            if (const int ret = Visit(name)) {
                return ret;
            }
            if (ServiceListAdd(result_, name.c_str()) != 0) {
                return -1;
            }
        }
        // Popped on success alone: the early returns above leave path_ whole, which Path() relies
        // on after a cycle.
        path_.pop_back();
        return 0;
    }

    const Names &Path() const { return path_; }

private:
    int Related(const std::string &service, Names *pNames)
    {
        if (direction_ == ServiceWalkDirection::Required) {
            return RequiredOf(service.c_str(), pNames);
        }
        if (LoadAll() != 0) {
            return -1;
        }
        pNames->clear();
        // Dependents are found by scanning the requirements of every service; the break keeps a
        // candidate that lists the service twice from being added twice.
        for (const auto &[candidate, required] : all_) {
            for (const std::string &name : required) {
                if (name == service) {
                    pNames->push_back(candidate);
                    break;
                }
            }
        }
        return 0;
    }

    // The requirements of every service, read once per walk: the reverse
    // relation needs them all at every step.
    int LoadAll()
    {
        if (loaded_) {
            return 0;
        }
        vlibc::OwnedList services = ServiceListNew();
        if (!services || VLIBServiceEnum(services.ptr()) != 0) {
            return -1;
        }
        for (int i = 0; i < services.get()->count; ++i) {
            const char *name = VLIBCSzListGet(services.get(), i);
            Names required;
            // A single service whose requirements cannot be read fails the whole walk in the
            // Dependents direction.
            if (RequiredOf(name, &required) != 0) {
                return -1;
            }
            all_.emplace_back(name, std::move(required));
        }
        loaded_ = true;
        return 0;
    }

    ServiceWalkDirection direction_;
    VLIBC_SZ_LIST **result_;
    Names path_;
    bool loaded_ = false;
    std::vector<std::pair<std::string, Names>> all_;
};

} // namespace

int ServiceWalk(const char *szService, ServiceWalkDirection direction, VLIBC_SZ_LIST **ppList)
{
    Walk walk(direction, ppList);
    const int ret = walk.Visit(szService);
    // A plain failure returns here with the list as far as it was filled; only a cycle goes on,
    // and kCycle becomes -1 for the caller.
    if (ret != Walk::kCycle) {
        return ret;
    }
    // The caller gets the services that lead into the cycle, to name them.
    VLIBCSzListReset(*ppList);
    for (const std::string &name : walk.Path()) {
        if (VLIBCSzListPush(ppList, name.c_str()) < 0) {
            return -1;
        }
    }
    VLIBC_LOG("service dependency cycle from [%s]", szService);
    VLIBC_ERR(VEXA_ERR_SERVICE_CYCLE);
    return -1;
}

} // namespace services::internal
