/*
 * Drives the properties page CPropetyDlg the way a user would, through the PropertyPageTest
 * fixture, and checks what comes out of it. Each test loads an item with Load, which sets the
 * loaded item and then shows it. It then types, chooses, presses keys, leaves fields or clicks
 * buttons, and checks three outputs: the owner's recorded report texts, the scripted dialog
 * requests and answers, and the record that ReadInto writes back. The fake media supplies movie
 * sizes and lengths and logs each frame time it is asked for, in milliseconds. The fake faces
 * supply neighbouring items and links. m_owner.calls keeps growing across steps, so tests clear it
 * before the step they check.
 */
#include "controls/gdi_button.h"
#include "controls/gdi_combo_box.h"
#include "controls/gdi_slider_ctrl.h"
#include "controls/msk_edit.h"
#include "itempanel/propety_dlg.h"
#include "platform/dialog_service.h"
#include "tests/fixtures/large_pictures.h"
#include "tests/fixtures/scripted_dialog_service.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/itempanel/page_fixtures.h"
#include "tests/itempanel/panel_fixtures.h"
#include "tests/itempanel/property_page_fixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace page_fixtures;
using namespace panel_fixtures;
using Item = tagTL_FACE_ITEM_DATA;
using Page = CPropetyDlg;

namespace {

// The record with every field the page writes back changed, except the lists' values that the
// page keeps when it cannot show them (tested on their own).
Item Scrambled(Item item)
{
    // Every field here is changed from the loaded value, so a later EXPECT_EQ with the loaded item
    // proves ReadInto wrote each field; a field the page left alone would keep its stale value and
    // fail.
    item.FaceNo += 7;
    item.Start += 7;
    item.Mode = 4;
    item.FilePath = QStringLiteral("stale");
    // XOR with 1 turns 0 into 1 and 1 into 0, so a 0/1 flag differs from whatever the item
    // carried.
    item.PlayMode ^= 1;
    item.MaskMode = 9;
    item.MaskX = item.MaskY = item.W = item.H = -3;
    item.InTime = item.OutTime = item.PlayTime = -3;
    item.Volume = 77;
    item.Mute ^= 1;
    item.MaskImageEnable ^= 1;
    item.MaskImage = QStringLiteral("stale");
    item.ThumbnailTime = -9;
    return item;
}

TEST_F(PropertyPageTest, LoadingAnItemSendsNothingAndReadsBackAsLoaded)
{
    const QString picture = Picture(QStringLiteral("a.png"), QSize(640, 360));
    const QString movie = MediaFile(QStringLiteral("m.mp4"));
    m_media->movies[movie] = { QSize(1920, 1080), 20000 };
    Item camera = MakeItem(1, 1000, 500, Item::MODE_CAMERA);
    camera.CameraID = 1;
    camera.CameraImgW = 1280;
    camera.CameraImgH = 720;
    Item film = MakeItem(1, 1000, 500, Item::MODE_MOVIE);
    film.FilePath = movie;
    film.InTime = 100;
    film.OutTime = 900;
    film.Mute = 1;
    Item sound = MakeItem(1, 1000, 500, Item::MODE_SOUND);
    sound.FilePath = QStringLiteral("/gone/s.mp3");
    // One case per kind: a picture, a camera, a movie, a sound whose file does not exist, no kind,
    // and a link to face 2.
    const Item cases[] = { ImageItem(picture), camera, film, sound, MakeItem(1, 1000, 500, Item::MODE_NONE),
        MakeLink(1, 1000, 500, 2, Item::MODE_IMAGE) };
    for (const Item& item : cases) {
        SCOPED_TRACE(item.Mode);
        Load(item);
        // Nothing but the movie's open, which runs as the owner's long work.
        EXPECT_EQ(m_owner.calls,
            item.Mode == Item::MODE_MOVIE ? QStringList { QStringLiteral("LongWork") } : QStringList {});
        // Calls accumulate in the owner, so each case starts from an empty list.
        m_owner.calls.clear();
        // Even the sound whose file is missing asks no message box while loading.
        EXPECT_TRUE(m_dialogs.Requests().empty());
        Item back = Scrambled(item);
        m_page->ReadInto(back);
        EXPECT_EQ(back, item);
    }
}

// The page's time, text and number fields draw their line in the middle of the field, as its
// lists and its face field do: as much room above the text as below it.
TEST_F(PropertyPageTest, FieldsCentreTheirTextVertically)
{
    struct Field {
        int id;
        const char* text;
    };
    const Field fields[] = { { Page::IDC_START, "0:00:12:34" }, { Page::IDC_PLAY, "0:00:12:34" },
        { Page::IDC_FILE, "SHOWS.MOV" }, { Page::IDC_MASK_PATH, "MASK.PNG" },
        { Page::IDC_PREVIEW_TIME, "0:00:12:34" }, { Page::IDC_IN, "0:00:12:34" },
        { Page::IDC_OUT, "0:00:12:34" }, { Page::IDC_X, "1280" }, { Page::IDC_H, "720" } };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.text);
        CMskEdit* edit = Edit(field.id);
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromLatin1(field.text));
        const QImage shot = edit->grab().toImage();
        // The scan below looks only at the left half, so the background is sampled three pixels in
        // from the right edge, at half height.
        const QColor back = shot.pixelColor(shot.width() - 3, shot.height() / 2);
        int top = -1;
        int bottom = -1;
        // Rows and columns two pixels from each edge are skipped so that the field's frame does
        // not count as text.
        for (int y = 2; y < shot.height() - 2; ++y) {
            for (int x = 2; x < shot.width() / 2; ++x) {
                const QColor ink = shot.pixelColor(x, y);
                // A pixel whose lightness differs from the background by more than 60 counts as
                // ink; top keeps the first inked row and bottom the last.
                if (std::abs(ink.lightness() - back.lightness()) > 60) {
                    top = top < 0 ? y : top;
                    bottom = y;
                }
            }
        }
        ASSERT_GE(top, 0) << "no text drawn";
        const int above = top;
        // For example, a shot 24 high with ink from row 7 to row 16 has 7 rows above and 24 - 1 -
        // 16 = 7 below.
        const int below = shot.height() - 1 - bottom;
        // Up to two pixels of difference is allowed between the room above and below the text.
        EXPECT_LE(std::abs(above - below), 2) << above << " above the text, " << below << " below";
    }
}

TEST_F(PropertyPageTest, ValuesTheListsCannotShowAreKeptUntilTheUserChangesThatList)
{
    Item item = MakeItem(1, 1000, 500, Item::MODE_CAMERA);
    item.CameraID = 5; // not among the cameras of the settings
    item.CameraImgW = 800; // not among the image sizes
    item.CameraImgH = 600;
    Load(item);
    // The work record the panel reads into is the stored item.
    Item back = item;
    m_page->ReadInto(back);
    EXPECT_EQ(back.CameraID, 5);
    EXPECT_EQ(back.CameraImgW, 800);

    // The user picks the no-camera entry: the size list goes to its first entry, the position
    // and the preview are emptied.
    Choose(Combo(Page::IDC_CAMERA), 0);
    // Choosing an entry reports only PropertyChanged; no other page is reset.
    EXPECT_EQ(m_owner.calls, QStringList({ "PropertyChanged" }));
    m_page->ReadInto(back);
    // Entry 0 of the camera list is the no-camera entry, read back as -1.
    EXPECT_EQ(back.CameraID, -1);
    // The size list's first entry is 640x480, added first with AddCameraImgSize(1, 640, 480).
    EXPECT_EQ(back.CameraImgW, 640);
    EXPECT_EQ(back.MaskX + back.MaskY + back.W + back.H, 0);
    EXPECT_TRUE(m_page->Preview()->m_picture.isNull());

    // A camera of the settings sets its size and position.
    Choose(Combo(Page::IDC_CAMERA), 2);
    m_page->ReadInto(back);
    EXPECT_EQ(back.CameraID, 1);
    EXPECT_EQ(QSize(back.CameraImgW, back.CameraImgH), QSize(1280, 720));
    EXPECT_EQ(QSize(back.W, back.H), QSize(1280, 720));
    EXPECT_EQ(m_page->Preview()->m_picture.size(), QSize(1280, 720));
}

TEST_F(PropertyPageTest, ACameraPictureOfNoSizeOrAnAbsurdSizeShowsNothing)
{
    struct Case {
        QSize size;
        bool shown;
    } cases[] = { { QSize(64, 36), true }, { QSize(0, 0), false }, { QSize(0, 480), false },
        { QSize(100000, 10), false }, { QSize(-5, 10), false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
        // Fed straight to the preview with no item loaded; a zero, negative or 100000-wide size
        // must leave the picture null.
        m_page->LoadCameraPreview(c.size.width(), c.size.height());
        EXPECT_EQ(!m_page->Preview()->m_picture.isNull(), c.shown);
    }
}

TEST_F(PropertyPageTest, AChangeOfKindEmptiesTheItemAndResetsTheOtherPages)
{
    const QString thumbnail = ThumbnailFolder(1) + QStringLiteral("/thumbnail_1000.jpg");
    // An empty file stands where the item's thumbnail would be, so the change of kind can be seen
    // to delete it.
    QFile(thumbnail).open(QIODevice::WriteOnly);
    m_faces.faces = { MakeFace(1, { MakeItem(1, 1000, 500), MakeItem(1, 1400, 100) }) };
    Load(ImageItem(Picture(QStringLiteral("a.png"), QSize(64, 36))));
    m_page->m_defaultImageTime = 700;

    // Entry 3 of the kind list is the movie kind.
    Choose(Combo(Page::IDC_MODE), 3); // MOVIE
    // Both other pages are reset before the edit is reported, in this order.
    EXPECT_EQ(m_owner.calls, QStringList({ "ResetEffectPage", "ResetFilterPage", "PropertyChanged" }));
    EXPECT_FALSE(QFile::exists(thumbnail));
    Item back;
    m_page->ReadInto(back);
    EXPECT_EQ(back.Mode, Item::MODE_MOVIE);
    EXPECT_TRUE(back.FilePath.isEmpty());
    EXPECT_EQ(back.Mute, 1);
    EXPECT_EQ(back.MaskMode, 0);
    EXPECT_EQ(back.MaskX + back.W, 0);
    EXPECT_TRUE(m_page->Preview()->m_picture.isNull());

    // The same kind again reports the edit but resets nothing.
    m_owner.calls.clear();
    Choose(Combo(Page::IDC_MODE), 3);
    EXPECT_EQ(m_owner.calls, QStringList({ "PropertyChanged" }));

    // A new picture item takes the default picture time, ending at the next item.
    Choose(Combo(Page::IDC_MODE), 1);
    m_page->ReadInto(back);
    EXPECT_EQ(back.PlayTime, 400);
}

TEST_F(PropertyPageTest, TypedPlayTimesAreCheckedOnTabAndWhenTheFieldIsLeftAfterAnEdit)
{
    // The item at 1000 plays 500 and carries entry and exit effects of 100 and 150; the next item
    // starts at 2000.
    m_faces.faces
        = { MakeFace(1, { WithEffects(MakeItem(1, 1000, 500), 1, 100, 2, 150), MakeItem(1, 2000, 100) }) };
    Load(m_faces.faces[0].Items[0]);
    CMskEdit* play = Edit(Page::IDC_PLAY);

    // 1000 + 1001 = 2001 runs one unit into the item at 2000; answering Yes trims the time to
    // 1000, so it ends where the next item starts.
    TypeText(play, CMskEdit::GetFormatTimeStr(1001));
    m_dialogs.AnswerMessageBox(platform::IDYES);
    PressKey(play, Qt::Key_Tab);
    EXPECT_EQ(play->GetWindowTime(), 1000);
    EXPECT_EQ(m_owner.calls, QStringList({ "PropertyChanged" }));
    ASSERT_EQ(m_dialogs.MessageTexts().size(), 1u);
    EXPECT_TRUE(m_dialogs.MessageTexts()[0].startsWith(QStringLiteral("指定した時間は後方ITEMと重複する為")));

    // Leaving the field after typing runs the same check; "No" gives back the accepted time.
    m_owner.calls.clear();
    TypeText(play, CMskEdit::GetFormatTimeStr(200));
    // No puts back the last accepted time, 1000, and reports nothing.
    m_dialogs.AnswerMessageBox(platform::IDNO);
    LeaveField(play);
    EXPECT_EQ(play->GetWindowTime(), 1000);
    EXPECT_TRUE(m_owner.calls.isEmpty());

    // Leaving without an edit, or for a pop-up menu, checks nothing.
    const size_t boxes = m_dialogs.Requests().size();
    LeaveField(play);
    TypeText(play, CMskEdit::GetFormatTimeStr(5));
    // Leaving for a pop-up menu skips the check even though the text was edited.
    LeaveField(play, Qt::PopupFocusReason);
    EXPECT_EQ(m_dialogs.Requests().size(), boxes);
    EXPECT_TRUE(m_owner.calls.isEmpty());
    // Both scripted answers were taken, so each of the two earlier checks did ask.
    EXPECT_TRUE(m_dialogs.AllAnswersUsed());
}

TEST_F(PropertyPageTest, AnAcceptedStartMovesTheMirroringLinksAndBecomesTheLoadedStart)
{
    // Face 1 has an item from 0 to 400 and the item under test at 1000; face 2 holds a link at
    // 1000 that mirrors face 1.
    m_faces.faces = {
        MakeFace(1, { MakeItem(1, 0, 400), MakeItem(1, 1000, 200) }),
        MakeFace(2, { MakeLink(2, 1000, 200, 1, Item::MODE_IMAGE) }),
    };
    // The view moves the items as the panel tells it.
    m_owner.onCall = [this](const QString& call) {
        if (!call.startsWith(QStringLiteral("ApplyToItems")))
            return;
        const int32_t to = int32_t(Edit(Page::IDC_START)->GetWindowTime());
        m_faces.Find(1, m_page->LoadedStart())->Start = to;
        for (const Item& link : m_owner.appliedMirrors.back())
            m_faces.Find(link.FaceNo, link.Start)->Start = to;
    };
    Load(m_faces.faces[0].Items[1]);
    CMskEdit* start = Edit(Page::IDC_START);

    // 400 is where the first item ends (0 + 400), so touching it is allowed.
    TypeText(start, CMskEdit::GetFormatTimeStr(400));
    PressKey(start, Qt::Key_Return);
    EXPECT_EQ(m_owner.calls, QStringList({ "ApplyToItems 1" }));
    EXPECT_EQ(m_owner.appliedMirrors.back()[0].FaceNo, 2);
    EXPECT_EQ(m_page->LoadedStart(), 400);

    // The same start again is no change; overlapping the first item by a hundredth is refused
    // without a word.
    m_owner.calls.clear();
    PressKey(start, Qt::Key_Return);
    // 399 overlaps the first item by one, so the start stays 400 and no message box is shown.
    TypeText(start, CMskEdit::GetFormatTimeStr(399));
    PressKey(start, Qt::Key_Return);
    EXPECT_EQ(start->GetWindowTime(), 400);
    // Back to 1000: the room the item left behind is measured from its new place.
    TypeText(start, CMskEdit::GetFormatTimeStr(1000));
    PressKey(start, Qt::Key_Tab);
    // Of the three steps since the clear, only the move back to 1000 moved anything, so only one
    // ApplyToItems is recorded.
    EXPECT_EQ(m_owner.calls, QStringList({ "ApplyToItems 1" }));
    EXPECT_EQ(m_page->LoadedStart(), 1000);
    EXPECT_TRUE(m_dialogs.Requests().empty());
}

TEST_F(PropertyPageTest, AMovieOpensWithItsLengthAsTheLimitOfItsTimes)
{
    const QString movie = MediaFile(QStringLiteral("m.mov"));
    // The length is 10005 ms; the time fields count hundredths, so the length shows as 1000, with
    // the half dropped.
    m_media->movies[movie] = { QSize(1920, 1080), 10005 };
    struct Case {
        int32_t out;
        int32_t shownOut;
    } cases[] = { { 0, 1000 }, { 1, 1 }, { 700, 700 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        ASSERT_TRUE(m_page->OpenMoviePreview(movie, 10, c.out));
        EXPECT_EQ(Edit(Page::IDC_OUT)->GetWindowTime(), c.shownOut);
        EXPECT_EQ(Edit(Page::IDC_PLAY)->GetWindowTime(), 1000);
        EXPECT_EQ(Edit(Page::IDC_OUT)->GetTimeMax(), 1000);
        EXPECT_EQ(m_page->InOutBar()->Slider()->maximum(), 1000);
        EXPECT_EQ(Edit(Page::IDC_W)->text(), QStringLiteral("1920"));
        // The in point of 10 hundredths is asked as the frame at 100 ms.
        EXPECT_EQ(m_frameTimes.back(), 100);
    }
    // A movie of sound alone opens with its length and shows no picture, not the one before.
    ASSERT_FALSE(m_page->Preview()->m_picture.isNull());
    const QString sound = MediaFile(QStringLiteral("sound.mp4"));
    // A sound-only movie has no frame size; 1500 ms shows as an out of 150.
    m_media->movies[sound] = { QSize(), 1500 };
    m_media->framesAvailable = false;
    ASSERT_TRUE(m_page->OpenMoviePreview(sound, 0, 0));
    EXPECT_EQ(Edit(Page::IDC_OUT)->GetWindowTime(), 150);
    EXPECT_TRUE(m_page->Preview()->m_picture.isNull());
    m_media->framesAvailable = true;
    // A missing file fails without a word; one that cannot be opened says so.
    EXPECT_FALSE(m_page->OpenMoviePreview(m_folder.FilePath(QStringLiteral("none.mov")), 0, 0));
    m_dialogs.AnswerMessageBox(platform::IDOK);
    // broken.mov exists on disk but has no entry in the fake's movies.
    const QString broken = MediaFile(QStringLiteral("broken.mov"));
    EXPECT_FALSE(m_page->OpenMoviePreview(broken, 0, 0));
    EXPECT_EQ(
        m_dialogs.MessageTexts().back(), QStringLiteral("動画ファイルの読込みに失敗しました。") + broken);
    // Each movie that was there was opened, with its first frame, as the owner's long work, off
    // the window thread; nothing else was reported.
    EXPECT_EQ(m_owner.calls, QStringList(int(std::size(cases)) + 2, QStringLiteral("LongWork")));
}

TEST_F(PropertyPageTest, AMovieThatDoesNotOpenLoadsTheItemsOwnValuesWithoutAPicture)
{
    const QString movie = MediaFile(QStringLiteral("m.mov"));
    m_media->movies[movie] = { QSize(1920, 1080), 10005 };
    Item film = MakeItem(1, 1000, 500, Item::MODE_MOVIE);
    film.FilePath = movie;
    Load(film);
    // The first movie's frame is showing, so the later check proves that failing to open clears
    // it.
    ASSERT_FALSE(m_page->Preview()->m_picture.isNull());

    Item old = MakeItem(1, 3000, 800, Item::MODE_MOVIE);
    old.FilePath = QStringLiteral("C:\\Shows\\old.mov");
    old.InTime = 50;
    old.OutTime = 700;
    old.MaskX = 4;
    old.W = 300;
    Load(old);
    EXPECT_TRUE(m_page->Preview()->m_picture.isNull());
    // With no movie open, OUT's limit is 360000, not the 1000 of the movie shown before, and the
    // bar's range is empty.
    EXPECT_EQ(Edit(Page::IDC_OUT)->GetTimeMax(), 360000);
    EXPECT_EQ(m_page->InOutBar()->Slider()->maximum(), 0);
    Item back = Scrambled(old);
    m_page->ReadInto(back);
    EXPECT_EQ(back, old);
    EXPECT_TRUE(m_dialogs.Requests().empty());
}

TEST_F(PropertyPageTest, ChoosingAMovieWritesItsMiddleFrameAsTheThumbnail)
{
    const QString movie = MediaFile(QStringLiteral("clip.mp4"));
    m_media->movies[movie] = { QSize(320, 180), 10005 };
    ThumbnailFolder(1);
    Load(MakeItem(1, 1000, 500, Item::MODE_MOVIE));
    m_dialogs.AnswerPath(movie);
    Button(Page::IDC_BROWSE)->click();
    ASSERT_EQ(m_dialogs.Requests().size(), 1u);
    EXPECT_EQ(m_dialogs.Requests()[0].selectedFilter, QStringLiteral("Mov(*.mov) (*.mov)"));
    // The movie's open and its middle frame are read as the owner's long work.
    EXPECT_EQ(m_owner.calls, QStringList({ "LongWork", "LongWork", "PreviewChanged", "PropertyChanged" }));
    // The open reads frame 0, then the middle frame is asked at 10005 / 2 = 5002 ms (integer
    // division).
    EXPECT_EQ(m_frameTimes, std::vector<int32_t>({ 0, 5002 }));
    // 5002 ms is 500 in hundredths.
    EXPECT_EQ(m_page->ThumbnailTime(), 500);
    EXPECT_TRUE(QFile::exists(m_folder.FilePath(QStringLiteral("Show/Channel_1/Face_1/thumbnail_1000.jpg"))));
    Item back;
    m_page->ReadInto(back);
    EXPECT_EQ(back.FilePath, movie);
    // Play and out both take the movie's length, 10005 ms shown as 1000.
    EXPECT_EQ(back.PlayTime, 1000);
    EXPECT_EQ(back.OutTime, 1000);
}

TEST_F(PropertyPageTest, PhotosOfAnyCameraShowInThePreviewCountedInTheirOwnPixels)
{
    // Loaded with its item and chosen with the browse button, a photo of 48 to 200 megapixels or
    // 30000 pixels on a side shows in the preview, read at the preview's size, while the
    // position and size of the display area count the photo's own pixels.
    CTempFolder photos;
    ThumbnailFolder(1);
    for (const large_pictures::Photo& photo : large_pictures::kCameraPhotos) {
        SCOPED_TRACE(photo.name);
        const QString path = large_pictures::WritePhoto(photos.Path(), photo);
        ASSERT_FALSE(path.isEmpty());
        // Each photo is shown twice: once loaded with an item, once chosen with the browse button
        // on an empty picture item.
        for (const bool chosen : { false, true }) {
            if (chosen) {
                Load(MakeItem(1, 1000, 500, Item::MODE_IMAGE));
                m_dialogs.AnswerPath(path);
                Button(Page::IDC_BROWSE)->click();
                const QImage thumbnail(
                    m_folder.FilePath(QStringLiteral("Show/Channel_1/Face_1/thumbnail_1000.jpg")));
                EXPECT_TRUE(large_pictures::ShowsQuadrants(thumbnail));
            } else {
                Load(ImageItem(path));
                ASSERT_TRUE(WaitForPictures(*m_page));
            }
            const CGdiImage& preview = *m_page->Preview();
            EXPECT_EQ(preview.PictureSize(), photo.size);
            EXPECT_LE(preview.m_picture.width(), 440) << "read at the preview's size";
            EXPECT_TRUE(large_pictures::ShowsQuadrants(preview.m_picture));
            EXPECT_EQ(Edit(Page::IDC_W)->GetNumMax(), photo.size.width());
            EXPECT_EQ(Edit(Page::IDC_H)->GetNumMax(), photo.size.height());
            if (chosen) {
                Item back;
                m_page->ReadInto(back);
                EXPECT_EQ(QSize(back.W, back.H), photo.size) << "the whole photo is shown";
            }
        }
    }
}

TEST_F(PropertyPageTest, ASoundThatCannotBeMeasuredChangesNothing)
{
    Item sound = MakeItem(1, 1000, 500, Item::MODE_SOUND);
    sound.FilePath = QStringLiteral("/old.mp3");
    Load(sound);
    const QString broken = MediaFile(QStringLiteral("broken.mp3"));
    m_dialogs.AnswerPath(broken);
    // The scripted answers are used in order: the browse dialog returns broken.mp3, then the
    // failure message takes OK.
    m_dialogs.AnswerMessageBox(platform::IDOK);
    Button(Page::IDC_BROWSE)->click();
    EXPECT_EQ(
        m_dialogs.MessageTexts().back(), QStringLiteral("サウンドファイルの読込みに失敗しました。") + broken);
    EXPECT_TRUE(m_owner.calls.isEmpty());
    Item back = Scrambled(sound);
    m_page->ReadInto(back);
    EXPECT_EQ(back, sound);

    const QString good = MediaFile(QStringLiteral("good.wav"));
    // 12345 ms becomes 1234 hundredths, with the last digit dropped.
    m_media->soundLengths[good] = 12345;
    m_dialogs.AnswerPath(good);
    Button(Page::IDC_BROWSE)->click();
    m_page->ReadInto(back);
    EXPECT_EQ(back.PlayTime, 1234);
    EXPECT_EQ(back.OutTime, 1234);
    EXPECT_EQ(m_owner.calls, QStringList({ "PropertyChanged" }));
}

TEST_F(PropertyPageTest, InAndOutStayInOrderWithinTheMovie)
{
    Item film = MovieItem(QStringLiteral("m.mov"), QSize(320, 180), 10000);
    film.InTime = 100;
    film.OutTime = 400;
    Load(film);
    EXPECT_EQ(m_owner.calls, QStringList { QStringLiteral("LongWork") });
    m_owner.calls.clear();
    CMskEdit* in = Edit(Page::IDC_IN);
    CMskEdit* out = Edit(Page::IDC_OUT);

    // An IN of 500 is past OUT 400: after the message, IN is set to OUT, 400, and nothing is
    // reported.
    TypeText(in, CMskEdit::GetFormatTimeStr(500));
    m_dialogs.AnswerMessageBox(platform::IDOK);
    PressKey(in, Qt::Key_Tab);
    EXPECT_EQ(in->GetWindowTime(), 400);
    EXPECT_TRUE(m_owner.calls.isEmpty());
    // An OUT of 300 is below IN 400, so OUT is raised to 400.
    TypeText(out, CMskEdit::GetFormatTimeStr(300));
    m_dialogs.AnswerMessageBox(platform::IDOK);
    LeaveField(out);
    EXPECT_EQ(in->GetWindowTime(), 400);
    EXPECT_EQ(out->GetWindowTime(), 400);
    EXPECT_EQ(m_dialogs.MessageTexts()[0], QStringLiteral("IN点にOUT点を超えた時間は入力できません。"));
    EXPECT_EQ(m_dialogs.MessageTexts()[1], QStringLiteral("OUT点にIN点を下回る時間は入力できません。"));

    // The spin buttons are an accepted edit: on the bar and reported; OUT stops at the movie's
    // length, IN at OUT.
    TypeText(out, CMskEdit::GetFormatTimeStr(999));
    PressKey(out, Qt::Key_Return);
    m_owner.calls.clear();
    // From 999, the first click reaches the movie's end at 1000 and the second stays there; both
    // clicks are still reported.
    Button(Page::IDC_OUT_UP)->click();
    Button(Page::IDC_OUT_UP)->click();
    EXPECT_EQ(out->GetWindowTime(), 1000);
    EXPECT_EQ(m_page->InOutBar()->Slider()->m_outPosition, 1000);
    EXPECT_EQ(m_owner.calls, QStringList({ "PropertyChanged", "PropertyChanged" }));
    // IN steps down one from 400.
    Button(Page::IDC_IN_DOWN)->click();
    EXPECT_EQ(in->GetWindowTime(), 399);
    EXPECT_EQ(m_page->InOutBar()->Slider()->m_inPosition, 399);

    // Set IN from the preview time: equal to OUT is taken, past it is not.
    Edit(Page::IDC_PREVIEW_TIME)->SetWindowTime(int64_t(1000));
    Button(Page::IDC_SET_IN)->click();
    EXPECT_EQ(in->GetWindowTime(), 1000);
    Edit(Page::IDC_PREVIEW_TIME)->SetWindowTime(int64_t(200));
    m_owner.calls.clear();
    Button(Page::IDC_SET_IN)->click();
    EXPECT_EQ(in->GetWindowTime(), 200);
    // 100 is below IN 200, so OUT stays 1000; of the last two clicks only SET_IN reported.
    Edit(Page::IDC_PREVIEW_TIME)->SetWindowTime(int64_t(100));
    Button(Page::IDC_SET_OUT)->click();
    EXPECT_EQ(out->GetWindowTime(), 1000);
    EXPECT_EQ(m_owner.calls, QStringList({ "PropertyChanged" }));
}

TEST_F(PropertyPageTest, TheReplayFollowsTheClockAndStopsAtTheEnd)
{
    Item film = MovieItem(QStringLiteral("m.mov"), QSize(320, 180), 10000);
    Load(film);
    m_owner.calls.clear();
    // The bar stands at 900, which is 9000 ms into the movie.
    m_page->InOutBar()->Slider()->setValue(900);
    m_nowMs = 5000;
    Button(Page::IDC_REPLAY)->click();
    ASSERT_TRUE(m_page->IsReplaying());
    m_page->StartReplay(); // a second start changes nothing
    m_nowMs = 5500;
    // 500 ms passed on the clock: 900 + 50 = 950, shown as the frame at 9500 ms.
    m_page->OnReplayTimer();
    EXPECT_EQ(Edit(Page::IDC_PREVIEW_TIME)->GetWindowTime(), 950);
    EXPECT_EQ(m_frameTimes.back(), 9500);
    m_nowMs = 6020;
    // 1020 ms passed: 900 + 102 = 1002 is past the end, so the replay stops and clamps to 1000.
    m_page->OnReplayTimer();
    EXPECT_FALSE(m_page->IsReplaying());
    EXPECT_EQ(Edit(Page::IDC_PREVIEW_TIME)->GetWindowTime(), 1000);
    EXPECT_EQ(m_page->InOutBar()->Slider()->value(), 1000);
    // Replay moves only the preview; it reports no edit.
    EXPECT_TRUE(m_owner.calls.isEmpty());
}

TEST_F(PropertyPageTest, ACaptureWithoutAPictureStillSetsTheThumbnailTime)
{
    Load(MakeItem(1, 1000, 500, Item::MODE_MOVIE));
    // The movie item has no file, so the capture has no frame to write.
    Edit(Page::IDC_PREVIEW_TIME)->SetWindowTime(int64_t(321));
    Button(Page::IDC_CAPTURE)->click();
    EXPECT_EQ(m_page->ThumbnailTime(), 321);
    EXPECT_EQ(m_owner.calls, QStringList({ "PropertyChanged", "PreviewChanged" }));
}

TEST_F(PropertyPageTest, ACaptureWritesTheThumbnailsOfTheItemAndItsLinks)
{
    const QString movie = MediaFile(QStringLiteral("m.mov"));
    m_media->movies[movie] = { QSize(320, 180), 10000 };
    ThumbnailFolder(1);
    ThumbnailFolder(3);
    Item film = MakeItem(1, 1000, 1000, Item::MODE_MOVIE);
    film.FilePath = movie;
    // Face 3's item links to face 1, so its thumbnail must be written as well.
    m_faces.faces = { MakeFace(1, { film }), MakeFace(3, { MakeLink(3, 1000, 1000, 1, Item::MODE_MOVIE) }) };
    Load(film);
    Button(Page::IDC_CAPTURE)->click();
    EXPECT_TRUE(QFile::exists(m_folder.FilePath(QStringLiteral("Show/Channel_1/Face_1/thumbnail_1000.jpg"))));
    EXPECT_TRUE(QFile::exists(m_folder.FilePath(QStringLiteral("Show/Channel_1/Face_3/thumbnail_1000.jpg"))));
}

TEST_F(PropertyPageTest, AVolumeDragIsOneEditFromPressToRelease)
{
    Load(MakeItem(1, 1000, 500, Item::MODE_SOUND));
    CGdiSliderCtrl* volume = Control<CGdiSliderCtrl>(Page::IDC_VOLUME);
    volume->setSliderDown(true);
    volume->setSliderPosition(120);
    volume->setSliderPosition(140);
    volume->setSliderDown(false);
    // Pressing opens one edit group, each position report falls inside it, and releasing closes
    // it.
    EXPECT_EQ(m_owner.calls,
        QStringList(
            { "EditGroup 1", "PropertyChanged", "PropertyChanged", "PropertyChanged", "EditGroup 0" }));
    Item back;
    m_page->ReadInto(back);
    EXPECT_EQ(back.Volume, 140);
}

TEST_F(PropertyPageTest, ALinkFaceTakesTheChosenItemsValuesAndThumbnail)
{
    ThumbnailFolder(1);
    const QString thumbnail
        = m_folder.WriteFile(QStringLiteral("Show/Channel_1/Face_2/thumbnail_1000.jpg"), "jpeg");
    Item source = ImageItem(Picture(QStringLiteral("s.png"), QSize(64, 36)));
    source.FaceNo = 2;
    // Face 1's item links nowhere yet; face 2 holds a picture and face 3 a sound.
    m_faces.faces = { MakeFace(1, { MakeLink(1, 1000, 500, 0, 0) }), MakeFace(2, { source }),
        MakeFace(3, { MakeItem(3, 1000, 500, Item::MODE_SOUND) }) };
    Load(m_faces.faces[0].Items[0]);
    // Only face 2 is offered; the sound on face 3 is left out.
    ASSERT_EQ(Combo(Page::IDC_LINK)->count(), 1); // a sound is no candidate
    Choose(Combo(Page::IDC_LINK), 0);
    EXPECT_EQ(m_owner.calls, QStringList({ "PropertyChanged", "LinkFaceChanged" }));
    EXPECT_EQ(m_folder.ReadFile(QStringLiteral("Show/Channel_1/Face_1/thumbnail_1000.jpg")), "jpeg");
    Item back;
    m_page->ReadInto(back);
    EXPECT_EQ(back.Mode, Item::MODE_LINK);
    EXPECT_EQ(back.LinkFaceNo, 2);
    EXPECT_EQ(back.LinkMode, Item::MODE_IMAGE);
    EXPECT_EQ(back.FilePath, source.FilePath);
    // The display area comes from ImageItem's values, 10, 20, 300, 200.
    EXPECT_EQ(QRect(back.MaskX, back.MaskY, back.W, back.H), QRect(10, 20, 300, 200));
    EXPECT_TRUE(m_page->Preview()->isEnabled());
    (void)thumbnail;
}

TEST_F(PropertyPageTest, UndoAndRedoKeysReachTheOwnerOnce)
{
    Load(MakeItem(1, 1000, 500));
    // Ctrl+Z from a field and Ctrl+Y from a list each reach the owner exactly once; Escape on the
    // page reports nothing.
    PressKey(Edit(Page::IDC_START), Qt::Key_Z, Qt::ControlModifier);
    PressKey(Combo(Page::IDC_MODE), Qt::Key_Y, Qt::ControlModifier);
    PressKey(m_page, Qt::Key_Escape);
    EXPECT_EQ(m_owner.calls, QStringList({ "UndoKey", "RedoKey" }));
}

TEST_F(PropertyPageTest, ALockDisablesEveryInputAndTheUnlockFollowsTheKind)
{
    Load(MakeItem(1, 1000, 500, Item::MODE_MOVIE));
    m_page->SetLock(true);
    for (int id :
        { Page::IDC_MODE, Page::IDC_START, Page::IDC_PLAY, Page::IDC_VOLUME, Page::IDC_IN, Page::IDC_BROWSE })
        EXPECT_FALSE(m_page->Item(id)->isEnabled()) << id;
    m_page->SetLock(false);
    for (int id : { Page::IDC_MODE, Page::IDC_START, Page::IDC_VOLUME, Page::IDC_IN, Page::IDC_BROWSE })
        EXPECT_TRUE(m_page->Item(id)->isEnabled()) << id;
    // For the movie kind, the camera list stays disabled and the link list stays hidden after the
    // unlock.
    EXPECT_FALSE(m_page->Item(Page::IDC_CAMERA)->isEnabled());
    EXPECT_FALSE(m_page->Item(Page::IDC_LINK)->isVisible());
}

} // namespace
