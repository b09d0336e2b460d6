// svc_transfer.dll as an older host release ships it: one version below what
// the module requires, for the refused version check.
extern "C" __attribute__((visibility("default"))) const char* 外部接口_取库版本() { return "2.0.00.06.1126"; }
