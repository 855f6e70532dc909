/*
 * Carries timeline edits into the project folder store. Each edit first flushes pending item edits
 * and writes through the store. Only after a successful write does it tell the viewer, mark the
 * project modified and record and commit the undo step, so undo never holds a change the files
 * lack. Deleting, inserting, copying and moving faces each turn into a list of old and new face
 * numbers for RenumberFaces. RenumberFaces backs up the channel folder, rebuilds faces, folders
 * and links from that backup, and puts the backup back if anything fails. Every failure shows an
 * error box with the wait window hidden and returns false.
 */
#include "view/edit_mirror.h"

#include "core/message_box.h"
#include "core/message_catalog.h"
#include "core/xml_data.h"
#include "platform/dialog_service.h"
#include "platform/paths.h"
#include "project/project_files_check.h"
#include "project/project_folder_store.h"
#include "project/record_conversion.h"
#include "view/folder_tree.h"
#include "view/undo_history.h"
#include "view/viewer_channel.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

namespace {

// Face number 3 gives the folder "Face_3", and FaceFileName gives its file "Face_3.xml".
QString FaceFolderName(int32_t faceNo)
{
    return QStringLiteral("Face_%1").arg(faceNo);
}

QString FaceFileName(int32_t faceNo)
{
    return QStringLiteral("Face_%1.xml").arg(faceNo);
}

// Shows the wait cursor or window while it lives.
class CBusy {
public:
    // Whether it is the window or the cursor is fixed at construction, so the destructor turns off
    // the same one it turned on.
    CBusy(CEditMirrorHost& host, bool window)
        : m_host(host)
        , m_window(window)
    {
        window ? m_host.ShowWaitWindow(true) : m_host.ShowWaitCursor(true);
    }
    ~CBusy() { m_window ? m_host.ShowWaitWindow(false) : m_host.ShowWaitCursor(false); }
    // Copying is refused so that no second destructor can end the wait display early.
    CBusy(const CBusy&) = delete;
    CBusy& operator=(const CBusy&) = delete;

private:
    CEditMirrorHost& m_host;
    bool m_window;
};

} // namespace

// All five are held by reference, so each must outlive the mirror.
CEditMirror::CEditMirror(CProjectFolderStore& store,
    CUndoHistory& undo,
    int32_t& modified,
    CMessageCatalog& messages,
    CEditMirrorHost& host)
    : m_store(store)
    , m_recorder(undo)
    , m_modified(modified)
    , m_messages(messages)
    , m_host(host)
{
}

QString CEditMirror::WhyFailed(const QString& cause) const
{
    // A folder is passed only when both the work folder and the project name are known; otherwise
    // an empty one is passed.
    const QString folder = m_store.GetFolder().isEmpty() || m_store.GetProjectName().isEmpty()
        ? QString()
        : platform::JoinPath(m_store.GetFolder(), m_store.GetProjectName());
    const QString gone = WorkCopyGoneText(folder);
    // The text about a vanished work copy takes precedence over the given cause; when both are
    // empty nothing is appended, otherwise the text goes on a new line under the message.
    const QString why = gone.isEmpty() ? cause : gone;
    return why.isEmpty() ? QString() : QLatin1Char('\n') + why;
}

// Returns false every time, so callers can end with "return Fail(...)".
bool CEditMirror::Fail(int messageId, const QString& cause)
{
    HideWaitWindowForMessage();
    KaleidraMessageBox(
        m_messages.GetMessage(messageId) + WhyFailed(cause), platform::MB_OK | platform::MB_ICONERROR);
    return false;
}

bool CEditMirror::FailFace(int messageId, int32_t faceNo, const QString& cause)
{
    HideWaitWindowForMessage();
    // For message "X" and face 4 the box reads "X Face4", followed by the cause.
    KaleidraMessageBox(
        QStringLiteral("%1 Face%2").arg(m_messages.GetMessage(messageId)).arg(faceNo) + WhyFailed(cause),
        platform::MB_OK | platform::MB_ICONERROR);
    return false;
}

void CEditMirror::HideWaitWindowForMessage()
{
    // The box must not be shown under the wait window of the work that failed (nor with it).
    m_host.ShowWaitWindow(false);
}

void CEditMirror::NotifyViewer(int notify, int32_t dataKind, int32_t faceNo)
{
    // Only the value 1 sends anything; other values keep the viewer silent.
    if (notify == 1)
        m_host.ViewerChannel().SendData(PmData(dataKind), faceNo, CViewerChannel::kWaitPasses);
}

const QString& CEditMirror::FaceFolder(int32_t faceNo) const
{
    const std::tuple<QString, QString, int32_t> of { m_store.GetFolder(), m_store.GetProjectName(),
        m_store.GetCurrentChannel() };
    // The cache is keyed by folder, project name and channel; a change in any of them clears every
    // cached path.
    if (m_faceFoldersOf != of) {
        m_faceFoldersOf = of;
        m_faceFolders.clear();
    }
    // A face's path is asked from the store only the first time its number is seen. The returned
    // reference stays valid until a later call clears the cache.
    const auto [found, added] = m_faceFolders.try_emplace(faceNo);
    if (added)
        found->second = m_store.FaceFolderPath(faceNo);
    return found->second;
}

QString CEditMirror::ThumbnailPath(const tagTL_FACE_ITEM_DATA& item) const
{
    // Built in one piece: an action of thousands of items asks for two of these per item.
    QStringView folder = FaceFolder(item.FaceNo);
    // Trailing separators are dropped but one character is always kept, so "/a/b//" becomes "/a/b"
    // and the root "/" stays "/".
    while (folder.size() > 1 && (folder.back() == u'/' || folder.back() == u'\\'))
        folder.chop(1);
    if (folder.isEmpty())
        return QString();
    QString path;
    path.reserve(folder.size() + 32);
    path += folder;
    // The root already ends in a separator: Start 120 gives "/thumbnail_120.jpg" there, and
    // "/a/b/thumbnail_120.jpg" otherwise.
    if (folder != u"/")
        path += QLatin1Char('/');
    path += QLatin1String("thumbnail_");
    path += QString::number(item.Start);
    path += QLatin1String(".jpg");
    return path;
}

// ---- Faces and items ---------------------------------------------------------------------------------

bool CEditMirror::AddFaceData(const tagTL_FACE_DATA& face, int notify)
{
    // Pending item edits reach the files before the face changes; if that fails, nothing about the
    // face is touched.
    if (!WriteItemEdits())
        return false;
    // The face's own folder is made in the channel folder that is there: nothing above it is
    // made again when the work copy has gone.
    const QString folder = m_store.FaceFolderPath(face.No);
    const bool folderThere = !folder.isEmpty() && platform::IsDirectory(folder);
    QString cause;
    // An empty path from the store counts as a failure, with no folder made.
    bool added = !folder.isEmpty() && (folderThere || MakeFolder(folder, &cause));
    // Only a folder this call made is removed again on failure; one that was already there stays.
    const bool madeFolder = added && !folderThere;
    if (added) {
        added = m_store.AddFace(ToFaceXmlRecord(face));
        // The store's write error replaces any cause from making the folder.
        cause = m_store.LastWriteError();
    }
    if (!added) {
        // A refused face leaves neither its folder nor its row.
        if (madeFolder)
            DeleteFolderTree(folder);
        Fail(kMsgFaceWrite, cause);
        // The timeline is told to put its faces back, since its edit did not reach the files.
        m_host.PutBackTimeLineFaces();
        return false;
    }
    NotifyViewer(notify, kPmDataFaceAdded, face.No);
    MarkModified();
    m_recorder.FaceAdded(face);
    m_recorder.Commit();
    return true;
}

bool CEditMirror::UpdateFaceData(const tagTL_FACE_DATA& face, int notify)
{
    if (!WriteItemEdits())
        return false;
    FaceXmlRecord entry;
    entry.No = face.No;
    // Only the stored entry supplies the old values for undo; without it the update fails with no
    // cause.
    if (!m_store.GetFaceData(&entry))
        return Fail(kMsgFaceWrite);
    const tagTL_FACE_DATA before = ToFaceData(entry, face.Channel);
    FaceXmlRecord changed = ToFaceXmlRecord(face);
    // The stored file name is kept, so neither the comparison nor the write changes where the
    // face's file lives.
    changed.FilePath = entry.FilePath;
    // The same values again (corners read back unchanged) change nothing.
    if (changed == entry)
        return true;
    if (!m_store.UpdateFace(changed))
        return Fail(kMsgFaceWrite, m_store.LastWriteError());
    NotifyViewer(notify, kPmDataFaceChanged, face.No);
    MarkModified();
    m_recorder.FaceChanged(before, face);
    m_recorder.Commit();
    return true;
}

// ---- The project's times -------------------------------------------------------------------------

bool CEditMirror::SetPlayRange(int32_t playTime, int32_t in, int32_t out)
{
    if (!WriteItemEdits())
        return false;
    CProjectXml& project = m_store.GetProjectXml();
    const int32_t oldIn = project.StartTime;
    const int32_t oldOut = project.EndTime;
    const int32_t oldPlayTime = project.TotalTime;
    // The in-memory project is changed first because UpdateProjectXml writes from it; the old
    // values come back on failure, so memory matches the file.
    project.TotalTime = playTime;
    project.StartTime = in;
    project.EndTime = out;
    if (!project.UpdateProjectXml()) {
        project.TotalTime = oldPlayTime;
        project.StartTime = oldIn;
        project.EndTime = oldOut;
        return Fail(kMsgPlayRange, project.Xml().ErrorText());
    }
    m_host.ViewerChannel().RaiseProjectFlag(kPmProjectTimes, CViewerChannel::kNoWait);
    MarkModified();
    // Undo receives both the old and the new in/out points; the play time is written but not
    // recorded.
    m_recorder.PlayRangeChanged(oldIn, oldOut, in, out);
    m_recorder.Commit();
    return true;
}

bool CEditMirror::SetProjectTime(int32_t time)
{
    if (!WriteItemEdits())
        return false;
    CProjectXml& project = m_store.GetProjectXml();
    const int32_t oldTime = project.ProjectTime;
    project.ProjectTime = time;
    if (!project.UpdateProjectXml()) {
        project.ProjectTime = oldTime;
        return Fail(kMsgProjectTime, project.Xml().ErrorText());
    }
    m_host.ViewerChannel().RaiseProjectFlag(kPmProjectTimes, CViewerChannel::kNoWait);
    MarkModified();
    m_recorder.ProjectTimeChanged(oldTime, time);
    m_recorder.Commit();
    return true;
}

// ---- Face order -----------------------------------------------------------------------------------

bool CEditMirror::DeleteFaceData(const tagTL_FACE_DATA& face, int notify)
{
    // The face's items, deleted before, leave its file first.
    if (!WriteItemEdits())
        return false;
    m_host.StopPlayback();
    // The faces that stay keep their order and are numbered 1, 2, ... by it.
    std::vector<FaceNumbering> faces;
    int32_t row = -1;
    // Faces() is ordered by number. With faces 1 to 4 and face 2 deleted, row becomes 1 and the
    // list maps 1→1, 3→2 and 4→3.
    for (const auto& [number, entry] : m_store.GetFaceListXml().Faces()) {
        if (number == face.No) {
            row = int32_t(faces.size());
            continue;
        }
        FaceNumbering numbering;
        numbering.oldNo = number;
        numbering.newNo = int32_t(faces.size()) + 1;
        faces.push_back(numbering);
    }
    // A face not in the list fails before any file is touched.
    if (row < 0)
        return FailFace(kMsgFaceRead, face.No);
    bool done = false;
    {
        // The wait window lasts only for the renumbering and is gone before the viewer is told to
        // reload.
        const CBusy busy(m_host, true);
        done = RenumberFaces(faces, RenumberKind::Delete);
    }
    if (!done)
        return false;
    if (notify == 1)
        TellViewerToReload();
    MarkModified();
    m_recorder.FaceDeleted(face, row);
    m_recorder.Commit();
    return true;
}

bool CEditMirror::FaceInserted(const FaceInsertInfo& info)
{
    if (!WriteItemEdits())
        return false;
    m_host.StopPlayback();
    std::vector<FaceNumbering> faces;
    for (size_t row = 0; row < info.newNumbers.size(); ++row) {
        FaceNumbering numbering;
        numbering.newNo = info.newNumbers[row];
        // The inserted face names no source here. A sourceNo of 0 makes RebuildFaces create an
        // empty face folder and file, and lets RepointLinkItems write the face's own items.
        if (int(row) == info.row) {
            numbering.isNew = true;
            numbering.newFace = info.face;
        } else {
            // oldNumbers must hold an entry at every row index except the inserted one.
            numbering.oldNo = info.oldNumbers[row];
        }
        faces.push_back(numbering);
    }
    bool done = false;
    {
        const CBusy busy(m_host, false);
        done = RenumberFaces(faces, RenumberKind::Insert);
    }
    if (!done)
        return false;
    TellViewerToReload();
    MarkModified();
    m_recorder.FaceInserted(info);
    m_recorder.Commit();
    return true;
}

bool CEditMirror::FaceCopied(const FaceCopyInfo& info)
{
    if (!WriteItemEdits())
        return false;
    m_host.StopPlayback();
    std::vector<FaceNumbering> faces;
    for (size_t row = 0; row < info.newNumbers.size(); ++row) {
        FaceNumbering numbering;
        numbering.newNo = info.newNumbers[row];
        if (int(row) == info.targetRow) {
            numbering.isNew = true;
            // The copy carries its source's number from before the renumbering.
            numbering.sourceNo = info.oldNumbers[row];
            numbering.newFace = info.newFace;
        } else {
            numbering.oldNo = info.oldNumbers[row];
        }
        faces.push_back(numbering);
    }
    bool done = false;
    {
        const CBusy busy(m_host, false);
        done = RenumberFaces(faces, RenumberKind::Copy);
    }
    if (!done)
        return false;
    TellViewerToReload();
    MarkModified();
    m_recorder.FaceCopied(info);
    m_recorder.Commit();
    return true;
}

bool CEditMirror::FaceMoved(const FaceMoveInfo& info)
{
    if (!WriteItemEdits())
        return false;
    m_host.StopPlayback();
    std::vector<FaceNumbering> faces;
    // Rows are paired by position; rows past the shorter list are ignored.
    for (size_t row = 0; row < info.facesBefore.size() && row < info.facesAfter.size(); ++row) {
        FaceNumbering numbering;
        numbering.oldNo = info.facesBefore[row].No;
        numbering.newNo = info.facesAfter[row].No;
        faces.push_back(numbering);
    }
    bool done = false;
    {
        const CBusy busy(m_host, false);
        done = RenumberFaces(faces, RenumberKind::Move);
    }
    if (!done)
        return false;
    TellViewerToReload();
    MarkModified();
    m_recorder.FaceMoved(info);
    m_recorder.Commit();
    return true;
}

void CEditMirror::TellViewerToReload()
{
    CViewerChannel& channel = m_host.ViewerChannel();
    channel.RaiseProjectFlag(kPmProjectLoad, kReloadWaitPasses);
    // The guide command follows the reload flag only while the host has the guide on.
    if (m_host.IsGuideOn())
        channel.SendCommand(kPmCommandGuide, { QStringLiteral("1") }, CViewerChannel::kWaitPasses);
}

bool CEditMirror::ReloadStore()
{
    // Reopens the same project file, so the store's lists are read again from what is now on disk.
    return m_store.OpenProject(m_store.GetProjectFilePath(), 1);
}

bool CEditMirror::RenumberFaces(const std::vector<FaceNumbering>& faces, RenumberKind kind)
{
    // The thumbnails still to come land in the folders as they are before these move.
    WaitForThumbnails();
    const QString channelFolder = m_store.ChannelFolderPath(1);
    // Nothing has been copied yet, so this failure leaves everything as it was.
    if (channelFolder.isEmpty())
        return Fail(kMsgFaceWrite);
    const QString projectFolder = QFileInfo(channelFolder).path();
    QString cause;
    // The backup is made in the project folder, beside the channel folder it copies.
    const QString backup = MakeTemporaryFolder(projectFolder, &cause);
    if (backup.isEmpty())
        return Fail(kMsgTemporaryName, cause);
    if (!CopyFolderTree(channelFolder, backup, &cause)) {
        // A partial backup is removed so it does not stay in the project folder.
        DeleteFolderTree(backup);
        return Fail(kMsgTemporaryCopy, cause);
    }
    const bool done = RebuildFaces(faces, kind, channelFolder, backup);
    // The backup goes back only after the changed channel folder is deleted. The store is reloaded
    // only when the move also succeeds.
    if (!done) {
        // The channel as it was before the change comes back, and the store reads it again.
        if (DeleteFolderTree(channelFolder) && MoveFolderTree(backup, channelFolder))
            ReloadStore();
    }
    // Whatever is left of the backup is removed in every outcome.
    DeleteFolderTree(backup);
    return done;
}

bool CEditMirror::RebuildFaces(const std::vector<FaceNumbering>& faces,
    RenumberKind kind,
    const QString& channelFolder,
    const QString& backup)
{
    CFaceListXml& faceList = m_store.GetFaceListXml();
    // A copy is taken before the face list is replaced, so the loops below still read the old
    // numbers and file names.
    const std::map<int32_t, FaceXmlRecord> oldEntries = faceList.Faces();

    // The channel file: every face's entry under its new number, written once.
    std::map<int32_t, FaceXmlRecord> entries;
    std::set<int32_t> newNumbers;
    for (const FaceNumbering& face : faces) {
        FaceXmlRecord entry;
        if (face.isNew) {
            entry = ToFaceXmlRecord(face.newFace);
            // A copy whose source is not in the list fails before anything is written.
            if (kind == RenumberKind::Copy && !oldEntries.count(face.sourceNo))
                return FailFace(kMsgCopySourceRead, face.sourceNo);
        } else {
            const auto found = oldEntries.find(face.oldNo);
            if (found == oldEntries.end())
                return FailFace(kMsgFaceRead, face.oldNo);
            entry = found->second;
        }
        entry.No = face.newNo;
        entry.FilePath = FaceFileName(face.newNo);
        // Entries are keyed by new number; if two faces share a new number, the later one replaces
        // the earlier, and the count is taken from the map.
        entries[face.newNo] = entry;
        newNumbers.insert(face.newNo);
    }
    faceList.Faces() = entries;
    faceList.SetCount(int32_t(entries.size()));
    if (!faceList.SaveFaceXml())
        return Fail(kMsgFaceWrite, faceList.Xml().ErrorText());

    // The folders: each renumbered face is built again from the backup under its new number
    // (whatever order the numbers moved in, no folder is overwritten before it was saved).
    for (const FaceNumbering& face : faces) {
        // A face that keeps its number keeps its folder untouched.
        if (!face.isNew && face.oldNo == face.newNo)
            continue;
        const QString target = platform::JoinPath(channelFolder, FaceFolderName(face.newNo));
        // The target is cleared first; its old content is still in the backup, so no face is lost
        // whichever way the numbers move.
        if (!DeleteFolderTree(target))
            return Fail(kMsgFaceWrite);
        const int32_t from = face.isNew ? face.sourceNo : face.oldNo;
        // A face with no source gets an empty folder holding a new file with a "Face" root.
        if (from == 0) {
            CXmlData empty;
            QString cause;
            if (!MakeFolder(target, &cause))
                return Fail(kMsgFaceWrite, cause);
            if (!empty.CreateXmlData(
                    platform::JoinPath(target, FaceFileName(face.newNo)), QStringLiteral("Face")))
                return Fail(kMsgFaceWrite, empty.ErrorText());
            continue;
        }
        const QString oldFile = oldEntries.at(from).FilePath;
        const QString source = platform::JoinPath(backup, FaceFolderName(from));
        QString cause;
        // A face folder missing from the channel is named where the user knows it.
        if (!platform::IsDirectory(source))
            cause = QStringLiteral("%1: %2").arg(platform::JoinPath(channelFolder, FaceFolderName(from)),
                QString::fromLocal8Bit(std::strerror(ENOENT)));
        // The stored file name is checked as a single safe path component before it is joined into
        // a path.
        if (!cause.isEmpty() || !platform::IsSafeComponent(oldFile)
            || !CopyFolderTree(source, target, &cause))
            return FailFace(kMsgFaceRead, from, cause);
        // The copied file takes the new number: face 3 becoming 2 is copied to Face_2, and its
        // Face_3.xml is renamed to Face_2.xml.
        if (oldFile != FaceFileName(face.newNo)
            && !RenameFileRetry(
                platform::JoinPath(target, oldFile), platform::JoinPath(target, FaceFileName(face.newNo))))
            return Fail(kMsgFaceWrite);
    }
    // Folders of numbers no face has any more.
    for (const auto& [number, entry] : oldEntries) {
        // After deleting face 2 out of 4, only numbers 1 to 3 remain, so the folder Face_4 is
        // removed here.
        if (!newNumbers.count(number)
            && !DeleteFolderTree(platform::JoinPath(channelFolder, FaceFolderName(number))))
            return Fail(kMsgFaceWrite);
    }

    // The store is reopened before links are repointed, so SetItems works on the rebuilt files.
    if (!ReloadStore())
        return Fail(kMsgFaceRead);
    return RepointLinkItems(faces);
}

bool CEditMirror::RepointLinkItems(const std::vector<FaceNumbering>& faces)
{
    // Only link items are changed. A link to 3 after face 2 is deleted becomes a link to 2, while
    // a link to a number with no old entry in the list stays as it is.
    for (const auto& [faceNo, items] : m_store.GetFaceItemMap()) {
        std::vector<ItemXmlRecord> changed;
        for (const auto& [start, entry] : items.Items()) {
            if (entry.Mode != tagTL_FACE_ITEM_DATA::MODE_LINK)
                continue;
            for (const FaceNumbering& face : faces) {
                // New faces are skipped because their numbers were not there before; the first old
                // face that matches ends the search.
                if (face.isNew || face.oldNo != entry.LinkFaceNo)
                    continue;
                if (face.newNo != face.oldNo) {
                    ItemXmlRecord repointed = entry;
                    repointed.LinkFaceNo = face.newNo;
                    changed.push_back(repointed);
                }
                break;
            }
        }
        // Each face's file is rewritten only when at least one of its links changed, and only the
        // changed items are passed.
        if (!changed.empty() && !m_store.SetItems(faceNo, changed))
            return Fail(kMsgItemWrite, m_store.LastWriteError());
    }
    // A new face's own items (a face inserted with items) go into its new face file.
    for (const FaceNumbering& face : faces) {
        // Only a new face without a source and with items of its own is written here; a copied
        // face already has its source's items in the copied file.
        if (!face.isNew || face.sourceNo != 0 || face.newFace.Items.empty())
            continue;
        std::vector<ItemXmlRecord> items;
        for (const tagTL_FACE_ITEM_DATA& item : face.newFace.Items) {
            ItemXmlRecord entry;
            if (!ToItemXmlRecord(item, entry))
                return Fail(kMsgItemWrite);
            items.push_back(entry);
        }
        if (!m_store.SetItems(face.newNo, items))
            return Fail(kMsgItemWrite, m_store.LastWriteError());
    }
    return true;
}
