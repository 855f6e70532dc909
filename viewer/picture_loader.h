#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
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
// each at the size its faces show it (read again larger when a face needs more). The most
// urgent first: pictures are asked for ahead of their items' start with that start. Each path
// is read once and kept until no item names it any more.
class CPictureLoader {
public:
    enum class State { Pending, Ready, Failed };

    // Pictures are kept at most this size on their longest side (scaled down when larger).
    static constexpr int kMaxSide = 4096;

    // A picture as read.
    struct Picture {
        QImage image; // RGBA8888, at most the size its need asks
        QSize fullSize; // the file's own, which the item's display area counts in
        bool damaged = false; // the file ended before the whole picture (what is missing shows grey)
    };

    CPictureLoader();
    ~CPictureLoader();
    CPictureLoader(const CPictureLoader&) = delete;
    CPictureLoader& operator=(const CPictureLoader&) = delete;

    // The picture of the path when read (`picture` may be null); its reading is queued the first
    // time, or again when the need asks it larger than it was read (the smaller one is given
    // meanwhile). `dueUs` orders the readings: the smallest first.
    State Get(const QString& path, const PictureNeed& need, int64_t dueUs, Picture* picture = nullptr);
    // The same without queueing anything.
    State Peek(const QString& path, Picture* picture = nullptr) const;
    // Drops every picture whose path is not in the set.
    void KeepOnly(const std::set<QString>& paths);
    // True while a reading is queued or running.
    bool IsBusy() const;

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
        // Before the picture's size is known, the needs it was asked with; then the long side
        // asked for (the largest of them) and the one it was read at.
        std::vector<PictureNeed> needs;
        int wantedLongSide = 0;
        int readLongSide = 0;
        int64_t dueUs = 0;
        bool queued = false; // waits for a reading thread
        bool running = false;
    };
    void Run(std::stop_token stop);
    static int LargestLongSide(const std::vector<PictureNeed>& needs, QSize fullSize);
    void Queue(const QString& path, Entry& entry);

    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::map<QString, Entry> m_entries;
    std::set<std::pair<int64_t, QString>> m_queue; // by due time
    int m_running = 0;
    // For tests: each reading takes this much longer (KALEIDRA_VIEWER_PICTURE_DELAY_MS).
    int m_delayMs = 0;
    std::vector<std::jthread> m_threads;
};
