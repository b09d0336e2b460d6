// A host library that modules only name in their version requirement list.
#include "hostapp/services/support/support.h"

OA_EXPORT const char* OA_STDCALL 外部接口_取库版本() { return kHostLibraryVersion; }
