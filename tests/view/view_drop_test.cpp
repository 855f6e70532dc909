// Files dropped on the timeline are read off the window thread: a movie that takes seconds to
// open and to decode its thumbnail's frame never stops the window from answering.
#include "project/quicktime_media.h"
#include "tests/fixtures/window_stretch.h"
#include "tests/project/media_fixtures.h"
#include "tests/view/view_fixture.h"
#include "timeline/time_line.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Every movie opened and every frame decoded takes this much longer for the test's life.
class CSlowDecodes {
public:
    explicit CSlowDecodes(std::chrono::milliseconds delay) { CQuickTimeMedia::SetDecodeDelayForTests(delay); }
    ~CSlowDecodes() { CQuickTimeMedia::SetDecodeDelayForTests(0ms); }
    CSlowDecodes(const CSlowDecodes&) = delete;
    CSlowDecodes& operator=(const CSlowDecodes&) = delete;
};

class ViewDrop : public ViewFixture { };

TEST_F(ViewDrop, TheWindowKeepsAnsweringWhileADroppedMovieIsRead)
{
    ASSERT_TRUE(MakeView());
    OpenTestProject(20000);
    frame->SetDocument(document.get());
    frame->show();
    view->TimeLine()->SetProjectOpen(true);
    AddFace(1, { 0, 0, 100, 0, 100, 100, 0, 100 }, 0, 100);
    const QString movie = temp.FilePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(media_fixtures::MakeGreyRampMovie(movie, "25", 50, { "-c:v", "mpeg4", "-q:v", "2" }));
    CTimeLine& timeLine = *view->TimeLine();
    const int x = int(timeLine.Viewport().TimeToX(500));
    int y = 0;
    while (y < timeLine.height() && timeLine.HitTestFaceRow(x, y).faceNo != 1)
        ++y;
    ASSERT_LT(y, timeLine.height()) << "face 1's row";

    // Opening the movie and decoding its middle frame take 2 s each.
    constexpr auto kDecode = 2000ms;
    const CSlowDecodes slow(kDecode);
    QString thumbnail;
    const WindowStretch stretch
        = MeasureWindowStretch([&] { EXPECT_EQ(timeLine.DropFiles({ movie }, x, y), 1); },
            [&] {
                for (const tagTL_FACE_ITEM_DATA& item : timeLine.Faces().front().Items) {
                    if (item.Mode == tagTL_FACE_ITEM_DATA::MODE_MOVIE)
                        thumbnail = timeLine.ThumbnailPath(item);
                }
                return !thumbnail.isEmpty() && !view->IsMakingThumbnails() && QFileInfo::exists(thumbnail);
            },
            60000);
    ASSERT_FALSE(thumbnail.isEmpty()) << "the movie became an item";
    EXPECT_TRUE(QFileInfo::exists(thumbnail)) << "with its thumbnail";
    EXPECT_LT(stretch.longestMs, double(kDecode.count()) / 4)
        << "the window thread stood still " << stretch.longestMs << " ms";
}

} // namespace
