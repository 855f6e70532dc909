#include "tests/viewer/noise_tracker.h"

#include "tests/project/media_fixtures.h"
#include "tests/viewer/beep_check.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace noise_tracker {

int WindowFrames(int rate)
{
    return int(int64_t(rate) * kWindowUs / 1'000'000);
}

double JumpFrames(int rate)
{
    return kJumpUs * rate / 1e6;
}

bool MakeNoise(const QString& path, double seconds, int rate, int channels, bool leftOnly)
{
    const QString layout = channels == 1 ? QStringLiteral("mono|c0=c0")
                                         : QStringLiteral("stereo|c0=c0|c1=%1*c0").arg(leftOnly ? 0 : 1);
    return media_fixtures::RunFfmpeg({ "-f", "lavfi", "-i",
        QStringLiteral("anoisesrc=d=%1:c=white:r=%2:a=0.5:seed=52,lowpass=f=2000,pan=%3")
            .arg(seconds)
            .arg(rate)
            .arg(layout),
        "-c:a", "pcm_s16le", path });
}

std::vector<int16_t> ReadLeftChannel(const QString& path, int rate)
{
    QTemporaryDir folder;
    const QString raw = folder.filePath(QStringLiteral("left.raw"));
    if (!media_fixtures::RunFfmpeg(
            { "-i", path, "-af", "pan=mono|c0=c0", "-f", "s16le", "-ar", QString::number(rate), raw }))
        return {};
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<int16_t> left(size_t(bytes.size()) / 2);
    std::memcpy(left.data(), bytes.constData(), left.size() * sizeof(int16_t));
    return left;
}

namespace {

// The best match of the window within `reach` of `centre`.
void Search(const std::vector<int16_t>& recording,
    const std::vector<int16_t>& file,
    int windowFrames,
    int64_t at,
    double energy,
    int64_t centre,
    int reach,
    Place& place)
{
    place.match = 0.0;
    place.heard = false;
    place.heardFrame = 0;
    if (energy <= 0.0)
        return;
    // Before the file's first frame nothing sounds: a window that begins before the sound is
    // heard (a start heard a sample late) matches silence there and the file after it.
    for (int64_t candidate = std::max<int64_t>(centre - reach, 1 - windowFrames); candidate <= centre + reach;
         ++candidate) {
        if (candidate + windowFrames > int64_t(file.size()))
            continue;
        double dot = 0.0, fileEnergy = 0.0;
        for (int i = std::max(0, int(-candidate)); i < windowFrames; ++i) {
            const double f = file[size_t(candidate + i)];
            dot += f * recording[size_t(at + i) * 2];
            fileEnergy += f * f;
        }
        const double match = fileEnergy > 0.0 ? dot / std::sqrt(energy * fileEnergy) : 0.0;
        if (match > place.match) {
            place.match = match;
            place.heardFrame = candidate;
        }
    }
}

// A window that is mostly faded (an item's start) or silent matches nothing well.
constexpr double kLeastMatch = 0.5;

} // namespace

std::vector<Place> Track(const std::vector<int16_t>& recording,
    const std::vector<int16_t>& file,
    int rate,
    const std::function<double(int64_t)>& expected,
    int64_t fromFrame,
    int64_t toFrame,
    int reachFrames)
{
    const int windowFrames = WindowFrames(rate);
    const int followFrames = rate / 500;
    std::vector<Place> places;
    const int64_t recorded = int64_t(recording.size() / 2);
    std::optional<Place> before;
    for (int64_t at = std::max<int64_t>(fromFrame, 0); at + windowFrames <= std::min(toFrame, recorded);
         at += windowFrames) {
        Place place;
        place.recordedFrame = at;
        place.expectedFrame = expected(at);
        if (place.expectedFrame < 0.0) {
            before.reset();
            continue;
        }
        double energy = 0.0;
        for (int i = 0; i < windowFrames; ++i)
            energy += double(recording[size_t(at + i) * 2]) * recording[size_t(at + i) * 2];
        if (before) {
            const double wentOn = double(before->heardFrame) + (place.expectedFrame - before->expectedFrame);
            Search(recording, file, windowFrames, at, energy, std::llround(wentOn), followFrames, place);
        }
        if (place.match < kLeastMatch)
            Search(recording, file, windowFrames, at, energy, std::llround(place.expectedFrame), reachFrames,
                place);
        place.heard = place.match >= kLeastMatch;
        places.push_back(place);
        before = place.heard ? std::optional<Place>(place) : std::nullopt;
    }
    return places;
}

double Summary::Percentile(double p) const
{
    return beep_check::AbsolutePercentile(offsetsMs, p);
}

Summary Summarise(const std::vector<Place>& places, int rate)
{
    const double framesPerMs = rate / 1000.0;
    Summary summary;
    // The file's frames per frame of the recording, as the clock asked for them over the whole
    // track (1 unless the output's device runs off the system's clock): a device 1 % fast takes
    // 1 % less of the file a frame, which is no jump. Over the whole track, so that the timing's
    // jitter from one window to the next does not come into it.
    double perRecorded = 1.0;
    const auto first
        = std::find_if(places.begin(), places.end(), [](const Place& p) { return p.expectedFrame >= 0; });
    const auto last
        = std::find_if(places.rbegin(), places.rend(), [](const Place& p) { return p.expectedFrame >= 0; });
    if (first != places.end() && last->recordedFrame > first->recordedFrame)
        perRecorded = (last->expectedFrame - first->expectedFrame)
            / double(last->recordedFrame - first->recordedFrame);
    // Each place against the last one matched, across windows that matched nothing: a jump
    // hidden by a silent window still counts.
    std::optional<Place> before;
    for (const Place& place : places) {
        ++summary.windows;
        if (!place.heard) {
            ++summary.silent;
            continue;
        }
        summary.offsetsMs.push_back((double(place.heardFrame) - place.expectedFrame) / framesPerMs);
        if (before) {
            // Where the sound went on to from the window before, as far as the recording went on
            // (the recording's own samples, whatever the moments they were heard at); a
            // correction of the rate moves it by less than JumpFrames in a window.
            const double jump = double(place.heardFrame - before->heardFrame)
                - double(place.recordedFrame - before->recordedFrame) * perRecorded;
            if (std::abs(jump) > JumpFrames(rate)) {
                ++summary.jumps;
                summary.largestJumpMs = std::max(summary.largestJumpMs, std::abs(jump) / framesPerMs);
            }
        }
        before = place;
    }
    return summary;
}

} // namespace noise_tracker
