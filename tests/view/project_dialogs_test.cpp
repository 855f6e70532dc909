// The new-project dialog's checks, the start-up dialog's list and choices, and the thumbnails.
#include "controls/gdi_button.h"
#include "controls/msk_edit.h"
#include "platform/dialog_service.h"
#include "tests/core/qstring_printer.h"
#include "tests/fixtures/scripted_dialog_service.h"
#include "tests/fixtures/temp_folder.h"
#include "timeline/thumbnail_writer.h"
#include "view/add_new_dlg.h"
#include "view/project_names.h"
#include "view/startup_dlg.h"

#include <QApplication>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QImageReader>
#include <QListWidget>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

// A dialog shown (not modal), its fields typed, its OK pressed.
struct AddNewCase {
    const char* name;
    // 0 in the new-project cases and 1 in the save-as cases; written to m_mode before the dialog
    // is shown.
    int mode;
    // Written to m_folder; when the case is accepted, m_folder must still hold it unchanged.
    QString folder;
    QString projectName;
    QString time; // typed into the time field; empty keeps the initial time
    // Written to m_playTime, in hundredths of a second: 18000 is 3 minutes, and 360001 is one unit
    // over the hour of 360000.
    int32_t initialTime;
    // The open project's name; the save-as cases refuse a typed name that matches it in other
    // letters or before a dot.
    QString currentName;
    // Queued in order, and each message box the dialog raises takes the next one.
    std::vector<int> answers; // message box answers
    // The texts the message boxes must show, in the order they are raised; empty when OK passes
    // every check.
    std::vector<QString> messages;
    bool accepted;
};

} // namespace

// Each case stops at the first check that fails, so it names exactly one message, or none when it
// is accepted.
TEST(AddNewDlg, TheChecksOfOkInTheirOrder)
{
    CTempFolder temp;
    const QString folder = temp.MakeFolder(QStringLiteral("shows"));
    // A plain file, not a folder; the third case uses it as the folder, and that check still
    // passes.
    const QString file = temp.WriteFile(QStringLiteral("afile"), "x");
    // The name check cuts at the first dot, so both "taken" and "taken.old" reach the overwrite
    // question about taken.kdp.
    temp.WriteFile(QStringLiteral("shows/taken.kdp"), "project");
    const std::vector<AddNewCase> cases = {
        { "empty folder and name: only the first check", 0, {}, {}, {}, 18000, {}, { 1 },
            { QStringLiteral("プロジェクトファイルの保存先を入力してください。") }, false },
        { "a folder that does not exist", 0, temp.FilePath(QStringLiteral("none")), QStringLiteral("a"), {},
            18000, {}, { 1 }, { QStringLiteral("入力したフォルダが存在しません。") }, false },
        { "an existing file passes as the folder", 0, file, QStringLiteral("a"), {}, 18000, {}, {}, {},
            true },
        { "no name", 0, folder, {}, {}, 18000, {}, { 1 },
            { QStringLiteral("プロジェクト名が入力されていません。") }, false },
        { "a name that is only what follows a dot", 0, folder, QStringLiteral(".old"), {}, 18000, {}, { 1 },
            { QStringLiteral("プロジェクト名が入力されていません。") }, false },
        { "save as: the open name in other letters", 1, folder, QStringLiteral("abc"), {}, 18000,
            QStringLiteral("ABC"), { 1 },
            { QStringLiteral("現在開いているプロジェクト名と同名は指定できません。") }, false },
        { "save as: the open name with a dot", 1, folder, QStringLiteral("abc.v2"), {}, 18000,
            QStringLiteral("abc"), { 1 },
            { QStringLiteral("現在開いているプロジェクト名と同名は指定できません。") }, false },
        { "save as without an open name", 1, folder, QStringLiteral("abc"), {}, 18000, {}, {}, {}, true },
        { "a time of 0", 0, folder, QStringLiteral("a"), QStringLiteral("0:00:00:00"), 18000, {}, { 1 },
            { QStringLiteral("プロジェクト時間を入力してください。") }, false },
        { "an initial time above an hour", 0, folder, QStringLiteral("a"), {}, 360001, {}, { 1 },
            { QStringLiteral("最大時間数を超えています。") }, false },
        { "an existing project file: No keeps the dialog", 0, folder, QStringLiteral("taken"), {}, 18000, {},
            { platform::IDNO },
            { QStringLiteral("同名のプロジェクトが既に存在します。上書きしてもよろしいですか？") }, false },
        { "the file asked about is the one written", 0, folder, QStringLiteral("taken.old"), {}, 18000, {},
            { platform::IDYES },
            { QStringLiteral("同名のプロジェクトが既に存在します。上書きしてもよろしいですか？") }, true },
    };
    for (const AddNewCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new service for each case, so neither answers nor recorded texts carry over from the
        // case before.
        CScriptedDialogService dialogs;
        for (int answer : c.answers)
            dialogs.AnswerMessageBox(answer);
        CAddNewDlg dialog;
        dialog.m_mode = c.mode;
        dialog.m_folder = c.folder;
        dialog.m_playTime = c.initialTime;
        dialog.m_currentProjectName = c.currentName;
        // The dialog is shown, not run modally, so OnBnClickedOk can be called directly and
        // result() read afterwards.
        dialog.show();
        dialog.NameEdit()->setText(c.projectName);
        // An empty time leaves the field as the dialog filled it from m_playTime.
        if (!c.time.isEmpty())
            dialog.TimeEdit()->setText(c.time);
        dialog.OnBnClickedOk();
        EXPECT_EQ(dialogs.MessageTexts(), c.messages);
        // The dialog is accepted only when every check passes; otherwise it stays open for another
        // try.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(dialog.m_projectName, c.projectName) << "kept as typed";
            EXPECT_EQ(dialog.m_folder, c.folder);
        } else {
            EXPECT_TRUE(dialog.isVisible());
            // A refused OK stores nothing: m_projectName stays empty until all the checks pass.
            EXPECT_EQ(dialog.m_projectName, QString()) << "nothing stored";
        }
    }
}

// The first OK clamps the time and shows a message, answered by IDOK; the second OK then accepts
// the clamped 360000.
TEST(AddNewDlg, AnInitialTimeAboveAnHourIsSetToTheHourAndTakenTheSecondTime)
{
    // The clamp applies in both modes, even in save-as, where the time field is disabled.
    for (const int mode : { CAddNewDlg::kModeNew, CAddNewDlg::kModeSaveAs }) {
        SCOPED_TRACE(mode);
        CTempFolder temp;
        CScriptedDialogService dialogs;
        dialogs.AnswerMessageBox(platform::IDOK);
        CAddNewDlg dialog;
        dialog.m_mode = mode;
        dialog.m_folder = temp.Path();
        dialog.m_playTime = 360001;
        // "open" differs from the typed "show", so the same-name check of the save-as mode passes.
        dialog.m_currentProjectName = QStringLiteral("open");
        dialog.show();
        EXPECT_EQ(dialog.TimeEdit()->isEnabled(), mode == CAddNewDlg::kModeNew) << "fixed when saving as";
        EXPECT_EQ(dialog.windowTitle(),
            mode == CAddNewDlg::kModeNew ? QStringLiteral("プロジェクトの新規作成")
                                         : QStringLiteral("プロジェクトの別名保存"));
        dialog.NameEdit()->setText(QStringLiteral("show"));
        dialog.OnBnClickedOk();
        // 360000 hundredths of a second is written back as 1 hour, 0 minutes, 0 seconds and 0
        // hundredths.
        EXPECT_EQ(dialog.TimeEdit()->text(), QStringLiteral("1:00:00:00"));
        dialog.OnBnClickedOk();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.m_playTime, 360000);
    }
}

TEST(AddNewDlg, TheNameRefusesFileNameCharactersAndTheTimeIsNormalisedOnEnter)
{
    CTempFolder temp;
    CScriptedDialogService dialogs;
    CAddNewDlg dialog;
    dialog.m_folder = temp.Path();
    dialog.m_playTime = 500;
    dialog.show();
    // The window is made active and the field focused, so the key clicks reach the field as typed
    // input.
    QApplication::setActiveWindow(&dialog);
    dialog.NameEdit()->setFocus();
    QTest::keyClicks(dialog.NameEdit(), QStringLiteral("a\\b/c:d*e?f\"g<h>i|j"));
    EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("abcdefghij"));
    // The 200-character limit also holds for text set directly, not only for typed text: 201
    // characters keep 200.
    dialog.NameEdit()->setText(QString(201, u'x'));
    EXPECT_EQ(dialog.NameEdit()->text().size(), 200);
    dialog.NameEdit()->setText(QStringLiteral("show"));

    // Enter in the time field writes the time back as a time, then runs the checks.
    dialog.TimeEdit()->setFocus();
    // Reading the fields as hours:minutes:seconds:hundredths, 1 minute, 2 seconds and 3 hundredths
    // give 6000 + 200 + 3 = 6203.
    dialog.TimeEdit()->setText(QStringLiteral("0:1:2:3"));
    // Return normalises the time and then runs the OK checks; no message box is raised, so no
    // answers are queued.
    QTest::keyClick(dialog.TimeEdit(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_playTime, 6203);
    EXPECT_TRUE(dialogs.Requests().empty());
}

TEST(ProjectNames, NamesAreCutAtTheirFirstDotAndPackagesKnownByTheirLastExtension)
{
    struct Case {
        const char* path;
        const char* title;
        bool package;
    };
    // The title is what comes before the first dot. A package is known only by a last extension of
    // kdpp, in any letters, so "x.kdpp.bak" is not one.
    for (const Case& c : { Case { "/shows/show.kdp", "show", false },
             Case { "/shows/show.old.kdp", "show", false }, Case { "/shows/SHOW.KDPP", "SHOW", true },
             Case { "/shows/x.kdp.bak", "x", false }, Case { "/shows/x.kdpp.bak", "x", false },
             Case { "/shows/y.old.kdpp", "y", true }, Case { "/shows/.kdp", "", false },
             // A local path is cut at its '/' only: a backslash belongs to the file's name.
             Case { "/shows/back\\slash.kdp", "back\\slash", false },
             Case { "C:\\shows\\win.kdp", "C:\\shows\\win", false } }) {
        SCOPED_TRACE(c.path);
        const ProjectPathParts parts = SplitProjectPath(QString::fromUtf8(c.path));
        EXPECT_EQ(parts.title, QString::fromUtf8(c.title));
        EXPECT_EQ(parts.isPackage, c.package);
    }
    // Characters outside ASCII are allowed in a project name.
    EXPECT_TRUE(IsUsableProjectName(QStringLiteral("ショー")));
    // Empty names, dot-only names, either slash and a colon are all refused.
    for (const char* bad : { "", ".", "..", "a/b", "a\\b", "c:" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(IsUsableProjectName(QString::fromUtf8(bad)));
    }
}

TEST(StartupDlg, TheNewestProjectIsLineOneAndADoubleClickTakesItsPath)
{
    CStartupDlg dialog;
    // The history is held oldest first; the list shows it in reverse, newest first.
    dialog.m_history = { QStringLiteral("/a/oldest.kdp"), QStringLiteral("/a/middle.kdp"),
        QStringLiteral("/a/newest.kdp") };
    dialog.show();
    QListWidget* list = dialog.RecentList();
    ASSERT_EQ(list->count(), 3);
    // The line number takes two characters with a dot after it, and the path follows with no
    // space.
    EXPECT_EQ(list->item(0)->text(), QStringLiteral(" 1./a/newest.kdp"));
    EXPECT_EQ(list->item(2)->text(), QStringLiteral(" 3./a/oldest.kdp"));

    // Nothing selected: a double click does nothing.
    dialog.OnDblclkRecentList();
    EXPECT_TRUE(dialog.isVisible());
    list->setCurrentRow(1);
    // The list's tooltip follows the current row and shows that line's full path.
    EXPECT_EQ(list->toolTip(), QStringLiteral("/a/middle.kdp"));
    const QRect line = list->visualItemRect(list->item(1));
    // The single click selects the line, so the double click that follows acts on it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, line.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, line.center());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_result, CStartupDlg::kRecentProject);
    EXPECT_EQ(dialog.m_path, QStringLiteral("/a/middle.kdp"));

    // Ten projects are numbered " 1." to "10.".
    CStartupDlg ten;
    for (int index = 1; index <= 10; ++index)
        ten.m_history << QStringLiteral("/p/%1.kdp").arg(index);
    ten.show();
    EXPECT_EQ(ten.RecentList()->item(0)->text(), QStringLiteral(" 1./p/10.kdp"));
    // A two-digit number fills the whole width, so no leading space is added.
    EXPECT_EQ(ten.RecentList()->item(9)->text(), QStringLiteral("10./p/1.kdp"));

    // The buttons choose a new or an existing project; closing chooses nothing.
    for (const int choice : { CStartupDlg::kNewProject, CStartupDlg::kOpenProject }) {
        CStartupDlg buttons;
        buttons.show();
        (choice == CStartupDlg::kNewProject ? buttons.NewButton() : buttons.OpenButton())->click();
        EXPECT_EQ(buttons.m_result, choice);
        EXPECT_EQ(buttons.result(), QDialog::Accepted);
    }
    CStartupDlg closed;
    closed.show();
    // Rejecting the dialog leaves m_result at kNone.
    closed.reject();
    EXPECT_EQ(closed.m_result, CStartupDlg::kNone);
}

TEST(StartupDlg, TheFullPathShowsOnlyOverTheSelectedLine)
{
    CStartupDlg dialog;
    dialog.m_history = { QStringLiteral("/a/first.kdp"), QStringLiteral("/a/second.kdp") };
    dialog.show();
    QListWidget* list = dialog.RecentList();
    // Row 0 shows the newest entry, which is the last one in m_history.
    list->setCurrentRow(0);
    // Sends a tooltip help event at the centre of the given row, as the mouse resting there would.
    const auto hover = [&](int row) {
        const QPoint point = list->visualItemRect(list->item(row)).center();
        QHelpEvent event(QEvent::ToolTip, point, list->viewport()->mapToGlobal(point));
        QApplication::sendEvent(list->viewport(), &event);
    };
    hover(0);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("/a/second.kdp")) << "the selected line is the newest";
    hover(1);
    // The hide may not happen at once, so the test waits up to 3000 ms for the tooltip to go.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000)) << "not over another line";
}

TEST(Thumbnails, ThePictureIsSqueezedTo48x27OnAnOpaqueBackground)
{
    CTempFolder temp;
    struct Case {
        QSize source;
        bool transparent;
    };
    // A landscape source, a portrait source, and a fully transparent one.
    for (const Case& c : { Case { QSize(1920, 1080), false }, Case { QSize(1080, 1920), false },
             Case { QSize(200, 100), true } }) {
        SCOPED_TRACE(testing::Message() << c.source.width() << "x" << c.source.height());
        // ARGB32 keeps the alpha channel, so the transparent case really reaches the writer.
        QImage picture(c.source, QImage::Format_ARGB32);
        // Transparent white: its colour must not leak into the thumbnail.
        picture.fill(c.transparent ? QColor(255, 255, 255, 0) : QColor(Qt::green));
        const QString source = temp.FilePath(QStringLiteral("source.png"));
        ASSERT_TRUE(picture.save(source));
        const QString thumbnail = temp.FilePath(QStringLiteral("thumbnail_100.jpg"));
        // WriteFile returns 1 when the thumbnail is written and 0 otherwise.
        ASSERT_EQ(ThumbnailWriter().WriteFile(source, thumbnail), 1);
        QImageReader reader(thumbnail);
        // The format is read from the file's content, not from its .jpg name.
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        const QImage written = reader.read();
        // Every source comes out 48x27, whatever its shape: the portrait picture is squeezed, not
        // padded.
        EXPECT_EQ(written.size(), QSize(48, 27));
        // The pixel at the centre of the 48x27 thumbnail.
        const QColor middle = written.pixelColor(24, 13);
        if (c.transparent)
            EXPECT_LT(middle.value(), 16) << "drawn on black";
        else
            EXPECT_GT(middle.green(), 200);
    }
    // Nothing to draw, or nowhere to write it: 0 and no file.
    ThumbnailWriter writer;
    // An empty source path gives 0.
    EXPECT_EQ(writer.WriteFile(QString(), temp.FilePath(QStringLiteral("a.jpg"))), 0);
    EXPECT_EQ(writer.WriteFile(
                  temp.FilePath(QStringLiteral("missing.png")), temp.FilePath(QStringLiteral("b.jpg"))),
        0);
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // A bitmap cannot be written into a folder that does not exist; the call returns 0.
    EXPECT_EQ(writer.WriteBitmap(picture, temp.FilePath(QStringLiteral("no/such/folder/c.jpg"))), 0);
    // The failed calls leave no file behind.
    EXPECT_FALSE(QFileInfo::exists(temp.FilePath(QStringLiteral("a.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(temp.FilePath(QStringLiteral("b.jpg"))));
}
