#include "viewer/movie_decode_state.h"

#include "media/field_deinterlacer.h"
#include "viewer/decoded_frame.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <utility>

void CMovieDecodeState::FrameDeleter::operator()(AVFrame* frame) const
{
    av_frame_free(&frame);
}

CMovieDecodeState::CMovieDecodeState(std::function<void()> onPictureSent)
    : m_onPictureSent(std::move(onPictureSent))
{
}

CMovieDecodeState::~CMovieDecodeState()
{
    avcodec_free_context(&m_codec);
    av_packet_free(&m_packet);
}

CMovieDecodeState::Opening CMovieDecodeState::Open(const QString& path)
{
    m_input = OpenMediaInput(path);
    if (!m_input)
        return Opening::Failed;
    m_streamIndex = FirstStreamOfType(*m_input, AVMEDIA_TYPE_VIDEO);
    if (m_streamIndex < 0)
        return FirstStreamOfType(*m_input, AVMEDIA_TYPE_AUDIO) >= 0 ? Opening::NoPicture : Opening::Failed;
    return OpenVideo() ? Opening::Opened : Opening::Failed;
}

bool CMovieDecodeState::OpenVideo()
{
    m_stream = m_input->streams[m_streamIndex];
    const AVCodec* codec = avcodec_find_decoder(m_stream->codecpar->codec_id);
    if (!codec)
        return false;
    m_codec = avcodec_alloc_context3(codec);
    m_packet = av_packet_alloc();
    if (!m_codec || !m_packet || avcodec_parameters_to_context(m_codec, m_stream->codecpar) < 0)
        return false;
    m_codec->thread_count = kDecodeThreads;
    if (avcodec_open2(m_codec, codec, nullptr) < 0)
        return false;
    // Times count from the file's start, as its sound does: a video track that starts
    // after the sound (an empty edit first) shows its first frame that much later.
    m_originUs = FileOriginUs(*m_input);
    m_firstUs = m_stream->start_time == AV_NOPTS_VALUE ? 0 : UsOf(m_stream->start_time);
    m_fields = std::make_unique<CFieldDeinterlacer>(*m_stream);
    m_quarterTurns = StreamQuarterTurns(*m_stream);
    const AVRational rate = m_stream->avg_frame_rate;
    m_frameUs = rate.num > 0 && rate.den > 0 ? av_rescale(1000000, rate.den, rate.num) : 0;
    // Every stream is read but the video.
    for (unsigned i = 0; i < m_input->nb_streams; ++i)
        m_input->streams[i]->discard = int(i) == m_streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    return true;
}

QSize CMovieDecodeState::DisplaySize() const
{
    const AVRational aspect = m_stream->codecpar->sample_aspect_ratio;
    int width = m_stream->codecpar->width;
    if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den)
        width = int(av_rescale(width, aspect.num, aspect.den));
    const QSize size(width, m_stream->codecpar->height);
    return m_quarterTurns % 2 ? size.transposed() : size;
}

int64_t CMovieDecodeState::DurationUs() const
{
    return FileDurationUs(*m_input);
}

void CMovieDecodeState::Start(const ItemMediaRange& range, const DecodePace& pace)
{
    m_range = range;
    m_positionUs = INT64_MIN;
    m_passedOverUpToUs = INT64_MIN;
    m_passingOverToLanding = false;
    SeekTowards(pace, AimOf(pace));
}

bool CMovieDecodeState::DecodeStep(std::vector<VideoFramePtr>& out, QSize displaySize, const DecodePace& pace)
{
    m_wantedUs = WantedUs(pace);
    if (pace.playing) {
        m_skipBeforeUs = std::max(m_skipBeforeUs, m_wantedUs);
    } else if (m_skipBeforeUs > m_wantedUs) {
        // The show stands before the time frames were skipped to (the clock's, while it
        // played): the frames from its time on are wanted.
        m_skipBeforeUs = std::max(m_wantedUs, m_lapStartUs);
    }
    SeekAheadWhenBehind(pace);
    FramePtr frame = NextFrame();
    if (!frame) {
        // Nothing decodes after the seek: it landed on frames that do not decode.
        if (m_firstAfterSeek && FallBack())
            return true;
        // The end of the file: the frame held back for the target is the last one.
        if (m_candidate) {
            HandOver(out, std::move(m_candidate), displaySize);
            return true;
        }
        return NextLap();
    }
    const int64_t mediaUs = MediaUsOf(*frame);
    if (m_firstAfterSeek) {
        m_firstAfterSeek = false;
        // The seek landed after the target (beyond what a playing show allows): an index
        // that is not exact.
        if (mediaUs > m_seekTargetUs + m_seekToleranceUs && FallBack())
            return true;
        // A seek on within this start passed over the frames before its landing.
        if (std::exchange(m_passingOverToLanding, false))
            PassOver(SequenceOf(mediaUs) - 1);
    }
    if (m_range.outUs > m_range.inUs && mediaUs >= m_range.outUs) {
        if (m_candidate) {
            HandOver(out, std::move(m_candidate), displaySize);
            return true;
        }
        return NextLap();
    }
    const int64_t sequenceUs = SequenceOf(mediaUs);
    m_positionUs = sequenceUs;
    if (m_timingRestart && sequenceUs >= m_restartFromUs) {
        m_timingRestart = false;
        const auto took = std::chrono::steady_clock::now() - m_restartedAt;
        m_restartCostUs = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
    }
    if (sequenceUs < m_skipBeforeUs) {
        // Before the time wanted: kept only as long as no later frame still precedes it.
        DropCandidate();
        m_candidate = std::move(frame);
        const auto now = std::chrono::steady_clock::now();
        if (pace.playing && now - m_lastHandOver >= kBehindFrameInterval) {
            HandOver(out, std::move(m_candidate), displaySize);
            m_lastHandOver = now;
        }
        return true;
    }
    if (m_candidate && sequenceUs > m_skipBeforeUs)
        HandOver(out, std::move(m_candidate), displaySize);
    DropCandidate();
    m_skipBeforeUs = INT64_MIN;
    HandOver(out, std::move(frame), displaySize);
    return true;
}

int64_t CMovieDecodeState::MediaUsOf(const AVFrame& frame) const
{
    int64_t pts = frame.best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        return frame.pts == AV_NOPTS_VALUE ? m_firstUs : UsOf(frame.pts);
    return UsOf(pts);
}

int64_t CMovieDecodeState::UsOf(int64_t timestamp) const
{
    return av_rescale_q(timestamp, m_stream->time_base, AVRational { 1, 1000000 }) - m_originUs;
}

int64_t CMovieDecodeState::TimestampOf(int64_t mediaUs) const
{
    return av_rescale_q(mediaUs + m_originUs, AVRational { 1, 1000000 }, m_stream->time_base);
}

int64_t CMovieDecodeState::WantedUs(const DecodePace& pace)
{
    if (!pace.playing)
        return pace.targetUs;
    const auto since = std::chrono::steady_clock::now() - pace.requestedAt;
    return pace.targetUs + std::chrono::duration_cast<std::chrono::microseconds>(since).count();
}

int64_t CMovieDecodeState::AimOf(const DecodePace& pace) const
{
    const int64_t wanted = WantedUs(pace);
    return pace.playing ? wanted + std::min(m_restartCostUs, kLongestAimUs) : wanted;
}

std::optional<CMovieDecodeState::KeyFrame> CMovieDecodeState::KeyFrameBefore(int64_t sequenceUs) const
{
    if (avformat_index_get_entries_count(m_stream) <= 0)
        return std::nullopt;
    const int64_t lapStart = LapStartOf(sequenceUs);
    const int64_t mediaUs = m_range.MediaOf(sequenceUs);
    const AVIndexEntry* entry
        = avformat_index_get_entry_from_timestamp(m_stream, TimestampOf(mediaUs), AVSEEK_FLAG_BACKWARD);
    if (!entry)
        return std::nullopt;
    const int64_t keyUs = UsOf(entry->timestamp);
    return KeyFrame { lapStart + (keyUs - m_range.inUs), entry->timestamp, entry->pos };
}

int64_t CMovieDecodeState::LapStartOf(int64_t sequenceUs) const
{
    const int64_t fromIn = std::max<int64_t>(sequenceUs - m_range.inUs, 0);
    const int64_t laps = m_range.loop ? fromIn / m_range.SpanUs() : 0;
    return m_range.inUs + laps * (m_range.loop ? m_range.SpanUs() : 0);
}

void CMovieDecodeState::SeekTowards(const DecodePace& pace, int64_t aimUs)
{
    m_lapStartUs = LapStartOf(aimUs);
    SeekMedia(m_range.MediaOf(aimUs));
    m_skipBeforeUs = std::max(WantedUs(pace), m_lapStartUs);
    const std::optional<KeyFrame> key = KeyFrameBefore(aimUs);
    if (key)
        m_positionUs = std::max(m_positionUs, key->sequenceUs);
    if (pace.playing) {
        // The seek lands on the key frame before the aim by the time it is shown, which may
        // be a group before the key frame the index gives by the time it is decoded: the
        // packets up to that one are read over. Landing on it a little after the aim is as
        // good as landing on the aim.
        m_skipTo = key;
        m_seekToleranceUs = kSeekAheadUs;
    }
    MarkRestart(INT64_MIN);
}

void CMovieDecodeState::SkipTo(const KeyFrame& key)
{
    m_skipTo = key;
    m_positionUs = std::max(m_positionUs, key.sequenceUs);
    MarkRestart(key.sequenceUs);
}

void CMovieDecodeState::MarkRestart(int64_t fromUs)
{
    m_restartPending = m_timingRestart = true;
    m_restartFromUs = fromUs;
    m_restartedAt = std::chrono::steady_clock::now();
}

void CMovieDecodeState::SeekAheadWhenBehind(const DecodePace& pace)
{
    if (m_restartPending || m_positionUs == INT64_MIN || m_wantedUs - m_positionUs < kSeekAheadUs)
        return;
    if (!m_range.loop && m_range.outUs > m_range.inUs && m_wantedUs >= m_range.outUs)
        return;
    const int64_t aimUs = AimOf(pace);
    const std::optional<KeyFrame> key = KeyFrameBefore(aimUs);
    if (key ? key->sequenceUs <= m_positionUs + kSeekAheadUs / 2
            : m_wantedUs - m_positionUs <= kForwardDecodeUs)
        return;
    // A key frame further on in this lap is read to; one in a later lap is sought.
    if (key && pace.playing && LapStartOf(aimUs) == m_lapStartUs && !m_draining) {
        SkipTo(*key);
    } else {
        SeekTowards(pace, aimUs);
        m_passingOverToLanding = true;
    }
}

void CMovieDecodeState::DropCandidate()
{
    if (m_candidate)
        PassOver(SequenceOf(MediaUsOf(*m_candidate)));
    m_candidate.reset();
}

std::optional<int64_t> CMovieDecodeState::SequenceOfPacket(const AVPacket& packet) const
{
    const int64_t pts = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    if (pts == AV_NOPTS_VALUE)
        return std::nullopt;
    return SequenceOf(UsOf(pts));
}

void CMovieDecodeState::HandOver(std::vector<VideoFramePtr>& out, FramePtr frame, QSize displaySize)
{
    VideoFramePtr wrapped = Wrap(std::move(frame), displaySize);
    const bool endsRestart = wrapped && wrapped->sequenceUs >= m_restartFromUs;
    if (endsRestart)
        m_restartPending = false;
    out.push_back(std::move(wrapped));
}

bool CMovieDecodeState::NextLap()
{
    if (!m_range.loop)
        return false;
    m_lapStartUs += m_range.SpanUs();
    SeekMedia(m_range.inUs);
    m_skipBeforeUs = std::max(m_skipBeforeUs, m_lapStartUs);
    return true;
}

void CMovieDecodeState::SeekMedia(int64_t mediaUs)
{
    // Before a video track that starts late its first frame stands.
    m_seekTargetUs = std::max(mediaUs, m_firstUs);
    m_seekFromUs = mediaUs;
    m_fallBackUs = 1'000'000;
    m_seekToleranceUs = 0;
    SeekFrom(mediaUs);
}

bool CMovieDecodeState::FallBack()
{
    if (m_seekFromUs <= 0)
        return false;
    m_seekFromUs = std::max<int64_t>(0, std::min(m_seekFromUs, m_seekTargetUs) - m_fallBackUs);
    m_fallBackUs *= 2;
    SeekFrom(m_seekFromUs);
    return true;
}

void CMovieDecodeState::SeekFrom(int64_t mediaUs)
{
    av_seek_frame(m_input.get(), m_streamIndex, TimestampOf(mediaUs), AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(m_codec);
    m_fields->Reset();
    m_draining = false;
    m_endOfFile = false;
    m_skipTo.reset();
    m_candidate.reset();
    m_firstAfterSeek = true;
}

CMovieDecodeState::FramePtr CMovieDecodeState::NextFrame()
{
    FramePtr frame(av_frame_alloc());
    while (frame) {
        const int received = m_fields->Receive(m_codec, frame.get());
        if (received == 0) {
            s_framesDecoded.fetch_add(1, std::memory_order_relaxed);
            return frame;
        }
        if (received != AVERROR(EAGAIN) || m_endOfFile)
            return nullptr;
        if (m_draining) {
            m_endOfFile = true;
            continue;
        }
        const int read = av_read_frame(m_input.get(), m_packet);
        if (read < 0) {
            // The end, or where a file cut short stops holding what its index lists: the
            // decoder gives what it still holds.
            if (read != AVERROR_EOF)
                m_damaged = true;
            avcodec_send_packet(m_codec, nullptr);
            m_draining = true;
            continue;
        }
        // A packet the file holds only in part (a copy cut short within it).
        if (m_packet->stream_index == m_streamIndex && (m_packet->flags & AV_PKT_FLAG_CORRUPT))
            m_damaged = true;
        if (m_packet->stream_index == m_streamIndex && !SkipsPacket(*m_packet)) {
            const bool farBehind = IsFarBehind(*m_packet);
            // Its picture is not decoded when nothing depends on it: taken as passed over.
            if (farBehind)
                PassOver(*SequenceOfPacket(*m_packet));
            m_codec->skip_frame = farBehind ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
            avcodec_send_packet(m_codec, m_packet);
            if (m_onPictureSent)
                m_onPictureSent();
        }
        av_packet_unref(m_packet);
    }
    return nullptr;
}

bool CMovieDecodeState::SkipsPacket(const AVPacket& packet)
{
    if (!m_skipTo)
        return false;
    // The key frame is known by its place in the file; without one, by its time (an index
    // holds the time a frame is decoded or the time it is shown, by the container).
    bool reached = false;
    if (m_skipTo->position >= 0 && packet.pos >= 0) {
        reached = packet.pos >= m_skipTo->position;
    } else {
        const int64_t latest = std::max(packet.pts, packet.dts);
        reached
            = (packet.flags & AV_PKT_FLAG_KEY) && latest != AV_NOPTS_VALUE && latest >= m_skipTo->timestamp;
    }
    if (reached) {
        m_skipTo.reset();
        return false;
    }
    const std::optional<int64_t> sequenceUs = SequenceOfPacket(packet);
    PassOver(sequenceUs ? *sequenceUs : m_skipTo->sequenceUs - 1);
    return true;
}

bool CMovieDecodeState::IsFarBehind(const AVPacket& packet) const
{
    const std::optional<int64_t> sequenceUs = SequenceOfPacket(packet);
    if (!sequenceUs || m_frameUs <= 0)
        return false;
    return *sequenceUs < m_wantedUs - std::max<int64_t>(kNonReferenceMarginUs, 3 * m_frameUs);
}

VideoFramePtr CMovieDecodeState::Wrap(FramePtr decoded, QSize displaySize)
{
    const int64_t mediaUs = MediaUsOf(*decoded);
    // Planar YUV goes on as its planes; any other layout is converted here, on the decoding
    // thread, never where it is drawn.
    std::shared_ptr<CVideoFrame> frame = WrapDecodedFrame(decoded.release(), m_codec->codec_id, m_converter);
    if (!frame)
        return nullptr;
    frame->mediaUs = mediaUs;
    frame->sequenceUs = m_lapStartUs + (mediaUs - m_range.inUs);
    frame->width = displaySize.width();
    frame->height = displaySize.height();
    frame->quarterTurns = m_quarterTurns;
    frame->serial = CVideoFrame::NextSerial();
    return frame;
}
