/*
 * Finds where an item may lie on one face without meeting other items. The constructor collects
 * the face's staying items, leaving out those in the moving selection, and sorts them by start
 * while tracking their longest length. AddPlanned adds the spans placed during the same run. Place
 * asks FirstMet for the earliest span the item meets, then accepts the start, refuses it, or snaps
 * past that span and asks again.
 */
#include "timeline/face_obstacles.h"

#include "timeline/face_list.h"
#include "timeline/item_selection.h"

#include <algorithm>

namespace timeline {

namespace {

bool ByStart(const Span& a, const Span& b)
{
    return a.start < b.start;
}

} // namespace

bool RunsInto(const Span& other, int64_t start, int64_t length)
{
    return (start <= other.start && start + length >= other.end)
        || (start < other.start && other.start < start + length);
}

bool LiesInside(const Span& other, int64_t start, int64_t length)
{
    return other.start <= start && start + length <= other.end;
}

bool RunsPast(const Span& other, int64_t start, int64_t length)
{
    // Starts inside the other and ends beyond it: for other [10,20), start 15 with length 10 ends
    // at 25.
    return other.start <= start && start < other.end && other.end < start + length;
}

bool Meets(const Span& other, int64_t start, int64_t length)
{
    return RunsInto(other, start, length) || LiesInside(other, start, length)
        || RunsPast(other, start, length);
}

CFaceObstacles::CFaceObstacles(const tagTL_FACE_DATA& face, const CItemSelection* moving)
{
    m_staying.reserve(face.Items.size());
    for (const tagTL_FACE_ITEM_DATA& item : face.Items) {
        if (moving && moving->Contains(item.FaceNo, item.Start))
            continue;
        m_staying.push_back({ item.Start, ItemEnd(item) });
        m_longestStaying = std::max(m_longestStaying, ItemEnd(item) - item.Start);
    }
    // Items are kept in start order; a face read unsorted is sorted here.
    if (!std::is_sorted(m_staying.begin(), m_staying.end(), ByStart))
        std::sort(m_staying.begin(), m_staying.end(), ByStart);
}

std::optional<int64_t> CFaceObstacles::Place(
    int64_t start, int64_t length, bool snap, int64_t projectLength) const
{
    for (;;) {
        const std::optional<Span> met = FirstMet(start, length);
        if (!met)
            return start;
        // An item starting at the other's start and longer than it also counts as running into it,
        // so it is refused, not snapped.
        if (!RunsPast(*met, start, length) || RunsInto(*met, start, length)
            || LiesInside(*met, start, length))
            return std::nullopt;
        if (!snap || met->end >= projectLength)
            return std::nullopt;
        // met->end lies past start, so each pass moves right until the project's end stops it:
        // meeting [10,20) from 15 retries at 20.
        start = met->end;
    }
}

void CFaceObstacles::AddPlanned(int64_t start, int64_t end)
{
    // A span whose start is already a key is not stored again.
    m_planned.emplace(start, end);
    m_longestPlanned = std::max(m_longestPlanned, end - start);
}

std::optional<Span> CFaceObstacles::FirstMet(int64_t start, int64_t length) const
{
    // Only an item starting from (start - its longest) up to the span's end can meet it.
    std::optional<Span> first;
    // A span starting before start minus the longest length ends before start, so it cannot meet
    // the item: with longest 30 and start 100, the scan begins at starts of 70.
    const auto from
        = std::lower_bound(m_staying.begin(), m_staying.end(), Span { start - m_longestStaying, 0 }, ByStart);
    for (auto it = from; it != m_staying.end() && it->start <= start + length; ++it) {
        if (Meets(*it, start, length)) {
            first = *it;
            break;
        }
    }
    for (auto it = m_planned.lower_bound(start - m_longestPlanned);
         it != m_planned.end() && it->first <= start + length; ++it) {
        const Span planned { it->first, it->second };
        if (Meets(planned, start, length)) {
            if (!first || planned.start < first->start)
                first = planned;
            break;
        }
    }
    return first;
}

} // namespace timeline
