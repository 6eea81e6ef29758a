// A stand-in for Carbon.framework's executable: the two debug printers, counting their calls.
extern "C" {
__attribute__((visibility("default"))) long gFakeCarbonControlCalls = 0;
__attribute__((visibility("default"))) long gFakeCarbonHierarchyCalls = 0;
__attribute__((visibility("default"))) void DebugPrintControl(void*) { ++gFakeCarbonControlCalls; }
__attribute__((visibility("default"))) void DebugPrintControlHierarchy(void*) { ++gFakeCarbonHierarchyCalls; }
}
