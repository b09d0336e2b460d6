// The one source of the host libraries that modules only name in their
// version requirement list: svc_media, svc_mediacall and svc_transfer.
#include "hostapp/services/support/support.h"
#include "hostapi/export_guard.h"
#include "hostapi/host_api.h"

OA_EXPORT const char* OA_STDCALL 外部接口_取库版本() { return kHostLibraryVersion; }
OA_CHECK_EXPORT(外部接口_取库版本);
