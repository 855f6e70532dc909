// One action's item edits written to several face files at once: every face written, or, when
// any face is refused, every face's file and store as they were and the lowest refused face named.
#include "project/project_folder_store.h"
#include "project/record_conversion.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/project/project_test_data.h"
#include "view/folder_tree.h"
#include "view/item_write_batch.h"

#include <QDir>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

// Each face gets entries at starts 0, 100, ..., 3900.
constexpr int32_t kFaces = 12;
constexpr int32_t kEntriesPerFace = 40;

// A failed conversion is recorded as a test failure, but the record is still returned.
ItemXmlRecord Entry(int32_t start)
{
    ItemXmlRecord entry;
    EXPECT_TRUE(ToItemXmlRecord(FilledItem(start, 2), entry));
    return entry;
}

// A project of kFaces faces, each with entries at 0, 100, ... in its file.
class ItemWriteBatchFaces : public ::testing::Test {
protected:
    // Creates and opens the project, then for each face makes its folder, adds the face and stores
    // its entries.
    void SetUp() override
    {
        folder = temp.Path();
        QDir().mkpath(folder + QStringLiteral("/show/Channel_1"));
        const QString projectXml = folder + QStringLiteral("/show/show.xml");
        ASSERT_TRUE(store.CreateProject(projectXml, folder, 360000));
        store.SetFolder(folder);
        ASSERT_TRUE(store.OpenProject(projectXml, 1));
        for (int32_t faceNo = 1; faceNo <= kFaces; ++faceNo) {
            QDir().mkpath(FaceFolder(faceNo));
            ASSERT_TRUE(store.AddFace(FilledFace(faceNo)));
            std::vector<ItemXmlRecord> entries;
            for (int32_t index = 0; index < kEntriesPerFace; ++index)
                entries.push_back(Entry(index * 100));
            ASSERT_TRUE(store.SetItems(faceNo, entries));
        }
    }
    QString FaceFolder(int32_t faceNo) const
    {
        return folder + QStringLiteral("/show/Channel_1/Face_%1").arg(faceNo);
    }
    // Relative to the temp folder, as ReadFile and FilePath take it.
    QString FaceFile(int32_t faceNo) const
    {
        return QStringLiteral("show/Channel_1/Face_%1/Face_%1.xml").arg(faceNo);
    }
    // Every face moved by 50 (each entry deleted at its start and added 50 later), in one batch.
    CItemWriteBatch MoveEveryItem(const std::set<int32_t>& refusedFaces)
    {
        CItemWriteBatch batch;
        for (int32_t faceNo = 1; faceNo <= kFaces; ++faceNo) {
            for (int32_t index = 0; index < kEntriesPerFace; ++index) {
                // New starts are 50 past old ones, so no added start meets a start still present.
                // On a refused face, index 20 (start 2050) carries a path one character too long.
                ItemXmlRecord moved = Entry(index * 100 + 50);
                // A text no face file can hold refuses the face's write.
                if (refusedFaces.count(faceNo) && index == kEntriesPerFace / 2)
                    moved.FilePath = QString(kMaxEntryTextLength + 1, QLatin1Char('f'));
                // The set is queued before the delete of the old start. 39 is the message id the
                // batch hands back in a failure.
                batch.SetItem(faceNo, moved, 39);
                batch.DeleteItem(faceNo, index * 100, 39);
            }
        }
        return batch;
    }
    std::map<int32_t, QByteArray> Files()
    {
        std::map<int32_t, QByteArray> files;
        for (int32_t faceNo = 1; faceNo <= kFaces; ++faceNo)
            files[faceNo] = temp.ReadFile(FaceFile(faceNo));
        return files;
    }
    std::map<int32_t, std::map<int32_t, ItemXmlRecord>> Stored()
    {
        std::map<int32_t, std::map<int32_t, ItemXmlRecord>> stored;
        for (int32_t faceNo = 1; faceNo <= kFaces; ++faceNo)
            stored[faceNo] = store.GetFaceItems(faceNo).Items();
        return stored;
    }

    CTempFolder temp;
    QString folder;
    CProjectFolderStore store;
};

TEST_F(ItemWriteBatchFaces, EveryFaceIsWrittenOnce)
{
    CItemWriteBatch batch = MoveEveryItem({});
    // A successful write returns no failure.
    EXPECT_FALSE(batch.Write(store).has_value());
    for (int32_t faceNo = 1; faceNo <= kFaces; ++faceNo) {
        CItemListXml reread;
        ASSERT_TRUE(reread.LoadItemXml(temp.FilePath(FaceFile(faceNo))));
        std::set<int32_t> starts;
        for (const auto& [start, entry] : reread.Items())
            starts.insert(start);
        std::set<int32_t> expected;
        for (int32_t index = 0; index < kEntriesPerFace; ++index)
            expected.insert(index * 100 + 50);
        EXPECT_EQ(starts, expected) << "face " << faceNo;
        // The entry at 50 reads back as the store keeps it.
        EXPECT_TRUE(reread.Items().at(50) == AsStored(Entry(50))) << "face " << faceNo;
        EXPECT_EQ(store.GetFaceItems(faceNo).Items().size(), size_t(kEntriesPerFace)) << "face " << faceNo;
    }
}

struct Refusal {
    const char* name;
    std::set<int32_t> refusedFaces; // by a text too long for the file
    std::set<int32_t> goneFaces; // by their folder removed
    int32_t named;
};

void PrintTo(const Refusal& refusal, std::ostream* out)
{
    *out << refusal.name;
}

class ItemWriteBatchRefusal : public ItemWriteBatchFaces, public ::testing::WithParamInterface<Refusal> { };

TEST_P(ItemWriteBatchRefusal, LeavesEveryFaceAsItWasAndNamesTheLowestRefusedFace)
{
    const Refusal& refusal = GetParam();
    // Snapshots are taken before folders are removed; gone faces are skipped when files are
    // compared.
    const std::map<int32_t, QByteArray> filesBefore = Files();
    const auto storedBefore = Stored();
    for (int32_t faceNo : refusal.goneFaces)
        ASSERT_TRUE(DeleteFolderTree(FaceFolder(faceNo)));

    CItemWriteBatch batch = MoveEveryItem(refusal.refusedFaces);
    const std::optional<CItemWriteBatch::Failure> failure = batch.Write(store);
    ASSERT_TRUE(failure.has_value());
    // The lowest refused face is named whatever the set's order: {9, 4} names 4, and a refused
    // text on face 3 is named before a gone folder on face 8.
    EXPECT_EQ(failure->faceNo, refusal.named);
    EXPECT_EQ(failure->messageId, 39);
    // The cause text from the file system is checked only when the named face lost its folder.
    if (refusal.goneFaces.count(refusal.named)) {
        EXPECT_TRUE(failure->cause.contains(QStringLiteral("No such file or directory")))
            << failure->cause.toStdString();
    }
    EXPECT_TRUE(Stored() == storedBefore) << "the stores hold what they held";
    for (int32_t faceNo = 1; faceNo <= kFaces; ++faceNo) {
        if (refusal.goneFaces.count(faceNo))
            continue;
        EXPECT_EQ(temp.ReadFile(FaceFile(faceNo)), filesBefore.at(faceNo)) << "face " << faceNo;
        // Each folder holds only its face file afterwards, with no temporary file left beside it.
        EXPECT_EQ(QDir(FaceFolder(faceNo)).entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList { QStringLiteral("Face_%1.xml").arg(faceNo) })
            << "face " << faceNo << " keeps no temporary";
    }
}

// Each case's name field becomes its test name.
INSTANTIATE_TEST_SUITE_P(Faces,
    ItemWriteBatchRefusal,
    ::testing::Values(Refusal { "TheFirstFace", { 1 }, {}, 1 }, Refusal { "AMiddleFace", { 6 }, {}, 6 },
        Refusal { "TheLastFace", { kFaces }, {}, kFaces }, Refusal { "TwoFaces", { 9, 4 }, {}, 4 },
        Refusal { "AFaceWhoseFolderIsGone", {}, { 7 }, 7 },
        Refusal { "AGoneFolderAndARefusedText", { 3 }, { 8 }, 3 }),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

} // namespace
