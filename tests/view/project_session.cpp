/*
 * Builds a real project folder inside a temporary folder and wires the timeline model, edit mirror
 * and undo replay to this session, which acts as their host in the view's place. The constructor
 * writes the project files, opens them in the session's store and primes the timeline.
 * AddStoredFace writes straight into the store and then calls Reload, which rebuilds the timeline
 * from that store. Timeline notifications go to the mirror, and renumberings it cannot write are
 * counted in failedRenumberings. ReadDisk opens a second store on the same folder, so tests
 * compare what the files hold rather than the session's store in memory.
 */
#include "tests/view/project_session.h"

#include "project/record_conversion.h"
#include "view/folder_tree.h"
#include "view/project_faces.h"

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>

namespace {

// The viewer of a session never runs: waits return at once.
class CNoViewer final : public CViewerLiveness {
public:
    bool IsViewerRunning() override { return false; }
};
// Passed by reference to every session's viewer channel; being a namespace-scope object it lives
// for the whole test run.
CNoViewer g_noViewer;

} // namespace

tagTL_FACE_ITEM_DATA SessionItem(int32_t faceNo, int32_t start, int32_t playTime, int32_t mode)
{
    tagTL_FACE_ITEM_DATA item;
    // Channel 1 matches the single Channel_1 folder the session creates.
    item.Channel = 1;
    item.FaceNo = faceNo;
    item.Start = start;
    item.PlayTime = playTime;
    item.Mode = mode;
    return item;
}

tagTL_FACE_DATA SessionFace(int32_t faceNo, std::vector<tagTL_FACE_ITEM_DATA> items)
{
    tagTL_FACE_DATA face;
    face.Channel = 1;
    face.No = faceNo;
    face.Status = 1;
    // Values derived from the face number keep faces apart: face 2 gets R 20, X 200..203 and Y
    // 100..103.
    face.R = 10 * faceNo;
    for (int corner = 0; corner < 4; ++corner) {
        face.X[size_t(corner)] = 100 * faceNo + corner;
        face.Y[size_t(corner)] = 50 * faceNo + corner;
    }
    face.Items = std::move(items);
    return face;
}

CProjectSession::CProjectSession(const CTempFolder& temp, int32_t projectTime)
    : block(std::make_unique<PmParamBlock>())
    , m_work(temp.MakeFolder(QStringLiteral("work")))
{
    // The block is made in the initializer list, so its pointer is valid here; mirror and replay
    // take this session as their host.
    channel = std::make_unique<CViewerChannel>(block.get(), g_noViewer);
    mirror = std::make_unique<CEditMirror>(store, undo, modified, messages, *this);
    replay = std::make_unique<CUndoReplay>(timeline, *this, *this);
    const QString xml = m_work + QStringLiteral("/Show/Show.xml");
    // Channel_1 is made before CreateProject; a separate store creates the project, and the
    // session's own store then opens what was written.
    EXPECT_TRUE(MakeFolderPath(m_work + QStringLiteral("/Show/Channel_1")));
    CProjectFolderStore creator;
    EXPECT_TRUE(creator.CreateProject(xml, m_work, projectTime));
    store.SetFolder(m_work);
    EXPECT_TRUE(store.OpenProject(xml, 1));
    // SetOwner(this) routes every timeline notification to this class's overrides.
    timeline.SetOwner(this);
    timeline.SetProjectLength(projectTime);
    timeline.SetImageDefaultTime(500);
    timeline.SetProjectOpen(true);
    timeline.SetProjectFolder(m_work);
    timeline.SetProjectName(QStringLiteral("Show"));
}

QString CProjectSession::ChannelFolder() const
{
    return m_work + QStringLiteral("/Show/Channel_1");
}

QString CProjectSession::FaceFolder(int32_t faceNo) const
{
    return ChannelFolder() + QStringLiteral("/Face_%1").arg(faceNo);
}

void CProjectSession::AddStoredFace(const tagTL_FACE_DATA& face)
{
    // ASSERT leaves this helper at the first failed step, before Reload, so the timeline then
    // still shows the earlier state.
    ASSERT_TRUE(MakeFolderPath(FaceFolder(face.No)));
    ASSERT_TRUE(store.AddFace(ToFaceXmlRecord(face)));
    std::vector<ItemXmlRecord> entries;
    for (const tagTL_FACE_ITEM_DATA& item : face.Items) {
        ItemXmlRecord entry;
        ASSERT_TRUE(ToItemXmlRecord(item, entry));
        entries.push_back(entry);
    }
    // SetItems is skipped for a face without items.
    if (!entries.empty()) {
        ASSERT_TRUE(store.SetItems(face.No, entries));
    }
    Reload();
}

void CProjectSession::Reload()
{
    timeline.ResetTimeLine(false);
    // The length is read back from the project XML, so a project time the mirror wrote is picked
    // up.
    timeline.SetProjectLength(store.GetProjectXml().ProjectTime);
    for (tagTL_FACE_DATA& face : ReadProjectFaces(store))
        timeline.AddFaceRecord(std::move(face));
}

QStringList CProjectSession::ChannelTree() const
{
    // Waiting first brings thumbnails still being written into the listing, so two listings after
    // the same edits agree.
    mirror->WaitForThumbnails();
    QStringList names;
    QDirIterator entries(ChannelFolder(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
        QDirIterator::Subdirectories);
    while (entries.hasNext())
        names << QDir(ChannelFolder()).relativeFilePath(entries.next());
    names.sort();
    return names;
}

CProjectSession::DiskState CProjectSession::ReadDisk() const
{
    // The thumbnails of the edits so far have landed.
    mirror->WaitForThumbnails();
    // A fresh store on the same folder reads only what is on disk, not the session store's memory.
    CProjectFolderStore fresh;
    fresh.SetFolder(m_work);
    DiskState state;
    if (!fresh.OpenProject(m_work + QStringLiteral("/Show/Show.xml"), 1)) {
        ADD_FAILURE() << "the project does not load";
        // On a load failure the state keeps its defaults: empty maps and lists, zero times.
        return state;
    }
    state.faces = fresh.GetFaceListXml().Faces();
    for (const auto& [number, items] : fresh.GetFaceItemMap())
        state.items[number] = items.Items();
    const CProjectXml& project = fresh.GetProjectXml();
    state.projectTime = project.ProjectTime;
    state.start = project.StartTime;
    state.end = project.EndTime;
    state.playTime = project.TotalTime;
    state.files = ChannelTree();
    return state;
}

int CProjectSession::OnTlFaceDeleted(const tagTL_FACE_DATA& face)
{
    // Returns 0 when the deletion is written; otherwise counts the failure and returns -1.
    if (mirror->DeleteFaceData(face, 1))
        return 0;
    ++failedRenumberings;
    return -1;
}

void CProjectSession::OnTlFaceMoved(const FaceMoveInfo& info)
{
    // These notifications return nothing, so a failure is only counted.
    if (!mirror->FaceMoved(info))
        ++failedRenumberings;
}

void CProjectSession::OnTlFaceCopied(const FaceCopyInfo& info)
{
    if (!mirror->FaceCopied(info))
        ++failedRenumberings;
}

void CProjectSession::OnTlFaceInserted(const FaceInsertInfo& info)
{
    if (!mirror->FaceInserted(info))
        ++failedRenumberings;
}

bool CProjectSession::ApplyPlayRange(int32_t in, int32_t out)
{
    // The timeline's in and out change even if the write fails; the play time is out - in, so in
    // 1000 and out 4000 give 3000.
    timeline.SetInOutPosition(in, out);
    return mirror->SetPlayRange(out - in, in, out);
}

bool CProjectSession::ApplyProjectTime(int32_t time)
{
    // The timeline length changes only once the mirror has written the new time.
    if (!mirror->SetProjectTime(time))
        return false;
    timeline.SetProjectLength(time);
    return true;
}

int32_t CProjectSession::FaceNumberAt(int32_t position)
{
    FaceXmlRecord entry;
    const int32_t number = store.GetFaceListXml().GetFaceByIndex(position, &entry);
    // Any result that is not positive becomes 0.
    return number > 0 ? number : 0;
}

// gtest prints DiskState through this in failure messages; only corner 0 of each face is shown.
void PrintTo(const CProjectSession::DiskState& state, std::ostream* out)
{
    *out << "times " << state.projectTime << " " << state.start << "-" << state.end << " (" << state.playTime
         << ")";
    for (const auto& [number, face] : state.faces)
        *out << "\n  face " << number << " " << face.FilePath.toStdString() << " lock " << face.Lock
             << " colour " << face.R << "," << face.G << "," << face.B << " x0 " << face.X[0] << " y0 "
             << face.Y[0];
    for (const auto& [number, items] : state.items) {
        for (const auto& [start, item] : items)
            *out << "\n  item " << number << "@" << start << " mode " << item.Mode << " link "
                 << item.LinkFaceNo << " time " << item.PlayTime << " thumb " << item.ThumbnailTime;
    }
    *out << "\n  files " << state.files.join(QLatin1Char(' ')).toStdString();
}
