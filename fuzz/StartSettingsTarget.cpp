#include "fuzz/FuzzProgram.h"
#include "fuzz/FuzzTargets.h"

#include "app/Maindebugmega.h"
#include "link/FrameCodec.h"
#include "link/IntegerText.h"
#include "link/PortNames.h"

#include <QDir>
#include <QFileInfo>

namespace {
const char* const kValueNames[] = {Settings::kMainTableClearTimeOut, Settings::kCurrCOMM, Settings::kAdrBO};
// A code no window owns: of such a frame only its address is looked at.
constexpr quint8 kUnownedCode = 74;

// A name that leads to a device or file of this machine is not opened: a fuzzer must not set a
// real serial port to 9600 baud. It becomes a missing path in the working folder instead, so the
// program takes the path it takes on a machine without that device, and the run repeats on any
// machine.
QString portNameSafeToOpen(const QString& name, const QString& workingFolder)
{
    const QFileInfo device(QDir(workingFolder), portDevicePath(name));
    if (!device.exists() || device.absoluteFilePath().startsWith(workingFolder + QLatin1Char('/')))
        return name;
    return QDir(workingFolder).filePath(QStringLiteral("no-such-port"));
}
} // namespace

int fuzzStartSettings(const uint8_t* data, size_t size)
{
    QByteArray stored;
    FuzzProgram* const program = FuzzProgram::beginInput(data, size, stored);
    if (!program)
        return 0;
    const QList<QByteArray> values = stored.split('\0');
    for (int i = 0; i < 3; ++i) {
        QString value = i < values.size() ? QString::fromUtf8(values.at(i)) : QString();
        if (kValueNames[i] == Settings::kCurrCOMM)
            value = portNameSafeToOpen(value, program->workingFolder());
        program->settings().write(kValueNames[i], value);
    }

    // The main window's start with these values, the port check a second later, and then their
    // later uses: a request takes its address from the status bar, and a frame from another unit
    // is compared with it.
    TMainForm& mainForm = program->mainForm();
    mainForm.applyStoredSettings();
    // Whatever was stored, a time-out is in force and stored back as a whole number.
    if (!parseInteger(program->settings().mainTableClearTimeOut()) || mainForm.noDataTimeoutMs() < 0)
        qFatal("fuzz: no-data time-out %d ms in force, \"%s\" stored", mainForm.noDataTimeoutMs(),
               qPrintable(program->settings().mainTableClearTimeOut()));
    mainForm.CheckRSConnectOnStartProgTimer();
    mainForm.MMBOInfoClick();
    mainForm.link().port().close();
    emit mainForm.link().port().bytesRead(encodeFrame(0xE1, kUnownedCode, {}));
    mainForm.link().receive().drain();

    program->finishInput();
    return 0;
}
