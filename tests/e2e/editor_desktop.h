#pragma once

#include "tests/fixtures/temp_folder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <sys/types.h>

// The contents of a file; empty when it cannot be read.
QByteArray FileBytes(const QString& path);
// The shown windows whose name (_NET_WM_NAME, else WM_NAME) matches the pattern (a regular
// expression), as decimal window ids.
QStringList FindWindows(const QString& pattern);
// The processes the process started (its children), read from the system.
QList<pid_t> ChildProcesses(pid_t pid);
bool IsProcessRunning(pid_t pid);
// Waits for the condition, letting this program's own events run meanwhile.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs);

// The built editor started as a user starts it, on the test's virtual display, with its own
// settings, registry store, runtime folder and instance names in a temporary tree, and a
// project file "Show" (four faces of five pictures each) to open. Whatever the test did, the
// editor and the viewer it started are ended, and the shared blocks they left go.
class EditorDesktopTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the editor on the project file. With captureErrors its error output is kept for
    // ErrorOutput(); otherwise it goes to the test's own.
    void StartEditor(bool captureErrors = false);
    // What the editor wrote on its error output so far (when captured).
    QString ErrorOutput();
    // Ends the editor as a stop request does, then whatever it started.
    void EndEditor();

    QString Suffix() const { return m_suffix; }
    QString RuntimeFolder() const { return m_runtime; }

    CTempFolder m_temp;
    QProcessEnvironment m_environment;
    QString m_projectFile;
    QProcess m_editor;

private:
    void MakeProjectFile();

    QString m_suffix;
    QString m_runtime;
    QString m_errorOutput;
    QList<pid_t> m_children;
};
