// One libFuzzer program per target: VT2M_FUZZ_ENTRY names the entry function it drives.
#include "fuzz/FuzzTargets.h"

#include <QString>

#include <cstdio>

namespace {
// Qt's notices about the headless platform would flood the fuzzer's output; a fatal message is
// shown, and Qt ends the run after it.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(quietMessages);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return VT2M_FUZZ_ENTRY(data, size);
}
