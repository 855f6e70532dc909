#pragma once

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The work copies of projects no longer open are taken out of the work folder's way at once and
// deleted later, off the window thread: a work copy of a hundred thousand files takes half a
// minute to delete, which neither a close nor the next open waits for.
//
// Setting aside renames each entry into a hidden folder made for it in the work folder
// (".kaleidra-old-" and six letters or digits, mode 0700, on the same file system), one rename per
// entry, and holds that folder locked while this program may still remove it. Renames move a link
// as the link; nothing is set aside in a folder that may not serve as the work folder
// (IsAcceptableWorkFolder) or that is itself a link. The removal runs on a thread of its own below
// the program's other work for processor and disk once started (after the open that follows, so
// that it never competes with it), follows no link, and stops between two entries when the
// program ends: the hidden folder it leaves, unlocked then, is removed by the next start of a
// removal in that work folder.
class CWorkCopyRemoval {
public:
    // Entries set aside together: the folder they went to, locked while this lives.
    class CAside {
    public:
        ~CAside();
        CAside(const CAside&) = delete;
        CAside& operator=(const CAside&) = delete;
        const QString& Path() const { return m_path; }
        // The entries' names, as they were in the work folder.
        const QStringList& Names() const { return m_names; }

    private:
        friend class CWorkCopyRemoval;
        CAside() = default;
        QString m_workFolder;
        QString m_path;
        QStringList m_names;
        int m_fd = -1; // the hidden folder, open and locked
    };

    static constexpr char kPrefix[] = ".kaleidra-old-";

    CWorkCopyRemoval() = default;
    // Stops a removal between two entries and waits for its thread.
    ~CWorkCopyRemoval();
    CWorkCopyRemoval(const CWorkCopyRemoval&) = delete;
    CWorkCopyRemoval& operator=(const CWorkCopyRemoval&) = delete;

    // Sets aside the entries of the work folder with these names, those that exist; null with
    // nothing changed when none exists, and when one cannot be set aside (those moved before it
    // are put back; `failure` then names it and why).
    static std::unique_ptr<CAside> SetAside(
        const QString& workFolder, const QStringList& names, QString* failure = nullptr);
    // Every entry of the work folder but the hidden folders of removals.
    static std::unique_ptr<CAside> SetAsideAll(const QString& workFolder, QString* failure = nullptr);
    // Puts the entries back where they were; false when one of them could not be (its name taken
    // meanwhile): it stays set aside.
    static bool PutBack(CAside& aside);

    // Hands entries set aside over to be removed once the removal is started.
    void Remove(std::unique_ptr<CAside> aside);
    // Starts removing what was handed over, and the hidden folders of removals that no program
    // holds in the work folder (left by a program that ended during its removal).
    void Start(const QString& workFolder);
    // Returns once everything handed over before, and every folder left that a start asked for,
    // has been removed: for a disk that an unpack found too full, and for tests. The calling
    // thread removes them itself, at its own priority, beside the removal's thread.
    void Finish();
    // Something handed over or left is not removed yet.
    bool IsPending();

private:
    void Run(std::stop_token stop);
    // Removes the hidden folders of removals in the work folder that nobody holds, telling each
    // one it works on to `working`.
    static void RemoveAbandoned(const QString& workFolder,
        const std::stop_token& stop,
        const std::function<void(const QString&)>& working = {});

    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::deque<std::unique_ptr<CAside>> m_queue;
    QStringList m_sweeps; // work folders whose abandoned folders are to be removed
    bool m_started = false;
    bool m_busy = false;
    QString m_removing; // the hidden folder the removal's thread works on
    std::jthread m_thread;
};
