// The quick and the extended SMART test logs are named after the disks'
// serial numbers.
#include "vexa/migration.h"
#include "vexa/migration_service.h"

int UpdateSmartLogSerial(void)
{
    ConvertSmartLog("/var/log/smart_quick_log");
    ConvertSmartLog("/var/log/smart_extend_log");
    return 0;
}
