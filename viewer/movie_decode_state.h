#pragma once

#include "media/frame_colour.h"
#include "media/media_input.h"
#include "viewer/item_timing.h"
#include "viewer/video_frame.h"

#include <QSize>
#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
class CFieldDeinterlacer;

// The decoding behind a movie stream (movie_stream.h), on the stream's own thread.

// What the show asks of the decoder: the sequence time of its last request, when that came,
// and whether the clock runs on from there.
struct DecodePace {
    int64_t targetUs = 0;
    std::chrono::steady_clock::time_point requestedAt;
    bool playing = false;
};

// Everything the stream's thread decodes with; touched by that thread only.
class CMovieDecodeState {
public:
    // The frames the decoders of every stream in this process have given so far.
    static inline std::atomic<uint64_t> s_framesDecoded { 0 };

    // `onPictureSent` is called after each picture handed to the decoder.
    explicit CMovieDecodeState(std::function<void()> onPictureSent);
    ~CMovieDecodeState();
    CMovieDecodeState(const CMovieDecodeState&) = delete;
    CMovieDecodeState& operator=(const CMovieDecodeState&) = delete;

    // Opened when the file has a picture to decode; a file of sound alone has none.
    enum class Opening { Opened, NoPicture, Failed };
    Opening Open(const QString& path);

    // The picture as shown: the pixel aspect applied, then the stored rotation.
    QSize DisplaySize() const;

    bool IsDamaged() const { return m_damaged; }

    // The latest sequence time of a frame this start went past without handing it over
    // (INT64_MIN when none): every later frame it reached was handed over.
    int64_t PassedOverUpToUs() const { return m_passedOverUpToUs; }

    // The file's whole length: a sound that goes on after the picture plays to its end.
    int64_t DurationUs() const;

    // Positions the decoder for the pace's time: exactly there while the show stands, and while
    // it plays on a key frame chosen for where the clock will be when the frames arrive.
    void Start(const ItemMediaRange& range, const DecodePace& pace);

    // Decodes the next frame in sequence order and hands over what is due: the frames from the
    // time wanted on, and while the show plays behind its clock, now and then the newest frame
    // before the clock, so that a face that lags still moves. False at the end of a range that
    // does not loop.
    bool DecodeStep(std::vector<VideoFramePtr>& out, QSize displaySize, const DecodePace& pace);

private:
    // Without an index, a time this far beyond the frames decoded is sought rather than decoded to.
    static constexpr int64_t kForwardDecodeUs = 1'000'000;
    // Behind by this much, a seek on to a later key frame is worth its cost.
    static constexpr int64_t kSeekAheadUs = 300'000;
    // A restart aims at most this far beyond the clock: a face shows its last frame until the clock
    // reaches the restart's first.
    static constexpr int64_t kLongestAimUs = 500'000;
    // Frames this far (and at least three frames) before the time wanted are not decoded when
    // nothing depends on them.
    static constexpr int64_t kNonReferenceMarginUs = 200'000;
    // While the show plays behind its clock, a frame is handed over this often, so the face moves.
    static constexpr std::chrono::milliseconds kBehindFrameInterval { 40 };
    static constexpr int kDecodeThreads = 2;

    struct FrameDeleter {
        void operator()(AVFrame* frame) const;
    };
    using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

    // The index's key frame before a sequence time.
    struct KeyFrame {
        int64_t sequenceUs = 0;
        int64_t timestamp = 0; // in the stream's time base, as the index holds it
        int64_t position = -1; // in the file; -1 when not known
    };

    bool OpenVideo();

    int64_t MediaUsOf(const AVFrame& frame) const;
    // Media time (microseconds from the file's start) of a time of the stream, and back.
    int64_t UsOf(int64_t timestamp) const;
    int64_t TimestampOf(int64_t mediaUs) const;
    int64_t SequenceOf(int64_t mediaUs) const { return m_lapStartUs + (mediaUs - m_range.inUs); }
    static int64_t WantedUs(const DecodePace& pace);
    // Where the clock will be when the first frame of a restart made now arrives, judged by how
    // long the last restart took to decode its first frame.
    int64_t AimOf(const DecodePace& pace) const;
    // The index's key frame before the sequence time; nothing when the index does not tell.
    std::optional<KeyFrame> KeyFrameBefore(int64_t sequenceUs) const;
    int64_t LapStartOf(int64_t sequenceUs) const;

    // Seeks to the key frame before the aim, to go on to the time wanted.
    void SeekTowards(const DecodePace& pace, int64_t aimUs);
    // Goes on to a key frame further on in the file by reading past the packets before it
    // without decoding them. Unlike a seek this keeps the decoder's pipeline: the frames it
    // holds still come out while the key frame's own decoding starts, so the face moves on.
    void SkipTo(const KeyFrame& key);
    // A restart whose first frame is the first at or after the sequence time.
    void MarkRestart(int64_t fromUs);
    // Far behind the time wanted, going on to a key frame beyond the frames decoded saves
    // decoding them. A restart is never given up for another before it has handed over a frame
    // of its own.
    void SeekAheadWhenBehind(const DecodePace& pace);

    // Notes a frame (or a packet's picture) of the sequence time that was not handed over.
    void PassOver(int64_t sequenceUs) { m_passedOverUpToUs = std::max(m_passedOverUpToUs, sequenceUs); }
    void DropCandidate();
    // A packet's sequence time by its presentation (else decoding) time; nothing without either.
    std::optional<int64_t> SequenceOfPacket(const AVPacket& packet) const;
    void HandOver(std::vector<VideoFramePtr>& out, FramePtr frame, QSize displaySize);
    bool NextLap();

    // Makes the decoder's next frames lead to the media time.
    void SeekMedia(int64_t mediaUs);
    // The seek again from further back, twice as far each time, at last from the stream's start
    // (whose first frame shows for every earlier time); false when it was made from there.
    bool FallBack();
    void SeekFrom(int64_t mediaUs);

    FramePtr NextFrame();
    // While reading on to a key frame, the packets before it are passed over.
    bool SkipsPacket(const AVPacket& packet);
    // A packet whose picture lies well before the time wanted: when no other frame depends on
    // it, it is not decoded at all (as players drop frames while they are behind).
    bool IsFarBehind(const AVPacket& packet) const;
    VideoFramePtr Wrap(FramePtr decoded, QSize displaySize);

    const std::function<void()> m_onPictureSent;
    FormatContextPtr m_input;
    AVStream* m_stream = nullptr;
    int m_streamIndex = -1;
    AVCodecContext* m_codec = nullptr;
    AVPacket* m_packet = nullptr;
    CFrameToRgb m_converter;
    // The file's start (the origin of media times) and the video's first time, in microseconds.
    int64_t m_originUs = 0;
    int64_t m_firstUs = 0;
    std::unique_ptr<CFieldDeinterlacer> m_fields;
    int m_quarterTurns = 0;
    ItemMediaRange m_range;
    int64_t m_lapStartUs = 0;
    int64_t m_frameUs = 0; // one frame's length by the stream's average rate; 0 when unknown
    // Sequence times: frames before m_skipBeforeUs are not handed over (but the last of them),
    // the time the show wants, and the last frame decoded.
    int64_t m_skipBeforeUs = INT64_MIN;
    int64_t m_wantedUs = 0;
    int64_t m_positionUs = INT64_MIN;
    FramePtr m_candidate;
    std::chrono::steady_clock::time_point m_lastHandOver;
    // The latest frame of this start gone past without being handed over, and whether a seek
    // on within it passes over everything before where it lands.
    int64_t m_passedOverUpToUs = INT64_MIN;
    bool m_passingOverToLanding = false;
    // A restart (a seek, or reading on to a key frame) that has handed over no frame of its own
    // yet, one that has decoded none yet, the sequence time its own frames begin at, when it
    // was made, and how long the last one took to decode its first frame.
    bool m_restartPending = false;
    bool m_timingRestart = false;
    int64_t m_restartFromUs = INT64_MIN;
    std::chrono::steady_clock::time_point m_restartedAt;
    int64_t m_restartCostUs = 0;
    // The last seek: its target, where it was made from, how much further back the next try
    // goes, and whether a frame came since.
    int64_t m_seekTargetUs = 0;
    int64_t m_seekFromUs = 0;
    int64_t m_fallBackUs = 0;
    int64_t m_seekToleranceUs = 0;
    // The key frame the reading goes on to, passing over the packets before it.
    std::optional<KeyFrame> m_skipTo;
    bool m_firstAfterSeek = false;
    bool m_draining = false;
    bool m_endOfFile = false;
    bool m_damaged = false;
};
