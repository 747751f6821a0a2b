#pragma once

#include "app/ProgramWindows.h"
#include "app/Settings.h"
#include "support/FrameRecorder.h"
#include "support/PtyPair.h"
#include "support/ScriptedAnswers.h"

#include <QList>
#include <QPair>
#include <QTemporaryDir>
#include <memory>

class TMainForm;

// Runs the real program in this process: its own working folder and settings file, scripted
// answers to every dialog, and the unit played either in-process (the link's frames recorded,
// the unit's frames handed to the receive path) or on a pseudo-terminal.
class ProgramFixture
{
public:
    ProgramFixture();
    ~ProgramFixture();

    Settings& settings() { return m_settings; }
    // The pseudo-terminal, opened on first use.
    PtyPair& unit();
    ScriptedAnswers& answers() { return m_answers; }
    QString workingFolder() const { return m_folder.path(); }

    // Stores the unit address and creates the windows without a port: the link's frames go to
    // sent(), and sendFromUnit() hands the unit's frames to the receive path as the port would.
    // The start-up check of the port is not run.
    void startWithRecorder(const QString& unitAddress = QStringLiteral("225"));
    // Every frame the program has sent (startWithRecorder only).
    FrameRecorder& sent() { return *m_sent; }
    // The frames sent since the last call, joined as on the line, and forgets them.
    QByteArray takeSent();

    // Stores the pty as the port, the unit address, then creates the windows and waits until
    // the start-up check has opened the port.
    void startOnPty(const QString& unitAddress = QStringLiteral("225"));
    // The same on another line, for example the simulator's link.
    void startOnPort(const QString& port, const QString& unitAddress = QStringLiteral("225"));
    // Creates the windows with whatever the settings hold.
    void start();
    // Starts as a user does, with whatever the folder and the settings hold, and shows the main
    // window. A start that blocks (a FIFO read, a lock wait) or takes longer than limitMs aborts
    // the test program.
    void startAndShowWithin(int limitMs = 5000);

    ProgramWindows& windows() { return *m_windows; }
    TMainForm& mainForm();
    // The tool windows in the order they are created, each with its caption.
    QList<QPair<QWidget*, QString>> toolWindowCaptions();

    // One frame from the unit (address, code, data, LRC): handed to the receive path as the port
    // hands on what it reads, or written on the pty when the program runs on one.
    void sendFromUnit(quint8 address, quint8 code, const QByteArray& data = {});
    void sendBytesFromUnit(const QByteArray& bytes);

    // Plays an answer of the unit and checks the information it brings: shown while the main
    // window (and `tool` when `toolLocked`) could not be used, and both usable again afterwards.
    void checkAnswerMessage(quint8 address, quint8 code, const QByteArray& data, const QString& text,
                            QWidget* tool, bool toolLocked);

private:
    QTemporaryDir m_folder;
    Settings m_settings;
    std::unique_ptr<PtyPair> m_unit;
    ScriptedAnswers m_answers;
    std::unique_ptr<ProgramWindows> m_windows;
    // Goes before the windows whose link it stands on.
    std::unique_ptr<FrameRecorder> m_sent;
};
