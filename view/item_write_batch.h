#pragma once

#include "project/xml_records.h"
#include "timeline/thumbnail_steps.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class CProjectFolderStore;

// The item edits of one user action, collected per face: each touched face file is written once,
// through the store's batch write, when the action ends. The files that follow the items (their
// thumbnails) are made, moved, copied or removed in the order of the edits, after the faces were
// written, and not at all when they were not; the viewer is told once per touched face.
class CItemWriteBatch {
public:
    // The entry under its start (added, or replacing the entry of that start). `messageId` is
    // the message shown when the face's file cannot be written; the face's first edit names it.
    void SetItem(int32_t faceNo, const ItemXmlRecord& entry, int messageId);
    void DeleteItem(int32_t faceNo, int32_t start, int messageId);
    // The viewer hears of the face when any of its edits asked for it (notify 1).
    void TellViewer(int32_t faceNo, int notify);
    // A step on the thumbnails that follow the items, to run once the faces were written.
    void AddThumbnailStep(ThumbnailStep step) { m_thumbnailSteps.push_back(std::move(step)); }
    bool IsEmpty() const { return m_faces.empty() && m_thumbnailSteps.empty(); }
    // A batch worth writing off the window thread: more than one face file, or many entries of
    // one (a user's single edit of an item or two is neither).
    static constexpr size_t kLongWriteEntries = 32;
    bool IsLong() const;

    struct Failure {
        int32_t faceNo = 0;
        int messageId = 0;
        QString cause; // the failed write's cause, empty when the face had no file loaded
    };
    // Writes every touched face once, several faces at a time on threads of their own. All or
    // nothing: when a face cannot be written, the faces written get their entries back and are
    // written again, and the store holds what it held before; the failure named is that of the
    // lowest face that failed. Touches nothing but the touched faces' stores and files, so that
    // it may run off the window thread while nobody else uses the store.
    std::optional<Failure> Write(CProjectFolderStore& store);
    // The thumbnail steps in the order of the edits: for the thumbnail queue once the faces were
    // written, dropped when they were not.
    std::deque<ThumbnailStep> TakeThumbnailSteps() { return std::exchange(m_thumbnailSteps, {}); }
    // The touched faces in ascending order, each with whether the viewer is to be told.
    std::vector<std::pair<int32_t, bool>> TouchedFaces() const;
    // Lets go of the entries once they are written (the thumbnail steps stay): thousands of
    // records, freed by the thread that wrote them rather than by the window thread.
    void DropEntries() { m_faces.clear(); }

private:
    struct FaceEdits {
        // The last edit of each start: an entry, or none for a deleted item.
        std::map<int32_t, std::optional<ItemXmlRecord>> starts;
        int messageId = 0;
        bool tellViewer = false;
    };
    FaceEdits& Face(int32_t faceNo, int messageId);

    std::map<int32_t, FaceEdits> m_faces;
    // A deque: an action of thousands of items never moves its steps while they wait.
    std::deque<ThumbnailStep> m_thumbnailSteps;
};
