#pragma once

#include "tests/fixtures/temp_folder.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// The machine of one installation in a temporary folder: the shared data folder, the machine
// hive and the desktop's data folders (the user's "home/.local/share", the machine's
// "usr/local/share") are redirected there for the scripts and programs the test starts.
class InstallTest : public ::testing::Test {
protected:
    QString Path(const QString& relative) const { return folder.FilePath(relative); }
    QString Hive() const { return Path(QStringLiteral("hive/registry.ini")); }
    QString UserDataFolder() const { return Path(QStringLiteral("home/.local/share")); }
    QString SystemDataFolder() const { return Path(QStringLiteral("usr/local/share")); }
    // Where an installation by this test's user puts its desktop files: the machine's data
    // folder for root, else the user's own.
    QString RegisteredDataFolder() const;

    // Runs a script of the repository on this build; its exit status. One that fails is a
    // failure of the test, with what the script said.
    int RunScript(const QString& script, const QStringList& arguments);
    // The same, for a run that may fail: what it said goes into *output.
    int RunScriptTellingOutput(const QString& script, const QStringList& arguments, QByteArray* output);

    // A value of the uninstall entry; empty when it has none.
    QString Entry(const QString& name) const;

    CTempFolder folder;
};
