#include "view/item_write_batch.h"

#include "platform/shared_out_work.h"
#include "project/project_folder_store.h"

#include <algorithm>

CItemWriteBatch::FaceEdits& CItemWriteBatch::Face(int32_t faceNo, int messageId)
{
    const auto [found, added] = m_faces.try_emplace(faceNo);
    if (added)
        found->second.messageId = messageId;
    return found->second;
}

void CItemWriteBatch::SetItem(int32_t faceNo, const ItemXmlRecord& entry, int messageId)
{
    Face(faceNo, messageId).starts.insert_or_assign(entry.Start, entry);
}

void CItemWriteBatch::DeleteItem(int32_t faceNo, int32_t start, int messageId)
{
    Face(faceNo, messageId).starts.insert_or_assign(start, std::nullopt);
}

void CItemWriteBatch::TellViewer(int32_t faceNo, int notify)
{
    const auto found = m_faces.find(faceNo);
    if (found != m_faces.end() && notify == 1)
        found->second.tellViewer = true;
}

bool CItemWriteBatch::IsLong() const
{
    if (m_faces.size() > 1)
        return true;
    return !m_faces.empty() && m_faces.begin()->second.starts.size() >= kLongWriteEntries;
}

std::vector<std::pair<int32_t, bool>> CItemWriteBatch::TouchedFaces() const
{
    std::vector<std::pair<int32_t, bool>> faces;
    for (const auto& [faceNo, edits] : m_faces)
        faces.emplace_back(faceNo, edits.tellViewer);
    return faces;
}

std::optional<CItemWriteBatch::Failure> CItemWriteBatch::Write(CProjectFolderStore& store)
{
    // Each touched face: its store, what it held before, and how its write went.
    struct FaceWrite {
        int32_t faceNo;
        const FaceEdits* edits;
        CItemListXml* list;
        std::map<int32_t, ItemXmlRecord> before {};
        int32_t countBefore = 0;
        bool written = false;
        QString cause {};
    };
    std::vector<FaceWrite> faces;
    faces.reserve(m_faces.size());
    for (const auto& [faceNo, edits] : m_faces) {
        // A face without a loaded file is refused before any file is written.
        if (!store.HasFaceItems(faceNo))
            return Failure { faceNo, edits.messageId, QString() };
        faces.push_back({ faceNo, &edits, &store.GetFaceItems(faceNo) });
    }
    // Deleted entries leave the map; the batch write adds or replaces the others and saves. A
    // face's store and file are its own, so the faces are written on several threads at once.
    const auto writeFace = [](FaceWrite& face) {
        CItemListXml& list = *face.list;
        face.before = list.Items();
        face.countBefore = list.GetCount();
        std::vector<ItemXmlRecord> entries;
        entries.reserve(face.edits->starts.size());
        for (const auto& [start, entry] : face.edits->starts) {
            if (entry)
                entries.push_back(*entry);
            else
                list.Items().erase(start);
        }
        list.SetCount(int32_t(list.Items().size()));
        face.written = list.SetItems(entries);
        if (!face.written) {
            face.cause = list.ErrorText();
            list.Items() = face.before;
            list.SetCount(face.countBefore);
        }
    };
    platform::ShareOutWork(faces.size(), platform::CoreThreads(), [&] {
        return [&](size_t index) { writeFace(faces[index]); };
    });
    const auto failed
        = std::find_if(faces.begin(), faces.end(), [](const FaceWrite& face) { return !face.written; });
    if (failed == faces.end())
        return std::nullopt;
    // All or nothing: the faces written get their entries back and are written again; what
    // cannot be written again stays as the file has it.
    for (FaceWrite& face : faces) {
        if (!face.written)
            continue;
        face.list->Items() = std::move(face.before);
        face.list->SetCount(face.countBefore);
        face.list->SetItems({});
    }
    return Failure { failed->faceNo, failed->edits->messageId, failed->cause };
}
