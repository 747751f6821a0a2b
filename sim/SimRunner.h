#pragma once

#include "sim/FaultInjector.h"
#include "sim/LineEndpoint.h"
#include "sim/RecordTally.h"
#include "sim/SimulatedUnit.h"
#include "sim/UnitLine.h"

#include <QElapsedTimer>
#include <QTimer>
#include <deque>
#include <functional>

namespace sim {

// Runs a simulated unit on a line: answers what arrives, sends its records every period,
// and passes everything it sends through the fault injector.
class SimRunner : public QObject
{
    Q_OBJECT
public:
    using Log = std::function<void(const QString&)>;

    SimRunner(SimulatedUnit& unit, LineEndpoint& line, FaultInjector& faults, int periodMs,
              QObject* parent = nullptr);

    // `exchanges` gets every frame in and out (verbose mode); `notices` gets the few things
    // a user should always see.
    void setLogs(Log exchanges, Log notices);
    // Keeps the tally of records in `path`, rewritten after every round and when sending ends.
    void setCountLog(const QString& path) { m_countLogPath = path; }
    // Unasked records stop after this long (0: never); requests are still answered.
    void setSendFor(int milliseconds) { m_sendForMs = milliseconds; }
    // A unit that only answers requests to its own address on the same line.
    void addUnit(SimulatedUnit& unit) { m_unitLine.addUnit(unit); }
    void start();
    // Writes the count log one last time.
    void finish();

    const RecordTally& tally() const { return m_tally; }

private:
    void onReceived(const QByteArray& bytes);
    void sendRound();
    void send(const Reply& reply);
    void writeDue();
    void logExchange(const QString& text) const;
    void writeCountLog() const;

    SimulatedUnit& m_unit;
    LineEndpoint& m_line;
    FaultInjector& m_faults;
    UnitLine m_unitLine{m_unit};
    QTimer m_roundTimer;
    QTimer m_pieceTimer;
    std::deque<Piece> m_queue;
    RecordTally m_tally;
    QString m_countLogPath;
    int m_sendForMs = 0;
    QElapsedTimer m_sending;
    Log m_exchanges;
    Log m_notices;
};

} // namespace sim
