// The editor's start: from the moment the program is started to its main window shown with the
// demo project open (the window's title names the project) and to its viewer's output window
// shown, beside two references in the same run: a Qt main window that shows text (a menu bar, a
// label and a button in the Japanese font) and a bare Qt window (programs made for this
// benchmark). Each round starts the three in turn (editor, text window, bare window, editor, ...),
// so that a change of the machine's load meets them alike. They run in a virtual display of the
// benchmark's own (Xvfb), with a settings file, work folder, registry store and instance names of
// their own. The figure is the editor's time to its title; the counters are, in ms, the editor's
// time to its first window (frame_ms, shown before it opens the project), to the title
// (editor_ms) and to its viewer's window (viewer_ms), the references' times to their windows
// (text_ms, bare_ms), and the CPU time of each started program and of the programs it started
// until its windows showed (*_cpu_ms). The CPU column is the benchmark's own.
// At the end the medians and the editor's ratio to the text window are printed: the goal is a
// start to the title within 3 times the text window's.
//
// A second case opens a large project: 10,000 picture items (2 faces of 5,000, each item with its
// thumbnail, the items showing 20 photos of 1920 x 1080), from the editor's start with the project
// file to its title (open_title_ms, the timeline drawn at once after it) and to the end of the open
// (open_ms: the viewer started with the project and the item panel shown, the last step under the
// wait window), beside, in the same rounds, an empty start of the editor to its main window
// (empty_ms) and `unzip` of the same file (unzip_ms); the work folder is emptied before each open,
// as the close of a project leaves it. Its goal: the open within 3 times unzip plus an empty start.
// The same rounds pack the unpacked project as the editor's save does (save_ms) beside `zip -0 -r`
// (zip_ms).
//
// A third case opens the large project again over the work copy an editor that ended without
// closing it left (as a quit or a crash leaves it), with 50,000 more files in it (what a package's
// media would add), beside a first open with an empty work folder, in the same rounds: to the
// title (first_title_ms, reopen_title_ms) and to the end of the open (first_open_ms,
// reopen_open_ms). Its goal: the reopen within 1.25 times the first open, at both marks.
//
// A case that errors, or a goal that is missed, makes the program exit non-zero.

#include "bench/large_project.h"
#include "core/boot_param.h"
#include "core/pm_param_block.h"
#include "platform/mem_mapped.h"
#include "project/project_files_check.h"
#include "project/zip_file.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWindowTimeoutMs = 60000;
const char* const kBareTitle = "Bare Qt window";
const char* const kTextTitle = "Qt window with text";
// The main frame's title once the demo project is open, and before.
const char* const kEditorTitle = "Kaleidra Pro - Demo";
const char* const kFramePrefix = "Kaleidra Pro";
const char* const kViewerTitle = "Luxviewer";
// The large project's name, and the item panel's title, which shows at the end of an open.
const char* const kLargeTitle = "Kaleidra Pro - Large";
const char* const kItemPanelTitle = "設定";
constexpr int kLargeFaces = 2;
constexpr int kLargeItemsPerFace = 5000;

// The parent of a process, from the system; 0 when it is not known.
pid_t ParentOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // "pid (name) state ppid ...": the name may hold blanks and brackets of its own.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? pid_t(fields[1].toInt()) : 0;
}

// A window the started program or one it started mapped or named.
struct WindowSeen {
    bool ofStarted = false; // the started program's own, not one of a program it started
    bool mapped = false; // the event is its map (else a change of its title)
    std::string title;
};

// A moment a start is timed to: when a window first met the condition.
struct WindowMark {
    std::function<bool(const WindowSeen&)> meets;
    Clock::time_point at {};
};

bool RunTool(const QString& program,
    const QStringList& arguments,
    QString* output = nullptr,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        std::fprintf(stderr, "bench_startup: %s failed\n", qPrintable(program));
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    return true;
}

// An X server of the benchmark's own, and a connection to it that sees every top-level window
// mapped and every title set.
class CVirtualDisplay {
public:
    CVirtualDisplay()
    {
        m_server.start(QStringLiteral(KALEIDRA_XVFB),
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1920x1080x24") });
        if (!m_server.waitForStarted(10000))
            return;
        QByteArray number;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!number.contains('\n') && Clock::now() < deadline) {
            m_server.waitForReadyRead(200);
            number += m_server.readAllStandardOutput();
        }
        if (!number.contains('\n'))
            return;
        m_name = ":" + number.trimmed().toStdString();
        m_connection = xcb_connect(m_name.c_str(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_pidAtom = Atom("_NET_WM_PID");
        m_nameAtom = Atom("_NET_WM_NAME");
        m_utf8Atom = Atom("UTF8_STRING");
        xcb_flush(m_connection);
        m_ready = true;
    }
    ~CVirtualDisplay()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }

    bool IsReady() const { return m_ready; }
    const std::string& Name() const { return m_name; }

    // Drops what the server told so far.
    void Drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

    // Waits until every mark is met by a top-level window of the process or of a program it
    // started; false when the time ran out or the process ended first.
    bool WaitForWindows(pid_t pid, std::vector<WindowMark>& marks, int timeoutMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        std::vector<std::pair<xcb_window_t, bool>> mapped; // windows of the programs, and whose
        auto allMet = [&] {
            return std::all_of(marks.begin(), marks.end(),
                [](const WindowMark& mark) { return mark.at != Clock::time_point(); });
        };
        while (Clock::now() < deadline) {
            xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
            if (!event) {
                if (xcb_connection_has_error(m_connection))
                    return false;
                int status = 0;
                if (::waitpid(pid, &status, WNOHANG) == pid)
                    return false;
                pollfd wait { xcb_get_file_descriptor(m_connection), POLLIN, 0 };
                ::poll(&wait, 1, 5);
                continue;
            }
            const auto now = Clock::now();
            const uint8_t kind = event->response_type & 0x7f;
            std::optional<std::pair<xcb_window_t, WindowSeen>> seen;
            if (kind == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                const pid_t owner = pid_t(PidOf(map->window));
                if (map->event == m_root && owner > 0 && (owner == pid || ParentOf(owner) == pid)) {
                    // Titles set after the map are seen too.
                    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                    xcb_change_window_attributes(m_connection, map->window, XCB_CW_EVENT_MASK, &mask);
                    mapped.emplace_back(map->window, owner == pid);
                    seen.emplace(map->window, WindowSeen { owner == pid, true, TitleOf(map->window) });
                }
            } else if (kind == XCB_PROPERTY_NOTIFY) {
                const xcb_window_t window = reinterpret_cast<xcb_property_notify_event_t*>(event)->window;
                const auto known = std::find_if(mapped.begin(), mapped.end(),
                    [window](const auto& entry) { return entry.first == window; });
                if (known != mapped.end())
                    seen.emplace(window, WindowSeen { known->second, false, TitleOf(window) });
            }
            std::free(event);
            if (!seen)
                continue;
            for (WindowMark& mark : marks) {
                if (mark.at == Clock::time_point() && mark.meets(seen->second))
                    mark.at = now;
            }
            if (allMet())
                return true;
        }
        return false;
    }

private:
    xcb_atom_t Atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    QByteArray Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 1024), nullptr);
        QByteArray value;
        if (reply)
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    }

    uint32_t PidOf(xcb_window_t window)
    {
        const QByteArray value = Property(window, m_pidAtom, XCB_ATOM_CARDINAL);
        uint32_t pid = 0;
        if (value.size() == sizeof pid)
            std::memcpy(&pid, value.constData(), sizeof pid);
        return pid;
    }

    std::string TitleOf(xcb_window_t window)
    {
        return Property(window, m_nameAtom, m_utf8Atom).toStdString();
    }

    QProcess m_server;
    std::string m_name;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
    xcb_atom_t m_nameAtom = XCB_ATOM_NONE;
    xcb_atom_t m_utf8Atom = XCB_ATOM_NONE;
    bool m_ready = false;
};

// The CPU time, in ms, of the process and of every process below it that still runs.
double TreeCpuMilliseconds(pid_t pid)
{
    double total = 0;
    const QString base = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(base + u'/' + task + QStringLiteral("/schedstat"));
        if (schedstat.open(QIODevice::ReadOnly))
            total += schedstat.readAll().split(' ').value(0).toDouble() / 1e6;
        QFile children(base + u'/' + task + QStringLiteral("/children"));
        if (children.open(QIODevice::ReadOnly))
            for (const QByteArray& child : children.readAll().split(' '))
                if (const int childPid = child.trimmed().toInt(); childPid > 0)
                    total += TreeCpuMilliseconds(pid_t(childPid));
    }
    return total;
}

// Everything the benchmark's programs need, made once: the display, the demo project, the
// folders and the environment.
class CStartupFixture {
public:
    static CStartupFixture& Get()
    {
        static CStartupFixture fixture;
        return fixture;
    }

    bool IsReady() const { return m_ready; }
    CVirtualDisplay& Display() { return *m_display; }
    const QString& DemoProject() const { return m_project; }
    // The large project's file, made at its first use; empty when it could not be made.
    const QString& LargeProject()
    {
        if (m_largeProject.isEmpty() && m_ready)
            m_largeProject
                = MakeLargeProject(Folder(QStringLiteral("large")), kLargeFaces, kLargeItemsPerFace);
        return m_largeProject;
    }
    // Empties the work folder, as the close of a project leaves it.
    void EmptyWorkFolder()
    {
        QDir(Folder(QStringLiteral("work"))).removeRecursively();
        Folder(QStringLiteral("work"));
    }
    // Adds that many small files to the work copy of the project, in one folder of it; false when
    // they could not be written.
    bool FillWorkCopy(const QString& project, int files)
    {
        const QString folder = Folder(QStringLiteral("work/") + project + QStringLiteral("/Extra"));
        for (int file = 0; file < files; ++file) {
            QFile extra(folder + QStringLiteral("/extra_%1.jpg").arg(file));
            if (!extra.open(QIODevice::WriteOnly) || extra.write("picture") < 0)
                return false;
        }
        return true;
    }
    QString Scratch() const { return Folder(QStringLiteral("scratch")); }

    // Starts the program with the benchmark's environment.
    pid_t Start(const QString& program, const QStringList& arguments)
    {
        std::vector<QByteArray> argumentBytes { program.toLocal8Bit() };
        for (const QString& argument : arguments)
            argumentBytes.push_back(argument.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& argument : argumentBytes)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (QByteArray& entry : m_environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        pid_t pid = -1;
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
            return -1;
        return pid;
    }

    // Ends the program at once (the editor would ask before it closes) and waits until it and
    // every program it started have ended: those left behind come to the benchmark to be reaped.
    static void End(pid_t pid)
    {
        const std::vector<pid_t> started = Descendants(pid);
        ::kill(pid, SIGKILL);
        Reap(pid);
        for (const pid_t child : started)
            Reap(child);
    }

private:
    static std::vector<pid_t> Descendants(pid_t pid)
    {
        std::vector<pid_t> found;
        const QString base = QStringLiteral("/proc/%1/task").arg(pid);
        for (const QString& task : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(base + u'/' + task + QStringLiteral("/children"));
            if (children.open(QIODevice::ReadOnly))
                for (const QByteArray& child : children.readAll().split(' '))
                    if (const int childPid = child.trimmed().toInt(); childPid > 0) {
                        found.push_back(pid_t(childPid));
                        for (const pid_t below : Descendants(pid_t(childPid)))
                            found.push_back(below);
                    }
        }
        return found;
    }

    // Waits for the process to end and reaps it; one that is no child of the benchmark (yet) is
    // waited for until it is (Luxviewer ends when its editor has gone). Ended by force after 10 s.
    static void Reap(pid_t pid)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        bool forced = false;
        for (;;) {
            int status = 0;
            const pid_t ended = ::waitpid(pid, &status, WNOHANG);
            if (ended == pid)
                return;
            // Not a child: gone already, or still the child of a program that runs.
            if (ended < 0 && errno == ECHILD && ::kill(pid, 0) != 0)
                return;
            if (!forced && Clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                forced = true;
            }
            ::usleep(10000);
        }
    }

    CStartupFixture()
    {
        // Luxviewer outlives the editor for a moment: it comes to the benchmark to be reaped.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        if (!m_temp.isValid())
            return;
        m_display = std::make_unique<CVirtualDisplay>();
        if (!m_display->IsReady()) {
            std::fprintf(stderr, "bench_startup: the virtual display did not start\n");
            return;
        }
        m_ready = MakeDemo() && MakeEnvironment();
    }

    ~CStartupFixture()
    {
        // The shared blocks the ended editors left behind, mapped once more by their last
        // holder, are removed with it. (Their lock file lies in the runtime folder of the
        // temporary folder.)
        const QString suffix = InstanceSuffix();
        CMemMapped bootBlock;
        bootBlock.Create(sizeof(BootParamBlock), QString::fromUtf16(kBootParamBlockName) + suffix);
        CMemMapped viewerBlock;
        viewerBlock.Create(sizeof(PmParamBlock), QString::fromUtf16(kPmParamBlockName) + suffix);
    }

    static QString InstanceSuffix() { return QStringLiteral("-bench-%1").arg(::getpid()); }

    QString Folder(const QString& name) const
    {
        const QString path = m_temp.path() + u'/' + name;
        QDir().mkpath(path);
        return path;
    }

    // The demo show of scripts/demo: its media made by FFmpeg, the project by the demo tool.
    bool MakeDemo()
    {
        const QString demo = Folder(QStringLiteral("Documents/Kaleidra/Demo"));
        const QString media = Folder(QStringLiteral("Documents/Kaleidra/Demo/media"));
        const QString ffmpeg = QStringLiteral(KALEIDRA_FFMPEG_PATH);
        const QStringList quiet = { QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
            QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y") };
        if (!RunTool(ffmpeg,
                quiet
                    + QStringList { QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("color=c=0x182838:s=1280x720:r=25:d=10"), QStringLiteral("-vf"),
                        QStringLiteral("drawbox=x='mod(t*1280,1280)':y=560:w=80:h=60:color=0x40c0ff:t=fill"),
                        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                        QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("25"),
                        media + QStringLiteral("/clock.mp4") })
            || !RunTool(ffmpeg,
                quiet
                    + QStringList { QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=440:sample_rate=44100:duration=2"),
                        QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
                        media + QStringLiteral("/tone.wav") }))
            return false;
        // The tool draws its pictures without a display, whatever platform the shell names.
        QProcessEnvironment toolEnvironment = QProcessEnvironment::systemEnvironment();
        toolEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return RunTool(QStringLiteral(KALEIDRA_DEMO_TOOL), { demo }, &m_project, toolEnvironment)
            && QFile::exists(m_project);
    }

    bool MakeEnvironment()
    {
        // The delivered settings, with a work folder of the benchmark's own.
        QFile delivered(QStringLiteral(KALEIDRA_PROGRAM_FOLDER) + QStringLiteral("/Kaleidra.ini"));
        if (!delivered.open(QIODevice::ReadOnly))
            return false;
        QString settings = QString::fromUtf8(delivered.readAll());
        settings.replace(
            QRegularExpression(QStringLiteral("^WorkFolder=.*$"), QRegularExpression::MultilineOption),
            QStringLiteral("WorkFolder=") + Folder(QStringLiteral("work")));
        QFile written(
            Folder(QStringLiteral("common/Oxtrel/Kaleidra/SETTING")) + QStringLiteral("/Kaleidra.ini"));
        if (!written.open(QIODevice::WriteOnly) || written.write(settings.toUtf8()) < 0)
            return false;
        written.close();

        const QString runtime = Folder(QStringLiteral("runtime"));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const std::map<QString, QString> own = {
            { QStringLiteral("DISPLAY"), QString::fromStdString(m_display->Name()) },
            { QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb") },
            { QStringLiteral("KALEIDRA_INSTANCE_SUFFIX"), InstanceSuffix() },
            { QStringLiteral("KALEIDRA_COMMON_APPDATA"), Folder(QStringLiteral("common")) },
            { QStringLiteral("KALEIDRA_DOCUMENTS_DIR"), Folder(QStringLiteral("Documents")) },
            { QStringLiteral("XDG_CONFIG_HOME"), Folder(QStringLiteral("config")) },
            { QStringLiteral("KALEIDRA_REGISTRY_HKCU"), m_temp.path() + QStringLiteral("/hkcu.ini") },
            { QStringLiteral("KALEIDRA_REGISTRY_HKLM"), m_temp.path() + QStringLiteral("/hklm.ini") },
            { QStringLiteral("XDG_RUNTIME_DIR"), runtime },
            { QStringLiteral("TMPDIR"), Folder(QStringLiteral("tmp")) },
        };
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("KALEIDRA_PROGRAM_DIR"));
        for (const auto& [name, value] : own)
            environment.insert(name, value);
        for (const QString& entry : environment.toStringList())
            m_environment.push_back(entry.toLocal8Bit());
        return true;
    }

    QTemporaryDir m_temp;
    std::unique_ptr<CVirtualDisplay> m_display;
    QString m_project;
    QString m_largeProject;
    std::vector<QByteArray> m_environment;
    bool m_ready = false;
};

// A program the benchmark starts, and the moments its start is timed to.
struct StartedProgram {
    const char* name;
    QString program;
    QStringList arguments;
    // The marks' names (the counters, in ms) and conditions; the first one is the figure.
    std::vector<std::pair<std::string, std::function<bool(const WindowSeen&)>>> marks;
};

std::map<std::string, std::vector<double>> g_samples; // ms by counter name
std::vector<std::string> g_startErrors; // the start cases that could not run, and why

// Starts the program and times it until every mark is met; the program is ended outside the
// timing. Each time in ms goes to the samples under its mark's name, the CPU time under
// "<name>_cpu_ms". False when a window did not show.
bool StartOnce(const StartedProgram& started, benchmark::State& state, bool record)
{
    CStartupFixture& fixture = CStartupFixture::Get();
    fixture.Display().Drain();
    std::vector<WindowMark> marks;
    for (const auto& [name, meets] : started.marks)
        marks.push_back({ meets });
    const auto begun = Clock::now();
    const pid_t pid = fixture.Start(started.program, started.arguments);
    const bool shown = pid > 0 && fixture.Display().WaitForWindows(pid, marks, kWindowTimeoutMs);
    const double cpu = shown ? TreeCpuMilliseconds(pid) : 0;
    if (pid > 0)
        CStartupFixture::End(pid);
    if (!shown || !record)
        return shown;
    for (size_t i = 0; i < marks.size(); ++i) {
        const double ms = std::chrono::duration<double, std::milli>(marks[i].at - begun).count();
        g_samples[started.marks[i].first].push_back(ms);
        state.counters[started.marks[i].first] = ms;
    }
    const std::string cpuName = std::string(started.name) + "_cpu_ms";
    g_samples[cpuName].push_back(cpu);
    state.counters[cpuName] = cpu;
    return true;
}

std::vector<StartedProgram> Programs()
{
    const auto title = [](const char* text) {
        return [text](const WindowSeen& window) { return window.ofStarted && window.title == text; };
    };
    return {
        { "editor", QStringLiteral(KALEIDRA_EDITOR_PROGRAM), { CStartupFixture::Get().DemoProject() },
            {
                { "editor_ms", title(kEditorTitle) },
                { "frame_ms",
                    [](const WindowSeen& window) {
                        return window.ofStarted && window.mapped && window.title.rfind(kFramePrefix, 0) == 0;
                    } },
                { "viewer_ms",
                    [](const WindowSeen& window) {
                        return !window.ofStarted && window.title == kViewerTitle;
                    } },
            } },
        { "text", QStringLiteral(KALEIDRA_TEXT_WINDOW_PROGRAM), {}, { { "text_ms", title(kTextTitle) } } },
        { "bare", QStringLiteral(KALEIDRA_BARE_WINDOW_PROGRAM), {}, { { "bare_ms", title(kBareTitle) } } },
    };
}

// One round: the editor with the demo, the text window and the bare window, started in turn.
// Before the first round each starts once untimed, which warms the caches (and lets the editor's
// first start lay down its settings files).
void BM_StartInTurn(benchmark::State& state)
{
    CStartupFixture& fixture = CStartupFixture::Get();
    if (!fixture.IsReady()) {
        g_startErrors.push_back("StartInTurn: the virtual display or the demo project could not be made");
        state.SkipWithError("the virtual display or the demo project could not be made");
        return;
    }
    const std::vector<StartedProgram> programs = Programs();
    static bool warmed = false;
    if (!warmed) {
        warmed = true;
        for (const StartedProgram& program : programs) {
            if (!StartOnce(program, state, false)) {
                g_startErrors.push_back(
                    std::string("StartInTurn: a window of the ") + program.name + " did not show");
                state.SkipWithError(g_startErrors.back().c_str());
                return;
            }
        }
    }
    for (auto _ : state) {
        for (const StartedProgram& program : programs) {
            if (!StartOnce(program, state, true)) {
                g_startErrors.push_back(
                    std::string("StartInTurn: a window of the ") + program.name + " did not show");
                state.SkipWithError(g_startErrors.back().c_str());
                return;
            }
        }
        state.SetIterationTime(g_samples["editor_ms"].back() / 1e3);
    }
}

// Each figure is the median of 7 rounds.
BENCHMARK(BM_StartInTurn)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<std::string> g_errors; // the cases that could not run, and why

// The wall time of a command, in ms; negative when it failed.
double CommandMilliseconds(const QString& program, const QStringList& arguments, const QString& folder = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

// One round: the editor opening the large project, the editor's empty start, unzip of the project
// file, and the project packed as the editor's save packs it beside zip -0 -r.
void BM_OpenLargeProject(benchmark::State& state)
{
    CStartupFixture& fixture = CStartupFixture::Get();
    const QString project = fixture.IsReady() ? fixture.LargeProject() : QString();
    const auto fail = [&](const std::string& why) {
        g_errors.push_back("OpenLargeProject: " + why);
        state.SkipWithError(why.c_str());
    };
    if (project.isEmpty())
        return fail("the virtual display or the large project could not be made");
    const StartedProgram open { "open", QStringLiteral(KALEIDRA_EDITOR_PROGRAM), { project },
        {
            { "open_ms",
                [](const WindowSeen& window) {
                    return window.ofStarted && window.title == kItemPanelTitle;
                } },
            { "open_title_ms",
                [](const WindowSeen& window) { return window.ofStarted && window.title == kLargeTitle; } },
        } };
    const StartedProgram empty { "empty", QStringLiteral(KALEIDRA_EDITOR_PROGRAM), {},
        { { "empty_ms", [](const WindowSeen& window) {
               return window.ofStarted && window.mapped && window.title.rfind(kFramePrefix, 0) == 0;
           } } } };
    const QString scratch = fixture.Scratch();
    const QString unpacked = scratch + QStringLiteral("/unpacked");
    static bool warmed = false;
    for (auto _ : state) {
        // The first round warms the caches and is not counted.
        for (bool record : warmed ? std::vector<bool> { true } : std::vector<bool> { false, true }) {
            fixture.EmptyWorkFolder();
            if (!StartOnce(open, state, record))
                return fail("the editor did not open the large project");
            if (!StartOnce(empty, state, record))
                return fail("the editor's main window did not show");
            QDir(unpacked).removeRecursively();
            const double unzip = CommandMilliseconds(
                QStringLiteral("unzip"), { QStringLiteral("-q"), project, QStringLiteral("-d"), unpacked });
            QFile::remove(scratch + QStringLiteral("/saved.kdp"));
            QFile::remove(scratch + QStringLiteral("/zipped.zip"));
            QElapsedTimer clock;
            clock.start();
            // As the save's work does: the check that the work copy is whole, then the archive.
            CZipFile zip;
            const bool saved = MissingProjectFile(unpacked + QStringLiteral("/Large")).isEmpty()
                && zip.Zip(unpacked + QStringLiteral("/Large"), scratch + QStringLiteral("/saved.kdp"));
            const double save = double(clock.nsecsElapsed()) / 1e6;
            const double zipped = CommandMilliseconds(QStringLiteral("zip"),
                { QStringLiteral("-q"), QStringLiteral("-0"), QStringLiteral("-r"),
                    scratch + QStringLiteral("/zipped.zip"), QStringLiteral("Large") },
                unpacked);
            if (unzip < 0 || zipped < 0 || !saved)
                return fail("unzip, zip or the save failed");
            warmed = true;
            if (!record)
                continue;
            for (const auto& [name, ms] : { std::pair { "unzip_ms", unzip }, std::pair { "save_ms", save },
                     std::pair { "zip_ms", zipped } }) {
                g_samples[name].push_back(ms);
                state.counters[name] = ms;
            }
        }
        state.SetIterationTime(g_samples["open_ms"].back() / 1e3);
    }
}

// The large project's open (OpenLargeProject's) with its marks under other names.
StartedProgram LargeProjectOpen(const QString& project, const char* name, const std::string& prefix)
{
    return { name, QStringLiteral(KALEIDRA_EDITOR_PROGRAM), { project },
        {
            { prefix + "_open_ms",
                [](const WindowSeen& window) {
                    return window.ofStarted && window.title == kItemPanelTitle;
                } },
            { prefix + "_title_ms",
                [](const WindowSeen& window) { return window.ofStarted && window.title == kLargeTitle; } },
        } };
}

constexpr int kExtraWorkCopyFiles = 50000;

// One round: the large project opened with an empty work folder, then again over the full work
// copy that editor left.
void BM_ReopenLargeProject(benchmark::State& state)
{
    CStartupFixture& fixture = CStartupFixture::Get();
    const QString project = fixture.IsReady() ? fixture.LargeProject() : QString();
    const auto fail = [&](const std::string& why) {
        g_errors.push_back("ReopenLargeProject: " + why);
        state.SkipWithError(why.c_str());
    };
    if (project.isEmpty())
        return fail("the virtual display or the large project could not be made");
    const StartedProgram first = LargeProjectOpen(project, "first", "first");
    const StartedProgram reopen = LargeProjectOpen(project, "reopen", "reopen");
    for (auto _ : state) {
        fixture.EmptyWorkFolder();
        if (!StartOnce(first, state, true))
            return fail("the editor did not open the large project");
        if (!fixture.FillWorkCopy(QStringLiteral("Large"), kExtraWorkCopyFiles))
            return fail("the work copy could not be filled");
        if (!StartOnce(reopen, state, true))
            return fail("the editor did not open the large project again");
        state.SetIterationTime(g_samples["reopen_title_ms"].back() / 1e3);
    }
    fixture.EmptyWorkFolder();
}

// Each figure is the median of 5 rounds.
BENCHMARK(BM_ReopenLargeProject)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Each figure is the median of 5 rounds.
BENCHMARK(BM_OpenLargeProject)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bool met = true;
    if (!g_samples["editor_ms"].empty() && !g_samples["text_ms"].empty()) {
        const double editor = Median(g_samples["editor_ms"]);
        const double text = Median(g_samples["text_ms"]);
        std::printf("start to window, medians of %zu rounds: editor to its first window %.1f ms, to the "
                    "demo's title %.1f ms, to the viewer's window %.1f ms; text window %.1f ms; bare Qt "
                    "window %.1f ms\n",
            g_samples["editor_ms"].size(), Median(g_samples["frame_ms"]), editor,
            Median(g_samples["viewer_ms"]), text, Median(g_samples["bare_ms"]));
        const double ratio = editor / text;
        std::printf("editor to its title / text window: %.2f (goal: at most 3) %s\n", ratio,
            ratio <= 3 ? "met" : "MISSED");
        met = met && ratio <= 3;
    }
    if (!g_samples["open_ms"].empty()) {
        const double open = Median(g_samples["open_ms"]);
        const double title = Median(g_samples["open_title_ms"]);
        const double empty = Median(g_samples["empty_ms"]);
        const double unzip = Median(g_samples["unzip_ms"]);
        const double save = Median(g_samples["save_ms"]);
        const double zip = Median(g_samples["zip_ms"]);
        const double goal = 3 * unzip + empty;
        std::printf("large project (%d items, %d files), medians of %zu rounds: open to its title %.1f ms, "
                    "to the end of the open %.1f ms; empty start %.1f ms; unzip %.1f ms (%.2fx); save "
                    "%.1f ms, zip -0 -r %.1f ms (%.2fx)\n",
            kLargeFaces * kLargeItemsPerFace, kLargeFaces * kLargeItemsPerFace + 10,
            g_samples["open_ms"].size(), title, open, empty, unzip, open / unzip, save, zip, save / zip);
        std::printf("open / (3 x unzip + empty start): %.2f (goal: at most 1) %s\n", open / goal,
            open <= goal ? "met" : "MISSED");
        met = met && open <= goal;
    }
    if (!g_samples["reopen_title_ms"].empty()) {
        constexpr double kMaxRatio = 1.25;
        bool reopenMet = true;
        std::printf("large project opened again over the work copy left with %d more files, medians of %zu "
                    "rounds:",
            kExtraWorkCopyFiles, g_samples["reopen_title_ms"].size());
        for (const char* mark : { "title", "open" }) {
            const double firstMs = Median(g_samples[std::string("first_") + mark + "_ms"]);
            const double reopenMs = Median(g_samples[std::string("reopen_") + mark + "_ms"]);
            const double ratio = reopenMs / firstMs;
            reopenMet = reopenMet && ratio <= kMaxRatio;
            std::printf(" to the %s %.1f ms against %.1f ms for a first open (%.2fx);", mark, reopenMs,
                firstMs, ratio);
        }
        std::printf(" goal: at most %.2fx %s\n", kMaxRatio, reopenMet ? "met" : "MISSED");
        met = met && reopenMet;
    }
    for (const std::string& error : g_startErrors)
        std::printf("FAILED %s\n", error.c_str());
    for (const std::string& error : g_errors)
        std::printf("FAILED %s\n", error.c_str());
    const bool passed = met && g_startErrors.empty() && g_errors.empty();
    if (!passed)
        std::printf("FAILED: a case failed or a goal was missed\n");
    return passed ? 0 : 1;
}
