#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <vector>

namespace platform {

// Replaces a file as a whole: the bytes go to a temporary file in the folder of the target
// (a symbolic link is resolved first, so the link stays), locked while it is written (see
// CTemporaryFile), every write and the final rename are checked, and the existing file keeps
// its permissions. On failure the old file is left as it was and the reason is put into *error.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// The same, for writers that stream into a device; the writer returns false on failure.
bool WriteFileAtomically(
    const QString& path, const std::function<bool(QIODevice&)>& writer, QString* error = nullptr);

// One file of a batch written with WriteFilesAtomically.
struct AtomicFileWrite {
    QString path;
    QByteArray bytes;
    // Set by the write.
    bool written = false;
};

// Replaces many files, each as WriteFileAtomically does (a locked temporary beside the target,
// the old file left as it was when the write fails), but brings them to disk together: one
// flush of the file system per group of files instead of two per file, which for hundreds of
// small files is the difference between seconds and a fraction of one.
void WriteFilesAtomically(std::vector<AtomicFileWrite>& files);

// For tests: called on the writing thread before each file of WriteFileAtomically is flushed to
// disk, with the file's path: a slow disk. An empty hook (the default) removes it.
using FileFlushHook = std::function<void(const QString& path)>;
void SetFileFlushHookForTests(FileFlushHook hook);

} // namespace platform
