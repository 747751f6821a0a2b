#pragma once

// The unit's measurement channels, one sensor each: the records, the connection table, the
// relay conditions and the tables and panels all count this many.
constexpr int kChannelCount = 8;
