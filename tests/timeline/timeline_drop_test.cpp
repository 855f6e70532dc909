#include "tests/fixtures/hostile_pictures.h"
#include "tests/fixtures/large_pictures.h"
#include "tests/fixtures/scripted_dialog_service.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/project/media_fixtures.h"
#include "tests/timeline/timeline_fixtures.h"
#include "timeline/timeline_messages.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>
#include <memory>

using namespace timeline;

namespace {

// Media files for the whole suite: making them takes a few ffmpeg runs.
class TimelineDropTest : public CTimeLineFixture {
protected:
    static void SetUpTestSuite()
    {
        s_media = std::make_unique<CTempFolder>();
        const auto path = [](const char* name) { return s_media->FilePath(QString::fromLatin1(name)); };
        for (const char* name : { "one.png", "two.JPG", "three.bmp" }) {
            QImage picture(320, 180, QImage::Format_RGB32);
            picture.fill(QColor(200, 30, 30));
            ASSERT_TRUE(
                picture.save(path(name), QFileInfo(path(name)).suffix().toUpper().toLatin1().constData()));
        }
        // 2 s and 37 frames of 1/30 s (1233 ms).
        ASSERT_TRUE(media_fixtures::MakeGreyRampMovie(path("two_seconds.mov"), "30", 60,
            { "-c:v", "mpeg4", "-q:v", "1", "-video_track_timescale", "600" }));
        ASSERT_TRUE(media_fixtures::MakeGreyRampMovie(
            path("odd.mp4"), "30", 37, { "-c:v", "mpeg4", "-q:v", "1", "-video_track_timescale", "600" }));
        ASSERT_TRUE(media_fixtures::MakePcmWav(path("tone.wav"), 44100, 110250)); // 2.5 s
        ASSERT_TRUE(media_fixtures::MakePcmWav(path("blip.wav"), 44100, 300)); // under 1/100 s
        // A video track a second after its sound (the file runs 6 s); sound alone in an .mp4.
        s_flashMovies = media_fixtures::MakeFlashMovies(s_media->Path());
        ASSERT_FALSE(s_flashMovies.empty());
        ASSERT_TRUE(media_fixtures::RunFfmpeg({ "-f", "lavfi", "-i", "sine=frequency=440:duration=1.5",
            "-c:a", "aac", path("sound_only.mp4") }));
        s_media->WriteFile(QStringLiteral("broken.png"), "no picture in here");
        s_media->WriteFile(QStringLiteral("notes.txt"), "text");
        s_media->MakeFolder(QStringLiteral("folder.jpg"));
        // A picture whose path is longer than an item's path field (259 UTF-16 units).
        const QString longFolder = QString(100, QLatin1Char('d')) + u'/' + QString(100, QLatin1Char('e'))
            + u'/' + QString(60, QLatin1Char('f'));
        s_media->MakeFolder(longFolder);
        QImage picture(16, 9, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        ASSERT_TRUE(picture.save(s_media->FilePath(longFolder + QStringLiteral("/long.png"))));
    }
    static void TearDownTestSuite() { s_media.reset(); }

    TimelineDropTest()
    {
        model.SetProjectFolder(project.Path());
        model.SetProjectName(QStringLiteral("Show"));
        project.MakeFolder(QStringLiteral("Show/Channel_1/Face_1"));
        project.MakeFolder(QStringLiteral("Show/Channel_1/Face_2"));
    }

    static QString Media(const char* name) { return s_media->FilePath(QString::fromLatin1(name)); }
    static QString LongPath()
    {
        return s_media->FilePath(QString(100, QLatin1Char('d')) + u'/' + QString(100, QLatin1Char('e')) + u'/'
            + QString(60, QLatin1Char('f')) + QStringLiteral("/long.png"));
    }
    int Drop(const QStringList& paths, int32_t time, int row = 0)
    {
        return model.DropFiles(paths, XOf(time), YOfRow(row));
    }
    QSize ThumbnailSize(int32_t faceNo, int32_t start) const
    {
        return QImageReader(model.ThumbnailPath(At(faceNo, start))).size();
    }

    static std::unique_ptr<CTempFolder> s_media;
    static std::vector<media_fixtures::FlashMovie> s_flashMovies;
    CTempFolder project;
    CScriptedDialogService dialogs;
};

std::unique_ptr<CTempFolder> TimelineDropTest::s_media;
std::vector<media_fixtures::FlashMovie> TimelineDropTest::s_flashMovies;

TEST_F(TimelineDropTest, PicturesFollowOneAnotherFromTheDropPointWithTheirThumbnails)
{
    Load({ Face(1), Face(2) });
    EXPECT_EQ(Drop({ Media("one.png"), Media("two.JPG"), Media("three.bmp") }, 1000), 3);
    EXPECT_EQ(Describe(model), QStringLiteral("1: 1000+500 IMAGE, 1500+500 IMAGE, 2000+500 IMAGE | 2: "));
    EXPECT_EQ(owner.Log(),
        (QStringList { QStringLiteral("WAIT_BEGIN"), QStringLiteral("ITEM_ADDED 1@1000"),
            QStringLiteral("ITEM_ADDED 1@1500"), QStringLiteral("ITEM_ADDED 1@2000"),
            QStringLiteral("WAIT_END") }));
    const tagTL_FACE_ITEM_DATA first = At(1, 1000);
    EXPECT_EQ(first.FilePath, Media("one.png"));
    EXPECT_EQ(first.W, 320);
    EXPECT_EQ(first.H, 180);
    EXPECT_EQ(first.ThumbnailTime, -1);
    EXPECT_EQ(first.CameraID, -1);
    EXPECT_EQ(first.Volume, 100);
    for (const int32_t start : { 1000, 1500, 2000 })
        EXPECT_EQ(ThumbnailSize(1, start), QSize(48, 27)) << start;
    ASSERT_TRUE(TimelineInvariantsHold(model));
}

TEST_F(TimelineDropTest, MoviesAndSoundsTakeTheirLengthFromTheMedia)
{
    Load({ Face(1), Face(2) });
    owner.Clear();
    EXPECT_EQ(Drop({ Media("two_seconds.mov"), Media("odd.mp4") }, 0, 1), 2);
    const tagTL_FACE_ITEM_DATA movie = At(2, 0);
    EXPECT_EQ(movie.Mode, tagTL_FACE_ITEM_DATA::MODE_MOVIE);
    EXPECT_EQ(movie.PlayTime, 200);
    EXPECT_EQ(movie.InTime, 0);
    EXPECT_EQ(movie.OutTime, 200);
    EXPECT_EQ(movie.ThumbnailTime, 100) << "the middle of the movie";
    EXPECT_EQ(movie.W, 64);
    EXPECT_EQ(movie.H, 48);
    EXPECT_EQ(ThumbnailSize(2, 0), QSize(48, 27));
    const tagTL_FACE_ITEM_DATA odd = At(2, 200);
    EXPECT_EQ(odd.PlayTime, 123) << "1233 ms";
    EXPECT_EQ(odd.ThumbnailTime, 61);

    owner.Clear();
    EXPECT_EQ(Drop({ Media("tone.wav") }, 500), 1);
    const tagTL_FACE_ITEM_DATA sound = At(1, 500);
    EXPECT_EQ(sound.Mode, tagTL_FACE_ITEM_DATA::MODE_SOUND);
    EXPECT_EQ(sound.PlayTime, 250);
    EXPECT_EQ(sound.OutTime, 250);
    EXPECT_FALSE(QFileInfo::exists(model.ThumbnailPath(sound))) << "sounds have no thumbnail";
    EXPECT_EQ(owner.Log(),
        (QStringList {
            QStringLiteral("WAIT_BEGIN"), QStringLiteral("ITEM_ADDED 1@500"), QStringLiteral("WAIT_END") }))
        << "one file too is read, and its item written, under the wait window";
}

// A movie is as long as its whole file, its sound included; a movie file of sound alone becomes
// a movie item without a picture (no size, no thumbnail) rather than nothing.
TEST_F(TimelineDropTest, MoviesTakeTheWholeFilesLengthAndSoundAloneIsAMovieWithoutAPicture)
{
    Load({ Face(1) });
    const QString late = s_flashMovies.front().path;
    EXPECT_EQ(Drop({ late, Media("sound_only.mp4") }, 0), 2);
    EXPECT_EQ(Describe(model), QStringLiteral("1: 0+600 MOVIE, 600+150 MOVIE"));
    const tagTL_FACE_ITEM_DATA movie = At(1, 0);
    EXPECT_EQ(movie.OutTime, 600);
    EXPECT_EQ(movie.ThumbnailTime, 300);
    EXPECT_EQ(ThumbnailSize(1, 0), QSize(48, 27));
    const tagTL_FACE_ITEM_DATA sound = At(1, 600);
    EXPECT_EQ(sound.OutTime, 150);
    EXPECT_EQ(sound.W, 0);
    EXPECT_EQ(sound.H, 0);
    EXPECT_FALSE(QFileInfo::exists(model.ThumbnailPath(sound))) << "nothing to show";
    EXPECT_TRUE(dialogs.Requests().empty());
}

TEST_F(TimelineDropTest, FilesThatCannotBecomeItemsAreSkipped)
{
    Load({ Face(1) });
    const QStringList files = { Media("notes.txt"), Media("one.png"), Media("broken.png"),
        Media("folder.jpg"), Media("missing.png"), Media("blip.wav"), LongPath(), Media("tone.wav") };
    // The picture that could not be read is told after the drop; the rest pass without a word.
    dialogs.AnswerMessageBox(platform::IDOK);
    EXPECT_EQ(Drop(files, 1000), 2);
    EXPECT_EQ(Describe(model), QStringLiteral("1: 1000+500 IMAGE, 1500+250 SOUND"))
        << "the sound starts where the picture ends";
    EXPECT_EQ(dialogs.MessageTexts(),
        std::vector<QString> { QStringLiteral("画像の読込みに失敗しました。\n") + Media("broken.png") });
}

TEST_F(TimelineDropTest, EveryPictureRefusedIsToldOnceWithItsFileAndPhotosOfEveryFormatAreTaken)
{
    // Pictures no reader may hold (a bomb, strips whose rows alone would take gigabytes), one
    // that is no picture, and photos of 40 megapixels read whole (BMP, and a GIF named as a PNG).
    CTempFolder photos;
    const QString bmp = photos.FilePath(QStringLiteral("40mp.bmp"));
    const QString gif = photos.FilePath(QStringLiteral("40mp-gif.png"));
    ASSERT_TRUE(large_pictures::WriteBmp(bmp, QSize(7300, 5500)));
    ASSERT_TRUE(large_pictures::WriteGif(gif, QSize(7300, 5500)));
    const QString bomb
        = photos.WriteFile(QStringLiteral("bomb.png"), hostile_pictures::StripPng({ 60000, 60000 }));
    const QString wide
        = photos.WriteFile(QStringLiteral("wide.png"), hostile_pictures::StripPng({ 500000000, 1 }));
    const QString tall
        = photos.WriteFile(QStringLiteral("tall.jpg"), hostile_pictures::StripPng({ 1, 20000000 }));
    const QString progressive = photos.WriteFile(QStringLiteral("passes.jpg"),
        hostile_pictures::WithFillBytesBeforeFrame(hostile_pictures::JpegSaying({ 20000, 20000 }, true), 1));
    Load({ Face(1) });
    dialogs.AnswerMessageBox(platform::IDOK);
    EXPECT_EQ(Drop({ bomb, bmp, wide, Media("broken.png"), tall, gif, progressive }, 0), 2);
    EXPECT_EQ(Describe(model), QStringLiteral("1: 0+500 IMAGE, 500+500 IMAGE"));
    EXPECT_EQ(QSize(At(1, 0).W, At(1, 0).H), QSize(7300, 5500));
    EXPECT_EQ(QSize(At(1, 500).W, At(1, 500).H), QSize(7300, 5500));
    EXPECT_TRUE(large_pictures::ShowsQuadrants(QImage(model.ThumbnailPath(At(1, 500)))));
    // One box after the drop, each refused picture in it once, in the drop's order.
    EXPECT_EQ(dialogs.MessageTexts(),
        std::vector<QString> { QStringList({ QStringLiteral("画像の読込みに失敗しました。"), bomb, wide,
                                               Media("broken.png"), tall, progressive })
                                   .join(u'\n') });
    EXPECT_EQ(owner.Log().last(), QStringLiteral("WAIT_END")) << "told once the wait is over";
    ASSERT_TRUE(TimelineInvariantsHold(model));
}

TEST_F(TimelineDropTest, AFileThatDoesNotFitEndsTheDrop)
{
    Load({ Face(1, { Item(1, 1300, 300), Item(1, 3000, 1000) }), Face(2, {}, 1) });
    // Shortened to the gap before the next item; then the next file would start inside it.
    EXPECT_EQ(Drop({ Media("one.png"), Media("two.JPG") }, 1000), 1);
    EXPECT_EQ(At(1, 1000).PlayTime, 300);
    EXPECT_FALSE(Has(1, 1600));
    // A locked face takes nothing; beyond the project's end nothing is added.
    owner.Clear();
    EXPECT_EQ(Drop({ Media("one.png"), Media("two.JPG") }, 1000, 1), 0);
    EXPECT_EQ(owner.Log(), (QStringList { QStringLiteral("WAIT_BEGIN"), QStringLiteral("WAIT_END") }));
    model.SetProjectLength(9500);
    model.SetHorzScrollPos(10);
    EXPECT_EQ(Drop({ Media("one.png") }, 9600), 0);
    // Outside the face rows the drop is ignored, without a word to the owner.
    owner.Clear();
    EXPECT_EQ(model.DropFiles({ Media("one.png") }, 500, 250), 0);
    EXPECT_EQ(model.DropFiles({ Media("one.png") }, 500, 5), 0);
    EXPECT_TRUE(owner.received.empty());
    ASSERT_TRUE(TimelineInvariantsHold(model));
}

TEST_F(TimelineDropTest, PhotosOfAnyCameraBecomeItemsAndABombDoesNot)
{
    // Photos of 48 to 200 megapixels and 30000 pixels on a side, each an item of its own size
    // with its thumbnail; a decompression bomb (2.2 gigapixels in a small file) is passed over
    // like a file that is no picture.
    CTempFolder photos;
    QStringList paths;
    for (const large_pictures::Photo& photo : large_pictures::kCameraPhotos) {
        paths << large_pictures::WritePhoto(photos.Path(), photo);
        ASSERT_FALSE(paths.back().isEmpty()) << photo.name;
    }
    const QString bomb = photos.FilePath(QStringLiteral("bomb.png"));
    ASSERT_TRUE(large_pictures::WriteBombPng(bomb, QSize(47000, 47000)));
    paths.insert(2, bomb);
    Load({ Face(1) });
    dialogs.AnswerMessageBox(platform::IDOK);
    ASSERT_EQ(Drop(paths, 0), int(large_pictures::kCameraPhotos.size()));
    int32_t start = 0;
    for (const large_pictures::Photo& photo : large_pictures::kCameraPhotos) {
        SCOPED_TRACE(photo.name);
        ASSERT_TRUE(Has(1, start));
        const tagTL_FACE_ITEM_DATA item = At(1, start);
        EXPECT_EQ(QFileInfo(item.FilePath).fileName(), QString::fromLatin1(photo.name));
        EXPECT_EQ(QSize(item.W, item.H), photo.size);
        const QImage thumbnail(model.ThumbnailPath(item));
        EXPECT_EQ(thumbnail.size(), QSize(48, 27));
        EXPECT_TRUE(large_pictures::ShowsQuadrants(thumbnail));
        start += 500;
    }
    EXPECT_EQ(dialogs.MessageTexts(),
        std::vector<QString> { QStringLiteral("画像の読込みに失敗しました。\n") + bomb });
}

} // namespace
