#pragma once

#include <QString>
#include <optional>

namespace platform {

// Where the current user's private runtime folder may lie, in the order they are tried.
struct RuntimeFolderPlaces {
    QString fromEnvironment; // $XDG_RUNTIME_DIR; empty when unset
    QString system; // /run/user/<uid>
    // A folder of the program's inside the user's home, made when missing:
    // $XDG_STATE_HOME/kaleidra, else <home>/.local/state/kaleidra. Nothing in a folder every
    // user shares (/tmp) can be a user's private folder: another user may take its name first.
    QString inHome;
};
RuntimeFolderPlaces UserRuntimeFolderPlaces();

// The current user's private runtime folder, for sockets and locks that no other user may see
// or plant: the first of the places that is a real folder (not a link) owned by the user and
// closed to group and others. The folder in the home is made (mode 0700) when missing. Nothing
// when none qualifies; *error then says why, place by place.
std::optional<QString> UserRuntimeFolder(QString* error = nullptr);
std::optional<QString> FirstPrivateRuntimeFolder(const RuntimeFolderPlaces& places, QString* error = nullptr);

// Whether a folder is private to the current user: a real folder, owned by the user, mode
// without group or other bits.
bool IsPrivateFolder(const QString& path, QString* why = nullptr);

// What lies at a path, in words for the error output ("a FIFO of user 1001", "a file of user
// 0 with mode 0666"), followed by the error of the open that refused it when openError is not
// 0; the error of the look-up when nothing lies there.
QString DescribeFileObject(const QByteArray& path, int openError = 0);

} // namespace platform
