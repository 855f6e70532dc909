#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace platform {

// The temporary file a writer fills before it renames it over its target. It lies in the
// target's folder and is named after it, with the program's marker: "." + the target's name (cut
// at a character boundary so that the whole fits a file name) + ".kaleidra-tmp-" + six random
// letters or digits. Only names with the marker are the program's temporaries: a user's file that
// looks like one without it is never taken for one. It is created exclusively and locked (flock)
// for as long as the object lives, so that a later writer can tell it from the temporary of a
// writer that crashed. It is made, renamed and removed through a descriptor of its folder held
// from the start, so that a write that fails after another program moved the folder removes the
// temporary wherever the folder went. Removed on destruction unless it was renamed over the
// target.
class CTemporaryFile {
public:
    // `target` is the file that will be replaced, links already resolved; `mode` is asked of
    // the system at creation (the umask applies).
    CTemporaryFile(const QString& target, mode_t mode);
    ~CTemporaryFile();
    CTemporaryFile(const CTemporaryFile&) = delete;
    CTemporaryFile& operator=(const CTemporaryFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    // The system's error when the file could not be made.
    int Error() const { return m_error; }
    const QByteArray& Path() const { return m_path; }

    // The folder it lies in, as the system names it.
    const QByteArray& Folder() const { return m_folder; }

    // Renames the file over its target (named by its path), still locked, then makes the rename
    // durable by syncing the folder (unless the caller syncs it once for many files). False
    // (errno set) when the rename fails, the target's folder moved away among the causes; the
    // file is then removed where it lies.
    bool RenameOverTarget(bool syncFolder = true);
    // The same, but only where no file has the target's name: false with errno EEXIST when one
    // has (it stays as it is).
    bool RenameToNewTarget();

private:
    bool Rename(bool replace, bool syncFolder);

    QByteArray m_target;
    QByteArray m_folder;
    QByteArray m_name; // in the folder
    QByteArray m_path;
    int m_folderFd = -1;
    int m_fd = -1;
    int m_error = 0;
    bool m_renamed = false;
};

// The temporaries among the names of one folder's regular files that a writer holds now: the
// names of a temporary's form, the program's marker included, whose lock is taken. They are
// writes in progress, whose files are no part of what the folder holds. A file of that form
// that nobody holds is a file like any other (an archive never holds the program's own
// temporaries, so one unpacked from it is the user's); any other name (".photo.jpg.Ab12Cd"
// beside "photo.jpg") is someone's own in any case.
QSet<QString> HeldTemporaryFileNamesAmong(const QString& folder, const QStringList& regularFiles);

// Removes the temporaries of writes to the target (a link resolved), in its folder, that no
// writer holds: left by a writer that ended without finishing. Only regular files of the running
// user with the program's marker are removed; a temporary whose lock cannot be taken is someone's
// write in progress and stays.
void RemoveAbandonedTemporaries(const QString& target);

// A hidden folder made fresh in a folder for work that is moved into place or thrown away:
// named `prefix` + six random letters or digits, mode 0700, locked (flock) for as long as the
// object lives, so that a later sweep can tell it from the folder of a process that ended without
// removing it. The owner removes what it put there; the folder itself stays unless RemoveTree is
// called.
class CTemporaryFolder {
public:
    CTemporaryFolder(const QString& parent, const QByteArray& prefix);
    ~CTemporaryFolder();
    CTemporaryFolder(const CTemporaryFolder&) = delete;
    CTemporaryFolder& operator=(const CTemporaryFolder&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    // Empty when the folder could not be made.
    const QString& Path() const { return m_path; }
    // Removes the folder with everything in it, still locked, without following links.
    void RemoveTree();

private:
    QString m_path;
    int m_fd = -1;
};

// Removes the temporary folders (`prefix` + six letters or digits) in the parent that nobody
// holds: folders, not links, of the running user, that hold `marker` (a process ended while
// filling them) or nothing (one ended as it made them). A folder whose lock cannot be taken is in
// use and stays.
void RemoveAbandonedTemporaryFolders(
    const QString& parent, const QByteArray& prefix, const QByteArray& marker);

} // namespace platform
