#pragma once

#include "platform/user_account.h"

#include <QString>
#include <QStringList>
#include <optional>

// What makes an installation a program of the Linux desktop: the desktop entries of the editor
// and KaleidraRemote (the applications menu, and the program that opens project files and
// packages from the file manager), the file kinds of project files and packages
// (shared-mime-info), and their icons (the hicolor icon theme). The installation carries them
// in "bin/desktop", laid out as a data folder of the desktop is ("applications/",
// "mime/packages/", "icons/hicolor/"). Registering copies them into a data folder the desktop
// reads, each entry naming its program by its path in this installation, and brings the
// desktop's caches up to date; unregistering removes exactly those files again.
class CDesktopFiles {
public:
    explicit CDesktopFiles(QString installationFolder);

    // The files below "bin/desktop", relative to it and sorted; nothing (and the reason in
    // *error) when the folder cannot be listed or holds no desktop entry of the editor.
    std::optional<QStringList> Files(QString* error) const;

    // Whether the editor's entry in the data folder starts this installation's editor: the
    // files there are this installation's, not another's that was registered after it.
    bool IsRegisteredIn(const QString& dataFolder) const;

    // Writes every file into the data folder, made as the owner when one is given (files in a
    // desktop user's home, written by root), then updates the caches. On failure the reason is
    // in *error and the files this call created are gone again; a file it replaced is either
    // the old or the new one.
    bool Register(
        const QString& dataFolder, const std::optional<platform::FileOwner>& owner, QString* error) const;

    // Removes the files from the data folder (never through a link), the icon folders this
    // leaves empty, and updates the caches; caches left describing nothing (no entry, file kind
    // or icon remains beside them) go with the folders this leaves empty. The files that could
    // not be removed, with the reason.
    QStringList Unregister(const QString& dataFolder, const std::optional<platform::FileOwner>& owner) const;

    // "<installation folder>/bin/desktop".
    QString SourceFolder() const;

private:
    // The entry with every Exec and TryExec naming the program in this installation's "bin".
    std::optional<QByteArray> EntryForInstallation(const QString& templatePath, QString* error) const;

    QString m_installationFolder;
};

// Brings the desktop's caches of the data folder up to date with the programs that are
// installed: update-desktop-database (the applications of each file kind), update-mime-database
// (the file kinds) and, where the icon theme keeps a cache, gtk-update-icon-cache; the theme
// folder is touched so that a cache older than its icons is not trusted. Run as the owner when
// one is given. What went wrong, one line each.
QStringList UpdateDesktopCaches(const QString& dataFolder, const std::optional<platform::FileOwner>& owner);

// A value of the "string" type of a desktop entry: "\" and the line breaks escaped.
QString DesktopEntryString(const QString& text);
// One argument of an Exec line, written as a "string" value with "%" doubled: as it is when it
// holds no character the line reserves, else quoted, with the characters that have a meaning
// inside the quotes escaped.
QString DesktopExecArgument(const QString& argument);
