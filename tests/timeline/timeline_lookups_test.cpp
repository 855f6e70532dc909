/*
 * Tests of the model's lookups: menu captions taken from numbered language-text slots, camera
 * names and settings, effect names read through the item panel's table, and the track rectangle
 * under a point. A separate test checks that InsertItemsSorted and TakeItems, which work in one
 * pass, leave a face as single insertions and removals would.
 */
#include "tables/effect_ini.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/timeline/timeline_fixtures.h"

using namespace timeline;

namespace {

class TimelineLookups : public CTimeLineFixture { };

// Slot n holds "t<n>", so each caption shows which slot it was read from; for example, t11 is slot
// 11.
ViewTextRecord NumberedTexts()
{
    ViewTextRecord texts;
    for (int slot = 0; slot < ViewTextRecord::kSlotCount; ++slot)
        texts.texts[size_t(slot)] = QStringLiteral("t%1").arg(slot);
    return texts;
}

TEST_F(TimelineLookups, MenuCaptionsComeFromTheLanguageTexts)
{
    MenuEntry untouched = MakeContextMenu();
    model.SetContextMenuTexts(untouched);
    EXPECT_EQ(untouched.FindCommand(ID_FACE_ADD)->text, QStringLiteral("追加\tCtrl+A"))
        << "no texts: the menu's own";
    EXPECT_EQ(untouched.At(0)->text, QStringLiteral("設定"));

    model.SetLanguageTexts(NumberedTexts());
    MenuEntry menu = MakeContextMenu();
    model.SetContextMenuTexts(menu);
    struct Position {
        std::vector<int> path;
        QString text;
    };
    // Each path indexes down from the menu's top. For example, {4, 0} is the first child of the
    // fifth entry, and it reads slot 12.
    const Position positions[] = {
        { { 0 }, QStringLiteral("t0") },
        { { 2 }, QStringLiteral("t4") },
        { { 4 }, QStringLiteral("t11") },
        { { 4, 0 }, QStringLiteral("t12") },
        { { 4, 4 }, QStringLiteral("t15") },
        { { 4, 6 }, QStringLiteral("t20") },
        { { 5 }, QStringLiteral("t26") },
        { { 6 }, QStringLiteral("t32") },
        { { 6, 0 }, QStringLiteral("t33") },
        { { 6, 1 }, QStringLiteral("t34") },
    };
    for (const Position& p : positions) {
        MenuEntry* entry = &menu;
        for (int index : p.path)
            entry = entry->At(index);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->text, p.text);
        EXPECT_EQ(entry->kind, MenuEntry::Kind::Popup);
    }
    // A caption's tab and shortcut survive, so t27 keeps its "\tCtrl+C".
    const std::pair<int, const char16_t*> commands[] = {
        { ID_ITEM_PROPERTIES, u"t1" },
        { ID_ITEM_EFFECT, u"t2" },
        { ID_ITEM_FILTER, u"t3" },
        { ID_FACE_ADD, u"t5" },
        { ID_FACE_DELETE, u"t6" },
        { ID_FACE_INSERT, u"t7" },
        { ID_FACE_POSITION_CLEAR, u"t10" },
        { ID_ITEM_DELETE, u"t13" },
        { ID_ITEM_DELETE_SELECTED, u"t14" },
        { ID_EFFECT_DISPLAY, u"t16" },
        { ID_EFFECT_CLEAR_IN_OUT, u"t17" },
        { ID_EFFECT_CLEAR_IN, u"t18" },
        { ID_EFFECT_CLEAR_OUT, u"t19" },
        { ID_FILTER_CLEAR, u"t21" },
        { ID_EFFECT_COPY, u"t22" },
        { ID_EFFECT_PASTE, u"t23" },
        { ID_FILTER_COPY, u"t24" },
        { ID_FILTER_PASTE, u"t25" },
        { ID_ITEM_COPY, u"t27\tCtrl+C" },
        { ID_ITEM_PASTE, u"t28" },
        { ID_ITEM_SELECT_ALL_IN_FACE, u"t29" },
        { ID_ITEM_PACK_FORWARD, u"t30\tCtrl+←" },
        { ID_ITEM_PACK_BACKWARD, u"t31\tCtrl+→" },
        { ID_ALIGN_START_EARLIEST, u"t35" },
        { ID_ALIGN_START_LATEST, u"t36" },
        { ID_ALIGN_DURATION_SHORTEST, u"t37" },
        { ID_ALIGN_DURATION_LONGEST, u"t38" },
        // The display-position copy and paste and the kinds keep the menu's own captions.
        { ID_FACE_POSITION_COPY, u"表示位置コピー" },
        { ID_FACE_POSITION_PASTE, u"表示位置貼り付け" },
        { ID_ITEM_ADD_LINK, u"LINK" },
    };
    for (const auto& [id, text] : commands)
        EXPECT_EQ(menu.FindCommand(id)->text, QString::fromUtf16(text)) << id;
}

TEST_F(TimelineLookups, CameraLabels)
{
    // The entries are an id, a name, then the image size; GetCameraSetting(3).ImageWidth reads 640
    // from the second entry.
    model.SetCameraList(
        { { 0, QStringLiteral("正面"), 1920, 1080 }, { 3, QStringLiteral("舞台"), 640, 480 } });
    // Id -1 gets the unset label. Once language texts are loaded, that label comes from slot 39.
    EXPECT_EQ(model.GetCameraName(-1), QStringLiteral("未設定"));
    EXPECT_EQ(model.GetCameraName(3), QStringLiteral("舞台"));
    EXPECT_EQ(model.GetCameraName(0), QStringLiteral("正面"));
    // An id missing from the list yields an empty name and a default-made setting.
    EXPECT_EQ(model.GetCameraName(5), QString()) << "a camera missing from the list has no label";
    EXPECT_EQ(model.GetCameraSetting(5), tagCAMERA_SETTING_DATA());
    EXPECT_EQ(model.GetCameraSetting(3).ImageWidth, 640);
    model.SetLanguageTexts(NumberedTexts());
    EXPECT_EQ(model.GetCameraName(-1), QStringLiteral("t39"));
}

TEST_F(TimelineLookups, EffectNamesComeThroughThePanelsTable)
{
    CTempFolder folder;
    CEffectIni table;
    // The table maps number 4 to its name, so only effect 4 has a name.
    ASSERT_TRUE(table.Load(folder.WriteFile(
        QStringLiteral("Effect.ini"), QStringLiteral("[EFFECT]\r\nNo001=4\r\nName001=ワイプ\r\n").toUtf8())));
    // The name needs both a panel and the panel's effect table; without either, it is empty.
    model.SetItemPanel(nullptr);
    EXPECT_EQ(model.GetEffectName(4), QString()) << "without the panel every name is empty";
    model.SetItemPanel(&panel);
    EXPECT_EQ(model.GetEffectName(4), QString()) << "a panel without its effects page";
    panel.effectTable = &table;
    EXPECT_EQ(model.GetEffectName(4), QStringLiteral("ワイプ"));
    EXPECT_EQ(model.GetEffectName(5), QString());
}

TEST_F(TimelineLookups, TrackRectangleUnderAPoint)
{
    Load({ Face(1), Face(2) });
    TlRect track;
    // With two faces loaded, row 1 is the second face's track.
    EXPECT_TRUE(model.GetTrackRectAt(500, YOfRow(1), track));
    EXPECT_EQ(track, (TlRect { 80, 60, 1000, 100 }));
    EXPECT_FALSE(model.GetTrackRectAt(40, YOfRow(1), track)) << "the header";
    EXPECT_FALSE(model.GetTrackRectAt(500, YOfRow(2), track)) << "a row without a face";
    EXPECT_FALSE(model.GetTrackRectAt(500, 5, track)) << "the ruler";
}

} // namespace

namespace {

// Many items taken from a face and added to it in one pass each end as the same items one at a
// time would: the first of equal starts wins, a taken start refuses an addition, a start asked
// for twice is taken once.
TEST(FaceItemsInOnePass, EndAsOneAtATime)
{
    // Makes a channel 1, face 1 item with the given start and play time.
    const auto item = [](int32_t start, int32_t playTime) {
        tagTL_FACE_ITEM_DATA made;
        made.Channel = 1;
        made.FaceNo = 1;
        made.Start = start;
        made.PlayTime = playTime;
        return made;
    };
    const auto starts = [](const tagTL_FACE_DATA& face) {
        std::vector<std::pair<int32_t, int32_t>> seen;
        for (const tagTL_FACE_ITEM_DATA& each : face.Items)
            seen.emplace_back(each.Start, each.PlayTime);
        return seen;
    };
    tagTL_FACE_DATA face;
    face.Channel = 1;
    face.No = 1;
    for (int32_t start : { 100, 300, 500 })
        ASSERT_TRUE(InsertItemSorted(face, item(start, 1)));

    // Results come in request order. 400 is added, 300 is refused because it is taken, and 0 is
    // added. The second 400 is refused because the first of equal starts wins, keeping play time
    // 2. 600 is added.
    const std::vector<bool> added
        = InsertItemsSorted(face, { item(400, 2), item(300, 2), item(0, 2), item(400, 3), item(600, 2) });
    EXPECT_EQ(added, (std::vector<bool> { true, false, true, false, true }));
    EXPECT_EQ(starts(face),
        (std::vector<std::pair<int32_t, int32_t>> { { 0, 2 }, { 100, 1 }, { 300, 1 }, { 400, 2 }, { 500, 1 }, { 600, 2 } }));

    // Each result matches its request. The second 500 is empty because the first already removed
    // that item, and 200 has no item.
    const std::vector<std::optional<tagTL_FACE_ITEM_DATA>> taken = TakeItems(face, { 500, 200, 0, 500 });
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_TRUE(taken[0] && taken[0]->Start == 500 && taken[0]->PlayTime == 1);
    EXPECT_FALSE(taken[1]) << "no item there";
    EXPECT_TRUE(taken[2] && taken[2]->Start == 0);
    EXPECT_FALSE(taken[3]) << "taken by the first entry of that start";
    EXPECT_EQ(starts(face), (std::vector<std::pair<int32_t, int32_t>> { { 100, 1 }, { 300, 1 }, { 400, 2 }, { 600, 2 } }));
}

} // namespace
