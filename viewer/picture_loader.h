#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>
#include <vector>

// How large a picture is shown, so that it is read no larger: the face's extent on the canvas
// (its longest top or bottom edge across, its longest side edge down) and the item's display
// area as its record holds it (see item_shape.h). The picture's side is at most `maxSide`.
struct PictureNeed {
    QSizeF faceExtent;
    QRectF storedArea;
    int maxSide = 4096;

    // The longest side a picture of `fullSize` is read at: one picture pixel for each canvas
    // pixel of the face where the face shows the picture largest, at most `maxSide` and the
    // picture's own, rounded up to a step of 512 so that a face that changes a little does not
    // read its picture again.
    int LongSide(QSize fullSize) const;
    // A need of a fixed longest side (mask pictures, tests).
    static PictureNeed Fixed(int maxSide);
    bool operator==(const PictureNeed&) const = default;
};

// Reads picture files (item pictures and mask pictures) on threads of their own (several at
// once where there are cores), so that a large picture never holds up the block or the drawing,
// each at the size its faces show it (read again larger when a face needs more). Pictures are
// asked for ahead of their items' start with that start, and read the soonest first within a
// budget of memory: the pictures held and what the readings in progress hold together stay
// within it (a reading tells what it will hold from the file's header, before it allocates).
// A reading due sooner than pictures held for later takes their memory (they are read again
// when there is room); a reading that does not fit waits for memory to come free (one larger
// than the whole budget is read alone, once nothing else is held). Each path is read once and kept until no
// item names it any more; a path dropped stops its reading at once.
class CPictureLoader {
public:
    enum class State { Pending, Ready, Failed };

    // Pictures are kept at most this size on their longest side (scaled down when larger).
    static constexpr int kMaxSide = 4096;
    // The memory of pictures held and read by default (KALEIDRA_VIEWER_PICTURE_BUDGET_MB).
    static constexpr int64_t kDefaultBudgetBytes = int64_t(1) << 30;
    // How far ahead pictures are asked for at most, however slowly they are read.
    static constexpr int64_t kMaxReadAheadUs = 12'000'000;

    // A picture as read.
    struct Picture {
        QImage image; // RGBA8888, at most the size its need asks
        QSize fullSize; // the file's own, which the item's display area counts in
        bool damaged = false; // the file ended before the whole picture (what is missing shows grey)
    };

    // The memory of the loader: pictures held, readings in progress, the most of both together
    // since it was made.
    struct Memory {
        int64_t heldBytes = 0;
        int64_t readingBytes = 0;
        int64_t peakBytes = 0;
        int64_t budgetBytes = 0;
    };

    // A budget of 0 takes the default (or the environment's).
    explicit CPictureLoader(int64_t budgetBytes = 0);
    ~CPictureLoader();
    CPictureLoader(const CPictureLoader&) = delete;
    CPictureLoader& operator=(const CPictureLoader&) = delete;

    // The picture of the path when read (`picture` may be null); its reading is queued the first
    // time, or again when the need asks it larger than it was read (the smaller one is given
    // meanwhile). `dueUs` orders the readings: the smallest first.
    State Get(const QString& path, const PictureNeed& need, int64_t dueUs, Picture* picture = nullptr);
    // The same without queueing anything.
    State Peek(const QString& path, Picture* picture = nullptr) const;
    // Drops every picture whose path is not in the set; their readings in progress are stopped.
    void KeepOnly(const std::set<QString>& paths);
    // The show's time: pictures due by then are shown now and keep their memory.
    void SetShowTime(int64_t showUs);
    // True while a reading is queued or running.
    bool IsBusy() const;
    // Readings running on the loader's threads, and how many threads it reads on.
    int RunningReads() const;
    int ReadingThreads() const { return int(m_threads.size()); }
    // True when the soonest picture waits for memory to come free, nothing being read.
    bool IsWaitingForMemory() const;
    // How long before their start pictures are asked for: `leastUs`, and longer by three times
    // the slowest of the last readings (a loaded machine, a slow disk), at most kMaxReadAheadUs.
    int64_t ReadAheadUs(int64_t leastUs) const;
    Memory MemoryUse() const;

    // Reads one picture file as the loader does (for tests and the benchmark); a null picture
    // for anything but a regular file or a picture too large to be held. The format is decided
    // by the content (the name's suffix is only the first guess), as the editor reads pictures.
    static Picture Read(const QString& path, const PictureNeed& need);
    // The same with the longest side worked out from the file's size.
    static Picture Read(const QString& path, const std::function<int(QSize fullSize)>& longSideFor);

private:
    struct Entry {
        State state = State::Pending;
        Picture picture;
        int64_t heldBytes = 0; // of the picture
        // Before the picture's size is known, the needs it was asked with; then the long side
        // asked for (the largest of them) and the one it was read at.
        std::vector<PictureNeed> needs;
        int wantedLongSide = 0;
        int readLongSide = 0;
        int64_t dueUs = 0;
        // Tells this entry from one made later for the same path: a reading stores into the
        // entry it was started for only.
        uint64_t generation = 0;
        bool queued = false; // waits for a reading thread
        bool running = false;
        std::stop_source stop; // of its reading in progress
        // What its reading holds at most, once a header told it (0 before).
        int64_t costBytes = 0;
    };
    using Entries = std::map<QString, Entry>;
    struct Reading;

    void Run(std::stop_token stop);
    // Reads an entry's picture (the lock let go meanwhile), its memory admitted from the budget
    // once the header told it; then stores it into the entry it was started for.
    void ReadEntry(Reading& reading, std::unique_lock<std::mutex>& lock);
    void Store(Reading& reading);
    static int LargestLongSide(const std::vector<PictureNeed>& needs, QSize fullSize);
    void Queue(const QString& path, Entry& entry);
    // Whether `bytes` more fit in the budget; when not, gives up the pictures held for later
    // than the entry and stops the readings of those due later, and tells whether it fits now.
    bool MakeRoom(const Entry& entry, int64_t bytes);
    bool Fits(int64_t bytes) const;
    // The memory of the pictures held for later than the entry, which MakeRoom may let go.
    int64_t GivableBytes(const Entry& entry) const;
    // Nothing is held and no reading runs but the reading given (when one is).
    bool IsAlone(const Reading* own) const;
    void Drop(Entries::iterator entry);
    void Changed();
    void NoteMemory();

    const int64_t m_budgetBytes;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    Entries m_entries;
    std::set<std::pair<int64_t, QString>> m_queue; // by due time
    int m_running = 0;
    int64_t m_showUs = 0;
    uint64_t m_nextGeneration = 1;
    uint64_t m_changes = 0; // counts what may let a waiting reading start
    int64_t m_heldBytes = 0;
    int64_t m_readingBytes = 0;
    int64_t m_peakBytes = 0;
    // The durations of the last readings, a ring.
    std::array<int64_t, 8> m_readUs {};
    size_t m_nextReadUs = 0;
    // For tests: each reading takes this much longer (KALEIDRA_VIEWER_PICTURE_DELAY_MS).
    int m_delayMs = 0;
    std::vector<std::jthread> m_threads;
};
