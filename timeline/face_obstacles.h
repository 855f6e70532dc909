#pragma once

#include "project/face_data.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace timeline {

class CItemSelection;

// A span of the time axis an item covers: [start, end).
struct Span {
    int64_t start = 0;
    int64_t end = 0;
};

// Whether an item placed on [start, start + length) meets another item, as the placement check
// counts it: it would run into the other item, lie inside it, or start inside it and run past
// its end.
bool RunsInto(const Span& other, int64_t start, int64_t length);
bool LiesInside(const Span& other, int64_t start, int64_t length);
bool RunsPast(const Span& other, int64_t start, int64_t length);
bool Meets(const Span& other, int64_t start, int64_t length);

// What items placed on one face must not meet: the face's items that stay there (every one, or
// those not `moving`) and the items placed there already. Both are kept by start with the longest
// span, so that finding what a span meets looks only at the items near it: placing thousands of
// items grows with their number, not with its square.
class CFaceObstacles {
public:
    CFaceObstacles(const tagTL_FACE_DATA& face, const CItemSelection* moving);

    // The start from which an item of `length` may lie, asked at `start`: the first item by start
    // that it meets decides. Running into it or lying inside it gives none; starting inside it and
    // running past its end moves the item to that end, when `snap` is on and the end lies before
    // the project's end, and the check is made again there.
    std::optional<int64_t> Place(int64_t start, int64_t length, bool snap, int64_t projectLength) const;
    void AddPlanned(int64_t start, int64_t end);

private:
    std::optional<Span> FirstMet(int64_t start, int64_t length) const;

    std::vector<Span> m_staying;
    int64_t m_longestStaying = 0;
    std::map<int64_t, int64_t> m_planned;
    int64_t m_longestPlanned = 0;
};

} // namespace timeline
