#include "core/message_box.h"
#include "platform/dialog_service.h"
#include "platform/picture_reader.h"
#include "platform/shared_out_work.h"
#include "project/quicktime_media.h"
#include "project/xml_records.h"
#include "timeline/thumbnail_writer.h"
#include "timeline/timeline_model.h"

#include <QFileInfo>
#include <memory>
#include <vector>

using namespace timeline;

namespace {

using Item = tagTL_FACE_ITEM_DATA;

// A dropped file that may become an item.
struct DroppedFile {
    QString path;
    int32_t kind = 0;
};

// What a dropped file holds, read off the window thread before any item is placed.
struct DropProbe {
    bool readable = false;
    int32_t playTime = 0; // movies and sounds; pictures take the default time
    int32_t width = 0;
    int32_t height = 0;
    int32_t thumbnailTime = -1;
    QImage thumbnail; // a picture read at the thumbnail's size
};

DropProbe Probe(const DroppedFile& file, std::unique_ptr<CQuickTimeMedia>& media)
{
    DropProbe probe;
    if (file.kind == Item::MODE_IMAGE) {
        // The picture at the thumbnail's size only: a photo of any size is read in little time
        // and memory, and a picture that cannot be read (or would never fit) adds no item.
        const ThumbnailWriter writer;
        const platform::ScaledPicture read = platform::ReadScaledPicture(
            file.path, QSize(writer.width, writer.height), platform::PictureFit::Covering);
        probe.readable = read.IsRead();
        probe.width = read.fullSize.width();
        probe.height = read.fullSize.height();
        probe.thumbnail = read.picture;
        return probe;
    }
    if (!media) {
        // On a worker no box is shown: a file that cannot be read is passed over silently.
        media = std::make_unique<CQuickTimeMedia>();
        media->ShowNoFailureBoxes();
        media->Initialize();
    }
    if (file.kind == Item::MODE_MOVIE) {
        if (!media->OpenMovie(file.path))
            return probe;
        const int32_t durationMs = media->MovieDuration();
        probe.readable = true;
        probe.playTime = durationMs / 10;
        probe.width = media->MovieBox().right - media->MovieBox().left;
        probe.height = media->MovieBox().bottom - media->MovieBox().top;
        probe.thumbnailTime = (durationMs / 2) / 10; // the middle of the movie
        media->CloseMovie();
        return probe;
    }
    int32_t lengthMs = 0;
    probe.readable = media->GetSoundLength(file.path, lengthMs);
    probe.playTime = lengthMs / 10;
    return probe;
}

} // namespace

int CTimeLineModel::DropFiles(const QStringList& paths, int x, int y)
{
    CWaitCursorScope wait(*this);
    const TlFaceRowHit hit = HitTestFaceRow(x, y);
    if (hit.channel < 0 || hit.faceNo < 0 || hit.time < 0 || hit.subNo < 0)
        return 0;

    // The files that may become items, by name and kind; what they hold is read off the window
    // thread, several at once, and the window keeps answering meanwhile.
    std::vector<DroppedFile> files;
    for (const QString& path : paths) {
        const QFileInfo file(path);
        const int32_t kind = GetMediaKindFromFile(path);
        // The item keeps the path in a field of limited length: a longer path is never cut.
        if (file.exists() && !file.isDir() && path.size() <= kMaxEntryTextLength
            && (kind == Item::MODE_IMAGE || kind == Item::MODE_MOVIE || kind == Item::MODE_SOUND))
            files.push_back({ path, kind });
    }
    std::vector<DropProbe> probes(files.size());
    if (!files.empty()) {
        // The wait window stays from the reading of the files to the writes of their items.
        NotifyWaitBegin();
        RunLongWork([&] {
            // Each thread opens movies and sounds with a player of its own.
            platform::ShareOutWork(files.size(), platform::CoreThreads(), [&] {
                return [&, media = std::unique_ptr<CQuickTimeMedia>()](
                           size_t index) mutable { probes[index] = Probe(files[index], media); };
            });
        });
    }

    int added = 0;
    QStringList unreadablePictures;
    int64_t time = hit.time;
    const uint64_t generation = m_faceListGeneration;
    for (size_t index = 0; index < files.size(); ++index) {
        // The owner may renumber the faces while it is told of an item: the face hit would then
        // be another one.
        if (time > m_projectLength || m_faceListGeneration != generation)
            break;
        const DroppedFile& file = files[index];
        const DropProbe& probe = probes[index];
        if (!probe.readable && file.kind == Item::MODE_IMAGE)
            unreadablePictures << file.path;
        // Media shorter than a hundredth of a second would make an item without length.
        if (!probe.readable || (file.kind != Item::MODE_IMAGE && probe.playTime <= 0))
            continue;
        Item item;
        item.Channel = hit.channel;
        item.FaceNo = hit.faceNo;
        item.SubNo = hit.subNo;
        item.Start = int32_t(time);
        item.Mode = file.kind;
        item.FilePath = file.path;
        item.PlayTime = file.kind == Item::MODE_IMAGE ? m_imageDefaultTime : probe.playTime;
        if (file.kind != Item::MODE_IMAGE)
            item.OutTime = item.PlayTime;
        if (file.kind != Item::MODE_SOUND) {
            item.W = probe.width;
            item.H = probe.height;
        }
        item.ThumbnailTime = probe.thumbnailTime;

        int32_t start = item.Start;
        if (!CanPlaceItem(item.Channel, item.FaceNo, item.SubNo, start, item, false, true))
            break; // it does not fit: the files after it are not added either
        item.Start = start;
        if (!AddItemRecord(item))
            break;
        ++added;
        const Item told = item;
        const bool stored = !m_owner || m_owner->OnTlItemAdded(told) == 0;
        // A picture's thumbnail from the picture read for it; a movie's frame is decoded with the
        // change's thumbnails, off the window thread.
        if (stored && file.kind != Item::MODE_SOUND) {
            ThumbnailStep thumbnail = ThumbnailStep::Make(
                ThumbnailPath(told), file.path, file.kind, told.ThumbnailTime, ThumbnailStep::Unfit::Try);
            thumbnail.picture = probe.thumbnail;
            if (!thumbnail.path.isEmpty())
                HandThumbnail(thumbnail);
        }
        RepaintControl();
        time = int64_t(told.Start) + told.PlayTime;
    }
    NotifyWaitEnd();
    // The user is told which pictures were left out, once the wait is over.
    if (!unreadablePictures.isEmpty())
        KaleidraMessageBox(m_pictureUnreadableText + u'\n' + unreadablePictures.join(u'\n'),
            platform::MB_OK | platform::MB_ICONWARNING);
    return added;
}
