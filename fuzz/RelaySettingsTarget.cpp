#include "fuzz/FuzzProgram.h"
#include "fuzz/FuzzTargets.h"

#include "app/ProgramWindows.h"
#include "unitconfig/ConstantsStore.h"
#include "unitconfig/GridTextFile.h"
#include "unitconfig/RelayBlock.h"
#include "unitconfig/Relaysettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("fuzz: cannot write %s", qPrintable(path));
}

// A grid the file could be read into must come back the same from the file the program writes
// for it.
void checkFileRoundTrip(const QByteArray& content)
{
    GridTexts read = relayGridTemplate();
    if (!applyGridFile(content, read))
        return;
    GridTexts again = relayGridTemplate();
    if (!applyGridFile(gridFileContent(read), again) || !(again == read))
        qFatal("fuzz: RelaySettings.tbl does not read back as written");
}
} // namespace

int fuzzRelaySettingsFile(const uint8_t* data, size_t size)
{
    QByteArray content;
    FuzzProgram* const program = FuzzProgram::beginInput(data, size, content);
    if (!program)
        return 0;

    const QString path =
        constantsFilePath(program->workingFolder(), kUnitConstantsFolder, kRelaySettingsFile);
    QDir().mkpath(QFileInfo(path).path());
    writeFile(path, content);

    // The menu item opens the window and loads the file; then what its buttons compute from the
    // grid it shows.
    TRelaySettingsForm& window = *program->windows().m_relaySettings;
    window.PrepareAndShow();
    QCoreApplication::processEvents();
    window.BtnSignatureClick();
    checkFileRoundTrip(content);

    program->finishInput();
    return 0;
}
