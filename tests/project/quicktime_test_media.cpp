#include "quicktime_test_media.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace media_fixtures;

namespace {

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// 10 s at the NTSC rate in Matroska with a key frame every second; written as a live stream, it
// holds no length and no index.
bool MakeNtscMatroska(const QString& path, bool live)
{
    return RunFfmpeg({ "-f", "lavfi", "-i", "color=c=gray:s=64x48:r=30000/1001", "-frames:v", "300", "-c:v",
        "libx264", "-g", "30", "-live", live ? "1" : "0", path });
}

// The file's list of key frames renamed away, so that its index calls every frame a key frame.
bool WithoutKeyFrameList(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    if (bytes.count("stss") != 1)
        return false;
    bytes.replace("stss", "free");
    return file.seek(0) && file.write(bytes) == bytes.size();
}

// How each of the suite's media files is made, at `path`.
struct MediaRecipe {
    const char* name;
    std::function<bool(CQuickTimeTestMedia& media, const QString& path)> make;
};

const std::vector<MediaRecipe>& MediaRecipes()
{
    static const std::vector<MediaRecipe> recipes {
        // 30 frames a second in a time scale of 600: one frame lasts 20 units.
        { "ramp30.mov",
            [](CQuickTimeTestMedia&, const QString& path) {
                return MakeGreyRampMovie(
                    path, "30", 60, { "-c:v", "mpeg4", "-q:v", "1", "-video_track_timescale", "600" });
            } },
        // 25 frames a second in a time scale of 90000, with B-frames and a key frame every 12.
        { "ramp25.mp4",
            [](CQuickTimeTestMedia&, const QString& path) {
                return MakeGreyRampMovie(path, "25", 50,
                    { "-c:v", "libx264", "-qp", "4", "-bf", "2", "-g", "12", "-video_track_timescale",
                        "90000" });
            } },
        // NTSC rate: 30000/1001 frames a second in its own time scale of 30000.
        { "ntsc.mp4",
            [](CQuickTimeTestMedia&, const QString& path) {
                return MakeGreyRampMovie(path, "30000/1001", 30,
                    { "-c:v", "mpeg4", "-q:v", "1", "-video_track_timescale", "30000" });
            } },
        // NTSC rate in a time scale of 90000, which the step of 3003 does not divide evenly.
        { "ntsc90k.mp4",
            [](CQuickTimeTestMedia&, const QString& path) {
                return MakeGreyRampMovie(path, "30000/1001", 60,
                    { "-c:v", "mpeg4", "-q:v", "1", "-video_track_timescale", "90000" });
            } },
        // A variable frame rate: frames last 24 and 20 units of 600 by turns (1/25 and 1/30 s),
        // so the average step (22) does not divide the time scale evenly.
        { "vfr.mov",
            [](CQuickTimeTestMedia&, const QString& path) {
                return MakeGreyRampMovie(path, "30", 60,
                    { "-vf", "settb=1/600,setpts='floor(N/2)*44+mod(N,2)*24'", "-fps_mode", "passthrough",
                        "-enc_time_base", "1/600", "-c:v", "mpeg4", "-q:v", "1", "-video_track_timescale",
                        "600" });
            } },
        // Matroska indexes key frames only.
        { "keys.mkv",
            [](CQuickTimeTestMedia&, const QString& path) {
                return MakeGreyRampMovie(
                    path, "25", 50, { "-c:v", "libx264", "-qp", "4", "-bf", "2", "-g", "12" });
            } },
        // An index that calls every frame a key frame (the list of key frames renamed away): a
        // seek lands on frames that do not decode by themselves.
        { "false_keys.mp4",
            [](CQuickTimeTestMedia& media, const QString& path) {
                return QFile::copy(media.File("ramp25.mp4"), path) && WithoutKeyFrameList(path);
            } },
        // MPEG-4 Part 2 with B-frames and a key frame every 12, its list of key frames renamed
        // away: the index calls every frame a key frame, and this decoder, unlike H.264's, gives
        // out a picture for a frame whose references it never saw.
        { "no_sync_mpeg4.mp4",
            [](CQuickTimeTestMedia&, const QString& path) {
                return MakeGreyRampMovie(path, "25", 60,
                           { "-c:v", "mpeg4", "-q:v", "1", "-bf", "2", "-g", "12", "-video_track_timescale",
                               "90000" })
                    && WithoutKeyFrameList(path);
            } },
        // MPEG transport streams have no index; their times start late (1.4 s and more).
        { "bframes264.ts",
            [](CQuickTimeTestMedia&, const QString& path) {
                return MakeGreyRampMovie(
                    path, "25", 50, { "-c:v", "libx264", "-qp", "4", "-bf", "2", "-g", "12" });
            } },
        { "bframes_mpeg2.ts",
            [](CQuickTimeTestMedia&, const QString& path) {
                return MakeGreyRampMovie(
                    path, "25", 50, { "-c:v", "mpeg2video", "-q:v", "1", "-bf", "2", "-g", "12" });
            } },
        // 10 s at the NTSC rate in Matroska, whose index lists key frames only and whose time base
        // (milliseconds) holds no whole frame step; once with its length, once written as a live
        // stream (no length, no index).
        { "ntsc10s.mkv",
            [](CQuickTimeTestMedia&, const QString& path) { return MakeNtscMatroska(path, false); } },
        { "ntsc10s_live.mkv",
            [](CQuickTimeTestMedia&, const QString& path) { return MakeNtscMatroska(path, true); } },
        // Non-square pixels (4:3) in a picture of 66 x 50 coded pixels.
        { "wide_pixels.mov",
            [](CQuickTimeTestMedia&, const QString& path) {
                return RunFfmpeg(
                    { "-f", "lavfi", "-i", "color=c=white:s=66x50:r=25,format=yuv420p,setsar=4/3",
                        "-frames:v", "5", "-c:v", "mpeg4", "-q:v", "1", path });
            } },
        { "with_sound.mp4",
            [](CQuickTimeTestMedia&, const QString& path) {
                return RunFfmpeg({ "-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=1", "-f", "lavfi", "-i",
                    "sine=frequency=440:duration=1", "-c:v", "mpeg4", "-c:a", "aac", "-shortest", path });
            } },
        { "tone.mp3",
            [](CQuickTimeTestMedia&, const QString& path) {
                return RunFfmpeg(
                    { "-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", "libmp3lame", path });
            } },
        { "tone.wav",
            [](CQuickTimeTestMedia&, const QString& path) { return MakePcmWav(path, 44100, 110250); } },
        { "short.wav",
            [](CQuickTimeTestMedia&, const QString& path) { return MakePcmWav(path, 22050, 11025); } },
        // A picture white on its left half, stored with a display matrix of a quarter turn, as
        // cameras store portrait clips.
        { "halves.mov",
            [](CQuickTimeTestMedia&, const QString& path) {
                return RunFfmpeg({ "-f", "lavfi", "-i",
                    "color=c=black:s=64x48:r=25,format=yuv420p,geq=lum='if(lt(X,32),235,16)':cb=128:cr=128",
                    "-frames:v", "5", "-c:v", "mpeg4", "-q:v", "1", path });
            } },
        { "turned.mov",
            [](CQuickTimeTestMedia& media, const QString& path) {
                return RunFfmpeg(
                    { "-i", media.File("halves.mov"), "-c", "copy", "-metadata:s:v:0", "rotate=90", path });
            } },
        // Sound alone in a movie's container; a subtitle alone.
        { "sound_only.mp4",
            [](CQuickTimeTestMedia&, const QString& path) {
                return RunFfmpeg(
                    { "-f", "lavfi", "-i", "sine=frequency=440:duration=1.5", "-c:a", "aac", path });
            } },
        { "subtitles_only.mp4",
            [](CQuickTimeTestMedia&, const QString& path) {
                const QString words = path + QStringLiteral(".srt");
                return WriteBytes(words, "1\n00:00:00,000 --> 00:00:01,000\nwords\n")
                    && RunFfmpeg({ "-i", words, "-c:s", "mov_text", path });
            } },
        // Two frames at 25 a second (80 ms); a picture of odd width and height.
        { "two_frames.mp4",
            [](CQuickTimeTestMedia&, const QString& path) {
                return MakeGreyRampMovie(path, "25", 2, { "-c:v", "libx264" });
            } },
        { "odd_size.mp4",
            [](CQuickTimeTestMedia&, const QString& path) {
                return RunFfmpeg({ "-f", "lavfi", "-i", "testsrc=s=1921x1081:r=25:d=0.2", "-pix_fmt",
                    "yuv444p", "-c:v", "libx264", "-preset", "ultrafast", path });
            } },
        // An MP3 behind 1 MB of junk, whose container length is then estimated from its size.
        { "clean.mp3",
            [](CQuickTimeTestMedia&, const QString& path) {
                return RunFfmpeg({ "-f", "lavfi", "-i", "sine=frequency=440:duration=5", "-c:a", "libmp3lame",
                    "-b:a", "128k", path });
            } },
        { "junk.mp3",
            [](CQuickTimeTestMedia& media, const QString& path) {
                QFile clean(media.File("clean.mp3"));
                return clean.open(QIODevice::ReadOnly) && clean.size() > 0
                    && WriteBytes(path, QByteArray(1'000'000, 'J') + clean.readAll());
            } },
        { "interlaced.mp4",
            [](CQuickTimeTestMedia&, const QString& path) { return MakeInterlacedMovie(path); } },
        { "notes.mov",
            [](CQuickTimeTestMedia&, const QString& path) { return WriteBytes(path, "this is no movie"); } },
        { "pipe.mov",
            [](CQuickTimeTestMedia&, const QString& path) {
                return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
            } },
        // A playlist that would make the reader open another local file.
        { "part.ts",
            [](CQuickTimeTestMedia&, const QString& path) {
                return RunFfmpeg({ "-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=1", "-c:v", "mpeg4", path });
            } },
        { "playlist.mov",
            [](CQuickTimeTestMedia& media, const QString& path) {
                media.File("part.ts");
                return WriteBytes(
                    path, "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\npart.ts\n#EXT-X-ENDLIST\n");
            } },
    };
    return recipes;
}

} // namespace

QString CQuickTimeTestMedia::File(const char* name)
{
    const QString path = m_folder.FilePath(QString::fromLatin1(name));
    if (!m_asked.insert(name).second)
        return path;
    const std::vector<MediaRecipe>& recipes = MediaRecipes();
    const auto recipe = std::find_if(recipes.begin(), recipes.end(),
        [name](const MediaRecipe& candidate) { return std::strcmp(candidate.name, name) == 0; });
    if (recipe != recipes.end() && !recipe->make(*this, path))
        ADD_FAILURE() << "the test file " << name << " could not be made";
    return path;
}

const std::vector<FlashMovie>& CQuickTimeTestMedia::FlashMovies()
{
    if (m_flashMovies.empty()) {
        m_flashMovies = MakeFlashMovies(m_folder.Path());
        EXPECT_FALSE(m_flashMovies.empty()) << "the flash movies could not be made";
    }
    return m_flashMovies;
}
