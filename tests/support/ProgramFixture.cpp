/*
 * Drives the real program's windows inside the test process, with the settings file in the
 * fixture's temporary folder. A start method stores the unit address and the table time-out, then
 * creates ProgramWindows. It either attaches a FrameRecorder to the link or points the program at
 * a pseudo-terminal or another line. Frames from the unit then arrive through the port's bytesRead
 * signal when recording, or through the pty otherwise.
 */
#include "support/ProgramFixture.h"

#include "app/Maindebugmega.h"
#include "dialogs/Rsmonitor.h"
#include "link/Adrbo.h"
#include "link/Changeadrbo.h"
#include "link/Commportset.h"
#include "link/FrameCodec.h"
#include "sensorconfig/Writereadsensorconst.h"
#include "support/ApplicationRun.h"
#include "unitconfig/Constbo.h"
#include "unitconfig/Relaysettings.h"
#include "unitconfig/Setdatetime.h"
#include "unitconfig/Setregimebo.h"

#include <QDir>
#include <QLabel>
#include <QTest>

ProgramFixture::ProgramFixture() : m_settings(m_folder.filePath(QStringLiteral("ConfigVT2M.conf"))) {}

ProgramFixture::~ProgramFixture()
{
    // The recorder goes first, since it is attached to the link the windows own.
    m_sent.reset();
    m_windows.reset();
}

PtyPair& ProgramFixture::unit()
{
    if (!m_unit)
        m_unit = std::make_unique<PtyPair>();
    return *m_unit;
}

void ProgramFixture::start()
{
    m_windows = std::make_unique<ProgramWindows>(m_settings, workingFolder());
}

void ProgramFixture::startAndShowWithin(int limitMs)
{
    // The watchdog is set before the windows are created and covers creation, show and exposure
    // until it goes out of scope.
    const Watchdog guard(limitMs, "The main window did not appear: the program's start blocks");
    start();
    mainForm().show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainForm()));
}

void ProgramFixture::startWithRecorder(const QString& unitAddress)
{
    m_settings.setAdrBO(unitAddress);
    m_settings.setMainTableClearTimeOut(QStringLiteral("60"));
    start();
    // No port: the check would ask for one a second from now.
    mainForm().CheckRSConnectOnStartProg.stop();
    // Created after start(), because it needs the main window's link.
    m_sent = std::make_unique<FrameRecorder>(mainForm().link());
}

QByteArray ProgramFixture::takeSent()
{
    // Valid only after startWithRecorder(), which creates m_sent.
    const QByteArray frames = m_sent->joined();
    m_sent->clear();
    return frames;
}

void ProgramFixture::startOnPty(const QString& unitAddress)
{
    startOnPort(unit().slavePath(), unitAddress);
}

void ProgramFixture::startOnPort(const QString& port, const QString& unitAddress)
{
    m_settings.setCurrCOMM(port);
    m_settings.setAdrBO(unitAddress);
    m_settings.setMainTableClearTimeOut(QStringLiteral("60"));
    start();
    QTRY_COMPARE_WITH_TIMEOUT(mainForm().link().port().isOpen(), true, 5000);
}

TMainForm& ProgramFixture::mainForm()
{
    // Valid only after a start method has created the windows.
    return m_windows->main();
}

QList<QPair<QWidget*, QString>> ProgramFixture::toolWindowCaptions()
{
    ProgramWindows& w = *m_windows;
    return {{w.m_setDateTime.get(), QStringLiteral("Настройка даты и времени")},
            {w.m_sensorConst.get(), QStringLiteral("Константы датчиков")},
            {w.m_constBO.get(), QStringLiteral("Константы блока обработки")},
            {w.m_setAdrBO.get(), QStringLiteral("Адрес БО")},
            {w.m_commPort.get(), QStringLiteral("Терминал")},
            {w.m_dataRS.get(), QStringLiteral("Данные на линии RS")},
            {w.m_setRegimeBO.get(), QStringLiteral("Значение")},
            {w.m_changeAdrBO.get(), QStringLiteral("Смена адреса БО")},
            {w.m_relaySettings.get(), QStringLiteral("Настройка РЕЛЕ")}};
}

void ProgramFixture::sendFromUnit(quint8 address, quint8 code, const QByteArray& data)
{
    sendBytesFromUnit(encodeFrame(address, code, data));
}

void ProgramFixture::sendBytesFromUnit(const QByteArray& bytes)
{
    // With a recorder there is no real port, so the bytes are emitted as though the port had read
    // them; otherwise they go onto the pty, which is created here if needed.
    if (m_sent)
        emit mainForm().link().port().bytesRead(bytes);
    else
        unit().write(bytes);
}

void ProgramFixture::checkAnswerMessage(quint8 address, quint8 code, const QByteArray& data,
                                        const QString& text, QWidget* tool, bool toolLocked)
{
    LocksSeen locks;
    // The answerer that watchLocks installs notes whether each window was disabled at the moment
    // the message was answered.
    m_answers.watchLocks(locks, &mainForm(), tool);
    sendFromUnit(address, code, data);
    QTRY_VERIFY(m_answers.wasShown(text));
    QCOMPARE(m_answers.shown().last().kind, int(kMessageInformation));
    QVERIFY(locks.mainWindow);
    QCOMPARE(locks.tool, toolLocked);
    // After the answer both windows must be enabled again. QVERIFY and QCOMPARE return from this
    // function at the first failure.
    QVERIFY(tool->isEnabled() && mainForm().isEnabled());
}
