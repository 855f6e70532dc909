#pragma once

#include <cstdint>

// How far around the show's time its media is made ready, one window for pictures, movies and
// sound: items starting within kPrepareAheadUs are prepared ahead (read, decoded, uploaded);
// items that ended longer than kKeepBehindUs ago are let go of.
inline constexpr int64_t kPrepareAheadUs = 2'000'000;
inline constexpr int64_t kKeepBehindUs = 500'000;
