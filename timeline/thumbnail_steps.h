#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

// One step on the thumbnail files that follow the items ("thumbnail_<start>.jpg" in the face's
// folder). The steps of one user action run in their order, after the action's face files were
// written; a thumbnail is made from its picture or movie frame only where no existing file of
// the same picture can be taken.
struct ThumbnailStep {
    enum class Kind {
        Make, // `path` made from the media, or taken from `from` when that file exists
        Copy, // `from` copied to `path` when it exists
        Rename, // `from` renamed to `path` when it exists
        Remove, // `path` removed
    };
    // What Make does with a media file that is missing or not of the item's kind by its name:
    // try it all the same (an item just made), leave the thumbnail as it is, or remove it (an
    // item whose media changed).
    enum class Unfit { Try, Keep, Remove };

    Kind kind = Kind::Make;
    QString path {};
    QString from {};
    // Make: the local media path, the kind of item it is shown by (IMAGE or MOVIE; a LINK's
    // shown kind), and a movie's frame time in hundredths (negative: half-way through).
    QString media {};
    int32_t mediaKind = 0;
    int32_t thumbnailTime = -1;
    Unfit unfit = Unfit::Try;
    // Make: a picture already decoded (a dropped file), taken instead of the media.
    QImage picture {};
    // Make: `from` is renamed to `path` rather than copied (a thumbnail the action removes later).
    bool takeFrom = false;

    static ThumbnailStep Make(const QString& path,
        const QString& media,
        int32_t mediaKind,
        int32_t thumbnailTime,
        Unfit unfit,
        const QString& from = {});
    static ThumbnailStep Copy(const QString& from, const QString& path);
    static ThumbnailStep Rename(const QString& from, const QString& path);
    // `media`, `mediaKind` and `thumbnailTime`, when given, tell what the removed thumbnail
    // shows: a thumbnail the same action makes of the same picture takes the file instead.
    static ThumbnailStep Remove(
        const QString& path, const QString& media = {}, int32_t mediaKind = 0, int32_t thumbnailTime = -1);
};

// The thumbnails made from media, kept as their JPEG bytes by the media file's path, size and
// time and the frame: a picture that thousands of items show is decoded once, and again only
// when its file changes. Bounded; usable from several threads.
class CThumbnailCache {
public:
    // The key of a step's media as its file is now; empty when there is no regular file.
    static QString KeyOf(const ThumbnailStep& step);
    bool Find(const QString& key, QByteArray& bytes);
    // A thumbnail just made from its media.
    void Keep(const QString& key, const QByteArray& bytes);
    // How many thumbnails were made from media so far.
    int MadeCount() const { return m_made; }

private:
    static constexpr int kCapacity = 256;
    std::atomic<int> m_made { 0 };
    std::mutex m_mutex;
    std::list<QString> m_order; // most recent first
    QHash<QString, std::pair<QByteArray, std::list<QString>::iterator>> m_entries;
};

// Runs the steps in their order. The media the steps need are decoded first, each once and on
// as many threads as there are different ones (up to the machine's cores); the files written
// go to disk together (platform::WriteFilesAtomically). What cannot be done (a missing source,
// a movie that does not open) is passed over silently: the item shows no thumbnail.
void RunThumbnailSteps(const std::vector<ThumbnailStep>& steps, CThumbnailCache& cache);

// Runs one step on the window thread (a timeline without an owner that collects them).
void RunThumbnailStepNow(const ThumbnailStep& step);
