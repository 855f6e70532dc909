/*
 * A test owner for timeline notifications that keeps every one it gets, in order, so tests can
 * check what was sent and when. Each handler builds a RecordedNotification from a message code and
 * a wParam, attaches the payload it was given, and passes it to Record. Record appends it to
 * received and then calls the optional onNotification hook. Log, Messages and Of read that list
 * back as text, as bare codes, or filtered by code. Items arriving are kept apart, in arriving,
 * and never enter received.
 */
#include "tests/timeline/recording_owner.h"

using namespace timeline;

namespace {

// Names an item by face number and start. FaceNo 2 with Start 300 gives "2@300", so a move logs as
// "2@300>2@450".
QString Key(const tagTL_FACE_ITEM_DATA& item)
{
    return QStringLiteral("%1@%2").arg(item.FaceNo).arg(item.Start);
}

// Codes with no case here come out as hexadecimal after "0x", so an unexpected notification still
// shows up in the log.
QString NameOf(unsigned message)
{
    switch (message) {
    case WM_TL_FACE_ADDED:
        return QStringLiteral("FACE_ADDED");
    case WM_TL_FACE_DELETED:
        return QStringLiteral("FACE_DELETED");
    case WM_TL_ITEM_ADDED:
        return QStringLiteral("ITEM_ADDED");
    case WM_TL_ITEM_DELETED:
        return QStringLiteral("ITEM_DELETED");
    case WM_TL_ITEM_MOVED:
        return QStringLiteral("ITEM_MOVED");
    case WM_TL_ITEM_COPIED:
        return QStringLiteral("ITEM_COPIED");
    case WM_TL_FACE_CHANGED:
        return QStringLiteral("FACE_CHANGED");
    case WM_TL_ITEM_CHANGED:
        return QStringLiteral("ITEM_CHANGED");
    case WM_TL_SELECT_FACE:
        return QStringLiteral("SELECT_FACE");
    case WM_TL_PLAYPOS_SET:
        return QStringLiteral("PLAYPOS_SET");
    case WM_TL_PLAYPOS_DRAG:
        return QStringLiteral("PLAYPOS_DRAG");
    case WM_TL_IN_MOVED:
        return QStringLiteral("IN_MOVED");
    case WM_TL_OUT_MOVED:
        return QStringLiteral("OUT_MOVED");
    case WM_TL_FACE_MOVED:
        return QStringLiteral("FACE_MOVED");
    case WM_TL_FACE_COPIED:
        return QStringLiteral("FACE_COPIED");
    case WM_TL_FACE_INSERTED:
        return QStringLiteral("FACE_INSERTED");
    case WM_TL_FACES_REFRESH:
        return QStringLiteral("FACES_REFRESH");
    case WM_TL_VIEWER_SYNC:
        return QStringLiteral("VIEWER_SYNC");
    case WM_TL_WAIT_BEGIN:
        return QStringLiteral("WAIT_BEGIN");
    case WM_TL_WAIT_END:
        return QStringLiteral("WAIT_END");
    case WM_TL_CHANGE_GROUP:
        return QStringLiteral("CHANGE_GROUP");
    default:
        return QStringLiteral("0x%1").arg(message, 0, 16);
    }
}

// Every payload field is left empty here. The handlers chain With to set at most one of them.
RecordedNotification Make(unsigned message, int wParam)
{
    RecordedNotification notification;
    notification.message = message;
    notification.wParam = wParam;
    return notification;
}

} // namespace

QStringList CRecordingOwner::Log() const
{
    QStringList log;
    for (const RecordedNotification& n : received) {
        QString text = NameOf(n.message);
        // Only the first payload present is written, checked in this order. A SELECT_FACE that
        // carries an item therefore shows the item's key, not the face number in wParam. With no
        // payload, the wParam is shown: a PLAYPOS_SET at 1200 reads "PLAYPOS_SET 1200".
        if (n.pair)
            text += u' ' + Key(n.pair->before) + u'>' + Key(n.pair->after);
        else if (n.item)
            text += u' ' + Key(*n.item);
        else if (n.face)
            text += u' ' + QString::number(n.face->No);
        else if (n.moveInfo)
            text += QStringLiteral(" %1>%2").arg(n.moveInfo->sourceRow).arg(n.moveInfo->targetRow);
        else if (n.copyInfo)
            text += QStringLiteral(" %1>%2").arg(n.copyInfo->sourceRow).arg(n.copyInfo->targetRow);
        else if (n.insertInfo)
            text += QStringLiteral(" %1").arg(n.insertInfo->row);
        else if (n.message != WM_TL_FACES_REFRESH && n.message != WM_TL_WAIT_BEGIN
            && n.message != WM_TL_WAIT_END)
            text += u' ' + QString::number(n.wParam);
        log << text;
    }
    return log;
}

std::vector<unsigned> CRecordingOwner::Messages() const
{
    std::vector<unsigned> messages;
    for (const RecordedNotification& n : received)
        messages.push_back(n.message);
    return messages;
}

std::vector<RecordedNotification> CRecordingOwner::Of(unsigned message) const
{
    std::vector<RecordedNotification> found;
    for (const RecordedNotification& n : received) {
        if (n.message == message)
            found.push_back(n);
    }
    return found;
}

// The notification is appended before the hook runs, so the hook can reach it as received.back().
// Returning 0 lets the int handlers return this call directly.
int CRecordingOwner::Record(RecordedNotification notification)
{
    received.push_back(notification);
    if (onNotification)
        onNotification(received.back());
    return 0;
}

int CRecordingOwner::OnTlFaceAdded(const tagTL_FACE_DATA& face)
{
    return Record(Make(WM_TL_FACE_ADDED, 1).With(&RecordedNotification::face, face));
}

int CRecordingOwner::OnTlFaceDeleted(const tagTL_FACE_DATA& face)
{
    return Record(Make(WM_TL_FACE_DELETED, 1).With(&RecordedNotification::face, face));
}

int CRecordingOwner::OnTlItemAdded(const tagTL_FACE_ITEM_DATA& item)
{
    return Record(Make(WM_TL_ITEM_ADDED, 1).With(&RecordedNotification::item, item));
}

// Not recorded in received, so Log, Messages and Of never show it. The hook's result is handed
// back, letting a test choose the reply; without a hook the reply is 0.
int CRecordingOwner::OnTlItemsArriving(const std::vector<tagTL_FACE_ITEM_DATA>& items)
{
    arriving.push_back(items);
    return onItemsArriving ? onItemsArriving(items) : 0;
}

int CRecordingOwner::OnTlItemDeleted(const tagTL_FACE_ITEM_DATA& item)
{
    return Record(Make(WM_TL_ITEM_DELETED, 1).With(&RecordedNotification::item, item));
}

int CRecordingOwner::OnTlItemMoved(const ItemRecordPair& change)
{
    return Record(Make(WM_TL_ITEM_MOVED, 1).With(&RecordedNotification::pair, change));
}

int CRecordingOwner::OnTlItemCopied(const ItemRecordPair& change)
{
    return Record(Make(WM_TL_ITEM_COPIED, 1).With(&RecordedNotification::pair, change));
}

int CRecordingOwner::OnTlFaceChanged(const tagTL_FACE_DATA& face, int notifyViewer)
{
    // Unlike the other change handlers, the wParam here carries notifyViewer rather than a fixed
    // 1.
    return Record(Make(WM_TL_FACE_CHANGED, notifyViewer).With(&RecordedNotification::face, face));
}

int CRecordingOwner::OnTlItemChanged(const ItemRecordPair& change)
{
    return Record(Make(WM_TL_ITEM_CHANGED, 1).With(&RecordedNotification::pair, change));
}

void CRecordingOwner::OnTlSelectFace(int32_t faceNo, const tagTL_FACE_ITEM_DATA* item)
{
    // The face number goes into wParam. The item is copied only when one is given, so Log shows
    // the face number for a null item and the item's key otherwise.
    RecordedNotification n = Make(WM_TL_SELECT_FACE, faceNo);
    if (item)
        n.item = *item;
    Record(n);
}

void CRecordingOwner::OnTlPlayPositionSet(int32_t time)
{
    Record(Make(WM_TL_PLAYPOS_SET, time));
}

void CRecordingOwner::OnTlPlayPositionDrag(int32_t time)
{
    Record(Make(WM_TL_PLAYPOS_DRAG, time));
}

void CRecordingOwner::OnTlInMoved(int32_t time)
{
    Record(Make(WM_TL_IN_MOVED, time));
}

void CRecordingOwner::OnTlOutMoved(int32_t time)
{
    Record(Make(WM_TL_OUT_MOVED, time));
}

void CRecordingOwner::OnTlFaceMoved(const FaceMoveInfo& info)
{
    Record(Make(WM_TL_FACE_MOVED, 0).With(&RecordedNotification::moveInfo, info));
}

void CRecordingOwner::OnTlFaceCopied(const FaceCopyInfo& info)
{
    Record(Make(WM_TL_FACE_COPIED, 0).With(&RecordedNotification::copyInfo, info));
}

void CRecordingOwner::OnTlFaceInserted(const FaceInsertInfo& info)
{
    Record(Make(WM_TL_FACE_INSERTED, 0).With(&RecordedNotification::insertInfo, info));
}

void CRecordingOwner::OnTlFacesRefresh()
{
    Record(Make(WM_TL_FACES_REFRESH, 0));
}

void CRecordingOwner::OnTlViewerSync(int ended)
{
    // The wParam holds ended, so Log writes it as a number after VIEWER_SYNC.
    Record(Make(WM_TL_VIEWER_SYNC, ended));
}

void CRecordingOwner::OnTlWaitBegin()
{
    // The wParam is 1 here and 0 for WAIT_END, but Log leaves it out for both, so only Messages
    // and Of can tell them apart by code.
    Record(Make(WM_TL_WAIT_BEGIN, 1));
}

void CRecordingOwner::OnTlWaitEnd()
{
    Record(Make(WM_TL_WAIT_END, 0));
}

void CRecordingOwner::OnTlChangeGroup(int begin)
{
    Record(Make(WM_TL_CHANGE_GROUP, begin));
}
