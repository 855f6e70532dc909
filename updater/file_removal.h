#pragma once

#include <QString>
#include <QStringList>

// Removal of an installation's files below a folder, never through a link: each folder on the
// way is opened without following one, so a link put in place of a folder cannot lead the
// removal (which may run as root) elsewhere.

// Removes the file `relative` (components joined by "/") below `root`. 0 when it is gone, or
// was gone already together with its folder; otherwise the errno of the failure (EISDIR for a
// folder standing under the file's name, which is not the installation's to remove).
int RemoveFileBelow(const QString& root, const QString& relative);

// Removes the folder `relative` below `root` when it is empty; a folder that still holds
// something stays.
void RemoveFolderBelowIfEmpty(const QString& root, const QString& relative);

// Every folder above the files (relative paths), deepest first.
QStringList FoldersAbove(const QStringList& files);
