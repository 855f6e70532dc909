/*
 * Keeps the selected records in a vector in insertion order, with a hash from the packed
 * face-number/start key to each record's position. Every change keeps the two in step: an erasure
 * shifts later records, so Reindex rewrites their positions. The revision grows only when the
 * records actually change.
 */
#include "timeline/item_selection.h"

#include "core/long_work.h"

#include <utility>

namespace timeline {

const tagTL_FACE_ITEM_DATA* CItemSelection::Find(int32_t faceNo, int32_t start) const
{
    const auto found = m_index.constFind(Key(faceNo, start));
    // The pointer is into the vector, so a later Add, Remove, RemoveAll, Take or Clear can leave
    // it dangling.
    return found == m_index.cend() ? nullptr : &m_items[found.value()];
}

bool CItemSelection::Add(const tagTL_FACE_ITEM_DATA& item)
{
    const quint64 key = Key(item.FaceNo, item.Start);
    if (m_index.contains(key))
        return false;
    m_index.insert(key, m_items.size());
    m_items.push_back(item);
    ++m_revision;
    return true;
}

bool CItemSelection::Remove(int32_t faceNo, int32_t start)
{
    const auto found = m_index.find(Key(faceNo, start));
    if (found == m_index.end())
        return false;
    const size_t position = found.value();
    m_index.erase(found);
    m_items.erase(m_items.begin() + std::ptrdiff_t(position));
    // Erasing shifts later records down one place: removing B from [A, B, C] moves C to position
    // 1, and Reindex writes that back.
    Reindex(position);
    ++m_revision;
    return true;
}

void CItemSelection::RemoveAll(const QSet<quint64>& keys)
{
    if (keys.isEmpty())
        return;
    if (qsizetype(m_items.size()) == keys.size()) {
        Clear();
        return;
    }
    if (std::erase_if(m_items,
            [&keys](const tagTL_FACE_ITEM_DATA& item) { return keys.contains(Key(item.FaceNo, item.Start)); })
        == 0)
        return;
    // Any number of records may have shifted, so the index is rebuilt from scratch.
    m_index.clear();
    Reindex(0);
    ++m_revision;
}

bool CItemSelection::Replace(int32_t faceNo, int32_t start, const tagTL_FACE_ITEM_DATA& item)
{
    const quint64 oldKey = Key(faceNo, start);
    const auto found = m_index.constFind(oldKey);
    if (found == m_index.cend())
        return false;
    const size_t position = found.value();
    const quint64 newKey = Key(item.FaceNo, item.Start);
    if (newKey != oldKey) {
        if (m_index.contains(newKey))
            return Remove(faceNo, start);
        m_index.remove(oldKey);
        m_index.insert(newKey, position);
    } else if (m_items[position] == item) {
        // An identical record changes nothing, so the revision stays.
        return true;
    }
    m_items[position] = item;
    ++m_revision;
    return true;
}

void CItemSelection::Reserve(size_t count)
{
    m_items.reserve(count);
    m_index.reserve(qsizetype(count));
}

CItemSelection::Records CItemSelection::Take()
{
    if (!m_items.empty())
        ++m_revision;
    FreeOffWindowThread(std::exchange(m_index, {}));
    return std::exchange(m_items, {});
}

void CItemSelection::Clear()
{
    if (!m_items.empty())
        ++m_revision;
    FreeOffWindowThread(std::exchange(m_items, {}));
    FreeOffWindowThread(std::exchange(m_index, {}));
}

void CItemSelection::Reindex(size_t from)
{
    for (size_t position = from; position < m_items.size(); ++position)
        m_index[Key(m_items[position].FaceNo, m_items[position].Start)] = position;
}

} // namespace timeline
