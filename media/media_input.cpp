#include "media/media_input.h"

#include "platform/paths.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/display.h>
}

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using IoOpen = decltype(AVFormatContext::io_open);

// The library's own way of opening a resource, as a fresh context carries it.
IoOpen LibraryIoOpen()
{
    static const IoOpen open = [] {
        AVFormatContext* context = avformat_alloc_context();
        const IoOpen own = context ? context->io_open : nullptr;
        avformat_free_context(context);
        return own;
    }();
    return open;
}

// Opens the file the context was opened with and nothing else: a playlist or a concatenation
// list must not make the reader open further local files.
int OpenOnlyTheNamedFile(
    AVFormatContext* context, AVIOContext** io, const char* url, int flags, AVDictionary** options)
{
    const IoOpen open = LibraryIoOpen();
    if (!open || !context->url || std::strcmp(url, context->url) != 0)
        return AVERROR(EPERM);
    return open(context, io, url, flags, options);
}

} // namespace

namespace {

// Reading through a file to find the length its container only estimated (or did not give)
// stops after this many bytes, an hour of MP3 at 320 kbit/s and more: the estimate then stands.
constexpr int64_t kMaxScannedBytes = int64_t(256) << 20;
// A WAV file's PCM probed for another codec: this many bytes at most.
constexpr int64_t kProbedPcmBytes = int64_t(32) << 10;

// Ends a read of the library's at once when the reader's stop is requested.
int StopRequested(void* stop)
{
    return static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

bool IsStopped(const std::stop_token* stop)
{
    return stop && stop->stop_requested();
}

FormatContextPtr OpenInput(const QString& path, const std::stop_token* stop)
{
    // Only a regular file (or a link to one): the reader would wait for good on a pipe or a
    // device.
    if (path.isEmpty() || !platform::IsRegularFile(path))
        return nullptr;
    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        return nullptr;
    context->io_open = OpenOnlyTheNamedFile;
    if (stop)
        context->interrupt_callback = AVIOInterruptCB { &StopRequested, const_cast<std::stop_token*>(stop) };
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const auto url = QByteArrayLiteral("file:") + QFile::encodeName(path);
    // On failure the library frees the context.
    const int opened = avformat_open_input(&context, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return nullptr;
    FormatContextPtr input(context);
    // The WAV reader has 16-bit PCM probed, packet by packet, for another codec labelled as PCM,
    // every probe running over all that was read so far: some milliseconds of work for every
    // such file opened (a show of many sound items opens many at once, and waits for them). Its
    // first 32 KB tell as much: a codec that carries frames shows them there. Only where the
    // header gives the length: a file without one is read through on opening anyway.
    if (std::strcmp(context->iformat->name, "wav") == 0 && context->nb_streams == 1
        && context->streams[0]->codecpar->codec_id == AV_CODEC_ID_PCM_S16LE
        && context->streams[0]->duration > 0)
        context->probesize = std::min<int64_t>(context->probesize, kProbedPcmBytes);
    if (avformat_find_stream_info(context, nullptr) < 0)
        return nullptr;
    return input;
}

// Where the streams of a file end, found by reading it through: each stream's last time (in its
// time base; AV_NOPTS_VALUE for a stream that gave none) and the latest end in microseconds.
struct ScannedEnds {
    std::vector<int64_t> streams;
    int64_t latestUs = AV_NOPTS_VALUE;
};

// The file read through packet by packet without decoding; nothing when it cannot be, or when it
// runs past the bound.
std::optional<ScannedEnds> ScanEnds(const QString& path, const std::stop_token* stop)
{
    const FormatContextPtr scan = OpenInput(path, stop);
    AVPacket* packet = scan ? av_packet_alloc() : nullptr;
    if (!packet)
        return std::nullopt;
    ScannedEnds ends;
    ends.streams.assign(scan->nb_streams, AV_NOPTS_VALUE);
    int64_t bytes = 0;
    while (bytes <= kMaxScannedBytes && !IsStopped(stop) && av_read_frame(scan.get(), packet) >= 0) {
        bytes += packet->size;
        const unsigned index = unsigned(packet->stream_index);
        const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (index < scan->nb_streams && pts != AV_NOPTS_VALUE) {
            const int64_t end = pts + std::max<int64_t>(packet->duration, 0);
            int64_t& streamEnd = ends.streams[index];
            streamEnd = streamEnd == AV_NOPTS_VALUE ? end : std::max(streamEnd, end);
            const int64_t us = av_rescale_q(end, scan->streams[index]->time_base, AV_TIME_BASE_Q);
            ends.latestUs = ends.latestUs == AV_NOPTS_VALUE ? us : std::max(ends.latestUs, us);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (bytes > kMaxScannedBytes || ends.latestUs == AV_NOPTS_VALUE)
        return std::nullopt;
    return ends;
}

// What the scans found, by file (path, size and time of change), so that a file is read through
// once however often it is opened (a looping sound opens its file again at each lap). A scan
// that was stopped found nothing and is not kept.
std::optional<ScannedEnds> ScannedEndsOf(const QString& path, const std::stop_token* stop)
{
    static std::mutex mutex;
    static std::deque<std::pair<QString, std::optional<ScannedEnds>>> found;
    constexpr size_t kKept = 32;
    const QFileInfo file(path);
    const QString key = QStringLiteral("%1|%2|%3")
                            .arg(file.absoluteFilePath())
                            .arg(file.size())
                            .arg(file.lastModified().toMSecsSinceEpoch());
    {
        std::lock_guard lock(mutex);
        for (const auto& [known, ends] : found) {
            if (known == key)
                return ends;
        }
    }
    std::optional<ScannedEnds> ends = ScanEnds(path, stop);
    if (IsStopped(stop))
        return std::nullopt;
    std::lock_guard lock(mutex);
    found.emplace_back(key, ends);
    if (found.size() > kKept)
        found.pop_front();
    return ends;
}

// A container without a length of its own (an MP3 whose first frame lies behind junk, raw AAC, a
// stream written live) has it estimated from its size and bitrate, which junk or a changing rate
// make far off, or has none. Its length is taken from where its last packets end, as ffmpeg
// presents their times, the file read through once more without decoding.
void FindEstimatedLength(AVFormatContext& context, const QString& path, const std::stop_token* stop)
{
    const std::optional<ScannedEnds> ends = ScannedEndsOf(path, stop);
    if (!ends || ends->streams.size() != context.nb_streams)
        return;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        AVStream& stream = *context.streams[i];
        if (ends->streams[i] == AV_NOPTS_VALUE)
            continue;
        const int64_t start = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
        stream.duration = std::max<int64_t>(ends->streams[i] - start, 0);
    }
    context.duration = std::max<int64_t>(ends->latestUs - FileOriginUs(context), 0);
    context.duration_estimation_method = AVFMT_DURATION_FROM_PTS;
}

} // namespace

FormatContextPtr OpenMediaInput(const QString& path, const std::stop_token* stop)
{
    FormatContextPtr input = OpenInput(path, stop);
    if (input && input->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        FindEstimatedLength(*input, path, stop);
    // A stopped open gives nothing, never a file with a length it did not finish finding.
    if (IsStopped(stop))
        return nullptr;
    return input;
}

int64_t FileOriginUs(const AVFormatContext& context)
{
    return context.start_time != AV_NOPTS_VALUE ? context.start_time : 0;
}

int64_t FileDurationUs(const AVFormatContext& context)
{
    return context.duration != AV_NOPTS_VALUE && context.duration > 0 ? context.duration : 0;
}

int FirstStreamOfType(const AVFormatContext& context, AVMediaType type)
{
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const auto* stream = context.streams[i];
        if (stream->codecpar->codec_type != type)
            continue;
        if (type == AVMEDIA_TYPE_VIDEO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        return static_cast<int>(i);
    }
    return -1;
}

int64_t StreamDuration(const AVFormatContext& context, const AVStream& stream)
{
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
        return stream.duration;
    if (context.duration != AV_NOPTS_VALUE && context.duration > 0)
        return av_rescale_q(context.duration, AV_TIME_BASE_Q, stream.time_base);
    return 0;
}

double StreamTimeScale(const AVStream& stream)
{
    return stream.time_base.num > 0 ? double(stream.time_base.den) / stream.time_base.num : 0.0;
}

int64_t StreamSampleCount(const AVStream& stream)
{
    if (stream.nb_frames > 0)
        return stream.nb_frames;
    return avformat_index_get_entries_count(&stream);
}

int StreamQuarterTurns(const AVStream& stream)
{
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    int32_t matrix[9];
    if (!data || size < sizeof(matrix))
        return 0;
    std::memcpy(matrix, data, sizeof(matrix));
    // The matrix gives its angle counter-clockwise.
    const double clockwise = -av_display_rotation_get(matrix);
    if (!std::isfinite(clockwise))
        return 0;
    const long turns = std::lround(clockwise / 90.0) % 4;
    return int(turns < 0 ? turns + 4 : turns);
}
