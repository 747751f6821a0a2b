#pragma once

#include "sim/FaultInjector.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace sim {

struct SimOptions
{
    QString linkPath; // pseudo-terminal mode: symbolic link to its slave (may be empty)
    QString portName; // serial mode: the port to open instead of a pseudo-terminal
    quint8 address = 225;
    int periodMs = 2000;               // between two rounds of unasked records
    std::vector<int> noSignalChannels; // channel indexes 0..7
    FaultRates faults;
    std::optional<quint32> seed;
    bool verbose = false;
    bool passive = false;                // start with active mode off
    QString countLogPath;                // where to keep the tally of records sent (may be empty)
    int sendForMs = 0;                   // unasked records stop after this long; 0 never
    std::vector<quint8> unansweredCodes; // requests heard and never answered
    std::vector<quint8> moreUnits;       // addresses of further units that only answer requests
};

struct OptionsResult
{
    SimOptions options;
    bool helpRequested = false;
    QString error; // set when the command line cannot be used
};

// `arguments` includes the program name, as QCoreApplication::arguments() gives it.
OptionsResult parseOptions(const QStringList& arguments);
QString helpText();

} // namespace sim
