#include "fuzz/FuzzProgram.h"

#include "app/Maindebugmega.h"
#include "app/ProgramStart.h"
#include "app/ProgramWindows.h"
#include "fuzz/FuzzAnswers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
FuzzProgram* g_program = nullptr;

// A fuzzing process has no QApplication of its own; the replay test has one already.
void ensureApplication()
{
    if (QApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vt2m-fuzz";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives as long as the process
    prepareApplication();
}
} // namespace

FuzzProgram& FuzzProgram::instance()
{
    if (!g_program) {
        ensureApplication();
        g_program = new FuzzProgram;
    }
    return *g_program;
}

void FuzzProgram::shutdown()
{
    delete g_program;
    g_program = nullptr;
}

FuzzProgram::FuzzProgram() : m_settings(m_root.filePath(kConfigFolder + QStringLiteral("/ConfigVT2M.conf")))
{
    if (!m_root.isValid())
        qFatal("fuzz: no temporary folder");
    // Numbers as a Russian user sees them, whatever this machine's locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    m_answerer = std::make_unique<FuzzAnswers>([this](int kind) { return answer(kind); });
    createWindows();
    removeFolderAtExit(m_root.path());
}

void FuzzProgram::removeFolderAtExit(const QString& path)
{
    // A fuzzing run that ends by its time or its count exits without destroying the program, and
    // must not: by then Qt's platform may be gone under the windows. Only the folder goes; a run
    // that ends on a fault aborts and keeps it for a look.
    static std::string folder;
    static const bool registered = std::atexit([] {
                                       std::error_code ignored;
                                       std::filesystem::remove_all(folder, ignored);
                                   }) == 0;
    Q_UNUSED(registered);
    folder = QFile::encodeName(path).toStdString();
}

FuzzProgram::~FuzzProgram()
{
    destroyWindows();
    m_answerer.reset();
}

void FuzzProgram::createWindows()
{
    QDir(m_root.path()).mkpath(kWorkFolder);
    QDir(m_root.path()).mkpath(kConfigFolder);
    m_settings.setCurrCOMM(QStringLiteral("n/a"));
    m_settings.setAdrBO(QStringLiteral("225"));
    m_settings.setMainTableClearTimeOut(QStringLiteral("60"));
    m_windows = std::make_unique<ProgramWindows>(m_settings, workingFolder());
    // No port: the start-up check would open the stored one a second from now.
    mainForm().CheckRSConnectOnStartProg.stop();
}

void FuzzProgram::destroyWindows()
{
    m_windows.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QDir(m_root.filePath(kWorkFolder)).removeRecursively();
    QDir(m_root.filePath(kConfigFolder)).removeRecursively();
}

TMainForm& FuzzProgram::mainForm()
{
    return m_windows->main();
}

int FuzzProgram::answer(int kind)
{
    if (kind != kMessageQuestion)
        return kAnswerOk;
    const bool yes = (m_answers >> (m_questionsAsked++ % 8)) & 1;
    return yes ? kAnswerYes : kAnswerNo;
}

FuzzProgram* FuzzProgram::beginInput(const uint8_t* data, size_t size, QByteArray& rest)
{
    if (size < 1)
        return nullptr;
    FuzzProgram& program = instance();
    program.beginInput(data[0]);
    rest = QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    return &program;
}

void FuzzProgram::beginInput(quint8 answers)
{
    if (m_inputsRun++ == kInputsPerProgram) {
        m_inputsRun = 1;
        destroyWindows();
        createWindows();
    }
    m_answers = answers;
    m_questionsAsked = 0;
    m_folderBeforeInput = QDir::currentPath();
}

void FuzzProgram::finishInput()
{
    // What a handler showed is hidden again, so the next input starts from closed windows.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isVisible())
            window->hide();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The fuzzer finds its corpus and writes what it learns by relative paths.
    if (QDir::currentPath() != m_folderBeforeInput)
        qFatal("fuzz: the process's folder was changed: %s", qPrintable(QDir::currentPath()));
    LineLink& link = mainForm().link();
    if (!link.receive().assemblerRunning() || !link.port().readerRunning())
        qFatal("fuzz: reception was left paused after the input");
    checkNothingBesideTheFolders();
}

void FuzzProgram::checkNothingBesideTheFolders() const
{
    // Every file the program writes belongs in its working folder or its settings file: a dialog
    // answered "Да" must not have made anything beside them.
    const QStringList entries =
        QDir(m_root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry != kWorkFolder && entry != kConfigFolder)
            qFatal("fuzz: written outside the working folder: %s", qPrintable(entry));
    }
}
