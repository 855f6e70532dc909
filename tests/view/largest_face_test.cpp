// The largest face the editor makes: a paste onto one face of as many picture items as the size a
// face file may have lets, each with its thumbnail, is written, saved into the project file and
// opened again whole; one item more is refused and leaves the face as it was.
#include "controls/msk_edit.h"
#include "core/xml_data.h"
#include "platform/dialog_service.h"
#include "project/item_list_xml.h"
#include "project/record_conversion.h"
#include "tests/fixtures/scripted_dialog_service.h"
#include "tests/view/project_flows_fixture.h"
#include "timeline/time_line.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

namespace {

constexpr int32_t kFirstStart = 100000; // every start of six digits: every entry of one size
constexpr int32_t kSpacing = 2;
constexpr int32_t kPlayTime = 1;
constexpr int kPictures = 4;

class LargestFace : public ProjectFlows {
protected:
    // A picture item of the clipboard, as a copy of a face's item holds it.
    tagTL_FACE_ITEM_DATA PictureItem(int index) const
    {
        tagTL_FACE_ITEM_DATA item;
        item.Channel = 1;
        item.FaceNo = 1;
        item.Start = kFirstStart + index * kSpacing;
        item.PlayTime = kPlayTime;
        item.Mode = tagTL_FACE_ITEM_DATA::MODE_IMAGE;
        item.FilePath = pictures[size_t(index % kPictures)];
        return item;
    }
    // How many of those items fit a face file a load reads: the sizes of a face of one and of two
    // give the size of every further entry.
    qint64 MostItems()
    {
        const QString path = temp.WriteFile(QStringLiteral("measure/Face_1.xml"),
            QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Face />\n"));
        CItemListXml items;
        EXPECT_TRUE(items.LoadItemXml(path));
        std::vector<ItemXmlRecord> entries;
        qint64 sizes[2] = {};
        for (int index = 0; index < 2; ++index) {
            ItemXmlRecord entry;
            EXPECT_TRUE(ToItemXmlRecord(PictureItem(index), entry));
            entries.push_back(entry);
            EXPECT_TRUE(items.SetItems(entries));
            sizes[index] = QFileInfo(path).size();
        }
        const qint64 perEntry = sizes[1] - sizes[0];
        return (CXmlData::kMaxFileBytes - (sizes[0] - perEntry)) / perEntry;
    }
    void CopyToClipboard(int first, int count)
    {
        TimeLine().ClearSelection();
        for (int index = first; index < first + count; ++index)
            TimeLine().AddToSelection(PictureItem(index));
        ASSERT_EQ(TimeLine().CopySelectedItems(), count);
        TimeLine().ClearSelection();
    }
    QString FaceFile() const { return Work(QStringLiteral("show/Channel_1/Face_1/Face_1.xml")); }
    size_t ThumbnailCount() const
    {
        return size_t(QDir(Work(QStringLiteral("show/Channel_1/Face_1")))
                          .entryList({ QStringLiteral("thumbnail_*.jpg") }, QDir::Files)
                          .size());
    }

    std::vector<QString> pictures;
};

TEST_F(LargestFace, APasteOfTheMostItemsAFaceFileHoldsIsSavedAndOpensAgain)
{
    for (int picture = 0; picture < kPictures; ++picture) {
        QImage image(320, 180, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(picture * 90, 200, 220));
        const QString path = temp.FilePath(QStringLiteral("p/%1.png").arg(picture));
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(image.save(path));
        pictures.push_back(path);
    }
    const qint64 most = MostItems();
    ASSERT_GT(most, 100'000) << "a face of short picture items holds more than a hundred thousand";
    ASSERT_LE(kFirstStart + (most + 1) * kSpacing, 360000) << "they fit an hour's project";

    ASSERT_TRUE(NewProject(QStringLiteral("show")));
    view->ProjectTimeEdit()->SetWindowTime(int64_t(360000));
    ASSERT_EQ(view->CommitProjectTime(), 1);
    TimeLine().OnFaceAdd();
    CScriptedDialogService dialogs;

    // Pasted: the face file holds every item and is as large as a face may be.
    CopyToClipboard(0, int(most));
    TimeLine().PasteItems(1, kFirstStart);
    view->FinishThumbnails();
    EXPECT_TRUE(dialogs.MessageTexts().empty()) << dialogs.MessageTexts().front().toStdString();
    ASSERT_EQ(TimeLine().Faces().front().Items.size(), size_t(most));
    const qint64 largest = QFileInfo(FaceFile()).size();
    EXPECT_LE(largest, CXmlData::kMaxFileBytes);
    EXPECT_GT(largest + (largest / most), CXmlData::kMaxFileBytes) << "one more item would not fit";
    EXPECT_EQ(ThumbnailCount(), size_t(most));

    // One more is refused whole, from the size it would give the face's file, before anything
    // changes: the face stays as it was, in its file and in the timeline (never reread), and the
    // thumbnail is not made.
    CopyToClipboard(int(most), 1);
    dialogs.AnswerMessageBox(platform::IDOK);
    const int32_t oneMore = kFirstStart + int32_t(most) * kSpacing;
    TimeLine().PasteItems(1, oneMore);
    EXPECT_EQ(TimeLine().Faces().front().Items.size(), size_t(most)) << "refused only after it was added";
    view->FinishThumbnails();
    QCoreApplication::processEvents();
    EXPECT_FALSE(
        QFileInfo::exists(Work(QStringLiteral("show/Channel_1/Face_1/thumbnail_%1.jpg").arg(oneMore))));
    ASSERT_EQ(dialogs.MessageTexts().size(), 1u);
    EXPECT_TRUE(dialogs.MessageTexts().front().contains(QString::number(CXmlData::kMaxFileBytes)))
        << dialogs.MessageTexts().front().toStdString();
    EXPECT_EQ(TimeLine().Faces().front().Items.size(), size_t(most));
    EXPECT_EQ(QFileInfo(FaceFile()).size(), largest);
    dialogs.Clear();

    // Saved into the project file and opened again whole.
    ASSERT_TRUE(view->OnSaveProject());
    EXPECT_TRUE(dialogs.MessageTexts().empty()) << dialogs.MessageTexts().front().toStdString();
    view->OnCloseProject();
    ASSERT_TRUE(Open(shows + QStringLiteral("/show.kdp")));
    EXPECT_TRUE(dialogs.MessageTexts().empty()) << dialogs.MessageTexts().front().toStdString();
    ASSERT_EQ(TimeLine().Faces().size(), 1u);
    EXPECT_EQ(TimeLine().Faces().front().Items.size(), size_t(most));
    EXPECT_EQ(QFileInfo(FaceFile()).size(), largest);
    EXPECT_EQ(ThumbnailCount(), size_t(most));
    tagTL_FACE_ITEM_DATA last;
    ASSERT_TRUE(TimeLine().GetItemRecord(1, kFirstStart + int32_t(most - 1) * kSpacing, last));
    EXPECT_EQ(last.FilePath, pictures[size_t((most - 1) % kPictures)]);
}

} // namespace
