#pragma once

#include "project/face_data.h"

#include <QHash>
#include <QSet>
#include <cstdint>
#include <vector>

namespace timeline {

// The selected items: copies of their records in the order they were added, no two with one
// face number and start, with an index by that key so that a lookup among thousands of selected
// items is no scan.
class CItemSelection {
public:
    using Records = std::vector<tagTL_FACE_ITEM_DATA>;

    static quint64 Key(int32_t faceNo, int32_t start)
    {
        return (quint64(quint32(faceNo)) << 32) | quint32(start);
    }

    const Records& Items() const { return m_items; }
    bool Empty() const { return m_items.empty(); }
    size_t Size() const { return m_items.size(); }

    // Grows with every change of what is selected or of a selected record: while it stays, the
    // records are those that were there.
    uint64_t Revision() const { return m_revision; }

    bool Contains(int32_t faceNo, int32_t start) const { return m_index.contains(Key(faceNo, start)); }
    // The selected record with that key; null when none.
    const tagTL_FACE_ITEM_DATA* Find(int32_t faceNo, int32_t start) const;
    // Appends a copy; false (nothing added) when an item with its key is selected.
    bool Add(const tagTL_FACE_ITEM_DATA& item);
    // Removes the item with that key, keeping the order of the others; false when none.
    bool Remove(int32_t faceNo, int32_t start);
    // Removes the items with these keys in one pass, keeping the order of the others.
    void RemoveAll(const QSet<quint64>& keys);
    // Replaces the record selected under (faceNo, start) with `item`, which may carry another key;
    // when another selected record already has that key, the replaced one is dropped instead.
    // False when nothing is selected under (faceNo, start).
    bool Replace(int32_t faceNo, int32_t start, const tagTL_FACE_ITEM_DATA& item);
    // Room for that many items, so that adding thousands moves none.
    void Reserve(size_t count);
    // Empties the selection; thousands of records are freed off the window thread.
    void Clear();
    // Empties the selection and gives its records, in their order.
    Records Take();

private:
    void Reindex(size_t from);

    Records m_items;
    QHash<quint64, size_t> m_index;
    uint64_t m_revision = 0;
};

} // namespace timeline
