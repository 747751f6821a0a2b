#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The fuzz targets' entry functions. libFuzzer calls one of them per input (fuzz_main.cpp); the
// normal test suite calls them with the fixtures in tests/fixtures/fuzz/<name>/, so both run the
// very same code. An entry returns normally for every input; a fault it finds aborts the process
// with a message, the way a sanitizer does.
using FuzzEntry = int (*)(const uint8_t* data, size_t size);

struct FuzzTarget
{
    const char* name; // also the fixture folder's name
    FuzzEntry entry;
};

// Bytes from the unit's line into the real program's windows, created once per process.
//   byte 0: the answers to the questions this input brings: bit i (i mod 8) set answers the i-th
//           question "Да", clear "Нет"; messages are acknowledged.
//   byte 1: options, see ReceivePathTarget.cpp.
//   the rest: the bytes as the port delivers them.
int fuzzReceivePath(const uint8_t* data, size_t size);

// One file's content through every constants-file reader: the connection table (also as read
// quietly at start), the unit constants, the channel set-points and the sensor constants.
int fuzzConstantsFiles(const uint8_t* data, size_t size);

// RelaySettings.tbl as the relay window loads it. byte 0: answers as above; the rest: the file.
int fuzzRelaySettingsFile(const uint8_t* data, size_t size);

// An archive day file as the program loads it into a channel table at start.
int fuzzArchiveDay(const uint8_t* data, size_t size);

// An archive day file as a range of days reads it: each quick row reader this processor runs
// must fill the buckets as the general way alone does. byte 0: the piece size, (byte + 1) * 64;
// the rest: the file.
int fuzzRangeRows(const uint8_t* data, size_t size);

// The three stored settings as the main window applies them at start: byte 0 answers as above,
// then MainTableClearTimeOut, CurrCOMM and AdrBO in UTF-8, separated by NUL bytes (a stored
// string cannot hold one). A value the input does not reach is missing from the store.
int fuzzStartSettings(const uint8_t* data, size_t size);

const std::vector<FuzzTarget>& fuzzTargets();

// Destroys the in-process program the window targets made, while the application object still
// exists. The replay test calls it at its end; a fuzzing process simply exits.
void shutdownFuzzProgram();
