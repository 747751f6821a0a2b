#pragma once

#include "app/Settings.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

class FuzzAnswers;
class ProgramWindows;
class TMainForm;

// The real program's eleven windows in this process, headless (offscreen platform), with no port:
// the working folder and the settings file lie in a private temporary folder, and every dialog is
// answered from the input. Created once per process and reused by every input; the channel
// tables and the archive only ever grow, so the windows are made anew, on an emptied folder,
// after kInputsPerProgram inputs.
class FuzzProgram
{
public:
    static constexpr int kInputsPerProgram = 2000;

    static FuzzProgram& instance();
    static void shutdown();

    // Starts an input whose first byte holds the answers: bit i (i mod 8) answers the i-th
    // question "Да". `rest` gets the bytes after it. Nothing is started for an empty input.
    static FuzzProgram* beginInput(const uint8_t* data, size_t size, QByteArray& rest);
    // Ends it: hides what the input showed and checks what must hold after every input. A broken
    // rule aborts with a message, as a sanitizer does.
    void finishInput();

    ProgramWindows& windows() { return *m_windows; }
    TMainForm& mainForm();
    Settings& settings() { return m_settings; }
    QString workingFolder() const { return m_root.filePath(kWorkFolder); }

private:
    static inline const QString kWorkFolder = QStringLiteral("work");
    static inline const QString kConfigFolder = QStringLiteral("config");

    FuzzProgram();
    ~FuzzProgram();
    void createWindows();
    void destroyWindows();
    void beginInput(quint8 answers);
    void checkNothingBesideTheFolders() const;
    static void removeFolderAtExit(const QString& path);
    int answer(int kind);

    QString m_folderBeforeInput;
    QTemporaryDir m_root;
    Settings m_settings;
    std::unique_ptr<FuzzAnswers> m_answerer;
    std::unique_ptr<ProgramWindows> m_windows;
    quint8 m_answers = 0;
    int m_questionsAsked = 0;
    int m_inputsRun = 0;
};
