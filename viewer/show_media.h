#pragma once

#include "viewer/face_layer.h"
#include "viewer/item_shape.h"
#include "viewer/item_timing.h"
#include "viewer/picture_loader.h"
#include "viewer/play_clock.h"
#include "viewer/prepare_window.h"
#include "viewer/show_sound.h"

#include <QStringList>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <utility>

class CCameraSource;
class CMovieStream;
class CSoundDevice;
class CViewerScene;

// The media behind the faces: pictures read by the loader, a decoding stream per movie item,
// one reader per camera, one output per sound item. Update keeps them in line with the scene
// around the show's time, opening what plays now or soon (so a movie's first frame is decoded
// before its item starts) and closing what no longer plays; Layers then gives each shown face
// its picture for the time.
class CShowMedia {
public:
    // A looping show keeps this many movies' streams from one lap to the next, standing at
    // their items' first frames while their items are not near; and as many second streams of
    // movies that play on across the lap.
    static constexpr size_t kKeptMovies = 8;

    // Sound through the audio output (tests put a stand-in of their own there); without one (a
    // null one) sound items stay silent.
    explicit CShowMedia(std::shared_ptr<CSoundDevice> soundDevice = nullptr);
    ~CShowMedia();
    CShowMedia(const CShowMedia&) = delete;
    CShowMedia& operator=(const CShowMedia&) = delete;

    // Follows the show's clock: its time, whether it plays, and for the sound how it goes on.
    void Update(const CViewerScene& scene, const CPlayClock& clock);
    // The same for a time that stands as of now (playing on from it, or not).
    void Update(const CViewerScene& scene, int64_t showUs, bool playing);
    std::vector<FaceLayer> Layers(const CViewerScene& scene, int64_t showUs);
    // True when every face shown at the time has its picture (a movie the frame of exactly that
    // time); media that cannot be read count as ready.
    bool IsReady(const CViewerScene& scene, int64_t showUs);
    // The pictures of the items still to come within the prepare window that are read already
    // (in a looping show, those of the next lap's first moments too), the soonest first: the
    // renderer uploads them ahead of their start, a piece at a time.
    struct PictureAhead {
        int32_t faceNo = 0; // the item that shows it (a LINK item: the LINK item)
        int32_t start = 0;
        VideoFramePtr frame;
    };
    std::vector<PictureAhead> PicturesAhead(const CViewerScene& scene, const CPlayClock& clock) const;
    // True when every picture and mask picture of the items starting within the prepare window
    // has been read (or failed).
    bool ArePicturesReadAhead(const CViewerScene& scene, int64_t showUs) const;
    // True when a face shows a live camera at the time: its picture changes by itself.
    bool ShowsCamera(const CViewerScene& scene, int64_t showUs) const;
    // Paths of media that could not be read, each told once: leaving an item and coming back
    // to it (a loop pass, a seek) and other items of the same file tell nothing more.
    QStringList TakeFailures();
    // Paths of sound items and movies whose sound could not be played because the audio
    // output refused its stream or broke down (the file itself is fine), each told once as
    // failures are.
    QStringList TakeSoundOutputFailures();
    // Paths of media that were read only in part (a file cut short: what it holds is shown),
    // each told once as failures are.
    QStringList TakeDamaged();
    // Paths of movie items whose file holds sound alone: it shows nothing and plays its sound,
    // told once as failures are.
    QStringList TakeNoPicture();
    // Drops the media (the project is loaded anew). The paths already told stay told, so that
    // the reload after an edit of the same project repeats no message.
    void Clear();
    // A path told before is told again when it fails again (another project was loaded).
    void ForgetToldFailures();
    // The memory of the pictures read and being read (for the tests and the benchmark).
    CPictureLoader::Memory PictureMemory() const;
    // The sound of the show: when a start is heard (the viewer's play), and for the tests and
    // the benchmark.
    const CShowSound& Sound() const { return m_sound; }
    CShowSound& Sound() { return m_sound; }

private:
    using ItemKey = std::pair<int32_t, int32_t>; // face number, Start
    static constexpr int64_t kNowhere = std::numeric_limits<int64_t>::min();

    struct Source {
        tagTL_FACE_ITEM_DATA item; // the source item (for a LINK item: the item it follows)
        QString path;
        std::shared_ptr<CMovieStream> movie;
        // A movie item that plays while its show's next lap comes near has a second stream of its
        // file, standing at the frame the item shows at the lap's first moment; at the lap the
        // item takes it, and the stream the old lap played becomes the second one, kept for the
        // lap after. Never more than these two streams for an item.
        std::shared_ptr<CMovieStream> lapMovie;
        // The sequence time the second stream stands at for the next lap (kNowhere while it
        // stands nowhere of use), and the one `movie` was asked for last.
        int64_t lapSequenceUs = kNowhere;
        int64_t sequenceUs = kNowhere;
        std::shared_ptr<CCameraSource> camera;
        VideoFramePtr picture; // a picture's one frame, uploaded once
        QSize pictureSize; // the picture file's own size, which the display area counts in
        qint64 pictureKey = 0; // of the image the frame was made from (read again larger: a new one)
        ItemMediaRange range;
        bool rangeSet = false;
        bool failureTold = false;
    };
    struct Shape {
        tagTL_FACE_ITEM_DATA item; // the item shown (for a LINK item: the LINK item itself)
        QSize pictureSize;
        ItemShape shape;
        std::shared_ptr<const QImage> mask;
        uint64_t maskKey = 0;
        bool made = false;
    };

    // The item whose media a shown item uses: itself, or for a LINK item the item of the
    // linked face with the same Start.
    static const tagTL_FACE_ITEM_DATA* SourceItem(
        const CViewerScene& scene, const tagTL_FACE_ITEM_DATA& item);
    Source& SourceFor(const CViewerScene& scene, const tagTL_FACE_ITEM_DATA& source);
    std::shared_ptr<CCameraSource> Camera(int cameraId, int width, int height);
    VideoFramePtr FrameOf(Source& source, int64_t showUs, QSize* pictureSize);
    // How large the shown item's face shows its picture.
    static PictureNeed NeedOf(const CViewerScene& scene, const tagTL_FACE_ITEM_DATA& shown);
    // Takes the picture of a picture source from the loader once it is read (or read again
    // larger), telling a failure or damage once.
    void TakePicture(Source& source, CPictureLoader::State state, const CPictureLoader::Picture& picture);
    // The frame of a picture the loader read, one for every item that shows it.
    VideoFramePtr PictureFrame(const QString& path, const QImage& image);
    void TellFailure(Source& source);
    // Nothing while the mask picture is still being read.
    const Shape* ShapeFor(const tagTL_FACE_ITEM_DATA& shown, QSize pictureSize, const QString& maskPath);
    VideoFramePtr NoSignal(int cameraId);
    void TellDamage(const QString& path);
    void TellNoPicture(const QString& path);
    // The first moments of a looping show's next lap that lie within the prepare window (an
    // empty span when the show does not loop or OUT is further off).
    struct LapSpan {
        int64_t fromUs = 0;
        int64_t toUs = 0;
    };
    static LapSpan NextLapAhead(const CPlayClock& clock);
    // Items starting before this time are prepared ahead (in a looping show, none after OUT).
    static int64_t AheadUntil(const CPlayClock& clock, int64_t aheadUs = kPrepareAheadUs);
    // Keeps the streams of the movies the looping show comes back to soonest (up to
    // kKeptMovies) while the scene still holds their items as they were, standing at their first
    // frames, rather than closing and opening them anew.
    void KeepMoviesForNextLap(const CViewerScene& scene, const CPlayClock& clock, std::set<ItemKey>& kept);
    // Asks the item's stream for the sequence time (and whether the show plays on from it).
    static void RequestMovie(Source& source, int64_t sequenceUs, bool playing);
    // Stands the item's second stream (opened the first time) at the sequence time the item
    // shows at the next lap's first moment.
    static void PrepareLap(Source& source, int64_t sequenceUs);
    // When the show has gone back to where the second stream stands (the lap came, or a seek
    // back there), the item takes that stream; the stream the old lap played is kept as the
    // second one.
    static void TakeLapStream(Source& source, int64_t sequenceUs);
    // Closes the second streams of items no longer near, and those standing for no lap beyond
    // the first kKeptMovies.
    void CloseSpareLapStreams(const std::set<ItemKey>& near);
    static bool SameSource(const tagTL_FACE_ITEM_DATA& a, const tagTL_FACE_ITEM_DATA& b);
    static bool SameShape(const tagTL_FACE_ITEM_DATA& a, const tagTL_FACE_ITEM_DATA& b);

    CPictureLoader m_pictures;
    struct PictureFrameSlot {
        qint64 imageKey = 0;
        std::weak_ptr<const CVideoFrame> frame;
    };
    std::map<QString, PictureFrameSlot> m_pictureFrames; // by path
    std::map<ItemKey, Source> m_sources;
    std::map<ItemKey, Shape> m_shapes;
    std::map<int, std::weak_ptr<CCameraSource>> m_cameras; // by camera number
    std::map<int, VideoFramePtr> m_noSignal;
    QStringList m_failures;
    std::set<QString> m_failedPaths;
    QStringList m_damaged;
    std::set<QString> m_damagedPaths;
    QStringList m_noPicture;
    std::set<QString> m_noPicturePaths;
    QStringList m_soundOutputFailures;
    std::set<QString> m_soundOutputFailedPaths;
    uint64_t m_nextMaskKey = 1;
    CShowSound m_sound;
};
