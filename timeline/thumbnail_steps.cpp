#include "timeline/thumbnail_steps.h"

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/picture_reader.h"
#include "platform/shared_out_work.h"
#include "project/quicktime_media.h"
#include "timeline/thumbnail_writer.h"
#include "timeline/timeline_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <thread>
#include <tuple>

#include <sys/stat.h>

namespace {

using Item = tagTL_FACE_ITEM_DATA;

// A thumbnail is a few kilobytes: a larger file is no thumbnail of ours.
constexpr qint64 kMaxThumbnailBytes = 4 * 1024 * 1024;

// Whether the step's media can be made into its thumbnail by the step's rule; a missing file or
// one of another kind by its name is unfit.
bool Fits(const ThumbnailStep& step)
{
    if (step.media.isEmpty() || !platform::IsRegularFile(step.media))
        return false;
    return step.unfit == ThumbnailStep::Unfit::Try
        || CTimeLineModel::GetMediaKindFromFile(step.media) == step.mediaKind;
}

// What the steps of one run need to know of their media, found once per media as its file is at
// the run's start: the thousands of steps of an action show a few pictures, and each look is a
// stat of the file and a key built from its path.
class CMediaFacts {
public:
    bool Fits(const ThumbnailStep& step) { return Of(step).fits; }
    const QString& KeyOf(const ThumbnailStep& step) { return Of(step).key; }

private:
    struct Facts {
        bool fits = false;
        QString key;
    };
    const Facts& Of(const ThumbnailStep& step)
    {
        auto showing = std::make_tuple(step.media, step.mediaKind, step.thumbnailTime, step.unfit);
        auto found = m_facts.find(showing);
        if (found == m_facts.end())
            found = m_facts.emplace(std::move(showing), Facts { ::Fits(step), CThumbnailCache::KeyOf(step) })
                        .first;
        return found->second;
    }

    std::map<std::tuple<QString, int32_t, int32_t, ThumbnailStep::Unfit>, Facts> m_facts;
};

bool CopiesExistingFile(const ThumbnailStep& step)
{
    return !step.from.isEmpty() && platform::IsRegularFile(step.from);
}

// Decodes the step's picture or movie frame and encodes its thumbnail; empty when it cannot.
QByteArray Decode(const ThumbnailStep& step, std::unique_ptr<CQuickTimeMedia>& movies)
{
    const ThumbnailWriter writer;
    if (step.mediaKind == Item::MODE_IMAGE) {
        return writer.Encode(platform::ReadScaledPicture(
            step.media, QSize(writer.width, writer.height), platform::PictureFit::Covering)
                                 .picture);
    }
    if (step.mediaKind != Item::MODE_MOVIE)
        return {};
    if (!movies) {
        movies = std::make_unique<CQuickTimeMedia>();
        movies->ShowNoFailureBoxes();
        movies->Initialize();
    }
    if (!movies->OpenMovie(step.media))
        return {};
    const int64_t frameMs
        = step.thumbnailTime >= 0 ? int64_t(step.thumbnailTime) * 10 : movies->MovieDuration() / 2;
    const QImage frame = movies->GetFrameBitmap(int32_t(std::min<int64_t>(frameMs, INT32_MAX)));
    movies->CloseMovie();
    return writer.Encode(frame);
}

// Decodes every different media the steps will need that the cache does not hold, each once,
// on up to one thread per core.
void DecodeAhead(const std::vector<ThumbnailStep>& steps, CThumbnailCache& cache, CMediaFacts& facts)
{
    std::vector<std::pair<const ThumbnailStep*, QString>> needed;
    QSet<QString> keys;
    for (const ThumbnailStep& step : steps) {
        if (step.kind != ThumbnailStep::Kind::Make || !step.picture.isNull() || CopiesExistingFile(step)
            || !facts.Fits(step))
            continue;
        const QString& key = facts.KeyOf(step);
        QByteArray cached;
        if (key.isEmpty() || keys.contains(key) || cache.Find(key, cached))
            continue;
        keys.insert(key);
        needed.emplace_back(&step, key);
    }
    if (needed.empty())
        return;
    platform::ShareOutWork(needed.size(), platform::CoreThreads(), [&] {
        // Each thread opens movies with a player of its own.
        return [&, movies = std::unique_ptr<CQuickTimeMedia>()](size_t index) mutable {
            const auto& [step, key] = needed[index];
            cache.Keep(key, Decode(*step, movies));
        };
    });
}

// The files the steps write, gathered so that they go to disk together; a step that reads or
// moves one of them first lets them go.
class CPendingWrites {
public:
    void Add(const QString& path, const QByteArray& bytes)
    {
        const auto found = m_index.constFind(path);
        if (found != m_index.constEnd()) {
            m_files[size_t(*found)].bytes = bytes;
            return;
        }
        m_index.insert(path, qsizetype(m_files.size()));
        m_files.push_back({ path, bytes });
    }
    bool Holds(const QString& path) const { return m_index.contains(path); }
    // The bytes of a thumbnail as the steps so far leave it; empty when there is none.
    QByteArray BytesOf(const QString& path) const
    {
        const auto found = m_index.constFind(path);
        if (found != m_index.constEnd())
            return m_files[size_t(*found)].bytes;
        QFile file(path);
        if (!platform::IsRegularFile(path) || file.size() > kMaxThumbnailBytes
            || !file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }
    void WriteOut()
    {
        if (m_files.empty())
            return;
        platform::WriteFilesAtomically(m_files);
        m_files.clear();
        m_index.clear();
    }

private:
    std::vector<platform::AtomicFileWrite> m_files;
    QHash<QString, qsizetype> m_index;
};

} // namespace

ThumbnailStep ThumbnailStep::Make(const QString& path,
    const QString& media,
    int32_t mediaKind,
    int32_t thumbnailTime,
    Unfit unfit,
    const QString& from)
{
    ThumbnailStep step { .kind = Kind::Make, .path = path, .from = from };
    step.media = media;
    step.mediaKind = mediaKind;
    step.thumbnailTime = mediaKind == Item::MODE_MOVIE ? thumbnailTime : -1;
    step.unfit = unfit;
    return step;
}

ThumbnailStep ThumbnailStep::Copy(const QString& from, const QString& path)
{
    return { .kind = Kind::Copy, .path = path, .from = from };
}

ThumbnailStep ThumbnailStep::Rename(const QString& from, const QString& path)
{
    return { .kind = Kind::Rename, .path = path, .from = from };
}

ThumbnailStep ThumbnailStep::Remove(
    const QString& path, const QString& media, int32_t mediaKind, int32_t thumbnailTime)
{
    ThumbnailStep step { .kind = Kind::Remove, .path = path };
    step.media = media;
    step.mediaKind = mediaKind;
    step.thumbnailTime = mediaKind == Item::MODE_MOVIE ? thumbnailTime : -1;
    return step;
}

QString CThumbnailCache::KeyOf(const ThumbnailStep& step)
{
    // One stat: thousands of steps of an action ask for the key of a few pictures.
    struct stat status { };
    if (step.media.isEmpty() || ::stat(QFile::encodeName(step.media).constData(), &status) != 0
        || !S_ISREG(status.st_mode))
        return {};
    const QString path = QDir::isAbsolutePath(step.media) ? QDir::cleanPath(step.media)
                                                          : QDir::current().absoluteFilePath(step.media);
    return QStringLiteral("%1|%2|%3|%4.%5|%6")
        .arg(step.mediaKind)
        .arg(step.thumbnailTime)
        .arg(qint64(status.st_size))
        .arg(qint64(status.st_mtim.tv_sec))
        .arg(qint64(status.st_mtim.tv_nsec))
        .arg(path);
}

bool CThumbnailCache::Find(const QString& key, QByteArray& bytes)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return false;
    m_order.splice(m_order.begin(), m_order, found->second);
    bytes = found->first;
    return true;
}

void CThumbnailCache::Keep(const QString& key, const QByteArray& bytes)
{
    ++m_made;
    if (key.isEmpty())
        return;
    const std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(key);
    if (found != m_entries.end()) {
        found->first = bytes;
        m_order.splice(m_order.begin(), m_order, found->second);
        return;
    }
    m_order.push_front(key);
    m_entries.insert(key, { bytes, m_order.begin() });
    if (m_entries.size() > kCapacity) {
        m_entries.remove(m_order.back());
        m_order.pop_back();
    }
}

namespace {

// Removes the files on several threads: a removal waits for the disk to take back the file's
// blocks, and those waits overlap.
void RemoveTogether(const std::vector<QString>& paths)
{
    platform::ShareOutWork(
        paths.size(), 16, [&] { return [&](size_t index) { QFile::remove(paths[index]); }; });
}

// A thumbnail to be made that the action also removes under another name, later, showing the same
// picture (an item that an undo or a redo moves: added at one start, removed at the other): the
// removed file is renamed to the new name instead, nothing decoded, written or freed. Only where
// no step between the two touches the removed file.
std::vector<ThumbnailStep> TakeRemovedThumbnails(const std::vector<ThumbnailStep>& steps)
{
    const auto showing = [](const ThumbnailStep& step) {
        return QStringLiteral("%1|%2|%3").arg(step.mediaKind).arg(step.thumbnailTime).arg(step.media);
    };
    QHash<QString, std::vector<size_t>> uses; // each file's steps, in order
    QHash<QString, std::deque<size_t>> removals; // the removals of each picture, in order
    for (size_t index = 0; index < steps.size(); ++index) {
        const ThumbnailStep& step = steps[index];
        uses[step.path].push_back(index);
        if (!step.from.isEmpty())
            uses[step.from].push_back(index);
        if (step.kind == ThumbnailStep::Kind::Remove && !step.media.isEmpty())
            removals[showing(step)].push_back(index);
    }
    std::vector<ThumbnailStep> result = steps;
    if (removals.isEmpty())
        return result;
    for (size_t index = 0; index < result.size(); ++index) {
        ThumbnailStep& step = result[index];
        if (step.kind != ThumbnailStep::Kind::Make || !step.from.isEmpty() || !step.picture.isNull())
            continue;
        const auto found = removals.find(showing(step));
        if (found == removals.end())
            continue;
        std::deque<size_t>& later = found.value();
        while (!later.empty() && later.front() < index)
            later.pop_front();
        if (later.empty())
            continue;
        const size_t removal = later.front();
        const QString& removed = steps[removal].path;
        // Nothing between the two steps may use the removed file, nor the made one.
        const auto untouchedBetween = [&](const QString& path) {
            const std::vector<size_t>& used = uses[path];
            const auto next = std::upper_bound(used.begin(), used.end(), index);
            return next == used.end() || *next >= removal;
        };
        if (removed == step.path || !untouchedBetween(removed) || !untouchedBetween(step.path))
            continue;
        later.pop_front();
        step.from = removed;
        step.takeFrom = true;
    }
    return result;
}

// Renames a run of thumbnails. When no name is both renamed and a target, nor used twice, the
// order does not matter: the folders are shared out among several threads (renames in one
// folder wait for each other in the file system anyway). Otherwise they go one by one.
void RenameTogether(const std::vector<std::pair<QString, QString>>& renames)
{
    const auto renameOne = [](const std::pair<QString, QString>& rename) {
        if (platform::IsRegularFile(rename.first))
            ::rename(
                QFile::encodeName(rename.first).constData(), QFile::encodeName(rename.second).constData());
    };
    QSet<QString> names;
    names.reserve(qsizetype(renames.size() * 2));
    bool independent = true;
    for (const auto& [from, to] : renames) {
        if (names.contains(from) || names.contains(to) || from == to) {
            independent = false;
            break;
        }
        names.insert(from);
        names.insert(to);
    }
    if (!independent || renames.size() < 2) {
        for (const auto& rename : renames)
            renameOne(rename);
        return;
    }
    // The renames of each folder (by the target's), in their order.
    QHash<QString, std::vector<size_t>> byFolder;
    for (size_t index = 0; index < renames.size(); ++index) {
        const QString& to = renames[index].second;
        byFolder[to.left(to.lastIndexOf(QLatin1Char('/')))].push_back(index);
    }
    std::vector<const std::vector<size_t>*> folders;
    for (const std::vector<size_t>& indexes : std::as_const(byFolder))
        folders.push_back(&indexes);
    platform::ShareOutWork(folders.size(), platform::CoreThreads(), [&] {
        return [&](size_t folder) {
            for (const size_t index : *folders[folder])
                renameOne(renames[index]);
        };
    });
}

} // namespace

void RunThumbnailSteps(const std::vector<ThumbnailStep>& given, CThumbnailCache& cache)
{
    const std::vector<ThumbnailStep> steps = TakeRemovedThumbnails(given);
    CMediaFacts facts;
    DecodeAhead(steps, cache, facts);
    CPendingWrites writes;
    std::unique_ptr<CQuickTimeMedia> movies;
    // A step that moves or removes a file the pending writes hold comes after them.
    const auto settle = [&](const QString& path) {
        if (writes.Holds(path))
            writes.WriteOut();
    };
    for (size_t index = 0; index < steps.size(); ++index) {
        const ThumbnailStep& step = steps[index];
        if (step.kind == ThumbnailStep::Kind::Rename) {
            // A run of renames, together.
            std::vector<std::pair<QString, QString>> renames;
            for (; index < steps.size() && steps[index].kind == ThumbnailStep::Kind::Rename; ++index) {
                settle(steps[index].from);
                settle(steps[index].path);
                renames.emplace_back(steps[index].from, steps[index].path);
            }
            --index;
            RenameTogether(renames);
            continue;
        }
        if (step.kind == ThumbnailStep::Kind::Remove) {
            // A run of removals: the files are different ones, so their order does not matter.
            std::vector<QString> removed;
            for (; index < steps.size() && steps[index].kind == ThumbnailStep::Kind::Remove; ++index) {
                settle(steps[index].path);
                removed.push_back(steps[index].path);
            }
            --index;
            RemoveTogether(removed);
            continue;
        }
        switch (step.kind) {
        case ThumbnailStep::Kind::Make: {
            if (step.takeFrom) {
                // A thumbnail made only from a media file that fits takes one only then as well;
                // otherwise it is made as if there were none to take.
                if (facts.Fits(step) && !writes.Holds(step.from) && platform::IsRegularFile(step.from)) {
                    settle(step.path);
                    if (::rename(QFile::encodeName(step.from).constData(),
                            QFile::encodeName(step.path).constData())
                        == 0)
                        break;
                }
            } else if (!step.from.isEmpty()) {
                const QByteArray existing = writes.BytesOf(step.from);
                if (!existing.isEmpty()) {
                    writes.Add(step.path, existing);
                    break;
                }
            }
            if (!step.picture.isNull()) {
                const QByteArray bytes = ThumbnailWriter().Encode(step.picture);
                if (!bytes.isEmpty())
                    writes.Add(step.path, bytes);
                break;
            }
            if (!facts.Fits(step)) {
                if (step.unfit == ThumbnailStep::Unfit::Remove) {
                    settle(step.path);
                    QFile::remove(step.path);
                }
                break;
            }
            const QString& key = facts.KeyOf(step);
            QByteArray bytes;
            if (!cache.Find(key, bytes)) {
                bytes = Decode(step, movies);
                cache.Keep(key, bytes);
            }
            if (!bytes.isEmpty())
                writes.Add(step.path, bytes);
            break;
        }
        case ThumbnailStep::Kind::Copy: {
            const QByteArray bytes = writes.BytesOf(step.from);
            if (!bytes.isEmpty())
                writes.Add(step.path, bytes);
            break;
        }
        case ThumbnailStep::Kind::Rename:
            break;
        case ThumbnailStep::Kind::Remove:
            break;
        }
    }
    writes.WriteOut();
}

void RunThumbnailStepNow(const ThumbnailStep& step)
{
    static CThumbnailCache cache;
    RunThumbnailSteps({ step }, cache);
}
