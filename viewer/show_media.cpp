/*
 * Keeps the media behind a scene's faces in step with a show clock and gives each shown face its
 * picture. Update walks every item near the show time, and in a looping show the first moments of
 * the next lap, opening or reusing a Source per source item keyed by face number and Start. It
 * asks the picture loader for pictures and mask pictures with a due time, and stands movie streams
 * at the sequence time they will show; whatever the pass did not touch is then dropped. Layers,
 * IsReady and PicturesAhead only read those Sources, so they find nothing for an item until an
 * Update has covered it. Unreadable files, damaged files, movies without a picture and refused
 * sound are each told once, through sets of told paths, and emptied out by the Take methods.
 */
#include "viewer/show_media.h"

#include "viewer/camera_source.h"
#include "viewer/effects_and_filters.h"
#include "viewer/face_geometry.h"
#include "viewer/movie_stream.h"
#include "viewer/viewer_scene.h"

#include <QLineF>
#include <algorithm>
#include <limits>

namespace {

using Item = tagTL_FACE_ITEM_DATA;

// True for the three kinds that give a face a picture; LINK, sound and any other mode give false.
bool IsVisualKind(int32_t mode)
{
    return mode == Item::MODE_IMAGE || mode == Item::MODE_MOVIE || mode == Item::MODE_CAMERA;
}

int64_t StartUs(const Item& item)
{
    // Start is counted in the items' time unit and turned into microseconds here; Layers goes the
    // other way by dividing by 10000.
    return HundredthsToUs(item.Start);
}

int64_t EndUs(const Item& item)
{
    // A negative PlayTime counts as zero, so such an item ends where it starts and no half-open
    // window [start, end) holds any time.
    return HundredthsToUs(int64_t(item.Start) + std::max(item.PlayTime, 0));
}

QSize CameraPictureSize(const Item& item)
{
    // A camera item without a positive width and height is sized 640×360, the size the no-signal
    // picture is drawn at.
    return item.CameraImgW > 0 && item.CameraImgH > 0 ? QSize(item.CameraImgW, item.CameraImgH)
                                                      : QSize(640, 360);
}

} // namespace

CShowMedia::CShowMedia(std::shared_ptr<CSoundDevice> soundDevice)
    : m_sound(std::move(soundDevice))
{
}

CShowMedia::~CShowMedia()
{
    // Clear asks every open stream to stop before the maps that own them are emptied.
    Clear();
}

void CShowMedia::Clear()
{
    // Each Source may hold a shown stream and a second lap stream; both are asked to stop before
    // m_sources is emptied below.
    for (auto& [key, source] : m_sources) {
        if (source.movie)
            source.movie->RequestStop();
        if (source.lapMovie)
            source.lapMovie->RequestStop();
    }
    m_sound.Clear();
    m_shapes.clear();
    m_sources.clear();
    // KeepOnly with an empty set leaves the loader no picture to keep. The told paths stay, so a
    // reload repeats no message.
    m_pictures.KeepOnly({});
}

void CShowMedia::ForgetToldFailures()
{
    // The pending lists are cleared along with the told sets, so messages not yet taken are
    // dropped too.
    m_failures.clear();
    m_failedPaths.clear();
    m_soundOutputFailures.clear();
    m_soundOutputFailedPaths.clear();
    m_damaged.clear();
    m_damagedPaths.clear();
    m_noPicture.clear();
    m_noPicturePaths.clear();
}

void CShowMedia::TellDamage(const QString& path)
{
    // insert(...).second is true only for a path not told before, so each path joins m_damaged
    // once however often it is found damaged.
    if (m_damagedPaths.insert(path).second)
        m_damaged << path;
}

bool CShowMedia::SameSource(const Item& a, const Item& b)
{
    // Items equal in mode, file, camera and camera picture size can share one stream, camera
    // reader or picture; timing fields are left out, so a new IN or OUT keeps the stream.
    return a.Mode == b.Mode && a.FilePath == b.FilePath && a.CameraID == b.CameraID
        && a.CameraImgW == b.CameraImgW && a.CameraImgH == b.CameraImgH;
}

bool CShowMedia::SameShape(const Item& a, const Item& b)
{
    // Every field the shape depends on: mask settings, size, corner count, position and mask
    // picture. Any change makes ShapeFor build the shape again.
    return a.MaskMode == b.MaskMode && a.MaskX == b.MaskX && a.MaskY == b.MaskY && a.W == b.W && a.H == b.H
        && a.PNUM == b.PNUM && a.X == b.X && a.Y == b.Y && a.MaskImageEnable == b.MaskImageEnable
        && a.MaskImage == b.MaskImage;
}

const Item* CShowMedia::SourceItem(const CViewerScene& scene, const Item& item)
{
    // A non-LINK item is its own source when it is visual; sound items and other modes give null.
    if (item.Mode != Item::MODE_LINK)
        return IsVisualKind(item.Mode) ? &item : nullptr;
    const tagTL_FACE_DATA* linked = scene.Face(item.LinkFaceNo);
    // A link to a missing face, or to its own face, has no source.
    if (!linked || item.LinkFaceNo == item.FaceNo)
        return nullptr;
    // The linked face's item with the same Start is the one followed; if several share that Start,
    // the first one wins.
    const auto source = std::find_if(linked->Items.begin(), linked->Items.end(),
        [&item](const Item& candidate) { return candidate.Start == item.Start; });
    // A link follows a picture, a movie or a camera; never another link.
    return source != linked->Items.end() && IsVisualKind(source->Mode) ? &*source : nullptr;
}

std::shared_ptr<CCameraSource> CShowMedia::Camera(int cameraId, int width, int height)
{
    // A capture device opens once: items of the same camera share its reader.
    auto& slot = m_cameras[cameraId];
    // A reader still held by some Source is reused even when this item asks for another size. Only
    // once every holder has gone is a new one opened at this item's size. Expired slots are erased
    // at the end of Update.
    if (auto camera = slot.lock())
        return camera;
    auto camera = std::make_shared<CCameraSource>(cameraId, width, height);
    slot = camera;
    return camera;
}

CShowMedia::Source& CShowMedia::SourceFor(const CViewerScene& scene, const Item& item)
{
    // Sources are keyed by the source item, so a LINK item and the item it follows share one
    // Source.
    const ItemKey key { item.FaceNo, item.Start };
    Source& source = m_sources[key];
    // An entry whose item Mode is 0 is treated as empty and is filled anew below.
    if (source.item.Mode != 0 && SameSource(source.item, item)) {
        // The same file with a new IN, OUT or play mode keeps its stream, but its range is
        // computed again once Update sees the stream Ready.
        if (source.item.InTime != item.InTime || source.item.OutTime != item.OutTime
            || source.item.PlayMode != item.PlayMode)
            source.rangeSet = false;
        source.item = item;
        return source;
    }
    // Any other change starts from a fresh Source: the old streams, frame and told-failure flag go
    // with it.
    source = Source();
    source.item = item;
    source.path = scene.MediaPath(item.FilePath);
    // An item without a file shows nothing, and nothing failed.
    if (item.Mode == Item::MODE_MOVIE && !source.path.isEmpty())
        source.movie = std::make_shared<CMovieStream>(source.path);
    else if (item.Mode == Item::MODE_CAMERA)
        source.camera = Camera(item.CameraID, item.CameraImgW, item.CameraImgH);
    return source;
}

void CShowMedia::Update(const CViewerScene& scene, int64_t showUs, bool playing)
{
    // A clock standing at showUs over a range that ends far off, so no OUT cuts the window short;
    // with playing it runs on from now.
    CPlayClock clock;
    clock.SetRange(0, std::numeric_limits<int32_t>::max());
    clock.SeekUs(showUs);
    if (playing)
        clock.Play(CPlayClock::Clock::now());
    Update(scene, clock);
}

void CShowMedia::Update(const CViewerScene& scene, const CPlayClock& clock)
{
    const int64_t showUs = clock.TimeUs();
    const bool playing = clock.IsPlaying();
    const LapSpan nextLap = NextLapAhead(clock);
    const int64_t aheadUntil = AheadUntil(clock);
    // Pictures are asked for earlier where they are read slowly (a loaded machine): as long
    // before their start as the loader's readings take, within its memory.
    const int64_t picturesAheadUntil = AheadUntil(clock, m_pictures.ReadAheadUs(kPrepareAheadUs));
    // The loader is told the show time before any Get below passes it a due time.
    m_pictures.SetShowTime(showUs);
    // These sets collect what this pass touches; after the loop everything outside them is
    // dropped.
    std::set<ItemKey> sources;
    std::set<ItemKey> nearSources;
    std::set<ItemKey> shapes;
    std::set<QString> pictures;
    for (const tagTL_FACE_DATA& face : scene.Faces()) {
        for (const Item& item : face.Items) {
            const int64_t start = StartUs(item);
            const int64_t end = EndUs(item);
            // An item is near from a prepare window before its start until kKeepBehindUs after its
            // end. For example, an item ending at 5 s stays near while the show is before 5 s plus
            // kKeepBehindUs.
            const bool near = end > showUs - kKeepBehindUs && start < aheadUntil;
            const bool picturesNear = end > showUs - kKeepBehindUs && start < picturesAheadUntil;
            // A looping show's next lap is prepared before the clock goes back to IN.
            const bool nextLapStart = end > nextLap.fromUs && start < nextLap.toUs;
            if (!picturesNear && !nextLapStart)
                continue;
            // Sound items are left to m_sound.Follow after the loop.
            if (item.Mode == Item::MODE_SOUND)
                continue;
            const Item* sourceItem = SourceItem(scene, item);
            if (!sourceItem)
                continue;
            // Further ahead than the rest, only the pictures are read.
            const bool picturesOnly = !near && !nextLapStart;
            // Between aheadUntil and picturesAheadUntil, only picture items and items with mask
            // pictures go on; movies and cameras are not opened that early.
            if (picturesOnly && sourceItem->Mode != Item::MODE_IMAGE && !UsesMaskPicture(item))
                continue;
            // Pictures and mask pictures are read ahead of their start, the soonest first: those
            // of the next lap when the lap comes to them, after what this lap still shows.
            const int64_t dueUs = picturesNear
                ? start
                : HundredthsToUs(clock.Out()) + std::max(start, nextLap.fromUs) - nextLap.fromUs;
            // The mask picture is asked for at a fixed size bounded by kMaxMaskSide, whatever the
            // item's source is.
            if (UsesMaskPicture(item)) {
                const QString mask = scene.MediaPath(item.MaskImage);
                pictures.insert(mask);
                m_pictures.Get(mask, PictureNeed::Fixed(kMaxMaskSide), dueUs);
            }
            // For a movie or camera item this far ahead, the mask was the only thing to read.
            if (picturesOnly && sourceItem->Mode != Item::MODE_IMAGE)
                continue;
            // Only here is a Source made or reused; the source key and the shown item's shape key
            // are recorded with it.
            Source& source = SourceFor(scene, *sourceItem);
            sources.insert({ sourceItem->FaceNo, sourceItem->Start });
            // Only near sources may keep a second lap stream in CloseSpareLapStreams.
            if (near)
                nearSources.insert({ sourceItem->FaceNo, sourceItem->Start });
            shapes.insert({ item.FaceNo, item.Start });
            if (sourceItem->Mode == Item::MODE_IMAGE && !source.path.isEmpty()) {
                pictures.insert(source.path);
                CPictureLoader::Picture picture;
                const CPictureLoader::State state
                    = m_pictures.Get(source.path, NeedOf(scene, item), dueUs, &picture);
                TakePicture(source, state, picture);
            }
            if (source.movie && source.movie->GetState() == CMovieStream::State::NoPicture)
                TellNoPicture(source.path);
            if (source.movie && source.movie->GetState() == CMovieStream::State::Ready) {
                // The range depends on the movie's duration, which is known only once the stream
                // is Ready; SourceFor clears rangeSet again when IN, OUT or play mode change.
                if (!source.rangeSet) {
                    source.range = ItemMediaRange::Of(source.item, source.movie->DurationUs());
                    source.movie->SetRange(source.range);
                    source.rangeSet = true;
                    // The second stream stands on the range before: it is asked anew.
                    source.lapSequenceUs = kNowhere;
                }
                // Where the next lap comes to the item: its first frame there.
                const int64_t lapAt = std::max(start, nextLap.fromUs);
                // The item is showing now, so it plays from the matching sequence time unless its
                // range has ended.
                if (near && showUs >= start && showUs < end) {
                    // Shown now: at the lap the item takes the stream that stands there, and
                    // while the next lap comes near, a second stream stands at its first frame.
                    const ItemMediaPosition position = MediaPositionAt(source.item, source.range, showUs);
                    // The lap stream is taken before the request, so the request goes to the
                    // stream that already stands nearest that time.
                    TakeLapStream(source, position.sequenceUs);
                    RequestMovie(source, position.sequenceUs, playing && !position.ended);
                    if (nextLapStart)
                        PrepareLap(source, MediaPositionAt(source.item, source.range, lapAt).sequenceUs);
                } else {
                    // An item still to come is prepared from its first frame, and one that comes
                    // back in the next lap from where the lap comes to it; one that ended a
                    // moment ago holds its last frame.
                    int64_t at = std::clamp(showUs, start, std::max(start, end - 1));
                    // When the next lap reaches the item, it stands where the lap comes to it
                    // instead, unless the item is still to come in this lap.
                    if (nextLapStart && !(near && showUs < start))
                        at = lapAt;
                    RequestMovie(source, MediaPositionAt(source.item, source.range, at).sequenceUs, false);
                }
            }
        }
    }
    // In a looping show, kept movies join sources here, so the erase below spares them.
    if (clock.Loop())
        KeepMoviesForNextLap(scene, clock, sources);
    // Erasing a Source drops its streams, its camera holder and its frame.
    std::erase_if(m_sources, [&sources](const auto& entry) { return !sources.count(entry.first); });
    // Runs after the erase, so only the remaining Sources are looked at.
    CloseSpareLapStreams(nearSources);
    std::erase_if(m_shapes, [&shapes](const auto& entry) { return !shapes.count(entry.first); });
    // Weak slots whose holders have all gone are forgotten.
    std::erase_if(m_cameras, [](const auto& entry) { return entry.second.expired(); });
    std::erase_if(m_pictureFrames, [](const auto& entry) { return entry.second.frame.expired(); });
    // The loader keeps only the pictures and mask pictures this pass asked for.
    m_pictures.KeepOnly(pictures);
    m_sound.Follow(scene, clock);
    // Sound files that could not be read join the same once-told failure list as pictures and
    // movies.
    for (const QString& path : m_sound.TakeUnreadable()) {
        if (m_failedPaths.insert(path).second)
            m_failures << path;
    }
    // A refused output goes to its own list, since the file itself is fine.
    for (const QString& path : m_sound.TakeRefused()) {
        if (m_soundOutputFailedPaths.insert(path).second)
            m_soundOutputFailures << path;
    }
}

int64_t CShowMedia::AheadUntil(const CPlayClock& clock, int64_t aheadUs)
{
    // A looping show goes back to IN at OUT: what starts after OUT is never shown.
    const int64_t showUs = clock.TimeUs();
    const int64_t outUs = HundredthsToUs(clock.Out());
    // For example, in a looping show with OUT at 10 s, at 9 s a window reaching 12 s is cut to 10
    // s. Past OUT, or without a loop, the full window is used.
    return clock.Loop() && showUs < outUs ? std::min(showUs + aheadUs, outUs) : showUs + aheadUs;
}

CShowMedia::LapSpan CShowMedia::NextLapAhead(const CPlayClock& clock)
{
    const int64_t inUs = HundredthsToUs(clock.In());
    const int64_t outUs = HundredthsToUs(clock.Out());
    const int64_t left = outUs - clock.TimeUs();
    // The span is empty when the show does not loop, the lap is empty, OUT is a whole window or
    // more away, or the clock is already past OUT.
    if (!clock.Loop() || outUs <= inUs || left >= kPrepareAheadUs || left < 0)
        return {};
    // For example, with IN at 0 s, OUT at 10 s and the clock at 9.5 s, left is 0.5 s. The span
    // then covers kPrepareAheadUs less 0.5 s from IN, but never more than the 10 s lap.
    return { inUs, inUs + std::min(kPrepareAheadUs - left, outUs - inUs) };
}

void CShowMedia::KeepMoviesForNextLap(
    const CViewerScene& scene, const CPlayClock& clock, std::set<ItemKey>& kept)
{
    const int64_t inUs = HundredthsToUs(clock.In());
    const int64_t outUs = HundredthsToUs(clock.Out());
    // An empty or reversed lap keeps nothing.
    if (outUs <= inUs)
        return;
    // The movies the loop comes back to soonest are kept, each standing at the frame its item
    // starts with in the play range: the stream seeks back there and waits, and its item's next
    // lap finds its first frames decoded.
    std::vector<std::pair<int64_t, ItemKey>> waiting;
    for (const auto& [key, source] : m_sources) {
        const int64_t start = StartUs(source.item);
        const int64_t end = EndUs(source.item);
        // The candidates are movie Sources not already kept this pass whose items overlap the lap
        // [IN, OUT).
        if (!source.movie || kept.count(key) || end <= inUs || start >= outUs)
            continue;
        // Only while the show still holds the item as it was (an edit may have removed it).
        const tagTL_FACE_DATA* face = scene.Face(key.first);
        // The face must still hold an item at that Start with the same source and timing;
        // otherwise the stream is let go by the erase in Update.
        const bool held = face && std::any_of(face->Items.begin(), face->Items.end(), [&](const Item& item) {
            return item.Start == key.second && SameSource(item, source.item)
                && item.InTime == source.item.InTime && item.OutTime == source.item.OutTime
                && item.PlayMode == source.item.PlayMode && item.PlayTime == source.item.PlayTime;
        });
        if (!held)
            continue;
        // A movie starting before IN is first met at IN.
        const int64_t from = std::max(start, inUs);
        const int64_t span = outUs - inUs;
        // This is how long until the loop reaches from, wrapped into [0, span). For example, with
        // IN at 0 s, OUT at 10 s, the clock at 8 s and from at 2 s: (2 − 8) % 10 is −6, plus 10 is
        // 4, so 4 s.
        waiting.emplace_back(((from - clock.TimeUs()) % span + span) % span, key);
    }
    // Sorted by wait, with the key breaking ties; only the soonest kKeptMovies remain.
    std::sort(waiting.begin(), waiting.end());
    if (waiting.size() > kKeptMovies)
        waiting.resize(kKeptMovies);
    for (const auto& [until, key] : waiting) {
        kept.insert(key);
        Source& source = m_sources[key];
        // A stream not yet Ready, or without a range, stays open but is not moved.
        if (source.rangeSet && source.movie->GetState() == CMovieStream::State::Ready) {
            const int64_t from = std::max(StartUs(source.item), inUs);
            RequestMovie(source, MediaPositionAt(source.item, source.range, from).sequenceUs, false);
        }
    }
}

void CShowMedia::RequestMovie(Source& source, int64_t sequenceUs, bool playing)
{
    source.movie->Request(sequenceUs, playing);
    // The last time asked is recorded, so TakeLapStream can tell a jump back.
    source.sequenceUs = sequenceUs;
}

void CShowMedia::PrepareLap(Source& source, int64_t sequenceUs)
{
    // The second stream opens on first use but is stood only once Ready; until then this returns
    // without touching lapSequenceUs.
    if (!source.lapMovie)
        source.lapMovie = std::make_shared<CMovieStream>(source.path);
    if (source.lapMovie->GetState() != CMovieStream::State::Ready)
        return;
    // It takes the same range as the shown stream and waits there without playing.
    source.lapMovie->SetRange(source.range);
    source.lapMovie->Request(sequenceUs, false);
    source.lapSequenceUs = sequenceUs;
}

void CShowMedia::TakeLapStream(Source& source, int64_t sequenceUs)
{
    // The second stream has its frames from where it stands on, decoded ahead of the clock; the
    // stream shown so far would have to seek back there.
    const bool back = source.sequenceUs != kNowhere && sequenceUs < source.sequenceUs;
    // A swap needs a standing second stream, a jump back, and a target no earlier than where that
    // stream stands and less than a prepare window past it. For example, if the shown stream was
    // last asked at 9.9 s and the second one stands at 0 s, a new time of 0.02 s passes every
    // test.
    if (!source.lapMovie || source.lapSequenceUs == kNowhere || !back || sequenceUs < source.lapSequenceUs
        || sequenceUs - source.lapSequenceUs >= kPrepareAheadUs)
        return;
    // The old shown stream becomes the second one, with lapSequenceUs set to kNowhere, as a spare
    // for the lap after.
    std::swap(source.movie, source.lapMovie);
    source.sequenceUs = sequenceUs;
    source.lapSequenceUs = kNowhere;
}

void CShowMedia::CloseSpareLapStreams(const std::set<ItemKey>& near)
{
    size_t spare = 0;
    for (auto& [key, source] : m_sources) {
        if (!source.lapMovie)
            continue;
        // One standing for the next lap stays while its item is near; one the last lap left
        // stays for the lap after, for as many items as kKeptMovies.
        if (near.count(key) && (source.lapSequenceUs != kNowhere || ++spare <= kKeptMovies))
            continue;
        source.lapMovie->RequestStop();
        source.lapMovie.reset();
        source.lapSequenceUs = kNowhere;
    }
}

void CShowMedia::TellNoPicture(const QString& path)
{
    if (m_noPicturePaths.insert(path).second)
        m_noPicture << path;
}

VideoFramePtr CShowMedia::NoSignal(int cameraId)
{
    // One no-signal frame per camera number, made once and then reused.
    VideoFramePtr& frame = m_noSignal[cameraId];
    if (!frame)
        frame = CVideoFrame::FromImage(NoSignalPicture(cameraId, QSize(640, 360)));
    return frame;
}

PictureNeed CShowMedia::NeedOf(const CViewerScene& scene, const Item& shown)
{
    PictureNeed need;
    need.maxSide = CPictureLoader::kMaxSide;
    need.storedArea = StoredShownArea(shown);
    // Without the face, the need has no faceExtent set.
    if (const tagTL_FACE_DATA* face = scene.Face(shown.FaceNo)) {
        const QPolygonF quad = FaceQuad(*face);
        const auto length = [&quad](int from, int to) { return QLineF(quad[from], quad[to]).length(); };
        // The width is the longer of edges 0–1 and 3–2, the height the longer of edges 0–3 and
        // 1–2; a 300×200 rectangle quad gives 300 by 200.
        need.faceExtent = QSizeF(std::max(length(0, 1), length(3, 2)), std::max(length(0, 3), length(1, 2)));
    }
    return need;
}

void CShowMedia::TellFailure(Source& source)
{
    // failureTold stops one Source from telling again; m_failedPaths stops other Sources of the
    // same file.
    if (source.failureTold)
        return;
    source.failureTold = true;
    if (m_failedPaths.insert(source.path).second)
        m_failures << source.path;
}

void CShowMedia::TakePicture(
    Source& source, CPictureLoader::State state, const CPictureLoader::Picture& picture)
{
    if (state == CPictureLoader::State::Failed)
        TellFailure(source);
    // Pending while a frame is held means the loader let the picture go; the frame is dropped and
    // the key reset, so the next Ready image is taken.
    if (state == CPictureLoader::State::Pending && source.picture) {
        // The loader gave the picture's memory to one due sooner: it is read again later.
        source.picture.reset();
        source.pictureKey = 0;
    }
    // An image with the same cacheKey is already the frame.
    if (state != CPictureLoader::State::Ready || picture.image.cacheKey() == source.pictureKey)
        return;
    if (picture.damaged)
        TellDamage(source.path);
    source.picture = PictureFrame(source.path, picture.image);
    // fullSize is the file's own size, which the display area counts in, not the size read.
    source.pictureSize = picture.fullSize;
    source.pictureKey = picture.image.cacheKey();
}

VideoFramePtr CShowMedia::PictureFrame(const QString& path, const QImage& image)
{
    // Every item that shows the same picture shows the same frame, so that it is uploaded once.
    PictureFrameSlot& slot = m_pictureFrames[path];
    // A frame is reused only for the same image and only while some Source still holds it.
    if (slot.imageKey == image.cacheKey()) {
        if (VideoFramePtr frame = slot.frame.lock())
            return frame;
    }
    VideoFramePtr frame = CVideoFrame::FromImage(image, true);
    slot.imageKey = image.cacheKey();
    slot.frame = frame;
    return frame;
}

VideoFramePtr CShowMedia::FrameOf(Source& source, int64_t showUs, QSize* pictureSize)
{
    // A non-camera item without a file gives no frame and leaves pictureSize unwritten.
    if (source.item.Mode != Item::MODE_CAMERA && source.path.isEmpty())
        return nullptr;
    if (source.item.Mode == Item::MODE_IMAGE) {
        // Asked for by Update; taken here too when it arrived since.
        CPictureLoader::Picture picture;
        // Peek asks for nothing; it only reports the state and fills picture if one was read.
        TakePicture(source, m_pictures.Peek(source.path, &picture), picture);
        if (!source.picture)
            return nullptr;
        *pictureSize = source.pictureSize;
        return source.picture;
    }
    if (source.item.Mode == Item::MODE_MOVIE) {
        const CMovieStream::State state = source.movie->GetState();
        if (state == CMovieStream::State::Failed)
            TellFailure(source);
        // No frame is given until Update has set the range.
        if (state != CMovieStream::State::Ready || !source.rangeSet)
            return nullptr;
        const int64_t sequenceUs = MediaPositionAt(source.item, source.range, showUs).sequenceUs;
        // The lap stream is taken here too, so the frame comes from the stream standing nearest
        // showUs.
        TakeLapStream(source, sequenceUs);
        if (source.movie->IsDamaged())
            TellDamage(source.path);
        *pictureSize = source.movie->DisplaySize();
        return source.movie->FrameFor(sequenceUs);
    }
    if (source.item.Mode == Item::MODE_CAMERA) {
        if (VideoFramePtr live = source.camera ? source.camera->Latest() : nullptr) {
            *pictureSize = QSize(live->width, live->height);
            return live;
        }
        // Without a signal the picture stands in at the camera's size, so the item's display
        // area and mask keep their meaning.
        *pictureSize = CameraPictureSize(source.item);
        return NoSignal(source.item.CameraID);
    }
    return nullptr;
}

const CShowMedia::Shape* CShowMedia::ShapeFor(const Item& shown, QSize pictureSize, const QString& maskPath)
{
    Shape& shape = m_shapes[{ shown.FaceNo, shown.Start }];
    // The cached shape is reused while the picture size and every shape field are unchanged.
    if (shape.made && shape.pictureSize == pictureSize && SameShape(shape.item, shown))
        return &shape;
    QImage maskPicture;
    if (UsesMaskPicture(shown)) {
        CPictureLoader::Picture picture;
        const CPictureLoader::State state
            = m_pictures.Get(maskPath, PictureNeed::Fixed(kMaxMaskSide), StartUs(shown), &picture);
        // While the mask is still being read there is no shape, so Layers leaves the face out this
        // time.
        if (state == CPictureLoader::State::Pending)
            return nullptr;
        // A failed mask is told once in the failure list, and the shape is built with whatever
        // image came back.
        if (state == CPictureLoader::State::Failed && m_failedPaths.insert(maskPath).second)
            m_failures << maskPath;
        if (state == CPictureLoader::State::Ready && picture.damaged)
            TellDamage(maskPath);
        maskPicture = picture.image;
    }
    shape.item = shown;
    shape.pictureSize = pictureSize;
    shape.shape = MakeItemShape(shown, pictureSize, maskPicture);
    shape.mask = shape.shape.mask.isNull() ? nullptr : std::make_shared<const QImage>(shape.shape.mask);
    // Each new shape gets a key not used before, so a holder of the mask can tell a new one from
    // the one it has.
    shape.maskKey = m_nextMaskKey++;
    shape.made = true;
    return &shape;
}

std::vector<FaceLayer> CShowMedia::Layers(const CViewerScene& scene, int64_t showUs)
{
    std::vector<FaceLayer> layers;
    // Back to the items' time unit, at 10000 microseconds per unit.
    const int32_t time = int32_t(showUs / 10000);
    for (const tagTL_FACE_DATA& face : scene.Faces()) {
        // Only faces whose Status is 1 are drawn.
        if (face.Status != 1)
            continue;
        const Item* shown = CViewerScene::ItemAt(face, time);
        const Item* sourceItem = shown ? SourceItem(scene, *shown) : nullptr;
        if (!sourceItem)
            continue;
        const auto found = m_sources.find({ sourceItem->FaceNo, sourceItem->Start });
        // A face gets nothing until an Update has made its Source.
        if (found == m_sources.end())
            continue;
        QSize pictureSize;
        VideoFramePtr frame = FrameOf(found->second, showUs, &pictureSize);
        // Faces without a frame, or with an empty size, are skipped; the divisions below need a
        // non-zero size.
        if (!frame || pictureSize.isEmpty())
            continue;
        const Shape* shape = ShapeFor(*shown, pictureSize, scene.MediaPath(shown->MaskImage));
        if (!shape)
            continue;
        // The shown item's own effects and filter (a LINK item has its own).
        const ItemEffects effects = EffectsAt(*shown, double(showUs) / 10000.0);
        if (effects.hidden)
            continue;
        FaceLayer layer;
        layer.entry = effects.entry;
        layer.exit = effects.exit;
        layer.filter = FilterOf(*shown);
        // The aspect comes from the item's W and H when both are positive, otherwise from the
        // picture; for example, W 400 and H 300 give 1.333.
        layer.aspect = shown->W > 0 && shown->H > 0 ? double(shown->W) / shown->H
                                                    : double(pictureSize.width()) / pictureSize.height();
        layer.faceNo = face.No;
        layer.quad = FaceQuad(face);
        layer.frame = std::move(frame);
        const QRectF area = shape->shape.shownArea;
        // The shown area becomes fractions of the picture; for example, x 160 in a 640-wide
        // picture becomes 0.25.
        layer.shownArea = QRectF(area.x() / pictureSize.width(), area.y() / pictureSize.height(),
            area.width() / pictureSize.width(), area.height() / pictureSize.height());
        layer.mask = shape->mask;
        layer.maskKey = shape->maskKey;
        layers.push_back(std::move(layer));
    }
    return layers;
}

bool CShowMedia::IsReady(const CViewerScene& scene, int64_t showUs)
{
    const int32_t time = int32_t(showUs / 10000);
    for (const tagTL_FACE_DATA& face : scene.Faces()) {
        if (face.Status != 1)
            continue;
        const Item* shown = CViewerScene::ItemAt(face, time);
        const Item* sourceItem = shown ? SourceItem(scene, *shown) : nullptr;
        if (!sourceItem)
            continue;
        const auto found = m_sources.find({ sourceItem->FaceNo, sourceItem->Start });
        // A shown item with no Source yet is not ready, because Update has not reached it.
        if (found == m_sources.end())
            return false;
        Source& source = found->second;
        // An item without a file waits for nothing.
        if (source.item.Mode != Item::MODE_CAMERA && source.path.isEmpty())
            continue;
        if (source.item.Mode == Item::MODE_IMAGE) {
            CPictureLoader::Picture picture;
            const CPictureLoader::State state = m_pictures.Peek(source.path, &picture);
            TakePicture(source, state, picture);
            // A failed picture counts as ready: the face shows nothing rather than holding the
            // show back.
            if (!source.picture && state != CPictureLoader::State::Failed)
                return false;
        }
        if (source.item.Mode == Item::MODE_MOVIE) {
            const CMovieStream::State state = source.movie->GetState();
            // Only Opening, or Ready without a range, waits; any other state counts as ready.
            if (state == CMovieStream::State::Opening)
                return false;
            if (state == CMovieStream::State::Ready && !source.rangeSet)
                return false;
            if (state == CMovieStream::State::Ready) {
                const int64_t sequenceUs = MediaPositionAt(source.item, source.range, showUs).sequenceUs;
                TakeLapStream(source, sequenceUs);
                // The stream must hold the frame of exactly this sequence time.
                if (!source.movie->IsReadyFor(sequenceUs))
                    return false;
            }
        }
        // A mask still being read holds the face back too.
        if (UsesMaskPicture(*shown)
            && m_pictures.Peek(scene.MediaPath(shown->MaskImage)) == CPictureLoader::State::Pending)
            return false;
    }
    return true;
}

CPictureLoader::Memory CShowMedia::PictureMemory() const
{
    return m_pictures.MemoryUse();
}

std::vector<CShowMedia::PictureAhead> CShowMedia::PicturesAhead(
    const CViewerScene& scene, const CPlayClock& clock) const
{
    const int64_t showUs = clock.TimeUs();
    const int64_t aheadUntil = AheadUntil(clock);
    // A looping show's next lap: its pictures are due once the clock has gone back to IN.
    const LapSpan nextLap = NextLapAhead(clock);
    // This is how long until OUT; a next-lap item is due that long plus its offset into the lap.
    const int64_t lapInUs = HundredthsToUs(clock.Out()) - showUs;
    std::vector<std::pair<int64_t, PictureAhead>> pictures; // by how soon each is shown
    for (const tagTL_FACE_DATA& face : scene.Faces()) {
        for (const Item& item : face.Items) {
            const int64_t start = StartUs(item);
            int64_t inUs = 0;
            // Only items starting after now and within the window are listed; items already
            // started are not.
            if (start > showUs && start < aheadUntil)
                inUs = start - showUs;
            else if (EndUs(item) > nextLap.fromUs && start < nextLap.toUs)
                inUs = lapInUs + std::max(start, nextLap.fromUs) - nextLap.fromUs;
            else
                continue;
            const Item* sourceItem = SourceItem(scene, item);
            if (!sourceItem || sourceItem->Mode != Item::MODE_IMAGE)
                continue;
            const auto found = m_sources.find({ sourceItem->FaceNo, sourceItem->Start });
            // Only pictures whose frame is already made are listed; the rest are not waited for.
            if (found != m_sources.end() && found->second.picture)
                pictures.push_back({ inUs, { item.FaceNo, item.Start, found->second.picture } });
        }
    }
    // The sort is stable, so items due at the same time keep their scene order.
    std::stable_sort(
        pictures.begin(), pictures.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<PictureAhead> soonestFirst;
    for (auto& [inUs, picture] : pictures)
        soonestFirst.push_back(std::move(picture));
    return soonestFirst;
}

bool CShowMedia::ArePicturesReadAhead(const CViewerScene& scene, int64_t showUs) const
{
    for (const tagTL_FACE_DATA& face : scene.Faces()) {
        for (const Item& item : face.Items) {
            const int64_t start = StartUs(item);
            // The window is [showUs, showUs + kPrepareAheadUs); items already started are not
            // checked.
            if (start < showUs || start >= showUs + kPrepareAheadUs)
                continue;
            const Item* sourceItem = SourceItem(scene, item);
            // An item without a file waits for nothing, and a failed read counts as read.
            if (sourceItem && sourceItem->Mode == Item::MODE_IMAGE && !sourceItem->FilePath.isEmpty()
                && m_pictures.Peek(scene.MediaPath(sourceItem->FilePath)) == CPictureLoader::State::Pending)
                return false;
            if (UsesMaskPicture(item)
                && m_pictures.Peek(scene.MediaPath(item.MaskImage)) == CPictureLoader::State::Pending)
                return false;
        }
    }
    return true;
}

bool CShowMedia::ShowsCamera(const CViewerScene& scene, int64_t showUs) const
{
    const int32_t time = int32_t(showUs / 10000);
    for (const tagTL_FACE_DATA& face : scene.Faces()) {
        const Item* shown = face.Status == 1 ? CViewerScene::ItemAt(face, time) : nullptr;
        const Item* sourceItem = shown ? SourceItem(scene, *shown) : nullptr;
        if (sourceItem && sourceItem->Mode == Item::MODE_CAMERA)
            return true;
    }
    return false;
}

QStringList CShowMedia::TakeFailures()
{
    // Returns the gathered paths and leaves the list empty; the told set stays as it is.
    return std::exchange(m_failures, {});
}

QStringList CShowMedia::TakeSoundOutputFailures()
{
    return std::exchange(m_soundOutputFailures, {});
}

QStringList CShowMedia::TakeDamaged()
{
    return std::exchange(m_damaged, {});
}

QStringList CShowMedia::TakeNoPicture()
{
    return std::exchange(m_noPicture, {});
}
