#include "media/media_api.h"
#include "media/media_input.h"
#include "media/movie_decoder.h"

extern "C" {
#include <libavutil/log.h>
}

// The media support through FFmpeg: movies are decoded by CMovieDecoder, sound files are only
// measured.

namespace {

// A movie file of sound alone: its length, and no picture.
class CPictureLessMovie final : public CMediaMovie {
public:
    explicit CPictureLessMovie(int64_t durationUs)
        : m_durationUs(durationUs)
    {
    }

    bool HasPicture() const override { return false; }
    int DisplayWidth() const override { return 0; }
    int DisplayHeight() const override { return 0; }
    // Counted in microseconds, as the file's length is.
    double TimeScale() const override { return double(AV_TIME_BASE); }
    int64_t Duration() const override { return m_durationUs; }
    int64_t DurationMs() const override { return m_durationUs / 1000; }
    int64_t FrameStep() const override { return 0; }
    int64_t FrameCount() override { return 0; }
    QImage FrameAt(int64_t) override { return {}; }
    int64_t SeekCount() const override { return 0; }

private:
    const int64_t m_durationUs;
};

class CFfmpegMediaSupport final : public CMediaSupport {
public:
    // Keeps FFmpeg's warnings about damaged files off the console.
    CFfmpegMediaSupport() { av_log_set_level(AV_LOG_ERROR); }

    EMediaOpenResult OpenMovie(const QString& path, std::unique_ptr<CMediaMovie>& movie) const override
    {
        movie.reset();
        FormatContextPtr input = OpenMediaInput(path);
        if (!input)
            return EMediaOpenResult::Unreadable;
        // A file of sound alone (an .mp4 holding only its sound) is a movie that shows nothing
        // and plays its sound.
        if (FirstStreamOfType(*input, AVMEDIA_TYPE_VIDEO) < 0
            && FirstStreamOfType(*input, AVMEDIA_TYPE_AUDIO) >= 0) {
            movie = std::make_unique<CPictureLessMovie>(FileDurationUs(*input));
            return EMediaOpenResult::Opened;
        }
        std::unique_ptr<CMovieDecoder> decoder = CMovieDecoder::Open(std::move(input));
        if (!decoder)
            return EMediaOpenResult::NoStream;
        movie = std::move(decoder);
        return EMediaOpenResult::Opened;
    }

    EMediaOpenResult ReadSound(const QString& path, tagMEDIA_SOUND_FACTS& facts) const override
    {
        facts = {};
        const FormatContextPtr input = OpenMediaInput(path);
        if (!input)
            return EMediaOpenResult::Unreadable;
        const int streamIndex = FirstStreamOfType(*input, AVMEDIA_TYPE_AUDIO);
        if (streamIndex < 0)
            return EMediaOpenResult::NoStream;
        const AVStream& stream = *input->streams[streamIndex];
        facts.timeScale = StreamTimeScale(stream);
        facts.duration = StreamDuration(*input, stream);
        facts.durationMs = FileDurationUs(*input) / 1000;
        facts.sampleCount = StreamSampleCount(stream);
        return EMediaOpenResult::Opened;
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) const KaleidraMediaApi* kaleidra_media_api(void)
{
    static const CFfmpegMediaSupport support;
    static const KaleidraMediaApi api = { KALEIDRA_MEDIA_API_VERSION, &support };
    return &api;
}
