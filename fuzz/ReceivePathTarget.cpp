#include "fuzz/FuzzProgram.h"
#include "fuzz/FuzzTargets.h"

#include "app/Maindebugmega.h"
#include "app/ProgramWindows.h"
#include "dialogs/Rsmonitor.h"
#include "link/FrameCodec.h"

#include <QAction>

#include <vector>

namespace {
// Options of byte 1.
constexpr quint8 kRepairCheckDigits = 0x01; // every complete frame gets the LRC that passes
constexpr quint8 kLineMonitorRecording = 0x02;
constexpr quint8 kAutoDetectOff = 0x04;

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Rewrites the two check digits of every frame the assembler will complete, read the way the
// program reads digits, so that the fuzzer reaches the answer handlers with any payload instead
// of guessing a sum. Positions follow the assembler: a 0 byte is dropped, ':' restarts a frame.
void repairCheckDigits(QByteArray& line)
{
    std::vector<qsizetype> frame; // positions in `line` of the frame's characters so far
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        if (c == 0)
            continue;
        if (c == ':')
            frame.clear();
        else if (frame.empty())
            continue;
        frame.push_back(i);
        const size_t n = frame.size();
        if (n < 3 || c != '\n' || line.at(frame[n - 2]) != '\r')
            continue;
        const size_t digits = n - 3; // between ':' and CR LF
        if (digits >= 6 && digits % 2 == 0) {
            quint8 sum = 0;
            for (size_t d = 1; d + 2 < n - 2; d += 2)
                sum = quint8(sum + hexPairValue(line.at(frame[d]), line.at(frame[d + 1])));
            const quint8 lrc = quint8(-sum);
            line[frame[n - 4]] = kHexDigits[lrc >> 4];
            line[frame[n - 3]] = kHexDigits[lrc & 0x0F];
        }
        frame.clear();
    }
}

// Hands the bytes to the line as the port reader does and runs the assembler until every byte
// is taken; a 0 byte ends a pass, so several passes may be needed.
void receive(LineLink& link, const QByteArray& bytes)
{
    emit link.port().bytesRead(bytes);
    ReceivePath& path = link.receive();
    while (path.queuedBytes() > 0) {
        if (!path.assemblerRunning())
            qFatal("fuzz: the assembler stopped with %lld bytes queued", qlonglong(path.queuedBytes()));
        path.drain();
    }
}
} // namespace

int fuzzReceivePath(const uint8_t* data, size_t size)
{
    if (size < 2) // the answers and the options
        return 0;
    QByteArray line;
    FuzzProgram* const program = FuzzProgram::beginInput(data, size, line);
    const quint8 options = quint8(line.front());
    line.remove(0, 1);
    if (options & kRepairCheckDigits)
        repairCheckDigits(line);

    TMainForm& mainForm = program->mainForm();
    mainForm.MMAutoDefineAdrBO->setChecked(!(options & kAutoDetectOff));
    TDataRSForm& lineMonitor = *program->windows().m_dataRS;
    mainForm.link().setMonitorReceiving(options & kLineMonitorRecording);

    receive(mainForm.link(), line);

    mainForm.link().setMonitorReceiving(false);
    lineMonitor.ClearButtonClick();
    program->finishInput();
    return 0;
}
