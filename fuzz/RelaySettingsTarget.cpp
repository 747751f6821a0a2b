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
constexpr int kLargestScreenPx = 4096;

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("fuzz: cannot write %s", qPrintable(path));
}

// The relay grid's size with no text in it.
GridTexts blankRelayGrid()
{
    const GridTexts design = relayGridTemplate();
    return GridTexts(design.columns(), design.rows(), {});
}

// A grid the file could be read into must come back the same from the file the program writes
// for it. The format keeps no empty cell, so both grids start blank: a header the file empties
// would otherwise come back as the template's.
void checkFileRoundTrip(const QByteArray& content)
{
    GridTexts read = blankRelayGrid();
    if (!applyGridFile(content, read))
        return;
    GridTexts again = blankRelayGrid();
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
    // Whatever the file says, the window fits a large screen.
    if (window.width() > kLargestScreenPx || window.height() > kLargestScreenPx)
        qFatal("fuzz: the relay window is %d x %d pixels", window.width(), window.height());
    window.BtnSignatureClick();
    checkFileRoundTrip(content);

    program->finishInput();
    return 0;
}
