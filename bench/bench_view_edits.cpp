// The view's item edits at scale: 1,000 and 10,000 picture items (each showing one of a few real
// PNG files, with a few movie items among them) across 16 faces pasted, moved by a drag,
// deleted, packed forward, aligned and split, and each undone, through the timeline of a real,
// shown view on a project folder in a temporary directory. A stand-in viewer takes every request
// at once.
//
// Each action runs from the window thread's event loop, as a user's does, and counts as done when
// its files are written and its thumbnails have landed. Two figures per action: its time (the
// benchmark's time), and "longest_ms", the longest the window thread went without a turn of an
// event loop meanwhile, the worst over the iterations. A thread of the benchmark asks for a turn
// every millisecond with a queued call (real-time where the system grants it, so that its requests
// come on time on a loaded machine), which any loop of the window thread takes, the loop that
// paints under the wait window while an action's files are written off the window thread among
// them (it takes no timer), as a window system's paint requests reach it.
//
// Two more cases put all their items on one face: a paste of 5,000 picture items onto it, and a
// pack forward of 5,000 selected items of it, each with its Undo.
//
// The largest face the editor makes has a case of its own: as many picture items as a face file
// may hold (the size a load reads, some 125,000 items) pasted onto one face, the same items pasted
// onto a face that holds one item already (refused from their size, before anything changes),
// every item of the face deleted and that undone, and the first paste undone; each with the
// window thread's longest stretch. Its goals: the window thread never busy for more than 100 ms
// at a stretch, the refusal within 2 s.
//
// The closing note sets each action's figures at 10,000 items beside those at 1,000 against the
// goals: done in under 2 s at 10,000 items and within 12 times the 1,000-item time, the window
// thread never busy for more than 100 ms at a stretch; the one-face cases against the first and
// the last. A case that could not run, or that ran without its figures, is a failure too: the
// note names it, and the program exits non-zero when any case failed or any goal was missed.

#include "core/main_frame.h"
#include "core/pm_param_block.h"
#include "core/xml_data.h"
#include "platform/heap_reuse.h"
#include "platform/shared_flag.h"
#include "project/item_list_xml.h"
#include "project/project_folder_store.h"
#include "project/quicktime_media.h"
#include "project/record_conversion.h"
#include "tests/fixtures/scripted_dialog_service.h"
#include "tests/fixtures/window_stretch.h"
#include "timeline/time_line.h"
#include "timeline/timeline_messages.h"
#include "view/folder_tree.h"
#include "view/kaleidra_doc.h"
#include "view/kaleidra_view.h"
#include "view/view_commands.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>

namespace {

// How the clipboard's items lie: over how many faces, and their times on each.
struct Layout {
    int faces = 16;
    int32_t spacing = 200; // between the starts of neighbouring items on a face
    int32_t playTime = 100;
    int32_t longPlayTime = 150; // the first item's, for the alignment of play times
    int32_t moveBy = 100; // into the gap behind each item
    int32_t firstStart = 0; // of the clipboard's items
    bool movies = true; // the first items show a movie
    int extraFaces = 0; // faces of the project beyond those the clipboard's items lie on

    auto operator<=>(const Layout&) const = default;
};
constexpr Layout kSpreadOut {};
// 5,000 items on one face fit an hour's project (the longest there is) this close together.
constexpr Layout kOneFace { 1, 70, 30, 40, 30 };
// As many as a face file holds: every start of six digits, so that every entry has one size.
constexpr Layout kLargestFace { 1, 2, 1, 1, 1, 100000, false, 1 };
constexpr int kMostItems = -1; // the count of a show of as many items as a face file holds
constexpr int kPictures = 4; // distinct picture files the items share
constexpr int kMovieItems = 4; // the first items of the clipboard show a movie

// The start-up choice is cancelled; nothing else is asked for.
class CNoHandlers final : public CViewCommandHandlers {
public:
    int RunStartupDialog(const QStringList&, QString&) override { return 0; }
    bool NewProject() override { return false; }
    bool OpenProject(const QString*) override { return false; }
    bool OpenProjectFile(const QString&) override { return false; }
    bool SaveProject() override { return false; }
    void Undo() override { }
    void Redo() override { }
    void RecordFaceCorners(const FaceCornerRecord&) override { }
};

// Takes every command, data notice, query and project flag as soon as it is raised.
class CStandInViewer {
public:
    explicit CStandInViewer(PmParamBlock& block)
        : m_thread([&block](std::stop_token stop) {
            while (!stop.stop_requested()) {
                for (int32_t* flag :
                    { &block.commandFlag, &block.dataFlag, &block.queryFlag, &block.projectFlag })
                    if (platform::LoadSharedFlag(*flag) != 0)
                        platform::StoreSharedFlag(*flag, 0);
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        })
    {
    }

private:
    std::jthread m_thread;
};

// What one action cost: its time until its files and thumbnails were written, and the longest
// stretch the window thread was busy meanwhile.
struct Timing {
    double seconds = 0;
    double longestStretchMs = 0;
};

// A shown view with a project of the layout's faces in a temporary folder, the viewer running,
// and a clipboard of picture and movie items.
class CShow {
public:
    // `items` may be kMostItems: as many as a face file holds.
    CShow(int items, const Layout& layout)
        : m_layout(layout)
    {
        const QByteArray root = m_temp.path().toUtf8();
        qputenv("KALEIDRA_COMMON_APPDATA", root + "/common");
        qputenv("KALEIDRA_DOCUMENTS_DIR", root + "/docs");
        qputenv("KALEIDRA_REGISTRY_HKCU", root + "/hkcu.ini");
        qputenv(
            "KALEIDRA_INSTANCE_SUFFIX", "_bench_" + QByteArray::number(QCoreApplication::applicationPid()));
        qputenv("KALEIDRA_PROGRAM_DIR", KALEIDRA_BIN_DIR);
        const QString work = m_temp.filePath(QStringLiteral("work"));
        QDir().mkpath(work);
        QDir().mkpath(m_temp.filePath(QStringLiteral("common/Oxtrel/Kaleidra/SETTING")));
        QFile settings(m_temp.filePath(QStringLiteral("common/Oxtrel/Kaleidra/SETTING/Kaleidra.ini")));
        if (!settings.open(QIODevice::WriteOnly)
            || settings.write(
                   QStringLiteral("[SYSTEM]\nWorkFolder=%1\nImageDefaultTime=500\n[VIEWER]\nViewerMode=1\n")
                       .arg(work)
                       .toUtf8())
                < 0)
            return;
        settings.close();
        const std::vector<QString> pictures = MakePictures();
        const QString movie = MakeMovie();
        if (pictures.empty() || movie.isEmpty())
            return;

        m_document = std::make_unique<CKaleidraDoc>();
        m_frame = std::make_unique<CMainFrame>(nullptr);
        m_view = new CKaleidraView(*m_frame, *m_document);
        m_frame->SetActiveView(m_view);
        m_view->SetCommandHandlers(&m_handlers);
        if (!m_view->OnInitialUpdate())
            return;
        QCoreApplication::processEvents();
        m_viewer = std::make_unique<CStandInViewer>(*m_view->Channel()->Block());
        m_view->Viewer().SetProgram(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"), QStringLiteral("exec sleep 3600 >/dev/null 2>&1") });
        if (!m_view->StartViewer())
            return;
        m_view->EnableControls(true);
        // Shown, so that the timeline paints and draws the thumbnails as they land.
        m_frame->resize(1850, 900);
        m_frame->show();
        m_view->resize(1600, 860);
        m_view->RecalcLayout();
        // The window's first paint (its fonts, its backing store) belongs to its show, not to
        // the first action timed: the window is exposed and painted before anything is timed.
        if (!m_frame->windowHandle() || !QTest::qWaitForWindowExposed(m_frame->windowHandle(), 60000))
            return;
        QCoreApplication::processEvents();

        if (items == kMostItems)
            items = MostItems(pictures);
        if (items <= 0)
            return;
        m_items = items;
        const QString xml = work + QStringLiteral("/Show/Show.xml");
        CProjectFolderStore creator;
        const int32_t length = layout.firstStart + int32_t(items / layout.faces + 2) * layout.spacing;
        if (!MakeFolderPath(work + QStringLiteral("/Show/Channel_1"))
            || !creator.CreateProject(xml, work, length) || !m_view->LoadProject(xml, work))
            return;
        m_document->ProjectOpen = 1;
        m_document->SetProjectFilePath(xml);
        CTimeLine& timeLine = TimeLine();
        timeLine.SetProjectOpen(true);
        for (int face = 0; face < layout.faces + layout.extraFaces; ++face)
            timeLine.AddFace();
        // The playhead out of the way of the drag's snapping.
        timeLine.SetPlayPosition(length);

        // The clipboard: `items` items spread over the faces, none of them in the timeline yet.
        for (int index = 0; index < items; ++index) {
            tagTL_FACE_ITEM_DATA item = PictureItem(index, pictures);
            item.PlayTime = index == 0 ? layout.longPlayTime : layout.playTime;
            if (layout.movies && index < kMovieItems) {
                item.Mode = tagTL_FACE_ITEM_DATA::MODE_MOVIE;
                item.FilePath = movie;
                item.OutTime = 200;
                item.ThumbnailTime = index * 50;
            }
            timeLine.AddToSelection(item);
        }
        m_ready = timeLine.CopySelectedItems() == items && (!layout.movies || MediaSupportLoaded());
        timeLine.ClearSelection();
        m_length = length;
        // The repaints the setup asked for land before the first action too.
        QCoreApplication::processEvents();
    }
    ~CShow()
    {
        if (m_view) {
            m_view->FinishThumbnails();
            m_view->CloseViewer();
        }
        m_viewer.reset();
        m_frame.reset();
        m_document.reset();
    }
    bool IsReady() const { return m_ready; }
    int Faces() const { return m_layout.faces; }
    // The items of the clipboard.
    int Items() const { return m_items; }
    CTimeLine& TimeLine() { return *m_view->TimeLine(); }
    CKaleidraView& View() { return *m_view; }

    void Paste(int32_t faceNo = 1) { TimeLine().PasteItems(faceNo, m_layout.firstStart); }
    void SelectAll()
    {
        TimeLine().ClearSelection();
        TimeLine().SelectItemsInRange(1, 0, 0, TimeLine().ProjectLength());
    }
    // Grabs the first item of face 1 and releases it the layout's move later on the same face, as
    // a drag's release there does.
    bool Move()
    {
        return TimeLine().CommitItemDrag(TimeLine().PlanItemDragTo(
                   timeline::TL_MOUSE_ITEM_MOVE, 1, m_layout.moveBy, TlItemRef { 1, 0 }))
            == 1;
    }
    void Delete() { TimeLine().DeleteSelectedItems(); }
    void PackForward() { TimeLine().PackItemsForward(); }
    void AlignLongest() { TimeLine().AlignDuration(3); }
    // The playhead inside the first item of each face.
    void Split()
    {
        TimeLine().SetPlayPosition(m_layout.playTime / 2);
        TimeLine().SplitItemAtPlayPosition();
        TimeLine().SetPlayPosition(m_length);
    }
    void Undo() { m_view->Undo(); }
    size_t ItemCount()
    {
        size_t count = 0;
        for (const tagTL_FACE_DATA& face : TimeLine().Faces())
            count += face.Items.size();
        return count;
    }
    // Runs the action from the event loop and turns the loop until its thumbnails have landed.
    Timing Run(const std::function<void()>& action)
    {
        const WindowStretch stretch
            = MeasureWindowStretch(action, [this] { return !m_view->IsMakingThumbnails(); });
        return { stretch.seconds, stretch.longestMs };
    }

private:
    // In the editor the items a user copies were in the timeline first, and the media support began
    // loading ahead (on a thread of its own) when movie items came into it, with the project's open
    // or a drop: by the first paste it has long been loaded. Here the copy is the first the view
    // sees of the movie items, so the load it began is let finish before the first action, as the
    // editor's would have. False when it has not ended within a minute.
    static bool MediaSupportLoaded()
    {
        QElapsedTimer waited;
        waited.start();
        while (!CQuickTimeMedia::SupportLoadedOn()) {
            if (waited.hasExpired(60000))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // A picture item of the clipboard as the layout places it, one of the pictures shown in turn.
    tagTL_FACE_ITEM_DATA PictureItem(int index, const std::vector<QString>& pictures) const
    {
        tagTL_FACE_ITEM_DATA item;
        item.Channel = 1;
        item.FaceNo = 1 + index % m_layout.faces;
        item.Start = m_layout.firstStart + (index / m_layout.faces) * m_layout.spacing;
        item.PlayTime = m_layout.playTime;
        item.Mode = tagTL_FACE_ITEM_DATA::MODE_IMAGE;
        item.FilePath = pictures[size_t(index % kPictures)];
        return item;
    }
    // How many of the layout's picture items a face file holds within the size a load reads: a
    // face of one entry and one of two give the size of every further entry. 0 when it could not
    // be measured.
    int MostItems(const std::vector<QString>& pictures)
    {
        const QString path = m_temp.filePath(QStringLiteral("measure/Face_1.xml"));
        QDir().mkpath(m_temp.filePath(QStringLiteral("measure")));
        QFile face(path);
        if (!face.open(QIODevice::WriteOnly)
            || face.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Face />\n") < 0)
            return 0;
        face.close();
        CItemListXml list;
        std::vector<ItemXmlRecord> entries;
        qint64 sizes[2] = {};
        for (int index = 0; index < 2; ++index) {
            ItemXmlRecord entry;
            if (!list.LoadItemXml(path) || !ToItemXmlRecord(PictureItem(index, pictures), entry))
                return 0;
            entries.push_back(entry);
            if (!list.SetItems(entries))
                return 0;
            sizes[index] = QFileInfo(path).size();
        }
        const qint64 perEntry = sizes[1] - sizes[0];
        return perEntry > 0 ? int((CXmlData::kMaxFileBytes - (sizes[0] - perEntry)) / perEntry) : 0;
    }
    // Small pictures of different colours, as PNG files.
    std::vector<QString> MakePictures()
    {
        std::vector<QString> paths;
        QDir().mkpath(m_temp.filePath(QStringLiteral("media")));
        for (int picture = 0; picture < kPictures; ++picture) {
            QImage image(640, 360, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(picture * 360 / kPictures, 200, 220));
            const QString path = m_temp.filePath(QStringLiteral("media/picture_%1.png").arg(picture));
            if (!image.save(path))
                return {};
            paths.push_back(path);
        }
        return paths;
    }
    // A 2 s movie.
    QString MakeMovie()
    {
        const QString path = m_temp.filePath(QStringLiteral("media/clip.mp4"));
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ffmpeg.start(QStringLiteral(KALEIDRA_FFMPEG_PATH),
            { QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("testsrc2=s=640x360:r=25:d=2"), QStringLiteral("-c:v"),
                QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path });
        if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
            return {};
        return path;
    }
    Layout m_layout;
    QTemporaryDir m_temp;
    CNoHandlers m_handlers;
    std::unique_ptr<CKaleidraDoc> m_document;
    std::unique_ptr<CMainFrame> m_frame;
    CKaleidraView* m_view = nullptr;
    std::unique_ptr<CStandInViewer> m_viewer;
    int32_t m_length = 0;
    int m_items = 0;
    bool m_ready = false;
};

std::map<std::pair<int, Layout>, std::unique_ptr<CShow>> g_shows;

CShow& ShowOf(int items, const Layout& layout)
{
    std::unique_ptr<CShow>& show = g_shows[{ items, layout }];
    if (!show)
        show = std::make_unique<CShow>(items, layout);
    return *show;
}

enum class Action { Paste, Move, Delete, PackForward, Align, Split };
enum class Faces { SpreadOut, One };
enum class Timed { Action, Undo };

// Every case of the program, by its name, and why those that failed failed: a case that could
// not run is no figure to pass over.
std::map<std::string, std::string> g_failures;

void Fail(benchmark::State& state, const QString& name, const std::string& why)
{
    g_failures[name.toStdString() + "/" + std::to_string(state.range(0))] = why;
    state.SkipWithError(why.c_str());
}

// What the closing note sets side by side: per action (and its undo), per item count, the mean
// time and the longest stretch of the window thread.
struct Figures {
    double meanMs = 0;
    double longestMs = 0;
};
std::map<std::tuple<Action, Timed, Faces>, std::map<size_t, Figures>> g_figures;
// The largest face's figures: each step's time and longest stretch of the window thread.
std::map<std::string, Figures> g_largest;

QString ActionName(Action action, Timed timed, Faces faces)
{
    static const char* const kNames[]
        = { "Paste", "MoveAll", "DeleteAll", "PackForward", "AlignLongest", "Split" };
    QString name = QString::fromLatin1(kNames[int(action)]);
    if (faces == Faces::One)
        name += QStringLiteral("OneFace");
    return timed == Timed::Undo ? QStringLiteral("Undo") + name : name;
}

// One iteration builds the state before the action and times the action or its Undo. Each of
// these operations holds more than the undo list's 100 records, so an operation drops the one
// before it: what the iteration made is deleted again afterwards.
void RunAction(benchmark::State& state, Action action, Timed timed, Faces faces)
{
    const QString name = ActionName(action, timed, faces);
    const auto items = size_t(state.range(0));
    CShow& show = ShowOf(int(items), faces == Faces::One ? kOneFace : kSpreadOut);
    if (!show.IsReady()) {
        Fail(state, name, "the view or the project could not be set up");
        return;
    }
    double longest = 0;
    double total = 0;
    int iterations = 0;
    for (auto _ : state) {
        if (action != Action::Paste) {
            show.Run([&] { show.Paste(); });
            show.SelectAll();
        }
        // Packing closes the gap a move opened before each face's first item.
        if (action == Action::PackForward) {
            show.Run([&] { show.Move(); });
            show.SelectAll();
        }
        const size_t before = show.ItemCount();
        bool done = true;
        const Timing acted = show.Run([&] {
            switch (action) {
            case Action::Paste:
                show.Paste();
                break;
            case Action::Move:
            case Action::PackForward:
                done = action == Action::Move ? show.Move() : (show.PackForward(), true);
                break;
            case Action::Delete:
                show.Delete();
                break;
            case Action::Align:
                show.AlignLongest();
                break;
            case Action::Split:
                show.Split();
                break;
            }
        });
        const size_t after = show.ItemCount();
        const Timing undone = show.Run([&] { show.Undo(); });
        const size_t restored = show.ItemCount();
        const Timing& measured = timed == Timed::Action ? acted : undone;
        state.SetIterationTime(measured.seconds);
        longest = std::max(longest, measured.longestStretchMs);
        total += measured.seconds;
        ++iterations;
        show.SelectAll();
        show.Run([&] { show.Delete(); });
        size_t expected = items;
        if (action == Action::Delete)
            expected = 0;
        else if (action == Action::Split)
            expected = before + size_t(show.Faces());
        if (!done || after != expected || restored != before || show.ItemCount() != 0) {
            Fail(state, name, "the action or its undo did not take every item");
            return;
        }
    }
    state.counters["items"] = double(items);
    state.counters["longest_ms"] = longest;
    if (iterations > 0)
        g_figures[{ action, timed, faces }][items] = { total * 1000 / iterations, longest };
    else
        Fail(state, name, "no iteration ran");
}

// Each action's figures at 10,000 items beside those at 1,000, against the goals, and the one-face
// cases against theirs; then every case that failed. True when every case ran and met its goals.
bool PrintLargestFaceNote();

bool PrintClosingNote()
{
    constexpr double kMaxMs = 2000;
    constexpr double kMaxRatio = 12;
    constexpr double kMaxStretchMs = 100;
    std::printf("\n%-18s %22s %22s %7s  %s\n", "action", "1,000 items (longest)", "10,000 items (longest)",
        "ratio", "goals");
    bool allMet = true;
    for (const auto& [key, sizes] : g_figures) {
        const auto [action, timed, faces] = key;
        const QString name = ActionName(action, timed, faces);
        QStringList missed;
        if (faces == Faces::One) {
            for (const auto& [items, figures] : sizes) {
                if (figures.meanMs >= kMaxMs)
                    missed << QStringLiteral("over 2 s");
                if (figures.longestMs > kMaxStretchMs)
                    missed << QStringLiteral("window thread busy over 100 ms");
                std::printf("%-18s %9zu items on one face: %8.1f ms (%6.1f)  %s\n",
                    name.toLatin1().constData(), items, figures.meanMs, figures.longestMs,
                    missed.isEmpty() ? "met" : missed.join(QStringLiteral(", ")).toLatin1().constData());
            }
            allMet = allMet && missed.isEmpty();
            continue;
        }
        const auto small = sizes.find(1000);
        const auto large = sizes.find(10000);
        if (small == sizes.end() || large == sizes.end()) {
            std::printf("%-18s %s\n", name.toLatin1().constData(), "missing the figures of one size");
            allMet = false;
            continue;
        }
        const Figures& a = small->second;
        const Figures& b = large->second;
        const double ratio = a.meanMs > 0 ? b.meanMs / a.meanMs : 0;
        if (b.meanMs >= kMaxMs)
            missed << QStringLiteral("over 2 s");
        if (ratio > kMaxRatio)
            missed << QStringLiteral("over 12x");
        if (std::max(a.longestMs, b.longestMs) > kMaxStretchMs)
            missed << QStringLiteral("window thread busy over 100 ms");
        allMet = allMet && missed.isEmpty();
        std::printf("%-18s %10.1f ms (%6.1f) %11.1f ms (%6.1f) %6.1fx  %s\n", name.toLatin1().constData(),
            a.meanMs, a.longestMs, b.meanMs, b.longestMs, ratio,
            missed.isEmpty() ? "met" : missed.join(QStringLiteral(", ")).toLatin1().constData());
    }
    allMet = PrintLargestFaceNote() && allMet;
    for (const auto& [name, why] : g_failures)
        std::printf("FAILED %s: %s\n", name.c_str(), why.c_str());
    const bool ran = !g_figures.empty() || !g_largest.empty();
    if (!ran && g_failures.empty())
        std::printf("no case ran\n");
    const bool passed = allMet && g_failures.empty() && ran;
    std::printf(
        "%s\n", passed ? "every case ran and every goal met" : "FAILED: a case failed or a goal was missed");
    return passed;
}

// Pastes as many picture items as a face file holds onto face 1 (face 2 holding one item), then
// the same items onto face 2, which is refused from their size with the read limit named and face
// 2 left as it was; deletes every item of face 1 and undoes that, then undoes the first paste.
void LargestFace(benchmark::State& state)
{
    const auto fail = [&state](const std::string& why) {
        g_failures["LargestFace"] = why;
        state.SkipWithError(why.c_str());
    };
    CShow& show = ShowOf(kMostItems, kLargestFace);
    if (!show.IsReady())
        return fail("the view or the project could not be set up");
    const auto items = size_t(show.Items());
    const auto faceItems = [&show](int32_t faceNo) {
        for (const tagTL_FACE_DATA& face : show.TimeLine().Faces())
            if (face.No == faceNo)
                return face.Items.size();
        return size_t(0);
    };
    for (auto _ : state) {
        // Face 2 holds one item: the same items would take its file past the limit.
        show.TimeLine().AddItem(2, 0, tagTL_FACE_ITEM_DATA::MODE_IMAGE);
        const Timing pasted = show.Run([&] { show.Paste(1); });
        if (faceItems(1) != items || faceItems(2) != 1)
            return fail("the paste did not land every item");
        CScriptedDialogService dialogs;
        dialogs.AnswerMessageBox(platform::IDOK);
        const Timing refused = show.Run([&] { show.Paste(2); });
        const std::vector<QString> boxes = dialogs.MessageTexts();
        if (faceItems(2) != 1 || boxes.size() != 1
            || !boxes.front().contains(QString::number(CXmlData::kMaxFileBytes)))
            return fail("the paste past the limit was not refused with its cause, face 2 as it was");
        // Every item of the face deleted, and that undone.
        show.SelectAll();
        const Timing deleted = show.Run([&] { show.Delete(); });
        if (faceItems(1) != 0)
            return fail("the delete did not take every item");
        const Timing undeleted = show.Run([&] { show.Undo(); });
        if (faceItems(1) != items)
            return fail("the undo of the delete did not bring every item back");
        const Timing undone = show.Run([&] { show.Undo(); });
        if (faceItems(1) != 0)
            return fail("the undo did not take every item");
        state.SetIterationTime(pasted.seconds);
        for (const auto& [name, timing] : { std::pair { "Paste", pasted },
                 std::pair { "RefusedPaste", refused }, std::pair { "DeleteAll", deleted },
                 std::pair { "UndoDelete", undeleted }, std::pair { "UndoPaste", undone } }) {
            g_largest[name] = { timing.seconds * 1000, timing.longestStretchMs };
            state.counters[std::string(name) + "_ms"] = timing.seconds * 1000;
            state.counters[std::string(name) + "_longest_ms"] = timing.longestStretchMs;
        }
        state.counters["items"] = double(items);
    }
}

// The largest face's figures against their goals; true when all were met.
bool PrintLargestFaceNote()
{
    constexpr double kMaxStretchMs = 100;
    constexpr double kMaxRefusalMs = 2000;
    if (g_largest.empty())
        return true;
    bool met = true;
    for (const auto& [name, figures] : g_largest) {
        QStringList missed;
        if (figures.longestMs > kMaxStretchMs)
            missed << QStringLiteral("window thread busy over 100 ms");
        if (name == "RefusedPaste" && figures.meanMs > kMaxRefusalMs)
            missed << QStringLiteral("refused after more than 2 s");
        met = met && missed.isEmpty();
        std::printf("LargestFace%-12s %10.1f ms (%6.1f)  %s\n", name.c_str(), figures.meanMs,
            figures.longestMs,
            missed.isEmpty() ? "met" : missed.join(QStringLiteral(", ")).toLatin1().constData());
    }
    return met;
}

void AtBothSizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();
}

BENCHMARK_CAPTURE(RunAction, Paste, Action::Paste, Timed::Action, Faces::SpreadOut)->Apply(AtBothSizes);
BENCHMARK_CAPTURE(RunAction, UndoPaste, Action::Paste, Timed::Undo, Faces::SpreadOut)->Apply(AtBothSizes);
BENCHMARK_CAPTURE(RunAction, MoveAll, Action::Move, Timed::Action, Faces::SpreadOut)->Apply(AtBothSizes);
BENCHMARK_CAPTURE(RunAction, UndoMove, Action::Move, Timed::Undo, Faces::SpreadOut)->Apply(AtBothSizes);
BENCHMARK_CAPTURE(RunAction, DeleteAll, Action::Delete, Timed::Action, Faces::SpreadOut)->Apply(AtBothSizes);
BENCHMARK_CAPTURE(RunAction, UndoDelete, Action::Delete, Timed::Undo, Faces::SpreadOut)->Apply(AtBothSizes);
BENCHMARK_CAPTURE(RunAction, PackForward, Action::PackForward, Timed::Action, Faces::SpreadOut)
    ->Apply(AtBothSizes);
BENCHMARK_CAPTURE(RunAction, UndoPackForward, Action::PackForward, Timed::Undo, Faces::SpreadOut)
    ->Apply(AtBothSizes);
BENCHMARK_CAPTURE(RunAction, AlignLongest, Action::Align, Timed::Action, Faces::SpreadOut)
    ->Apply(AtBothSizes);
BENCHMARK_CAPTURE(RunAction, UndoAlignLongest, Action::Align, Timed::Undo, Faces::SpreadOut)
    ->Apply(AtBothSizes);
BENCHMARK_CAPTURE(RunAction, Split, Action::Split, Timed::Action, Faces::SpreadOut)->Apply(AtBothSizes);
BENCHMARK_CAPTURE(RunAction, UndoSplit, Action::Split, Timed::Undo, Faces::SpreadOut)->Apply(AtBothSizes);

void OnOneFace(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(5000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();
}

BENCHMARK_CAPTURE(RunAction, PasteOneFace, Action::Paste, Timed::Action, Faces::One)->Apply(OnOneFace);
BENCHMARK_CAPTURE(RunAction, UndoPasteOneFace, Action::Paste, Timed::Undo, Faces::One)->Apply(OnOneFace);
BENCHMARK_CAPTURE(RunAction, PackOneFace, Action::PackForward, Timed::Action, Faces::One)->Apply(OnOneFace);
BENCHMARK_CAPTURE(RunAction, UndoPackOneFace, Action::PackForward, Timed::Undo, Faces::One)->Apply(OnOneFace);

BENCHMARK(LargestFace)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the editor's start does.
    platform::KeepFreedHeapForReuse();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const bool passed = PrintClosingNote();
    // The views and their viewers end while the application still runs.
    g_shows.clear();
    return passed ? 0 : 1;
}
