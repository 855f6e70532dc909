// The properties page reads the preview's pictures off the window thread: a photo of any size
// never stops the window, and a picture read for an item the page no longer shows never shows.
#include "tests/fixtures/large_pictures.h"
#include "tests/fixtures/window_stretch.h"
#include "tests/itempanel/property_page_fixture.h"

#include <QElapsedTimer>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

using namespace page_fixtures;
using namespace panel_fixtures;
using namespace std::chrono_literals;
using Item = tagTL_FACE_ITEM_DATA;
using Page = CPropetyDlg;

namespace {

class PreviewPictureTest : public PropertyPageTest {
protected:
    QString Plain(const QString& name, QSize size, const QColor& colour) const
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = m_folder.FilePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
};

TEST_F(PreviewPictureTest, APhotoOfAnySizeIsReadWhileTheWindowKeepsAnswering)
{
    // A PNG of 200 megapixels, from a slow disk: loaded with its item (with a photo of 48
    // megapixels as its mask picture) and chosen with the browse button, it shows in the
    // preview, read at the preview's size, while the window thread never stands still for more
    // than a fraction of the reading (the disk's delay keeps the reading longer than what a
    // loaded machine may hold the window thread for otherwise, such as a file's flush).
    CTempFolder photos;
    const large_pictures::Photo& photo = large_pictures::kCameraPhotos[6];
    const large_pictures::Photo& maskPhoto = large_pictures::kCameraPhotos[5];
    ASSERT_STREQ(photo.name, "200mp.png");
    ASSERT_STREQ(maskPhoto.name, "48mp.png");
    const QString path = large_pictures::WritePhoto(photos.Path(), photo);
    const QString mask = large_pictures::WritePhoto(photos.Path(), maskPhoto);
    ASSERT_FALSE(path.isEmpty());
    ASSERT_FALSE(mask.isEmpty());
    ThumbnailFolder(1);
    const CGdiImage& preview = *m_page->Preview();
    const CSlowPictureReads disk({ path, mask }, 2s);

    Item item = ImageItem(path);
    item.MaskMode = 2;
    item.MaskImage = mask;
    item.MaskX = photo.size.width() / 2;
    item.MaskY = photo.size.height() / 4;
    item.W = photo.size.width() / 4;
    item.H = photo.size.height() / 2;
    const WindowStretch loaded
        = MeasureWindowStretch([&] { Load(item); }, [&] { return !m_page->IsReadingPictures(); });
    EXPECT_LT(loaded.longestMs, loaded.seconds * 1000 / 4)
        << "the window thread stood still " << loaded.longestMs << " ms of " << loaded.seconds << " s";
    EXPECT_EQ(preview.PictureSize(), photo.size);
    EXPECT_LE(preview.m_picture.width(), 440) << "read at the preview's size";
    EXPECT_TRUE(large_pictures::ShowsQuadrants(preview.m_picture));
    EXPECT_FALSE(preview.m_maskImage.isNull());
    EXPECT_LE(preview.m_maskImage.width(), 440);
    EXPECT_EQ(Edit(Page::IDC_W)->GetNumMax(), photo.size.width());
    EXPECT_EQ(Edit(Page::IDC_H)->GetNumMax(), photo.size.height());
    // The item's display area lies on the picture, counted in the photo's own pixels (one pixel
    // of the preview is some 75 of the photo's).
    const int pixel = photo.size.width() / 100;
    EXPECT_NEAR(preview.GetSelectionPos().x(), item.MaskX, pixel);
    EXPECT_NEAR(preview.GetSelectionPos().y(), item.MaskY, pixel);
    EXPECT_NEAR(preview.GetSelectionSize().width(), item.W, pixel);
    EXPECT_NEAR(preview.GetSelectionSize().height(), item.H, pixel);
    Item back = item;
    m_page->ReadInto(back);
    EXPECT_EQ(back, item) << "the display area is the item's own";

    Load(MakeItem(1, 1000, 500, Item::MODE_IMAGE));
    m_owner.calls.clear();
    m_dialogs.AnswerPath(path);
    const WindowStretch chosen = MeasureWindowStretch([&] { Button(Page::IDC_BROWSE)->click(); },
        [&] { return m_owner.calls.contains(QStringLiteral("PropertyChanged")); });
    EXPECT_LT(chosen.longestMs, chosen.seconds * 1000 / 4)
        << "the window thread stood still " << chosen.longestMs << " ms of " << chosen.seconds << " s";
    EXPECT_EQ(m_owner.calls, QStringList({ "LongWork", "PreviewChanged", "PropertyChanged" }));
    EXPECT_EQ(preview.PictureSize(), photo.size);
    EXPECT_TRUE(large_pictures::ShowsQuadrants(
        QImage(m_folder.FilePath(QStringLiteral("Show/Channel_1/Face_1/thumbnail_1000.jpg")))));
    m_page->ReadInto(back);
    EXPECT_EQ(QSize(back.W, back.H), photo.size) << "the whole photo is shown";
}

TEST_F(PreviewPictureTest, APictureDroppedOntoThePreviewIsReadWhileTheWindowKeepsAnswering)
{
    // The dropped file comes from a slow disk: the window thread goes on while it is read, and
    // then the preview shows it.
    const QString dropped = Plain(QStringLiteral("dropped.png"), QSize(640, 360), Qt::green);
    Load(ImageItem(Plain(QStringLiteral("first.png"), QSize(64, 36), Qt::blue)));
    ASSERT_TRUE(WaitForPictures(*m_page));
    const CSlowPictureReads disk({ dropped }, 2s);
    CGdiImage& preview = *m_page->Preview();
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(dropped) });
    const WindowStretch drop = MeasureWindowStretch(
        [&] {
            QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&preview, &enter);
            ASSERT_TRUE(enter.isAccepted());
            QDropEvent event(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&preview, &event);
            EXPECT_TRUE(event.isAccepted());
        },
        [&] { return !m_page->IsReadingPictures(); });
    EXPECT_LT(drop.longestMs, drop.seconds * 1000 / 4)
        << "the window thread stood still " << drop.longestMs << " ms of " << drop.seconds << " s";
    ASSERT_TRUE(WaitForPictures(*m_page));
    EXPECT_EQ(preview.PictureSize(), QSize(640, 360));
    EXPECT_EQ(preview.m_picture.pixelColor(0, 0), QColor(Qt::green));
}

TEST_F(PreviewPictureTest, APictureReadForAnItemNoLongerShownNeverShows)
{
    // The first item's picture and mask picture are read and wait in the window thread's queue
    // when the page is given something else: what it shows then stays.
    const QString first = Picture(QStringLiteral("first.png"), QSize(64, 36));
    Item shown = ImageItem(first);
    shown.MaskImage = Plain(QStringLiteral("mask.png"), QSize(32, 32), Qt::white);
    Item picture = MakeItem(1, 2000, 500, Item::MODE_IMAGE);
    picture.FilePath = Plain(QStringLiteral("second.png"), QSize(48, 48), Qt::blue);
    Item camera = MakeItem(1, 1000, 500, Item::MODE_CAMERA);
    camera.CameraID = 1;
    camera.CameraImgW = 1280;
    camera.CameraImgH = 720;
    const Item film = MovieItem(QStringLiteral("m.mov"), QSize(320, 180), 10000);
    struct Case {
        const char* name;
        std::function<void()> next;
        QSize shown; // empty: no picture
        bool maskShown;
    };
    const Case cases[] = {
        { "another picture item", [&] { Load(picture); }, QSize(48, 48), false },
        { "a camera item", [&] { Load(camera); }, QSize(1280, 720), false },
        { "a movie item", [&] { Load(film); }, QSize(320, 180), false },
        { "an item of no kind", [&] { Load(MakeItem(1, 1000, 500, Item::MODE_NONE)); }, QSize(), false },
        { "the item gone", [&] { m_page->ResetPage(); }, QSize(), false },
        // The item stays, with its mask picture; its picture goes with its kind.
        { "the item's kind changed", [&] { Choose(Combo(Page::IDC_MODE), 3); }, QSize(), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(shown);
        ASSERT_TRUE(WaitForReadingsQueued(*m_page));
        c.next();
        ASSERT_TRUE(WaitForPictures(*m_page));
        EXPECT_EQ(m_page->Preview()->PictureSize(), c.shown);
        EXPECT_EQ(!m_page->Preview()->m_maskImage.isNull(), c.maskShown);
    }

    // A picture that takes long to come (a slow disk) is given up when another item is loaded:
    // the other item's picture does not wait for it.
    const QString slow = Plain(QStringLiteral("slow.png"), QSize(40, 40), Qt::green);
    constexpr auto kDelay = 60s;
    const CSlowPictureReads disk({ slow }, kDelay);
    QElapsedTimer clock;
    clock.start();
    Load(ImageItem(slow));
    ASSERT_TRUE(QTest::qWaitFor([&] { return disk.Begun() == 1; }, 30000));
    Load(picture);
    ASSERT_TRUE(WaitForPictures(*m_page, 30000)) << "the slow reading was not given up";
    EXPECT_EQ(m_page->Preview()->PictureSize(), QSize(48, 48));
    EXPECT_LT(clock.elapsed(), std::chrono::milliseconds(kDelay).count() / 4)
        << "the second item's picture waited for the first one's";
}

} // namespace
