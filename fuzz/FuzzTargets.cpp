/*
 * Names each fuzz entry once, on the first call, and passes the shared program's shutdown through.
 */
#include "fuzz/FuzzTargets.h"

#include "fuzz/FuzzProgram.h"

const std::vector<FuzzTarget>& fuzzTargets()
{
    static const std::vector<FuzzTarget> targets{
        {"receive_path", &fuzzReceivePath},         {"constants_files", &fuzzConstantsFiles},
        {"relay_settings", &fuzzRelaySettingsFile}, {"archive_day", &fuzzArchiveDay},
        {"start_settings", &fuzzStartSettings},     {"range_rows", &fuzzRangeRows},
    };
    return targets;
}

void shutdownFuzzProgram()
{
    FuzzProgram::shutdown();
}
