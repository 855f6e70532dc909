/*
 * Tests of the item settings panel, driven through a recording owner view that logs every callback
 * as a string and writes each reported change into a real timeline model. The fixture writes the
 * effect and filter INI files into a temporary folder, wires view, timeline and panel to one
 * another, and prepares the panel empty. Each test puts records into the timeline, selects one as
 * a click would, works the page controls, then compares the exact sequence of logged calls and the
 * records read back from the timeline. A second fixture runs only on its own X display with the
 * real message boxes; a watcher closes each box and records what happened while it was open.
 */
#include "controls/gdi_button.h"
#include "controls/gdi_combo_box.h"
#include "controls/gdi_slider_ctrl.h"
#include "controls/msk_edit.h"
#include "core/dialog_services.h"
#include "core/long_work.h"
#include "core/message_catalog.h"
#include "itempanel/effect_dlg.h"
#include "itempanel/filter_dlg.h"
#include "itempanel/page_dlg.h"
#include "itempanel/propety_dlg.h"
#include "itempanel/setting_dlg.h"
#include "itempanel/setting_dlg_owner.h"
#include "platform/dialog_service.h"
#include "tests/fixtures/scripted_dialog_service.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/itempanel/page_fixtures.h"
#include "tests/itempanel/panel_fixtures.h"
#include "timeline/timeline_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>

using namespace page_fixtures;
using namespace panel_fixtures;
using Item = tagTL_FACE_ITEM_DATA;

namespace {

// The main view as the panel sees it: every message recorded ("ItemChanged 1@1000",
// "EditBatch 1"), and the item changes written into the timeline as the view does.
class CRecordingView : public CSettingDlgOwner {
public:
    // One string per callback, in arrival order, so tests can compare whole sequences such as
    // batch open, changes, batch close.
    QStringList calls;
    // Before/after pairs from both single-item and multi-item callbacks, kept in the order they
    // came.
    std::vector<ItemRecordPair> changes;
    // When null, changes are only logged; when set, each change is written into the timeline so
    // Stored() sees it.
    CTimeLineModel* timeline = nullptr;
    // Used only to push a caption back when the changed record is the one the panel currently
    // shows.
    CSettingDlg* panel = nullptr;

    // Logs the change as face@start of the after record, writes that record into the timeline,
    // refreshes the caption if it is the panel's item, and always returns 0.
    int OnItemChanged(const ItemRecordPair& change) override
    {
        changes.push_back(change);
        calls << QStringLiteral("ItemChanged %1@%2").arg(change.after.FaceNo).arg(change.after.Start);
        if (timeline)
            timeline->SetItemData(change.after);
        ShowCaptionOf(change.after);
        return 0;
    }
    // The check uses the record's own channel, face, sub number and start, so a change to a link
    // item on another face leaves the panel's caption alone.
    void ShowCaptionOf(const Item& item)
    {
        if (panel && panel->IsCurrentItem(item.Channel, item.FaceNo, item.SubNo, item.Start))
            panel->SetItemCaption(
                item.Channel, item.FaceNo, item.SubNo, item.Start, item.PlayTime, item.Mode, item.LinkMode);
    }
    void OnRedrawPreview() override { calls << QStringLiteral("RedrawPreview"); }
    // The string holds the before face, the before start and the after start, so a start moved
    // from 1000 to 500 logs "ItemsChanged 1@1000>500"; the timeline gets both records because the
    // key may change.
    int OnItemsChanged(const ItemRecordPair& change) override
    {
        changes.push_back(change);
        calls << QStringLiteral("ItemsChanged %1@%2>%3")
                     .arg(change.before.FaceNo)
                     .arg(change.before.Start)
                     .arg(change.after.Start);
        if (timeline)
            timeline->ApplyItemChange(change.before, change.after);
        ShowCaptionOf(change.after);
        return 0;
    }
    void OnShowItem(const Item& item) override
    {
        calls << QStringLiteral("ShowItem %1@%2").arg(item.FaceNo).arg(item.Start);
    }
    void OnUndo() override { calls << QStringLiteral("Undo"); }
    void OnRedo() override { calls << QStringLiteral("Redo"); }
    void OnEditBatch(int open) override { calls << QStringLiteral("EditBatch %1").arg(open); }
    // The call is logged before the work is handed to RunOffWindowThread.
    void OnLongWork(const std::function<void()>& work) override
    {
        calls << QStringLiteral("LongWork");
        RunOffWindowThread(work);
    }
};

class SettingPanelTest : public ::testing::Test {
protected:
    // The INI files are written before Prepare points the panel at the SETTING folder; the view,
    // timeline and panel are then linked both ways.
    void SetUp() override
    {
        m_folder.WriteFile(QStringLiteral("SETTING/Effect.ini"), SampleEffectIni());
        m_folder.WriteFile(QStringLiteral("SETTING/Filter.ini"), SampleFilterIni());
        m_view.timeline = &m_timeline;
        m_view.panel = &m_panel;
        Prepare(m_panel);
        m_timeline.SetItemPanel(&m_panel);
    }

    // The panel made as the view makes it, empty.
    void Prepare(CSettingDlg& panel) const
    {
        panel.m_workFolder = m_folder.Path();
        panel.m_settingFolder = m_folder.FilePath(QStringLiteral("SETTING"));
        panel.PropertyPage()->SetMedia(std::make_unique<CFakeMedia>());
        panel.Create();
        panel.PropertyPage()->InitComboItems();
        panel.SetProject(QStringLiteral("Show"), 1);
        panel.SelectTab(0);
        panel.ClearItem();
    }

    // The face must come back under the number asked for and each item add must return 1; a failed
    // ASSERT only leaves this helper, not the test.
    void AddFace(int32_t no, std::vector<Item> items)
    {
        ASSERT_EQ(m_timeline.AddFaceRecord(MakeFace(no, {})), no);
        for (const Item& item : items)
            ASSERT_EQ(m_timeline.AddItemRecord(item), 1);
    }

    // A missing record fails the EXPECT and yields a default-constructed item.
    Item Stored(int32_t faceNo, int32_t start) const
    {
        Item item;
        EXPECT_TRUE(m_timeline.GetItemRecord(faceNo, start, item));
        return item;
    }

    // The timeline hands the panel an item as it does on a click.
    void Select(int32_t faceNo, int32_t start)
    {
        m_panel.SetFaceList(m_timeline);
        m_panel.SetItem(Stored(faceNo, start));
    }

    // Typed lookup of a property-page control by its dialog id.
    template <typename T> T* Property(int id) const { return m_panel.PropertyPage()->ItemAs<T>(id); }

    CTempFolder m_folder;
    CScriptedDialogService m_dialogs;
    CRecordingView m_view;
    CTimeLineModel m_timeline;
    // Declared after m_view and m_timeline, so it is built after them and destroyed before them.
    CSettingDlg m_panel { &m_view };
};

TEST_F(SettingPanelTest, LoadingAnItemSendsNothingAndTheSameItemIsNotLoadedAgain)
{
    Item picture = MakeItem(1, 1000, 500, Item::MODE_IMAGE);
    picture.FilterNo = 1;
    picture.Param[0] = 30;
    picture = WithEffects(picture, 2, 100, 1, 50);
    AddFace(1, { picture });
    Select(1, 1000);
    // Loading an item must not report any change or batch to the view.
    EXPECT_TRUE(m_view.calls.isEmpty());
    EXPECT_EQ(m_panel.WorkItem(), picture);
    EXPECT_TRUE(m_panel.IsCurrentItem(1, 1, 0, 1000));
    EXPECT_EQ(m_panel.EffectPage()->ItemAs<QLabel>(CEffectDlg::IDC_MODE)->text(), QStringLiteral(" IMAGE"));

    // The pages read back into the work record give the item as stored.
    Item back = m_panel.WorkItem();
    // These fields are first set to other values, so the equality below holds only if the three
    // page reads write them back.
    back.Mute = 1;
    back.InPattern = back.FilterNo = -1;
    m_panel.ReadPropertyPage(back);
    m_panel.ReadEffectPage(back);
    m_panel.ReadFilterPage(back);
    EXPECT_EQ(back, picture);

    // The same key, play time and kind: nothing is loaded; a changed play time reloads.
    m_panel.PropertyPage()->ItemAs<CMskEdit>(CPropetyDlg::IDC_PLAY)->SetWindowTime(int64_t(7));
    Item same = picture;
    same.FilePath = QStringLiteral("other.png");
    // Only the file path differs here, so the field keeps 7: no reload.
    m_panel.SetItem(same);
    EXPECT_EQ(m_panel.PropertyPage()->ItemAs<CMskEdit>(CPropetyDlg::IDC_PLAY)->GetWindowTime(), 7);
    same.PlayTime = 400;
    // Play time 400 differs from the loaded one, so the pages reload and the field shows 400.
    m_panel.SetItem(same);
    EXPECT_EQ(m_panel.PropertyPage()->ItemAs<CMskEdit>(CPropetyDlg::IDC_PLAY)->GetWindowTime(), 400);
    EXPECT_TRUE(m_view.calls.isEmpty());

    // A refresh for another item does nothing; for this one it shows the change.
    Item other = same;
    other.Start = 3000;
    other.Volume = 3;
    // Start 3000 is another key, so this refresh is ignored and the volume stays 100.
    m_panel.UpdateItem(other);
    EXPECT_EQ(m_panel.WorkItem().Volume, 100);
    Item changed = same;
    changed.Volume = 55;
    // Same key: the work record and the volume slider take 55 without any call to the view.
    m_panel.UpdateItem(changed);
    EXPECT_EQ(m_panel.WorkItem().Volume, 55);
    EXPECT_EQ(Property<CGdiSliderCtrl>(CPropetyDlg::IDC_VOLUME)->value(), 55);
    EXPECT_TRUE(m_view.calls.isEmpty());

    // Clearing forgets the item, resets the work record and disables the effect and filter
    // controls.
    m_panel.ClearItem();
    EXPECT_FALSE(m_panel.IsCurrentItem(1, 1, 0, 1000));
    EXPECT_EQ(m_panel.WorkItem(), Item());
    EXPECT_FALSE(m_panel.EffectPage()->Item(CEffectDlg::IDC_IN_EFFECT)->isEnabled());
    EXPECT_FALSE(m_panel.FilterPage()->Item(CFilterDlg::IDC_FILTER)->isEnabled());
}

TEST_F(SettingPanelTest, APictureThatDoesNotLoadLeavesNoEarlierPictureBehind)
{
    // A real PNG, so the first selection does load a picture into the preview.
    QImage image(64, 36, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    const QString path = m_folder.FilePath(QStringLiteral("a.png"));
    ASSERT_TRUE(image.save(path, "PNG"));
    Item shown = MakeItem(1, 0, 500, Item::MODE_IMAGE);
    shown.FilePath = path;
    Item missing = MakeItem(1, 1000, 500, Item::MODE_IMAGE);
    // A path that cannot load; W is changed so the read-back below also checks that a failed load
    // leaves the record's other fields alone.
    missing.FilePath = QStringLiteral("D:\\Show\\gone.png");
    missing.W = 300;
    AddFace(1, { shown, missing });
    Select(1, 0);
    // Pictures are read off the window thread, so the test waits for those readings before
    // checking the preview.
    ASSERT_TRUE(WaitForPictures(*m_panel.PropertyPage()));
    EXPECT_FALSE(m_panel.PropertyPage()->Preview()->m_picture.isNull());
    Select(1, 1000);
    ASSERT_TRUE(WaitForPictures(*m_panel.PropertyPage()));
    // The failed load must clear the preview, not keep the blue picture from the first item.
    EXPECT_TRUE(m_panel.PropertyPage()->Preview()->m_picture.isNull());
    Item back = m_panel.WorkItem();
    m_panel.ReadPropertyPage(back);
    EXPECT_EQ(back, missing);
    EXPECT_TRUE(m_view.calls.isEmpty());
}

TEST_F(SettingPanelTest, APanelDestroyedWhileItsPreviewIsReadIsLeftAlone)
{
    // The item's picture is read off the window thread, its disk slow; destroyed meanwhile, the
    // panel gives that reading up at once. A picture already read, waiting in the window thread's
    // queue, is dropped with the panel.
    const QString slow = m_folder.FilePath(QStringLiteral("slow.png"));
    const QString quick = m_folder.FilePath(QStringLiteral("quick.png"));
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(slow, "PNG"));
    ASSERT_TRUE(image.save(quick, "PNG"));
    // Sixty seconds is well beyond the fifteen-second limits below, so any wait for the slow read
    // would fail them.
    constexpr auto kDelay = std::chrono::seconds(60);
    const CSlowPictureReads disk({ slow }, kDelay);
    // First pass: the panel is destroyed while a read of the slow file has begun; second pass:
    // after the quick file's readings are already queued.
    for (const bool underWay : { true, false }) {
        SCOPED_TRACE(underWay ? "a reading under way" : "a picture read");
        auto* panel = new CSettingDlg(&m_view);
        Prepare(*panel);
        Item item = MakeItem(1, 1000, 500, Item::MODE_IMAGE);
        item.FilePath = underWay ? slow : quick;
        item.MaskImage = item.FilePath;
        QElapsedTimer clock;
        clock.start();
        panel->SetItem(item);
        // SetItem must return long before the delayed read could finish.
        EXPECT_LT(clock.elapsed(), 15000) << "the item was loaded without waiting for its picture";
        if (underWay)
            ASSERT_TRUE(QTest::qWaitFor([&] { return disk.Begun() == 1; }, 30000));
        else
            ASSERT_TRUE(WaitForReadingsQueued(*panel->PropertyPage()));
        clock.restart();
        // Deleting the panel must not wait for the read under way.
        delete panel;
        EXPECT_LT(clock.elapsed(), 15000) << "the reading under way was given up";
        // Delivers anything still queued for the deleted panel, which must be dropped.
        QCoreApplication::processEvents();
    }
}

TEST_F(SettingPanelTest, AnEditIsReadBackAndToldInOneBatch)
{
    AddFace(1, { MakeItem(1, 1000, 500, Item::MODE_MOVIE) });
    Select(1, 1000);
    // One click gives one batch holding exactly one change, with Mute 0 before and 1 after, and
    // the timeline record updated.
    Property<CGdiButton>(CPropetyDlg::IDC_MUTE)->click();
    EXPECT_EQ(m_view.calls, QStringList({ "EditBatch 1", "ItemChanged 1@1000", "EditBatch 0" }));
    ASSERT_EQ(m_view.changes.size(), 1u);
    EXPECT_EQ(m_view.changes[0].before.Mute, 0);
    EXPECT_EQ(m_view.changes[0].after.Mute, 1);
    EXPECT_EQ(Stored(1, 1000).Mute, 1);

    // A volume drag is one batch however many steps it takes.
    m_view.calls.clear();
    CGdiSliderCtrl* volume = Property<CGdiSliderCtrl>(CPropetyDlg::IDC_VOLUME);
    // Two positions and the release give three ItemChanged calls, all inside a single batch,
    // leaving volume 120 stored.
    volume->setSliderDown(true);
    volume->setSliderPosition(110);
    volume->setSliderPosition(120);
    volume->setSliderDown(false);
    EXPECT_EQ(m_view.calls,
        QStringList({ "EditBatch 1", "ItemChanged 1@1000", "ItemChanged 1@1000", "ItemChanged 1@1000",
            "EditBatch 0" }));
    EXPECT_EQ(Stored(1, 1000).Volume, 120);

    // A drag still open when another item is loaded ends with it.
    m_view.calls.clear();
    // A drag left open when the item is cleared: ClearItem closes the batch, and the later release
    // must not close it a second time, so exactly one "EditBatch 0" appears.
    volume->setSliderDown(true);
    volume->setSliderPosition(130);
    m_panel.ClearItem();
    EXPECT_EQ(m_view.calls.last(), QStringLiteral("EditBatch 0"));
    EXPECT_EQ(m_view.calls.count(QStringLiteral("EditBatch 1")), 1);
    volume->setSliderDown(false);
    EXPECT_EQ(m_view.calls.count(QStringLiteral("EditBatch 0")), 1);
}

TEST_F(SettingPanelTest, LinkItemsOfOtherFacesFollowTheEditedItem)
{
    // An empty file used as the answer to the browse dialog.
    const QString picture = m_folder.WriteFile(QStringLiteral("b.png"), QByteArray());
    Item source = MakeItem(1, 1000, 500, Item::MODE_IMAGE);
    source.FilePath = QStringLiteral("/m/a.png");
    Item link = MakeLink(2, 1000, 500, 1, Item::MODE_IMAGE);
    link.FilePath = source.FilePath;
    AddFace(1, { source });
    // Face 2's next item starts at 1600 and face 3's at 1200; a play time of 600 from 1000 ends at
    // 1600, which fits face 2 but not face 3.
    AddFace(2, { link, MakeItem(2, 1600, 100) });
    AddFace(3, { MakeLink(3, 1000, 500, 1, Item::MODE_IMAGE), MakeItem(3, 1200, 100) });
    // The source thumbnail is named after start 1000; the Face_2 folder is made so a copy has
    // somewhere to go.
    const QString sourceThumbnail
        = m_folder.WriteFile(QStringLiteral("Show/Channel_1/Face_1/thumbnail_1000.jpg"), "source");
    m_folder.MakeFolder(QStringLiteral("Show/Channel_1/Face_2"));
    Select(1, 1000);

    // A new play mode reaches both links; face 3's link has no room for the play time and
    // becomes a picture of its own.
    CMskEdit* play = Property<CMskEdit>(CPropetyDlg::IDC_PLAY);
    TypeText(play, CMskEdit::GetFormatTimeStr(600));
    // Tab leaves the field, which commits the typed play time.
    PressKey(play, Qt::Key_Tab);
    EXPECT_EQ(m_view.calls,
        QStringList({ "EditBatch 1", "ItemChanged 1@1000", "ItemChanged 2@1000", "ItemChanged 3@1000",
            "EditBatch 0" }));
    EXPECT_EQ(Stored(2, 1000).PlayTime, 600);
    EXPECT_EQ(Stored(2, 1000).Mode, Item::MODE_LINK);
    EXPECT_EQ(Stored(3, 1000).Mode, Item::MODE_IMAGE);
    EXPECT_EQ(Stored(3, 1000).LinkFaceNo, 0);

    // Another file: the link takes it and the thumbnail.
    m_view.calls.clear();
    // The next path question is answered with the empty picture file.
    m_dialogs.AnswerPath(picture);
    Property<CGdiButton>(CPropetyDlg::IDC_BROWSE)->click();
    EXPECT_EQ(Stored(2, 1000).FilePath, picture);
    // Face 2's thumbnail must now hold the same bytes as face 1's.
    EXPECT_EQ(m_folder.ReadFile(QStringLiteral("Show/Channel_1/Face_2/thumbnail_1000.jpg")),
        m_folder.ReadFile(QStringLiteral("Show/Channel_1/Face_1/thumbnail_1000.jpg")));
    EXPECT_TRUE(m_view.calls.contains(QStringLiteral("ItemChanged 2@1000")));
    (void)sourceThumbnail;
}

TEST_F(SettingPanelTest, ThumbnailsOfAPackageProjectLieInThePackageFolder)
{
    // With 2 as the second argument, the thumbnail folders are found under Show_Package.
    m_panel.SetProject(QStringLiteral("Show"), 2);
    Item source = MakeItem(1, 0, 500, Item::MODE_IMAGE);
    source.FilePath = QStringLiteral("/m/a.png");
    AddFace(1, { source });
    AddFace(2, { MakeLink(2, 0, 500, 1, Item::MODE_IMAGE) });
    m_folder.WriteFile(QStringLiteral("Show_Package/Show/Channel_1/Face_1/thumbnail_0.jpg"), "source");
    m_folder.MakeFolder(QStringLiteral("Show_Package/Show/Channel_1/Face_2"));
    Select(1, 0);
    // The file text is only set, not committed; choosing a shape then commits the edit for both
    // the source and its link.
    m_panel.PropertyPage()->ItemAs<CMskEdit>(CPropetyDlg::IDC_FILE)->setText(QStringLiteral("/m/b.png"));
    Choose(Property<CGdiComboBox>(CPropetyDlg::IDC_SHAPE), 1);
    EXPECT_EQ(
        m_view.calls.join(u','), QStringLiteral("EditBatch 1,ItemChanged 1@0,ItemChanged 2@0,EditBatch 0"));
    EXPECT_EQ(
        m_folder.ReadFile(QStringLiteral("Show_Package/Show/Channel_1/Face_2/thumbnail_0.jpg")), "source");
}

TEST_F(SettingPanelTest, AStartMoveCarriesTheMirroringLinksInOneBatch)
{
    // Face 1 holds 0–400 and 1000–1200, so moving the second item to 500 lands in free space.
    AddFace(1, { MakeItem(1, 0, 400), MakeItem(1, 1000, 200) });
    AddFace(2, { WithEffects(MakeLink(2, 1000, 200, 1, Item::MODE_IMAGE), 2, 50, 3, 30) });
    Select(1, 1000);
    CMskEdit* start = Property<CMskEdit>(CPropetyDlg::IDC_START);
    TypeText(start, CMskEdit::GetFormatTimeStr(500));
    PressKey(start, Qt::Key_Return);
    // Both the item and its mirroring link move inside one batch.
    EXPECT_EQ(m_view.calls,
        QStringList({ "EditBatch 1", "ItemsChanged 1@1000>500", "ItemsChanged 2@1000>500", "EditBatch 0" }));
    const Item moved = Stored(2, 500);
    // The IN length of 50 is kept; the end is 500 + 200 = 700 and the OUT part keeps its 30, so it
    // starts at 670.
    EXPECT_EQ(moved.InEndTime - moved.InStartTime, 50);
    EXPECT_EQ(moved.OutEndTime, 700);
    EXPECT_EQ(moved.OutStartTime, 670);
    EXPECT_EQ(m_panel.WorkItem().Start, 500);

    // Without mirrors the run carries the item alone.
    m_view.calls.clear();
    // Called through the CItemPageOwner interface; the start is already 500, so the log reads
    // "1@500>500".
    static_cast<CItemPageOwner&>(m_panel).OnApplyToItems({});
    EXPECT_EQ(m_view.calls, QStringList({ "EditBatch 1", "ItemsChanged 1@500>500", "EditBatch 0" }));
}

TEST_F(SettingPanelTest, AChangeOfKindRefillsTheEffectListsAndResetsTheFilter)
{
    Item sound = MakeItem(1, 0, 500, Item::MODE_SOUND);
    AddFace(1, { sound });
    Select(1, 0);
    CGdiComboBox* entry = m_panel.EffectPage()->ItemAs<CGdiComboBox>(CEffectDlg::IDC_IN_EFFECT);
    // A sound item offers 2 entry effects and a picture offers 4, so the list is refilled when the
    // kind changes.
    EXPECT_EQ(entry->count(), 2);
    Choose(Property<CGdiComboBox>(CPropetyDlg::IDC_MODE), 1); // IMAGE
    EXPECT_EQ(entry->count(), 4);
    // The filter goes back to 0 and is enabled for the picture.
    EXPECT_EQ(m_panel.FilterPage()->CurrentFilter(), 0);
    EXPECT_EQ(Stored(1, 0).Mode, Item::MODE_IMAGE);
    EXPECT_TRUE(m_panel.FilterPage()->Item(CFilterDlg::IDC_FILTER)->isEnabled());
}

TEST_F(SettingPanelTest, ALinkFaceChoiceShowsTheItemOnTheTimeline)
{
    Item source = MakeItem(2, 0, 500, Item::MODE_IMAGE);
    AddFace(1, { MakeLink(1, 0, 500, 0, 0) });
    AddFace(2, { source });
    Select(1, 0);
    // Index 0 resolves to face 2, the link takes the picture kind from it, and ShowItem comes only
    // after the batch has closed.
    Choose(Property<CGdiComboBox>(CPropetyDlg::IDC_LINK), 0);
    EXPECT_EQ(m_view.calls, QStringList({ "EditBatch 1", "ItemChanged 1@0", "EditBatch 0", "ShowItem 1@0" }));
    EXPECT_EQ(Stored(1, 0).LinkFaceNo, 2);
    EXPECT_EQ(Stored(1, 0).LinkMode, Item::MODE_IMAGE);
}

TEST_F(SettingPanelTest, UndoAndRedoKeysGiveExactlyOneUndoOrRedo)
{
    AddFace(1, { MakeItem(1, 0, 500, Item::MODE_IMAGE) });
    Select(1, 0);
    // Each key gives exactly one call, whether it is pressed in a field, a combo, a list or a tab
    // button.
    PressKey(Property<CMskEdit>(CPropetyDlg::IDC_START), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(m_view.calls, QStringList({ "Undo" }));
    m_panel.SelectTab(1);
    PressKey(m_panel.EffectPage()->Item(CEffectDlg::IDC_IN_EFFECT), Qt::Key_Z, Qt::ControlModifier);
    PressKey(m_panel.FilterPage()->Item(CFilterDlg::IDC_FILTER), Qt::Key_Y, Qt::ControlModifier);
    PressKey(m_panel.TabButton(0), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(m_view.calls, QStringList({ "Undo", "Undo", "Redo", "Redo" }));
}

TEST_F(SettingPanelTest, TheWindowKeepsItsWidthAndEscapeOrTheCloseBoxOnlyHideIt)
{
    m_panel.show();
    // A request for 600 × 100 comes out as 365 × 260.
    m_panel.resize(600, 100);
    EXPECT_EQ(m_panel.width(), 365);
    EXPECT_EQ(m_panel.height(), 260);
    m_panel.resize(365, 700);
    // No frame pictures in this skin: the holder fills the frame's inside.
    EXPECT_EQ(m_panel.PageHolder()->geometry(), QRect(2, 31, 360, 700 - 2 - 31));

    AddFace(1, { MakeItem(1, 0, 500, Item::MODE_IMAGE) });
    Select(1, 0);
    // Return does not hide the panel; Escape does.
    PressKey(m_panel.TabButton(0), Qt::Key_Return);
    EXPECT_TRUE(m_panel.isVisible());
    PressKey(m_panel.TabButton(0), Qt::Key_Escape);
    EXPECT_FALSE(m_panel.IsPanelVisible());
    m_panel.ShowPanel();
    // close() returns false because the close is refused and the window is only hidden; the item
    // stays loaded.
    EXPECT_FALSE(m_panel.close()); // the window stays; it is only hidden
    EXPECT_FALSE(m_panel.isVisible());
    EXPECT_TRUE(m_panel.IsCurrentItem(1, 1, 0, 0));
}

TEST_F(SettingPanelTest, TabsShowTheirPagesAndTheWheelScrollsThem)
{
    m_panel.show();
    m_panel.resize(365, 300);
    m_panel.TabButton(2)->click();
    EXPECT_EQ(m_panel.CurrentTab(), 2);
    EXPECT_EQ(m_panel.TabButton(2)->GetCheckState(), 1);
    EXPECT_EQ(m_panel.TabButton(0)->GetCheckState(), 0);
    EXPECT_TRUE(m_panel.FilterPage()->isVisible());
    // An out-of-range tab index is ignored, so tab 2 stays current.
    m_panel.SelectTab(7);
    EXPECT_EQ(m_panel.CurrentTab(), 2);
    // Clicking the tab that is on keeps it on.
    m_panel.TabButton(2)->click();
    EXPECT_EQ(m_panel.TabButton(2)->GetCheckState(), 1);

    m_panel.SelectTab(0);
    QWidget* over = m_panel.PropertyPage()->Item(CPropetyDlg::IDC_MODE);
    // Sends a vertical wheel event of the given delta to the target at its local point (5, 5).
    const auto wheel = [&](QWidget* target, int delta) {
        QWheelEvent event(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    // Two notches down over a page control scroll by 10 each, giving offset 20; one notch up over
    // the page gives 10.
    wheel(over, -120);
    wheel(over, -120);
    EXPECT_EQ(m_panel.PageHolder()->Offset(), 20);
    wheel(m_panel.PropertyPage(), 120);
    EXPECT_EQ(m_panel.PageHolder()->Offset(), 10);
    // Over the IN/OUT bar's slider the wheel scrolls nothing.
    wheel(m_panel.PropertyPage()->InOutBar()->Slider(), -120);
    EXPECT_EQ(m_panel.PageHolder()->Offset(), 10);
}

// With no owner, the mute click still changes the work record, but nothing is written to the
// faces.
TEST(SettingPanel, WithoutAnOwnerNothingIsSent)
{
    CTempFolder folder;
    CSettingDlg panel(nullptr);
    panel.PropertyPage()->SetMedia(std::make_unique<CFakeMedia>());
    panel.m_settingFolder = folder.Path();
    panel.Create();
    panel.PropertyPage()->InitComboItems();
    CFakeFaces faces;
    faces.faces = { MakeFace(1, { MakeItem(1, 0, 500, Item::MODE_SOUND) }) };
    panel.SetFaceList(faces);
    panel.SetItem(faces.faces[0].Items[0]);
    panel.PropertyPage()->ItemAs<CGdiButton>(CPropetyDlg::IDC_MUTE)->click();
    EXPECT_EQ(panel.WorkItem().Mute, 1);
    EXPECT_TRUE(faces.writes.isEmpty());
}

} // namespace

namespace {

// The panel on a real display with the real message boxes, which take the focus as they open.
class SettingPanelFocusX11 : public SettingPanelTest {
protected:
    // GTEST_SKIP in SetUp skips the test body, so without the variable and the xcb platform
    // nothing below runs.
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("KALEIDRA_TEST_X11") || QGuiApplication::platformName() != u"xcb")
            GTEST_SKIP() << "no X display of the test's own";
        SettingPanelTest::SetUp();
        // The Qt boxes, as in the editor.
        platform::SetDialogService(nullptr);
    }
};

// Closes every modal box as it comes up, once it holds the focus, and records what was true
// while it was open.
class CBoxWatcher : public QObject {
public:
    // The box text, whether it held the focus when closed, and a copy of the view's calls at that
    // moment.
    struct Seen {
        QString text;
        bool tookTheFocus = false;
        QStringList callsMeanwhile;
    };

    // Holds a reference to the calls list, which must outlive the watcher; it polls every 20 ms.
    CBoxWatcher(const QStringList& calls)
        : m_calls(calls)
    {
        connect(&m_timer, &QTimer::timeout, this, &CBoxWatcher::Look);
        m_timer.start(20);
    }
    std::vector<Seen> seen;

private:
    // A newly seen box starts its own clock; each poll returns early until the box is active or
    // two seconds have passed, then records it and closes it with Ok.
    void Look()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (box != m_box) {
            m_box = box;
            m_since.start();
        }
        // The box is closed once the window system gave it the focus (or after two seconds).
        const bool focused = QApplication::activeWindow() == box;
        if (!focused && m_since.elapsed() < 2000)
            return;
        seen.push_back({ box->text(), focused, m_calls });
        // Cleared so the next box seen starts a fresh two seconds.
        m_box = nullptr;
        box->done(QMessageBox::Ok);
    }

    const QStringList& m_calls;
    QTimer m_timer;
    // QPointer nulls itself if the box is destroyed before the next poll.
    QPointer<QMessageBox> m_box;
    QElapsedTimer m_since;
};

} // namespace

// Typing 2:00:00:00 one key at a time into a time field: the key that passes the hour opens the
// field's range message, which takes the focus. That is not the user leaving the field: nothing
// is checked or stored while the message is open, and no other message comes over it.
TEST_F(SettingPanelFocusX11, AHalfTypedTimeIsNotCheckedWhileTheFieldsRangeMessageHasTheFocus)
{
    Item picture = WithEffects(MakeItem(1, 600, 200, Item::MODE_IMAGE), 1, 50, 0, 0);
    AddFace(1, { picture, MakeItem(1, 1000, 100) });
    Select(1, 600);
    m_panel.ShowPanel();
    // Only the first ten characters of message 118 are kept, used as a prefix to match each box's
    // text.
    const QString rangeMessage = dialog_services::Messages().GetMessage(118).left(10);

    // The two property time fields on tab 0 and the effects IN time on tab 1.
    const struct {
        const char* name;
        int tab;
        CMskEdit* edit;
    } cases[] = {
        { "開始時間", 0, Property<CMskEdit>(CPropetyDlg::IDC_START) },
        { "再生時間", 0, Property<CMskEdit>(CPropetyDlg::IDC_PLAY) },
        { "the effects page's IN time", 1, m_panel.EffectPage()->ItemAs<CMskEdit>(CEffectDlg::IDC_IN_TIME) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_panel.SelectTab(c.tab);
        // The user works in the panel.
        m_panel.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_panel));
        c.edit->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == c.edit; }));
        m_view.calls.clear();
        // The watcher snapshots m_view.calls, so it is created after the list is cleared.
        CBoxWatcher boxes(m_view.calls);

        c.edit->selectAll();
        // keyClicks types one key at a time, so the range message comes up in the middle of the
        // typing.
        QTest::keyClicks(c.edit, QStringLiteral("2:00:00:00"));
        ASSERT_FALSE(boxes.seen.empty()) << "the range message came up";
        for (const CBoxWatcher::Seen& box : boxes.seen) {
            EXPECT_TRUE(box.text.startsWith(rangeMessage)) << box.text.toStdString();
            EXPECT_TRUE(box.tookTheFocus);
            EXPECT_TRUE(box.callsMeanwhile.isEmpty()) << box.callsMeanwhile.join(u',').toStdString();
        }
        EXPECT_TRUE(m_view.calls.isEmpty()) << "the field was not left";
        // Nothing typed reached the stored record.
        EXPECT_EQ(Stored(1, 600), picture);
        // The panel active again (as the window manager makes it when the box goes): the focus
        // is back in the field, which still checks nothing.
        m_panel.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == c.edit; }));
        EXPECT_TRUE(m_view.calls.isEmpty());
        // Leaving it with Tab checks the value typed (it is stored, or a message of the check
        // comes up).
        const size_t rangeBoxes = boxes.seen.size();
        QTest::keyClick(c.edit, Qt::Key_Tab);
        // Leaving the field either reports a change to the view or opens a new message box.
        EXPECT_TRUE(!m_view.calls.isEmpty() || boxes.seen.size() > rangeBoxes);

        // The item as it was, for the next case.
        m_timeline.ApplyItemChange(m_panel.WorkItem(), picture);
        Select(1, 600);
        ASSERT_EQ(Stored(1, 600), picture);
    }
}
