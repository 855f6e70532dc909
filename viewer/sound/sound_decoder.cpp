#include "viewer/sound/sound_decoder.h"

#include "media/media_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

class CSoundDecoderState {
public:
    ~CSoundDecoderState()
    {
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }

    bool Open(
        const QString& path, int outRate, int outChannels, bool pictureLength, const std::stop_token* stop)
    {
        rate = outRate;
        channels = outChannels;
        input = OpenMediaInput(path, stop);
        if (!input)
            return false;
        streamIndex = FirstStreamOfType(*input, AVMEDIA_TYPE_AUDIO);
        if (streamIndex < 0)
            return false;
        stream = input->streams[streamIndex];
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!codec || !packet || !frame || avcodec_parameters_to_context(codec, stream->codecpar) < 0)
            return false;
        // With the packets' time base the codec moves a frame's time past the priming samples it
        // drops (an MP3's or an Opus track's first frame); without it that frame keeps the time
        // of its first dropped sample.
        codec->pkt_timebase = stream->time_base;
        if (avcodec_open2(codec, decoder, nullptr) < 0)
            return false;
        // Times count from the file's start, as the picture's do: a sound that starts after the
        // picture is heard that much later, and a movie is as long as its whole file.
        startTime = av_rescale_q(FileOriginUs(*input), AV_TIME_BASE_Q, stream->time_base);
        firstFrame = stream->start_time == AV_NOPTS_VALUE
            ? 0
            : std::max<int64_t>(
                0, av_rescale_q(stream->start_time - startTime, stream->time_base, AVRational { 1, rate }));
        const int64_t length = StreamDuration(*input, *stream);
        durationUs = pictureLength ? FileDurationUs(*input)
            : length > 0           ? av_rescale_q(length, stream->time_base, AVRational { 1, 1000000 })
                                   : 0;
        for (unsigned i = 0; i < input->nb_streams; ++i)
            input->streams[i]->discard = int(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        return MakeResampler();
    }

    void Seek(int64_t mediaUs)
    {
        // Started early: the frames before the time prime the codec's overlap and are dropped.
        const int64_t from
            = av_rescale_q(mediaUs - CSoundDecoder::kPrerollUs, AVRational { 1, 1000000 }, stream->time_base)
            + startTime;
        av_seek_frame(input.get(), streamIndex, from, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codec);
        MakeResampler();
        Begin(mediaUs);
    }

    // The next samples given start at the media time (decoding goes on from where it is).
    void Begin(int64_t mediaUs)
    {
        targetFrame = av_rescale(mediaUs, rate, 1000000);
        nextFrame = -1;
        started = false;
        draining = false;
    }

    // Read from the file's start: the first sample the codec gives is the sound's first.
    void BeginAtStart(int64_t mediaUs)
    {
        Begin(mediaUs);
        nextFrame = firstFrame;
    }

    bool Decode(std::vector<int16_t>& out)
    {
        for (;;) {
            const int received = avcodec_receive_frame(codec, frame);
            if (received == 0) {
                Convert(out);
                av_frame_unref(frame);
                return true;
            }
            if (received != AVERROR(EAGAIN) || draining)
                return false;
            if (av_read_frame(input.get(), packet) < 0) {
                avcodec_send_packet(codec, nullptr);
                draining = true;
                continue;
            }
            if (packet->stream_index == streamIndex)
                avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
        }
    }

    int64_t durationUs = 0;

private:
    bool MakeResampler()
    {
        swr_free(&resampler);
        AVChannelLayout outLayout {};
        av_channel_layout_default(&outLayout, channels);
        AVChannelLayout inLayout {};
        if (codec->ch_layout.nb_channels > 0)
            av_channel_layout_copy(&inLayout, &codec->ch_layout);
        else
            av_channel_layout_default(&inLayout, 2);
        const int inChannels = inLayout.nb_channels;
        int made = swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, rate, &inLayout,
            codec->sample_fmt, codec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        // A mono track at its own level on each channel (a mix-down would take 3 dB off it).
        if (made >= 0 && inChannels == 1) {
            const std::vector<double> matrix(size_t(channels), 1.0);
            made = swr_set_matrix(resampler, matrix.data(), 1);
        }
        return made >= 0 && swr_init(resampler) >= 0;
    }

    void Convert(std::vector<int16_t>& out)
    {
        int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            pts = startTime;
        const int capacity = swr_get_out_samples(resampler, frame->nb_samples);
        if (capacity <= 0)
            return;
        converted.resize(size_t(capacity) * size_t(channels));
        uint8_t* target = reinterpret_cast<uint8_t*>(converted.data());
        const int count = swr_convert(resampler, &target, capacity,
            const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (count <= 0)
            return;
        // After a seek the first samples are placed by their time; from then on (and from the
        // file's start) they follow one another, so the position never jitters with the
        // container's rounding, nor with a codec that cannot shift the times of its priming.
        // The ones dropped before the target are counted too: the resampler gives a frame's
        // samples only with the next (its filter reads ahead), so a later frame's time is not
        // that of the samples it brings out.
        const int64_t at = nextFrame >= 0
            ? nextFrame
            : av_rescale_q(pts - startTime, stream->time_base, AVRational { 1, rate });
        if (at + count <= targetFrame) {
            nextFrame = at + count;
            return;
        }
        if (at > targetFrame && !started) // the track starts later: silence up to it
            out.insert(out.end(), size_t(at - targetFrame) * size_t(channels), 0);
        const int64_t skip = std::max<int64_t>(targetFrame - at, 0);
        out.insert(out.end(), converted.begin() + std::ptrdiff_t(skip * channels),
            converted.begin() + std::ptrdiff_t(int64_t(count) * channels));
        nextFrame = at + count;
        started = true;
    }

    FormatContextPtr input;
    AVStream* stream = nullptr;
    int streamIndex = -1;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* resampler = nullptr;
    std::vector<int16_t> converted;
    int64_t startTime = 0;
    // Where the sound's first sample lies from the file's start, in samples of the output rate.
    int64_t firstFrame = 0;
    int64_t targetFrame = 0;
    int64_t nextFrame = -1;
    int rate = 48000;
    int channels = 2;
    bool draining = false;
    bool started = false; // samples at or after the target were given
};

CSoundDecoder::CSoundDecoder()
    : m_state(std::make_unique<CSoundDecoderState>())
{
}

CSoundDecoder::~CSoundDecoder() = default;

bool CSoundDecoder::Open(
    const QString& path, int rate, int channels, bool pictureLength, const std::stop_token* stop)
{
    m_path = path;
    m_rate = rate;
    m_channels = channels;
    m_pictureLength = pictureLength;
    m_stop = stop;
    return m_state->Open(path, rate, channels, pictureLength, stop);
}

int64_t CSoundDecoder::DurationUs() const
{
    return m_state->durationUs;
}

void CSoundDecoder::Seek(int64_t mediaUs)
{
    if (mediaUs < kPrerollUs) {
        // Near the start the file is read from its beginning, as when it was opened: a seek
        // there does not give every codec its priming again (an MP3 would start a frame late).
        auto fresh = std::make_unique<CSoundDecoderState>();
        if (fresh->Open(m_path, m_rate, m_channels, m_pictureLength, m_stop)) {
            m_state = std::move(fresh);
            m_state->BeginAtStart(mediaUs);
            return;
        }
    }
    m_state->Seek(mediaUs);
}

bool CSoundDecoder::Decode(std::vector<int16_t>& out)
{
    return m_state->Decode(out);
}
