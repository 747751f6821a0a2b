/*
 * Opens a pseudo-terminal pair: the slave is set raw and its path handed to the program, while the
 * test uses the master without blocking. Reads and writes poll in short waits that keep the Qt
 * event loop running. Closing either end sets its descriptor to -1, which turns later reads and
 * writes into no-ops.
 */
#include "support/PtyPair.h"

#include <QElapsedTimer>
#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    char name[256] = {};
    // On failure both descriptors stay -1, so isValid() is false and slavePath() is empty.
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    // Raw from the start: no echo and no CR/LF translation before the program opens its end.
    termios tio{};
    tcgetattr(m_slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(m_slave, TCSANOW, &tio);
    // A non-blocking master lets the read loops drain what is waiting and return at once.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slavePath = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair()
{
    closeMaster();
    closeSlave();
}

void PtyPair::write(const QByteArray& bytes)
{
    qsizetype done = 0;
    QElapsedTimer clock;
    clock.start();
    // Retries partial or refused writes, waiting 1 ms with events processed, until every byte is
    // out, 5 s pass or the master is closed.
    while (m_master >= 0 && done < bytes.size() && clock.elapsed() < 5000) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else
            QTest::qWait(1);
    }
}

namespace {
struct SpeedCode
{
    int baud;
    speed_t code;
};
constexpr SpeedCode kSpeedCodes[] = {
    {1200, B1200}, {2400, B2400}, {4800, B4800}, {9600, B9600}, {19200, B19200}};
} // namespace

void PtyPair::setBaudRate(int baud)
{
    // The master's terminal settings are the slave's: the program sees the change.
    termios tio{};
    if (m_master < 0 || tcgetattr(m_master, &tio) != 0)
        return;
    for (const SpeedCode& speed : kSpeedCodes) {
        // A rate missing from the table, such as 115200, leaves the settings unchanged.
        if (speed.baud == baud) {
            cfsetispeed(&tio, speed.code);
            cfsetospeed(&tio, speed.code);
            tcsetattr(m_master, TCSANOW, &tio);
        }
    }
}

int PtyPair::baudRate() const
{
    termios tio{};
    if (m_master < 0 || tcgetattr(m_master, &tio) != 0)
        return 0;
    for (const SpeedCode& speed : kSpeedCodes) {
        if (cfgetospeed(&tio) == speed.code)
            return speed.baud;
    }
    // 0 also stands for a closed master or a speed outside the table.
    return 0;
}

QByteArray PtyPair::read(int timeoutMs)
{
    QByteArray out = m_pending;
    m_pending.clear();
    QElapsedTimer clock;
    clock.start();
    char buffer[4096];
    // Waits at least once, then polls every 5 ms until some bytes arrive or timeoutMs passes.
    do {
        QTest::qWait(5);
        ssize_t n;
        while (m_master >= 0 && (n = ::read(m_master, buffer, sizeof buffer)) > 0)
            out.append(buffer, n);
    } while (out.isEmpty() && clock.elapsed() < timeoutMs);
    return out;
}

QByteArray PtyPair::readFrames(int count, int timeoutMs)
{
    QByteArray out = m_pending;
    m_pending.clear();
    QElapsedTimer clock;
    clock.start();
    char buffer[4096];
    // Counts CR LF pairs in everything read, so one burst can return more than count frames, and
    // fewer come back when time runs out.
    while (out.count("\r\n") < count && clock.elapsed() < timeoutMs) {
        QTest::qWait(5);
        ssize_t n;
        while (m_master >= 0 && (n = ::read(m_master, buffer, sizeof buffer)) > 0)
            out.append(buffer, n);
    }
    return out;
}

void PtyPair::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

void PtyPair::closeSlave()
{
    if (m_slave >= 0)
        ::close(m_slave);
    m_slave = -1;
}
