// One libFuzzer program per target: VT2M_FUZZ_ENTRY names the entry function it drives.
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return VT2M_FUZZ_ENTRY(data, size);
}
