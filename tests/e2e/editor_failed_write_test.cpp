// The built editor on a desktop (a virtual display with a window manager), its project's work copy
// removed under it, driven with the display's own keys as a user does: the addition and the save
// that follow are refused with a box each, nothing of the work copy is made again, and the
// project file keeps every byte. (What the boxes say is checked where the view runs in the test,
// with the same writes: tests/view/failed_writes_test.cpp.)
#include "tests/e2e/editor_desktop.h"
#include "tests/e2e/show_fixture.h"
#include "view/folder_tree.h"

#include <QDir>
#include <QFileInfo>

class EditorFailedWriteX11 : public EditorDesktopTest {
protected:
    // Presses the keys in the window, as a user's hand does.
    static bool Press(const QString& window, const QString& keys)
    {
        return XdoTool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window })
            && XdoTool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys });
    }

    // Presses the keys once in the main window and waits for the box they bring up (a new window
    // with the editor's caption), which is closed with Enter as a user closes it. False when no
    // box came or it did not go: a key the editor drops once its open has ended is a key the
    // user saw do nothing.
    bool BoxAfter(const QString& keys)
    {
        const QStringList before = FindWindows(QStringLiteral("^Kaleidra Pro$"));
        QString box;
        const auto boxShown = [&] {
            for (const QString& window : FindWindows(QStringLiteral("^Kaleidra Pro$"))) {
                if (!before.contains(window))
                    box = window;
            }
            return !box.isEmpty();
        };
        if (!Press(m_mainWindow, keys) || !WaitFor(boxShown, 30000))
            return false;
        // The box is modal: the editor takes no other input until it is closed.
        Press(box, QStringLiteral("Return"));
        return WaitFor([&] { return !FindWindows(QStringLiteral("^Kaleidra Pro$")).contains(box); }, 30000);
    }

    QString m_mainWindow;
};

TEST_F(EditorFailedWriteX11, AWorkCopyRemovedUnderTheEditorIsNotMadeAgainNorSavedOverTheProjectFile)
{
    const QByteArray saved = FileBytes(m_projectFile);
    StartEditor();
    const QString workCopy = m_temp.FilePath(QStringLiteral("work/Show"));
    ASSERT_TRUE(WaitFor(
        [&] {
            const QStringList windows = FindWindows(QStringLiteral("^Kaleidra Pro - Show$"));
            if (!windows.isEmpty())
                m_mainWindow = windows.first();
            return !m_mainWindow.isEmpty() && QFileInfo::exists(workCopy + QStringLiteral("/Show.xml"));
        },
        60000))
        << "the editor opened the project given to it";
    // The viewer's window comes up after the editor's and takes the activation as it does: the
    // keys below are for the editor, pressed once the viewer stands, as a user's are.
    ASSERT_TRUE(WaitFor([] { return !FindWindows(QStringLiteral("^Luxviewer$")).isEmpty(); }, 60000))
        << "the editor started its viewer";
    // The open goes on under the wait window (a window without a title of its own, named after
    // the program) until the viewer has taken the project, and keys meanwhile are dropped: a
    // user waits for it to go.
    ASSERT_TRUE(WaitFor([] { return FindWindows(QStringLiteral("^Kaleidra$")).isEmpty(); }, 60000))
        << "the open ended";

    // A cleaner of temporary files takes the work copy away.
    ASSERT_TRUE(DeleteFolderTree(workCopy));

    // Add face: refused with a box; nothing of the tree is made again.
    ASSERT_TRUE(BoxAfter(QStringLiteral("ctrl+a"))) << "Add face is refused with a box";
    EXPECT_FALSE(QFileInfo::exists(workCopy)) << "nothing of the work copy is made again";
    // Save: refused with a box; the project file is not replaced by what is left.
    ASSERT_TRUE(BoxAfter(QStringLiteral("ctrl+s"))) << "Save is refused with a box";
    EXPECT_EQ(FileBytes(m_projectFile), saved) << "the project file keeps every byte";
    EXPECT_FALSE(QFileInfo::exists(workCopy));
    EXPECT_EQ(QDir(QFileInfo(m_projectFile).path()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("Show.kdp") })
        << "no temporary file stays beside it";
    EXPECT_EQ(m_editor.state(), QProcess::Running);
}
