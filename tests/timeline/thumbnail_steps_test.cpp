// The thumbnail steps of an action: a picture that many items show made once, existing
// thumbnails copied and renamed rather than made again, the steps in their order, media that do
// not fit passed over, and the queue that runs the actions one after another.
#include "tests/core/qstring_printer.h"
#include "tests/fixtures/large_pictures.h"
#include "tests/fixtures/temp_folder.h"
#include "timeline/thumbnail_queue.h"
#include "timeline/thumbnail_writer.h"
#include "timeline/timeline_records.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>

namespace {

using Item = tagTL_FACE_ITEM_DATA;
using Unfit = ThumbnailStep::Unfit;

// Writes a solid-colour RGB32 image under the temp folder and returns its path. The default
// 640x360 is 16:9. A failed save fails the test but still returns the path. Saving again under the
// same name replaces the file, which is how the first test changes a picture behind the cache's
// back.
QString SavePicture(const CTempFolder& temp, const QString& name, QColor colour, QSize size = { 640, 360 })
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = temp.FilePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
}

// Expected thumbnail bytes come from the same encoder the steps use, so every check against them
// compares whole files byte for byte rather than just sizes.
QByteArray ThumbnailOf(const QString& picture)
{
    return ThumbnailWriter().Encode(QImage(picture));
}

// Returns an empty array when the file cannot be opened, so a missing file and an empty one read
// alike. Checks that must tell them apart pair this with QFileInfo::exists.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A Make step for an image item. The fourth argument is passed through as -1. Unless a case says
// otherwise, a media that does not fit is tried anyway, and no existing thumbnail is offered to
// take from.
ThumbnailStep MakeImage(
    const QString& path, const QString& picture, Unfit unfit = Unfit::Try, const QString& from = {})
{
    return ThumbnailStep::Make(path, picture, Item::MODE_IMAGE, -1, unfit, from);
}

// Two hundred steps over two pictures: odd items show the tall blue picture and even items the red
// one. For example, item 1 is tall and item 0 is red.
TEST(ThumbnailSteps, APictureThatManyItemsShowIsMadeOnceAndEveryItemGetsIt)
{
    CTempFolder temp;
    const QString red = SavePicture(temp, QStringLiteral("red.png"), Qt::red);
    const QString tall = SavePicture(temp, QStringLiteral("tall.png"), Qt::blue, { 1080, 1920 });
    std::vector<ThumbnailStep> steps;
    for (int item = 0; item < 200; ++item)
        steps.push_back(
            MakeImage(temp.FilePath(QStringLiteral("thumbnail_%1.jpg").arg(item)), item % 2 ? tall : red));
    // The cache outlives a single run: the same one is handed to the later runs below so that they
    // can reuse what this run made.
    CThumbnailCache cache;
    RunThumbnailSteps(steps, cache);

    // Two decodes for 200 steps: each distinct picture is decoded once, and its encoded thumbnail
    // serves every other step that shows it.
    EXPECT_EQ(cache.MadeCount(), 2) << "one decode per picture";
    for (int item = 0; item < 200; ++item) {
        const QString thumbnail = temp.FilePath(QStringLiteral("thumbnail_%1.jpg").arg(item));
        ASSERT_EQ(Read(thumbnail), ThumbnailOf(item % 2 ? tall : red)) << item;
    }
    // thumbnail_1.jpg comes from the 1080x1920 picture. The wide picture gives 48x27 too, so the
    // output is stretched to a fixed box rather than fitted by aspect.
    QImageReader reader(temp.FilePath(QStringLiteral("thumbnail_1.jpg")));
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(48, 27)) << "a tall picture is squeezed as well";

    // The next action takes what was made; a picture whose file changed is made again.
    RunThumbnailSteps({ MakeImage(temp.FilePath(QStringLiteral("again.jpg")), red) }, cache);
    // Still two: the red picture's thumbnail came from the cache in this new run.
    EXPECT_EQ(cache.MadeCount(), 2);
    // Same path, new content: the red file now holds a green 320x180 picture. The count of 3 below
    // shows the cache noticed the file changed and decoded it again.
    SavePicture(temp, QStringLiteral("red.png"), Qt::green, { 320, 180 });
    RunThumbnailSteps({ MakeImage(temp.FilePath(QStringLiteral("changed.jpg")), red) }, cache);
    EXPECT_EQ(cache.MadeCount(), 3);
    EXPECT_EQ(Read(temp.FilePath(QStringLiteral("changed.jpg"))), ThumbnailOf(red));
    // changed.jpg follows the new green content, while again.jpg keeps the red thumbnail written
    // before the file changed.
    EXPECT_NE(
        Read(temp.FilePath(QStringLiteral("changed.jpg"))), Read(temp.FilePath(QStringLiteral("again.jpg"))));
}

TEST(ThumbnailSteps, ExistingThumbnailsAreTakenAndTheStepsRunInTheirOrder)
{
    CTempFolder temp;
    const QString red = SavePicture(temp, QStringLiteral("red.png"), Qt::red);
    const QString blue = SavePicture(temp, QStringLiteral("blue.png"), Qt::blue);
    // An existing thumbnail that is not what the picture would give: taken as it is.
    const QString existing = temp.WriteFile(QStringLiteral("existing.jpg"), ThumbnailOf(blue));
    // Shorthand for a path inside the shared temp folder.
    const auto at = [&](const char* name) { return temp.FilePath(QString::fromLatin1(name)); };
    struct Case {
        const char* name;
        std::vector<ThumbnailStep> steps;
        std::map<QString, QByteArray> files; // empty bytes: no such file
        int made;
    };
    // Traced example, "made, renamed, made again": x is made from red (1 decode), renamed to y, x
    // is made from blue (2 decodes), then y is copied to z. That leaves x blue, y and z red, and
    // made is 2. When a later Remove names the same picture and mode, the Make step takes that
    // file as it is, so m reads "taken". This happens only when nothing uses r.jpg in between and
    // the removal comes after the make.
    const Case cases[] = {
        { "made from an existing thumbnail", { MakeImage(at("a.jpg"), red, Unfit::Try, existing) },
            { { at("a.jpg"), ThumbnailOf(blue) } }, 0 },
        { "made when the existing one is gone", { MakeImage(at("a.jpg"), red, Unfit::Try, at("none.jpg")) },
            { { at("a.jpg"), ThumbnailOf(red) } }, 1 },
        { "a copy of a missing thumbnail", { ThumbnailStep::Copy(at("none.jpg"), at("a.jpg")) },
            { { at("a.jpg"), {} } }, 0 },
        { "made, renamed, made again",
            { MakeImage(at("x.jpg"), red), ThumbnailStep::Rename(at("x.jpg"), at("y.jpg")),
                MakeImage(at("x.jpg"), blue), ThumbnailStep::Copy(at("y.jpg"), at("z.jpg")) },
            { { at("x.jpg"), ThumbnailOf(blue) }, { at("y.jpg"), ThumbnailOf(red) },
                { at("z.jpg"), ThumbnailOf(red) } },
            2 },
        { "made, then removed", { MakeImage(at("w.jpg"), red), ThumbnailStep::Remove(at("w.jpg")) },
            { { at("w.jpg"), {} } }, 1 },
        // An item the action puts back at another start: its old thumbnail is taken, as it is.
        { "made, the same picture's thumbnail removed after",
            { MakeImage(at("m.jpg"), red, Unfit::Keep),
                ThumbnailStep::Remove(at("r.jpg"), red, Item::MODE_IMAGE) },
            { { at("m.jpg"), "taken" }, { at("r.jpg"), {} } }, 0 },
        { "made, another picture's thumbnail removed after",
            { MakeImage(at("m.jpg"), red, Unfit::Keep),
                ThumbnailStep::Remove(at("r.jpg"), blue, Item::MODE_IMAGE) },
            { { at("m.jpg"), ThumbnailOf(red) }, { at("r.jpg"), {} } }, 1 },
        { "the removed one used in between",
            { MakeImage(at("m.jpg"), red, Unfit::Keep), ThumbnailStep::Copy(at("r.jpg"), at("c.jpg")),
                ThumbnailStep::Remove(at("r.jpg"), red, Item::MODE_IMAGE) },
            { { at("m.jpg"), ThumbnailOf(red) }, { at("c.jpg"), "taken" }, { at("r.jpg"), {} } }, 1 },
        { "removed before it is made",
            { ThumbnailStep::Remove(at("r.jpg"), red, Item::MODE_IMAGE),
                MakeImage(at("m.jpg"), red, Unfit::Keep) },
            { { at("m.jpg"), ThumbnailOf(red) }, { at("r.jpg"), {} } }, 1 },
        { "the picture is gone: nothing taken",
            { MakeImage(at("m.jpg"), at("none.png"), Unfit::Keep),
                ThumbnailStep::Remove(at("r.jpg"), at("none.png"), Item::MODE_IMAGE) },
            { { at("m.jpg"), {} }, { at("r.jpg"), {} } }, 0 },
        { "renamed over another, the other removed after",
            { ThumbnailStep::Copy(existing, at("p.jpg")), MakeImage(at("q.jpg"), red),
                ThumbnailStep::Rename(at("p.jpg"), at("q.jpg")), ThumbnailStep::Remove(at("p.jpg")) },
            { { at("p.jpg"), {} }, { at("q.jpg"), ThumbnailOf(blue) } }, 1 },
    };
    // All cases share one folder and one pre-made blue thumbnail, so each case first clears the
    // outputs of the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leftovers would turn a "no such file" expectation into a false failure.
        for (const char* name :
            { "a.jpg", "w.jpg", "x.jpg", "y.jpg", "z.jpg", "p.jpg", "q.jpg", "m.jpg", "c.jpg" })
            QFile::remove(at(name));
        // r.jpg is written again before each case so removal steps always have a file. Its marker
        // content shows when a Make step took it instead of decoding.
        temp.WriteFile(QStringLiteral("r.jpg"), "taken");
        // A fresh cache per case, so MadeCount counts only this case's decodes.
        CThumbnailCache cache;
        RunThumbnailSteps(c.steps, cache);
        for (const auto& [path, bytes] : c.files) {
            // An entry with empty bytes means the file must be absent; any other entry means the
            // file must exist with exactly those bytes.
            EXPECT_EQ(QFileInfo::exists(path), !bytes.isEmpty()) << path.toStdString();
            EXPECT_EQ(Read(path), bytes) << path.toStdString();
        }
        EXPECT_EQ(cache.MadeCount(), c.made);
        // Make-from-existing and Copy read the source without changing or moving it.
        EXPECT_EQ(Read(existing), ThumbnailOf(blue)) << "the source stays";
    }
}

TEST(ThumbnailSteps, MediaThatDoNotFitLeaveOrRemoveTheThumbnailByTheStepsRule)
{
    CTempFolder temp;
    const QString red = SavePicture(temp, QStringLiteral("red.png"), Qt::red);
    // A picture named as a sound, a file that holds no picture, a FIFO (never opened), nothing.
    QFile::copy(red, temp.FilePath(QStringLiteral("sound.wav")));
    const QString broken = temp.WriteFile(QStringLiteral("broken.png"), "no picture");
    const QString fifo = temp.FilePath(QStringLiteral("pipe.png"));
    // The FIFO is only named by the steps. A read from it would block with no writer, so the
    // expectations show the run passes it over without opening it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        const char* name;
        QString media;
        Unfit unfit;
        bool kept; // the thumbnail there before is still there
        bool made; // it now shows the media
    };
    // Traced rows: sound.wav holds a PNG. Keep leaves "old", Remove deletes the thumbnail, and Try
    // decodes it anyway and writes the red thumbnail. broken.png under Remove still keeps "old",
    // so a file that fails to decode does not remove. A missing file or FIFO under Try keeps
    // "old".
    const Case cases[] = {
        { "a missing file, kept", temp.FilePath(QStringLiteral("none.png")), Unfit::Keep, true, false },
        { "a missing file, removed", temp.FilePath(QStringLiteral("none.png")), Unfit::Remove, false, false },
        { "a missing file, tried", temp.FilePath(QStringLiteral("none.png")), Unfit::Try, true, false },
        { "a FIFO, removed", fifo, Unfit::Remove, false, false },
        { "a FIFO, tried", fifo, Unfit::Try, true, false },
        { "another kind by its name, kept", temp.FilePath(QStringLiteral("sound.wav")), Unfit::Keep, true,
            false },
        { "another kind by its name, removed", temp.FilePath(QStringLiteral("sound.wav")), Unfit::Remove,
            false, false },
        { "another kind by its name, tried", temp.FilePath(QStringLiteral("sound.wav")), Unfit::Try, true,
            true },
        { "no picture in it", broken, Unfit::Remove, true, false },
        { "the picture", red, Unfit::Remove, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a thumbnail holding "old", so kept-but-not-made and made can be
        // told apart.
        const QString thumbnail = temp.WriteFile(QStringLiteral("thumbnail_0.jpg"), "old");
        CThumbnailCache cache;
        RunThumbnailSteps({ MakeImage(thumbnail, c.media, c.unfit) }, cache);
        // kept false means the step deleted the thumbnail; made only matters when it is still
        // there.
        EXPECT_EQ(QFileInfo::exists(thumbnail), c.kept);
        if (c.kept) {
            EXPECT_EQ(Read(thumbnail), c.made ? ThumbnailOf(red) : QByteArray("old"));
        }
    }
}

// What a run finds out about a media file once serves its other steps, but only those of the same
// rule: each step still follows its own.
TEST(ThumbnailSteps, StepsOfOneRunShowingOneFileByDifferentRulesEachFollowTheirOwn)
{
    CTempFolder temp;
    const QString red = SavePicture(temp, QStringLiteral("red.png"), Qt::red);
    const QString sound = temp.FilePath(QStringLiteral("sound.wav"));
    // The same copy of the red picture under a sound's name is shown by five steps with three
    // different rules.
    ASSERT_TRUE(QFile::copy(red, sound)); // a picture named as a sound
    struct Expected {
        ThumbnailStep step;
        bool kept;
        bool made;
    };
    const auto at = [&](int index) { return temp.FilePath(QStringLiteral("thumbnail_%1.jpg").arg(index)); };
    // In step order, Keep, Try and Remove on sound.wav precede another Keep and Try. Step 3 still
    // keeps "old" and step 5 still makes the red thumbnail, so no step inherits the outcome
    // decided for another rule. Step 4 names the real picture.
    const std::vector<Expected> expected = {
        { MakeImage(at(0), sound, Unfit::Keep), true, false },
        { MakeImage(at(1), sound, Unfit::Try), true, true },
        { MakeImage(at(2), sound, Unfit::Remove), false, false },
        { MakeImage(at(3), sound, Unfit::Keep), true, false },
        { MakeImage(at(4), red, Unfit::Remove), true, true },
        { MakeImage(at(5), sound, Unfit::Try), true, true },
    };
    std::vector<ThumbnailStep> steps;
    for (const Expected& each : expected) {
        // WriteFile takes a name relative to the temp folder, so only the file name of each step's
        // path is passed.
        temp.WriteFile(QFileInfo(each.step.path).fileName(), "old");
        steps.push_back(each.step);
    }
    CThumbnailCache cache;
    RunThumbnailSteps(steps, cache);
    for (const Expected& each : expected) {
        SCOPED_TRACE(each.step.path.toStdString());
        EXPECT_EQ(QFileInfo::exists(each.step.path), each.kept);
        if (each.kept) {
            EXPECT_EQ(Read(each.step.path), each.made ? ThumbnailOf(red) : QByteArray("old"));
        }
    }
}

TEST(ThumbnailSteps, ManyRemovalsRemoveEveryFileAndKeepTheirPlaceAmongTheOtherSteps)
{
    CTempFolder temp;
    const QString red = SavePicture(temp, QStringLiteral("red.png"), Qt::red);
    std::vector<ThumbnailStep> steps;
    // Each removed file exists first with "old", so a removal that did not happen shows up as a
    // file that still exists.
    for (int file = 0; file < 200; ++file)
        steps.push_back(ThumbnailStep::Remove(temp.WriteFile(QStringLiteral("t_%1.jpg").arg(file), "old")));
    // Made again after its removal, and removed after it was made.
    steps.push_back(MakeImage(temp.FilePath(QStringLiteral("t_7.jpg")), red));
    // u.jpg is made and then removed, the reverse order, so it must be gone.
    steps.push_back(MakeImage(temp.FilePath(QStringLiteral("u.jpg")), red));
    steps.push_back(ThumbnailStep::Remove(temp.FilePath(QStringLiteral("u.jpg"))));
    CThumbnailCache cache;
    RunThumbnailSteps(steps, cache);
    for (int file = 0; file < 200; ++file) {
        // Of the 200, only number 7 survives.
        EXPECT_EQ(QFileInfo::exists(temp.FilePath(QStringLiteral("t_%1.jpg").arg(file))), file == 7) << file;
    }
    EXPECT_EQ(Read(temp.FilePath(QStringLiteral("t_7.jpg"))), ThumbnailOf(red));
    EXPECT_FALSE(QFileInfo::exists(temp.FilePath(QStringLiteral("u.jpg"))));
}

// Runs of renames: files in several folders land where their steps say, and a run whose names
// follow one another ends as the steps in their order leave it.
TEST(ThumbnailSteps, ManyRenamesEndAsTheStepsInTheirOrderLeaveThem)
{
    struct Case {
        const char* name;
        int folders;
        // The steps over files "t_<n>.jpg" of each folder, each holding "<folder>:<n>" at first.
        std::vector<std::pair<int, int>> renames;
        // What each file holds afterwards, by its number: the number of the file it came from;
        // files not named here are gone.
        std::map<int, int> after;
    };
    // Three rename patterns are run over the same checking code below.
    std::vector<Case> cases;
    {
        // Traced: n goes to 100+n for n from 0 to 39. The two name ranges do not overlap, so each
        // file simply moves and the old names end up empty.
        Case apart { "ApartInSeveralFolders", 8, {}, {} };
        for (int n = 0; n < 40; ++n) {
            apart.renames.emplace_back(n, 100 + n);
            apart.after[100 + n] = n;
        }
        cases.push_back(apart);
        // Renames run from 39 down to 0: 39 goes to 40 first, and 38 then goes to 39, the name
        // just left free. Afterwards each n+1 holds what n held, and t_0 is gone.
        Case shifted { "EachIntoTheNamesTheNextLeft", 3, {}, {} };
        for (int n = 39; n >= 0; --n) {
            shifted.renames.emplace_back(n, n + 1);
            shifted.after[n + 1] = n;
        }
        cases.push_back(shifted);
        // The first file's picture goes along the row, each rename replacing the next file.
        Case along { "EachOntoTheNextStillThere", 3, {}, { { 40, 0 } } };
        for (int n = 0; n < 40; ++n)
            along.renames.emplace_back(n, n + 1);
        cases.push_back(along);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder temp;
        // Every number on either side of a rename is checked afterwards, whether it is expected to
        // hold a file or to be gone.
        std::set<int> numbers;
        for (const auto& [from, to] : c.renames)
            numbers.insert({ from, to });
        const auto file = [&](int folder, int n) {
            return temp.FilePath(QStringLiteral("f%1/t_%2.jpg").arg(folder).arg(n));
        };
        std::vector<ThumbnailStep> steps;
        for (int folder = 0; folder < c.folders; ++folder) {
            QDir().mkpath(temp.FilePath(QStringLiteral("f%1").arg(folder)));
            for (const auto& [from, to] : c.renames) {
                // Only names that start a rename get a file, and each only once. In the shift case
                // t_40 is not created, because 40 is never a source.
                if (!QFileInfo::exists(file(folder, from)))
                    temp.WriteFile(QStringLiteral("f%1/t_%2.jpg").arg(folder).arg(from),
                        QStringLiteral("%1:%2").arg(folder).arg(from).toUtf8());
            }
        }
        // Steps are grouped folder by folder, each folder's renames in the case's order.
        for (int folder = 0; folder < c.folders; ++folder)
            for (const auto& [from, to] : c.renames)
                steps.push_back(ThumbnailStep::Rename(file(folder, from), file(folder, to)));
        CThumbnailCache cache;
        RunThumbnailSteps(steps, cache);
        for (int folder = 0; folder < c.folders; ++folder) {
            for (const int n : numbers) {
                const auto expected = c.after.find(n);
                // Numbers not listed in after, such as t_0 in the first two cases, must no longer
                // exist.
                if (expected == c.after.end()) {
                    EXPECT_FALSE(QFileInfo::exists(file(folder, n))) << folder << "/" << n;
                } else {
                    EXPECT_EQ(Read(file(folder, n)),
                        QStringLiteral("%1:%2").arg(folder).arg(expected->second).toUtf8())
                        << folder << "/" << n;
                }
            }
        }
    }
    // From folder to folder, each rename replacing the file the next one takes: the first
    // folder's file goes all the way.
    CTempFolder temp;
    std::vector<ThumbnailStep> steps;
    constexpr int kFolders = 12;
    // Folders f0 to f12 each hold a t.jpg with the folder's number. Eleven renames, one from each
    // folder to the next, carry f0's "0" all the way to f12. Each rename replaces the file there,
    // and all the folders before f12 are left empty.
    for (int folder = 0; folder <= kFolders; ++folder) {
        QDir().mkpath(temp.FilePath(QStringLiteral("f%1").arg(folder)));
        temp.WriteFile(QStringLiteral("f%1/t.jpg").arg(folder), QByteArray::number(folder));
        if (folder < kFolders)
            steps.push_back(ThumbnailStep::Rename(temp.FilePath(QStringLiteral("f%1/t.jpg").arg(folder)),
                temp.FilePath(QStringLiteral("f%1/t.jpg").arg(folder + 1))));
    }
    CThumbnailCache cache;
    RunThumbnailSteps(steps, cache);
    for (int folder = 0; folder < kFolders; ++folder)
        EXPECT_FALSE(QFileInfo::exists(temp.FilePath(QStringLiteral("f%1/t.jpg").arg(folder)))) << folder;
    EXPECT_EQ(Read(temp.FilePath(QStringLiteral("f%1/t.jpg").arg(kFolders))), "0");
}

TEST(ThumbnailQueue, RunsTheActionsOneAfterAnotherInTheirOrder)
{
    CTempFolder temp;
    const QString red = SavePicture(temp, QStringLiteral("red.png"), Qt::red);
    const auto at = [&](const char* name) { return temp.FilePath(QString::fromLatin1(name)); };
    CThumbnailQueue queue;
    // Each action takes the files of the one before.
    std::vector<ThumbnailStep> paste;
    // The first action makes 300 thumbnails. The renames and copies submitted after it name files
    // only that action makes, so they succeed only if actions run in the order they were
    // submitted.
    for (int item = 0; item < 300; ++item)
        paste.push_back(MakeImage(temp.FilePath(QStringLiteral("p_%1.jpg").arg(item)), red));
    queue.Submit(std::move(paste));
    queue.Submit({ ThumbnailStep::Rename(temp.FilePath(QStringLiteral("p_299.jpg")), at("moved.jpg")) });
    queue.Submit(
        { ThumbnailStep::Copy(at("moved.jpg"), at("copy.jpg")), ThumbnailStep::Remove(at("p_0.jpg")) });
    // An empty action is accepted and passes through the queue without disturbing the others.
    queue.Submit({});
    // Wait returns once everything submitted has run, after which the queue reports idle.
    queue.Wait();
    EXPECT_TRUE(queue.IsIdle());
    EXPECT_EQ(Read(at("moved.jpg")), ThumbnailOf(red));
    EXPECT_EQ(Read(at("copy.jpg")), ThumbnailOf(red));
    EXPECT_FALSE(QFileInfo::exists(temp.FilePath(QStringLiteral("p_299.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(at("p_0.jpg")));
    // An item from the middle of the first action that no later action touches keeps its
    // thumbnail.
    EXPECT_EQ(Read(temp.FilePath(QStringLiteral("p_150.jpg"))), ThumbnailOf(red));
}

TEST(ThumbnailQueue, WhatWasHandedOverIsWrittenBeforeItEnds)
{
    CTempFolder temp;
    const QString red = SavePicture(temp, QStringLiteral("red.png"), Qt::red);
    {
        // The queue is destroyed at the end of this block without a Wait. The check after it shows
        // destruction finishes the work already submitted.
        CThumbnailQueue queue;
        queue.Submit({ MakeImage(temp.FilePath(QStringLiteral("last.jpg")), red) });
    }
    EXPECT_EQ(Read(temp.FilePath(QStringLiteral("last.jpg"))), ThumbnailOf(red));
}

TEST(ThumbnailSteps, PhotosOfAnyCameraMakeTheirThumbnails)
{
    // The thumbnails of pasted items (the steps) and of a picture chosen in the item panel (the
    // writer), from photos of 48 to 200 megapixels and 30000 pixels on a side.
    CTempFolder temp;
    std::vector<ThumbnailStep> steps;
    // Each large photo gets two thumbnails: one through a Make step run in a batch, and one
    // through the writer's direct file call, which returns 1 on success.
    for (const large_pictures::Photo& photo : large_pictures::kCameraPhotos) {
        const QString path = large_pictures::WritePhoto(temp.Path(), photo);
        ASSERT_FALSE(path.isEmpty()) << photo.name;
        steps.push_back(MakeImage(path + QStringLiteral(".step.jpg"), path));
        ASSERT_EQ(ThumbnailWriter().WriteFile(path, path + QStringLiteral(".chosen.jpg")), 1) << photo.name;
    }
    CThumbnailCache cache;
    RunThumbnailSteps(steps, cache);
    for (const large_pictures::Photo& photo : large_pictures::kCameraPhotos) {
        for (const char* made : { ".step.jpg", ".chosen.jpg" }) {
            SCOPED_TRACE(std::string(photo.name) + made);
            // The photo is read back under the temp folder plus its name, so this relies on
            // WritePhoto having written it there.
            const QImage thumbnail(
                temp.FilePath(QString::fromLatin1(photo.name) + QString::fromLatin1(made)));
            // Both paths give the fixed 48x27 size whatever the photo's dimensions. ShowsQuadrants
            // checks that the picture's layout survived the scaling.
            EXPECT_EQ(thumbnail.size(), QSize(48, 27));
            EXPECT_TRUE(large_pictures::ShowsQuadrants(thumbnail));
        }
    }
}

} // namespace
