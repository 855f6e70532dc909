#include "view/edit_mirror.h"

#include "core/long_work.h"
#include "core/xml_data.h"
#include "platform/paths.h"
#include "project/face_text.h"
#include "project/project_folder_store.h"
#include "project/record_conversion.h"
#include "view/viewer_channel.h"

#include <map>
#include <optional>
#include <vector>

// Item edits and the change groups that collect them.

void CEditMirror::OnChangeGroup(int begin)
{
    if (begin != 0) {
        m_groupOpen = true;
        m_recorder.OnChangeGroup(begin);
        return;
    }
    WriteItemEdits();
    m_groupOpen = false;
    m_recorder.OnChangeGroup(0);
}

void CEditMirror::BeginBatch()
{
    m_replayOpen = true;
}

bool CEditMirror::EndBatch()
{
    const bool written = WriteItemEdits();
    m_replayOpen = false;
    return written;
}

void CEditMirror::AddThumbnailStep(ThumbnailStep step)
{
    if (IsCollecting())
        m_batch.AddThumbnailStep(std::move(step));
    else
        m_thumbnails.Submit({ std::move(step) });
}

bool CEditMirror::WriteItemEdits()
{
    if (m_batch.IsEmpty()) {
        m_recorder.Commit();
        return true;
    }
    CItemWriteBatch batch = std::exchange(m_batch, CItemWriteBatch());
    std::optional<CItemWriteBatch::Failure> failure;
    // Once the faces are written the viewer is told of each, waiting each time until it took the
    // notice: with a long write on the same thread, so that the window thread paints meanwhile.
    const auto writeAndTell = [&] {
        failure = batch.Write(m_store);
        if (failure)
            return;
        for (const auto& [faceNo, tellViewer] : batch.TouchedFaces())
            NotifyViewer(tellViewer ? 1 : 0, kPmDataFaceChanged, faceNo);
        batch.DropEntries();
    };
    // A long group, or any write of an action the wait window is shown for, is written off the
    // window thread: the flush of even one face file may take seconds on a busy disk.
    if ((IsCollecting() && batch.IsLong()) || m_host.IsTimeLineWaiting()) {
        m_writing = true;
        m_host.RunLongWrite(writeAndTell);
        m_writing = false;
    } else {
        writeAndTell();
    }
    if (failure) {
        m_recorder.Discard();
        Fail(failure->messageId, failure->cause);
        // The timeline shows what the files hold; an edit outside a group stays in the timeline
        // as the user made it.
        if (IsCollecting())
            m_host.PutBackTimeLineFaces();
        return false;
    }
    m_thumbnails.SubmitAction(batch.TakeThumbnailSteps());
    MarkModified();
    m_recorder.Commit();
    return true;
}

bool CEditMirror::CheckItemsFit(const std::vector<tagTL_FACE_ITEM_DATA>& items)
{
    // The face whose file would pass the limit; converting and measuring thousands of entries is
    // long work.
    int32_t tooLarge = 0;
    const auto measure = [&] {
        // Each face's new starts and the bytes their entries take; one entry is made at a time.
        struct Added {
            std::vector<int32_t> starts;
            qint64 entryBytes = 0;
        };
        std::map<int32_t, Added> byFace;
        ItemXmlRecord entry;
        for (const tagTL_FACE_ITEM_DATA& item : items) {
            // An item that cannot be written is refused by its own write.
            if (!ToItemXmlRecord(item, entry))
                continue;
            Added& added = byFace[item.FaceNo];
            added.starts.push_back(entry.Start);
            added.entryBytes += face_text::ItemBytes(entry, entry.Start);
        }
        for (const auto& [faceNo, added] : byFace) {
            if (!m_store.HasFaceItems(faceNo))
                continue;
            const std::optional<qint64> size
                = m_store.GetFaceItems(faceNo).SizeAfterAdding(added.starts, added.entryBytes);
            if (size && *size > CXmlData::kMaxFileBytes) {
                tooLarge = faceNo;
                return;
            }
        }
    };
    if (items.size() >= CItemWriteBatch::kLongWriteEntries)
        m_host.RunLongWrite(measure);
    else
        measure();
    if (tooLarge == 0)
        return true;
    return Fail(kMsgItemWrite,
        CXmlData::TooLargeText(
            platform::JoinPath(FaceFolder(tooLarge), QStringLiteral("Face_%1.xml").arg(tooLarge))));
}

bool CEditMirror::AddItemData(const tagTL_FACE_ITEM_DATA& item, int notify)
{
    TakeTurnWhenDue();
    ItemXmlRecord entry;
    bool added = ToItemXmlRecord(item, entry);
    if (!added) {
        Fail(kMsgItemWrite);
    } else {
        m_batch.SetItem(item.FaceNo, entry, kMsgItemWrite);
        m_batch.TellViewer(item.FaceNo, notify);
        m_recorder.ItemAdded(item);
        added = FinishItemEdit();
    }
    // A refused addition does not stay on screen: the timeline shows the files again (inside a
    // change group the group's end does so).
    if (!added && !IsCollecting())
        m_host.PutBackTimeLineFaces();
    return added;
}

bool CEditMirror::DeleteItemData(const tagTL_FACE_ITEM_DATA& item, int notify)
{
    TakeTurnWhenDue();
    m_batch.DeleteItem(item.FaceNo, item.Start, kMsgItemWrite);
    m_batch.TellViewer(item.FaceNo, notify);
    const QString thumbnail = ThumbnailPath(item);
    // What the thumbnail shows goes with it: a thumbnail of the same picture that the action makes
    // (the item put back at another start) takes the file.
    if (!thumbnail.isEmpty())
        m_batch.AddThumbnailStep(ThumbnailStep::Remove(thumbnail,
            platform::DataFilePathToLocal(item.FilePath),
            item.Mode == tagTL_FACE_ITEM_DATA::MODE_LINK ? item.LinkMode : item.Mode, item.ThumbnailTime));
    m_recorder.ItemDeleted(item);
    return FinishItemEdit();
}

bool CEditMirror::UpdateItemData(
    const tagTL_FACE_ITEM_DATA& before, const tagTL_FACE_ITEM_DATA& after, int notify)
{
    TakeTurnWhenDue();
    // The record as it was stored: nothing to write, nothing to undo.
    if (before == after)
        return true;
    ItemXmlRecord entry;
    if (!ToItemXmlRecord(after, entry))
        return Fail(kMsgItemWrite);
    m_batch.SetItem(after.FaceNo, entry, kMsgItemWrite);
    m_batch.TellViewer(after.FaceNo, notify);
    m_recorder.ItemChanged({ before, after });
    return FinishItemEdit();
}

void CEditMirror::FollowThumbnail(const tagTL_FACE_ITEM_DATA& before, const tagTL_FACE_ITEM_DATA& after)
{
    // The thumbnail goes to the new start, once the item is written there.
    const QString from = ThumbnailPath(before);
    const QString to = ThumbnailPath(after);
    if (!from.isEmpty() && !to.isEmpty())
        m_batch.AddThumbnailStep(ThumbnailStep::Rename(from, to));
}

bool CEditMirror::UpdateItemStartTime(
    const tagTL_FACE_ITEM_DATA& before, const tagTL_FACE_ITEM_DATA& after, int notify)
{
    if (before.FaceNo == after.FaceNo && before.Start == after.Start)
        return UpdateItemData(before, after, notify);
    ItemXmlRecord entry;
    if (!ToItemXmlRecord(after, entry))
        return Fail(kMsgItemAdd);
    // The new entry and the old one's removal go into the face file together.
    m_batch.SetItem(after.FaceNo, entry, kMsgItemAdd);
    m_batch.DeleteItem(before.FaceNo, before.Start, kMsgItemDelete);
    m_batch.TellViewer(after.FaceNo, notify);
    m_batch.TellViewer(before.FaceNo, notify);
    FollowThumbnail(before, after);
    m_recorder.ItemStartChanged({ before, after });
    return FinishItemEdit();
}

int CEditMirror::ItemMoved(const ItemRecordPair& change, int notify)
{
    TakeTurnWhenDue();
    const tagTL_FACE_ITEM_DATA& before = change.before;
    const tagTL_FACE_ITEM_DATA& after = change.after;
    if (before.Channel == after.Channel && before.FaceNo == after.FaceNo && before.Start == after.Start)
        return -1;
    ItemXmlRecord entry;
    if (!ToItemXmlRecord(after, entry)) {
        Fail(kMsgItemWrite);
        return -1;
    }
    m_batch.SetItem(after.FaceNo, entry, kMsgItemWrite);
    m_batch.DeleteItem(before.FaceNo, before.Start, kMsgItemWrite);
    m_batch.TellViewer(after.FaceNo, notify);
    m_batch.TellViewer(before.FaceNo, notify);
    FollowThumbnail(before, after);
    m_recorder.ItemMoved(change);
    return FinishItemEdit() ? 0 : -1;
}

int CEditMirror::ItemCopied(const ItemRecordPair& change, int notify)
{
    if (!AddItemData(change.after, notify))
        return -1;
    const QString from = ThumbnailPath(change.before);
    const QString to = ThumbnailPath(change.after);
    if (!from.isEmpty() && !to.isEmpty())
        AddThumbnailStep(ThumbnailStep::Copy(from, to));
    return 0;
}
