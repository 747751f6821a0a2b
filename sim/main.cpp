// vt2m-sim: one processing unit on a pseudo-terminal or a serial port.
#include "sim/FaultInjector.h"
#include "sim/PtyEndpoint.h"
#include "sim/SerialEndpoint.h"
#include "sim/SignalWatcher.h"
#include "sim/SimOptions.h"
#include "sim/SimRunner.h"
#include "sim/SimulatedUnit.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

namespace {
// Each line is flushed at once, so a program reading the pipe sees the ready line and the logs as
// they happen.
void printLine(FILE* stream, const QString& text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stream);
    std::fflush(stream);
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vt2m-sim"));

    const sim::OptionsResult parsed = sim::parseOptions(QCoreApplication::arguments());
    if (parsed.helpRequested) {
        printLine(stdout, sim::helpText());
        return 0;
    }
    // Exit codes: 0 after help, 2 for an unusable command line, 1 when the line cannot be opened
    // or fails later, else the event loop's code.
    if (!parsed.error.isEmpty()) {
        printLine(stderr, QStringLiteral("vt2m-sim: %1 (see --help)").arg(parsed.error));
        return 2;
    }
    const sim::SimOptions& options = parsed.options;

    // Signals are caught before the link exists, so a stop during start-up still removes it.
    sim::SignalWatcher stopSignals;
    QObject::connect(&stopSignals, &sim::SignalWatcher::stopRequested, &app,
                     [](int) { QCoreApplication::quit(); });

    // value_or evaluates its argument first, so a system random number is drawn even when a seed
    // is given; it is used only without one.
    const quint32 seed = options.seed.value_or(QRandomGenerator::system()->generate());
    sim::SimulatedUnit unit(seed);
    unit.state().setAddress(options.address);
    unit.state().setActiveMode(!options.passive);
    for (int channel : options.noSignalChannels)
        unit.setNoSignal(channel, true);
    const std::set<quint8> unanswered(options.unansweredCodes.begin(), options.unansweredCodes.end());
    unit.setUnanswered(unanswered);
    std::vector<std::unique_ptr<sim::SimulatedUnit>> moreUnits;
    for (quint8 address : options.moreUnits) {
        // Each further unit takes its seed from its address, keeps active mode off so it only
        // answers requests, and leaves the same codes unanswered.
        moreUnits.push_back(std::make_unique<sim::SimulatedUnit>(seed + address));
        moreUnits.back()->state().setAddress(address);
        moreUnits.back()->state().setActiveMode(false);
        moreUnits.back()->setUnanswered(unanswered);
    }
    // The faults get their own sequence, so switching them on does not change the readings.
    sim::FaultInjector faults(options.faults, seed + 1);

    std::unique_ptr<sim::LineEndpoint> line;
    QString error;
    // A port name takes precedence over the link path; otherwise a pseudo-terminal is opened,
    // whose link path may be empty.
    if (!options.portName.isEmpty()) {
        auto serial = std::make_unique<sim::SerialEndpoint>();
        if (!serial->open(options.portName, &error)) {
            printLine(stderr, QStringLiteral("vt2m-sim: ") + error);
            return 1;
        }
        line = std::move(serial);
    } else {
        auto pty = std::make_unique<sim::PtyEndpoint>();
        if (!pty->open(options.linkPath, &error)) {
            printLine(stderr, QStringLiteral("vt2m-sim: ") + error);
            return 1;
        }
        line = std::move(pty);
    }

    int exitCode = 0;
    // exitCode is captured by reference; the handler can only run inside app.exec(), while
    // exitCode is alive.
    QObject::connect(line.get(), &sim::LineEndpoint::failed, &app, [&exitCode](const QString& reason) {
        printLine(stderr, QStringLiteral("vt2m-sim: ") + reason);
        exitCode = 1;
        QCoreApplication::quit();
    });

    sim::SimRunner runner(unit, *line, faults, options.periodMs);
    // Without verbose the exchanges log is an empty function, which SimRunner checks before
    // logging; notices are always printed with the program prefix.
    runner.setLogs(options.verbose ? sim::SimRunner::Log([](const QString& text) { printLine(stderr, text); })
                                   : sim::SimRunner::Log(),
                   [](const QString& text) { printLine(stderr, QStringLiteral("vt2m-sim: ") + text); });
    runner.setCountLog(options.countLogPath);
    runner.setSendFor(options.sendForMs);
    for (const auto& more : moreUnits)
        runner.addUnit(*more);
    runner.start();

    // Printing the seed lets the same readings be produced again by giving that seed.
    if (options.verbose)
        printLine(stderr, QStringLiteral("vt2m-sim: seed %1").arg(seed));
    printLine(stdout,
              QStringLiteral("vt2m-sim: unit %1 ready on %2").arg(options.address).arg(line->description()));

    const int loopCode = app.exec();
    // The final tally is written after the loop ends and before the endpoint is destroyed.
    runner.finish();
    line.reset(); // removes the link
    return exitCode != 0 ? exitCode : loopCode;
}
