/*
 * Orders, finds and edits the timeline's faces and their items, and keeps LINK items pointing at
 * the right faces. Face lookups scan the list in row order and return the first match, while item
 * lookups binary-search a face's items, so every path that adds or moves items (InsertItemSorted,
 * the batch builders, SortItems, ResettleItem) must leave them in key order by start. The batch
 * functions read a const face and return a new item array; TakeItems and InsertItemsSorted then
 * assign that array to the face. RenumberByRow returns each row's old number, and RepointLinks
 * uses those old numbers with RowNumbers to re-aim LINK items.
 */
#include "timeline/face_list.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <tuple>

namespace timeline {

namespace {

// Needs only operator<, so it also works on std::tie tuples, which compare member by member:
// (1,2,3) against (1,3,0) gives -1.
template <typename A, typename B> int ThreeWay(const A& a, const B& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

template <typename Faces> auto* FindFaceIn(Faces& faces, int32_t channel, int32_t faceNo, int32_t subNo)
{
    for (auto& face : faces) {
        if (face.Channel == channel && face.No == faceNo && face.SubNo == subNo)
            return &face;
    }
    // Casting nullptr to the same pointer type as &face makes both returns deduce one auto* type,
    // which is const when Faces is const.
    return static_cast<decltype(&faces.front())>(nullptr);
}

template <typename Faces> auto* FindFaceIn(Faces& faces, int32_t channel, int32_t faceNo)
{
    for (auto& face : faces) {
        if (face.Channel == channel && face.No == faceNo)
            return &face;
    }
    return static_cast<decltype(&faces.front())>(nullptr);
}

template <typename Faces> auto* FindFaceByNoIn(Faces& faces, int32_t faceNo)
{
    for (auto& face : faces) {
        if (face.No == faceNo)
            return &face;
    }
    return static_cast<decltype(&faces.front())>(nullptr);
}

template <typename Face> auto* FindItemIn(Face& face, int32_t start)
{
    // Items are kept in start order.
    auto& items = face.Items;
    // Searches by Start alone, so the items must already be ascending by start.
    auto found = std::lower_bound(items.begin(), items.end(), start,
        [](const tagTL_FACE_ITEM_DATA& item, int32_t value) { return item.Start < value; });
    // The model keeps every face's items in start order (each way in sorts or inserts in order),
    // so a start that is not found there is on no item: no scan, which would make an action on
    // thousands of new items grow with their square.
    if (found != items.end() && found->Start == start)
        return &*found;
    return static_cast<decltype(&items.front())>(nullptr);
}

} // namespace

int CompareFaceKey(const tagTL_FACE_DATA& a, const tagTL_FACE_DATA& b)
{
    return ThreeWay(std::tie(a.Channel, a.No, a.SubNo), std::tie(b.Channel, b.No, b.SubNo));
}

int CompareItemKey(const tagTL_FACE_ITEM_DATA& a, const tagTL_FACE_ITEM_DATA& b)
{
    return ThreeWay(
        std::tie(a.Channel, a.FaceNo, a.SubNo, a.Start), std::tie(b.Channel, b.FaceNo, b.SubNo, b.Start));
}

// A face key that is higher sorts first because b is compared to a. Only when channel, face and
// sub-number are all equal does start break the tie, and it sorts ascending.
int CompareItemKeyStartFirstDescending(const tagTL_FACE_ITEM_DATA& a, const tagTL_FACE_ITEM_DATA& b)
{
    if (const int faces
        = ThreeWay(std::tie(b.Channel, b.FaceNo, b.SubNo), std::tie(a.Channel, a.FaceNo, a.SubNo)))
        return faces;
    return ThreeWay(a.Start, b.Start);
}

int CompareItemKeyDescending(const tagTL_FACE_ITEM_DATA& a, const tagTL_FACE_ITEM_DATA& b)
{
    // Swapping the arguments reverses the order of all four key fields at once.
    return CompareItemKey(b, a);
}

bool IsMediaMode(int32_t mode)
{
    return mode == tagTL_FACE_ITEM_DATA::MODE_IMAGE || mode == tagTL_FACE_ITEM_DATA::MODE_CAMERA
        || mode == tagTL_FACE_ITEM_DATA::MODE_MOVIE;
}

int64_t ItemEnd(const tagTL_FACE_ITEM_DATA& item)
{
    // Widening to 64 bits before the add keeps a sum such as 2,000,000,000 + 500,000,000 from
    // overflowing int32.
    return int64_t(item.Start) + item.PlayTime;
}

int64_t EntryEffectLength(const tagTL_FACE_ITEM_DATA& item)
{
    return int64_t(item.InEndTime) - item.InStartTime;
}

int64_t ExitEffectLength(const tagTL_FACE_ITEM_DATA& item)
{
    return int64_t(item.OutEndTime) - item.OutStartTime;
}

// Example: Start 100, PlayTime 50, In 10..30 and Out 200..220 give In 100..120 and Out 130..150.
// An effect whose length is zero or negative is left as it was.
void AnchorEffects(tagTL_FACE_ITEM_DATA& item)
{
    const int64_t entry = EntryEffectLength(item);
    if (entry > 0) {
        item.InStartTime = item.Start;
        item.InEndTime = int32_t(item.Start + entry);
    }
    const int64_t exit = ExitEffectLength(item);
    if (exit > 0) {
        item.OutEndTime = int32_t(ItemEnd(item));
        item.OutStartTime = int32_t(ItemEnd(item) - exit);
    }
}

bool SameItemKey(const tagTL_FACE_ITEM_DATA& a, const tagTL_FACE_ITEM_DATA& b)
{
    return CompareItemKey(a, b) == 0;
}

tagTL_FACE_DATA* FindFace(FaceList& faces, int32_t channel, int32_t faceNo, int32_t subNo)
{
    return FindFaceIn(faces, channel, faceNo, subNo);
}

const tagTL_FACE_DATA* FindFace(const FaceList& faces, int32_t channel, int32_t faceNo, int32_t subNo)
{
    return FindFaceIn(faces, channel, faceNo, subNo);
}

tagTL_FACE_DATA* FindFace(FaceList& faces, int32_t channel, int32_t faceNo)
{
    return FindFaceIn(faces, channel, faceNo);
}

const tagTL_FACE_DATA* FindFace(const FaceList& faces, int32_t channel, int32_t faceNo)
{
    return FindFaceIn(faces, channel, faceNo);
}

tagTL_FACE_DATA* FindFaceByNo(FaceList& faces, int32_t faceNo)
{
    return FindFaceByNoIn(faces, faceNo);
}

const tagTL_FACE_DATA* FindFaceByNo(const FaceList& faces, int32_t faceNo)
{
    return FindFaceByNoIn(faces, faceNo);
}

int FaceRow(const FaceList& faces, int32_t faceNo)
{
    for (size_t row = 0; row < faces.size(); ++row) {
        if (faces[row].No == faceNo)
            return int(row);
    }
    return -1;
}

tagTL_FACE_ITEM_DATA* FindItem(tagTL_FACE_DATA& face, int32_t start)
{
    return FindItemIn(face, start);
}

const tagTL_FACE_ITEM_DATA* FindItem(const tagTL_FACE_DATA& face, int32_t start)
{
    return FindItemIn(face, start);
}

bool InsertItemSorted(tagTL_FACE_DATA& face, const tagTL_FACE_ITEM_DATA& item)
{
    // Checking the start first means a duplicate start is refused before any search for a place.
    if (FindItem(face, item.Start))
        return false;
    // upper_bound on the full key places the new item behind any item that compares equal.
    auto place = std::upper_bound(face.Items.begin(), face.Items.end(), item,
        [](const tagTL_FACE_ITEM_DATA& a, const tagTL_FACE_ITEM_DATA& b) {
            return CompareItemKey(a, b) < 0;
        });
    face.Items.insert(place, item);
    return true;
}

std::vector<tagTL_FACE_ITEM_DATA> ItemsLeftAfterTaking(const tagTL_FACE_DATA& face,
    const std::vector<int32_t>& starts,
    std::vector<std::optional<tagTL_FACE_ITEM_DATA>>& taken)
{
    taken.assign(starts.size(), std::nullopt);
    // Start -> the first entry asking for it (walked backwards, the first one written last).
    QHash<int32_t, size_t> wanted;
    wanted.reserve(qsizetype(starts.size()));
    // Walking backwards while insert overwrites leaves each start mapped to its lowest index. For
    // starts {5, 9, 5}, 5 maps to 0, so taken[2] stays empty.
    for (size_t index = starts.size(); index-- > 0;)
        wanted.insert(starts[index], index);
    std::vector<tagTL_FACE_ITEM_DATA> left;
    left.reserve(face.Items.size());
    for (const tagTL_FACE_ITEM_DATA& item : face.Items) {
        const auto found = wanted.constFind(item.Start);
        // A start that matches no item leaves its entry in taken empty. Each item is looked at
        // once, so the cost grows with items plus starts, not with their product.
        if (found != wanted.cend())
            taken[found.value()] = item;
        else
            left.push_back(item);
    }
    return left;
}

std::vector<std::optional<tagTL_FACE_ITEM_DATA>> TakeItems(
    tagTL_FACE_DATA& face, const std::vector<int32_t>& starts)
{
    std::vector<std::optional<tagTL_FACE_ITEM_DATA>> taken;
    face.Items = ItemsLeftAfterTaking(face, starts, taken);
    return taken;
}

std::vector<tagTL_FACE_ITEM_DATA> ItemsInsertedSorted(
    const tagTL_FACE_DATA& face, std::vector<tagTL_FACE_ITEM_DATA> items, std::vector<bool>& added)
{
    const auto less = [](const tagTL_FACE_ITEM_DATA& a, const tagTL_FACE_ITEM_DATA& b) {
        return CompareItemKey(a, b) < 0;
    };
    added.assign(items.size(), false);
    // The entries in start order, the first of equal starts first; each is added unless its
    // start is taken.
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // A stable sort keeps entries with equal starts in input order, so only the later duplicates
    // are dropped. For starts {7, 3, 7} the order is {1, 0, 2}, and added becomes {true, true,
    // false}.
    std::stable_sort(
        order.begin(), order.end(), [&](size_t a, size_t b) { return items[a].Start < items[b].Start; });
    std::vector<tagTL_FACE_ITEM_DATA> adding;
    adding.reserve(items.size());
    std::optional<int32_t> previousStart;
    for (const size_t index : order) {
        const int32_t start = items[index].Start;
        const bool taken = previousStart == start || FindItem(face, start);
        previousStart = start;
        if (taken)
            continue;
        added[index] = true;
        adding.push_back(std::move(items[index]));
    }
    // adding is in start order, but the merge needs full-key order. The sort runs only when the
    // two orders disagree.
    if (!std::is_sorted(adding.begin(), adding.end(), less))
        std::sort(adding.begin(), adding.end(), less);
    std::vector<tagTL_FACE_ITEM_DATA> merged;
    merged.reserve(face.Items.size() + adding.size());
    // As InsertItemSorted places each: behind the items that compare equal.
    std::merge(face.Items.begin(), face.Items.end(), std::make_move_iterator(adding.begin()),
        std::make_move_iterator(adding.end()), std::back_inserter(merged), less);
    return merged;
}

std::vector<bool> InsertItemsSorted(tagTL_FACE_DATA& face, std::vector<tagTL_FACE_ITEM_DATA> items)
{
    std::vector<bool> added;
    face.Items = ItemsInsertedSorted(face, std::move(items), added);
    return added;
}

void SortItems(tagTL_FACE_DATA& face)
{
    // A stable sort keeps items with equal keys in their current relative order.
    std::stable_sort(face.Items.begin(), face.Items.end(),
        [](const tagTL_FACE_ITEM_DATA& a, const tagTL_FACE_ITEM_DATA& b) {
            return CompareItemKey(a, b) < 0;
        });
}

// Precondition: index < items.size(). Example: starts {10,20,30,40} with index 1 changed to 35
// gives later = the 40, and the item rotates right to {10,30,35,40}. Changed to 5 instead, later
// is item+1, so earlier = begin and it rotates left to {5,10,30,40}. An item that still fits its
// place is left where it is by both rotates.
void ResettleItem(tagTL_FACE_DATA& face, size_t index)
{
    const auto less = [](const tagTL_FACE_ITEM_DATA& a, const tagTL_FACE_ITEM_DATA& b) {
        return CompareItemKey(a, b) < 0;
    };
    std::vector<tagTL_FACE_ITEM_DATA>& items = face.Items;
    const auto item = items.begin() + std::ptrdiff_t(index);
    // The items before and after it are in order: it goes in front of the first later one that
    // comes after it, or behind the last earlier one that comes before it.
    const auto later = std::upper_bound(item + 1, items.end(), *item, less);
    if (later != item + 1) {
        std::rotate(item, item + 1, later);
        return;
    }
    const auto earlier = std::upper_bound(items.begin(), item, *item, less);
    std::rotate(earlier, item, item + 1);
}

void InsertFaceSorted(FaceList& faces, tagTL_FACE_DATA face)
{
    // Placed behind any face with an equal key.
    auto place = std::upper_bound(faces.begin(), faces.end(), face,
        [](const tagTL_FACE_DATA& a, const tagTL_FACE_DATA& b) { return CompareFaceKey(a, b) < 0; });
    faces.insert(place, std::move(face));
}

std::vector<int32_t> RenumberByRow(FaceList& faces)
{
    std::vector<int32_t> oldNumbers;
    oldNumbers.reserve(faces.size());
    // Example: rows numbered {4,2,9} become {1,2,3}, and {4,2,9} is returned.
    for (size_t row = 0; row < faces.size(); ++row) {
        tagTL_FACE_DATA& face = faces[row];
        oldNumbers.push_back(face.No);
        face.No = int32_t(row + 1);
        for (tagTL_FACE_ITEM_DATA& item : face.Items)
            item.FaceNo = face.No;
    }
    return oldNumbers;
}

std::vector<int32_t> RowNumbers(size_t count)
{
    std::vector<int32_t> numbers(count);
    std::iota(numbers.begin(), numbers.end(), 1);
    return numbers;
}

int RepointLinks(FaceList& faces,
    const std::vector<int32_t>& oldNumbers,
    const std::vector<int32_t>& newNumbers,
    int skipRow)
{
    int changed = 0;
    for (tagTL_FACE_DATA& face : faces) {
        for (tagTL_FACE_ITEM_DATA& item : face.Items) {
            // Items of any other mode keep their LinkFaceNo unchanged.
            if (item.Mode != tagTL_FACE_ITEM_DATA::MODE_LINK)
                continue;
            // The scan stops at the end of the shorter of the two lists.
            for (size_t position = 0; position < oldNumbers.size() && position < newNumbers.size();
                 ++position) {
                if (int(position) == skipRow || oldNumbers[position] != item.LinkFaceNo)
                    continue;
                // A match whose number stays the same is not counted, but it still ends the
                // search. With old {4,2,9} and new {1,2,3}, a link to 9 becomes 3 and counts; a
                // link to 2 does not count. A number that is not in oldNumbers is left as it is.
                if (item.LinkFaceNo != newNumbers[position]) {
                    item.LinkFaceNo = newNumbers[position];
                    ++changed;
                }
                break;
            }
        }
    }
    return changed;
}

const tagTL_FACE_ITEM_DATA* LinkPartner(const FaceList& faces, const tagTL_FACE_ITEM_DATA& link)
{
    // A LINK that names its own face has no partner.
    if (link.LinkFaceNo == link.FaceNo)
        return nullptr;
    const tagTL_FACE_DATA* face = FindFace(faces, link.Channel, link.LinkFaceNo);
    if (!face)
        return nullptr;
    const tagTL_FACE_ITEM_DATA* partner = FindItem(*face, link.Start);
    return partner && IsMediaMode(partner->Mode) ? partner : nullptr;
}

CLinkIndex::CLinkIndex(const FaceList& faces)
{
    for (const tagTL_FACE_DATA& face : faces) {
        for (const tagTL_FACE_ITEM_DATA& item : face.Items) {
            // Key: face number in the high 32 bits and start in the low 32. Going through quint32
            // stops a negative start from sign-extending into the face half. Because faces and
            // items are walked in order, each list ends up in row and start order.
            if (item.Mode == tagTL_FACE_ITEM_DATA::MODE_LINK)
                m_links[(quint64(quint32(item.LinkFaceNo)) << 32) | quint32(item.Start)].push_back(&item);
        }
    }
}

const std::vector<const tagTL_FACE_ITEM_DATA*>& CLinkIndex::LinksTo(int32_t faceNo, int32_t start) const
{
    // A static empty list lets a miss return a reference without allocating.
    static const std::vector<const tagTL_FACE_ITEM_DATA*> none;
    const auto found = m_links.constFind((quint64(quint32(faceNo)) << 32) | quint32(start));
    return found == m_links.cend() ? none : found.value();
}

void DissolveLink(tagTL_FACE_ITEM_DATA& link, int32_t kind)
{
    // Example: kind 0 with LinkMode MODE_IMAGE makes the item an image. When both are 0, Mode
    // stays LINK and only the link fields are cleared.
    const int32_t newKind = kind != 0 ? kind : link.LinkMode;
    if (newKind != 0)
        link.Mode = newKind;
    link.LinkFaceNo = 0;
    link.LinkMode = 0;
}

} // namespace timeline
