#include "viewer/lux_viewer.h"

#include "platform/known_folders.h"
#include "platform/number_text.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "viewer/face_geometry.h"
#include "viewer/face_renderer.h"
#include "viewer/output_layout.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextStream>

namespace {

int64_t ShowUs(const CPlayClock& clock)
{
    return clock.TimeUs();
}

} // namespace

std::optional<ViewerOptions> ViewerOptions::Parse(const QStringList& arguments, QString* error)
{
    ViewerOptions options;
    QStringList numbers = arguments;
    if (!numbers.isEmpty() && numbers.front() == QLatin1String("--headless")) {
        options.headless = true;
        numbers.pop_front();
    }
    if (numbers.size() != 4) {
        if (error)
            *error = QStringLiteral("usage: Luxviewer [--headless] x y width height");
        return std::nullopt;
    }
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = numbers[i].toInt(&ok);
        if (!ok) {
            if (error)
                *error = QStringLiteral("not a number: %1").arg(numbers[i]);
            return std::nullopt;
        }
    }
    if (values[2] <= 0 || values[3] <= 0) {
        if (error)
            *error = QStringLiteral("the window needs a width and a height");
        return std::nullopt;
    }
    options.rect = QRect(values[0], values[1], values[2], values[3]);
    return options;
}

int ViewerOptions::StartViewerMode()
{
    const platform::CProfileFile settings(platform::JoinPath(platform::SettingsFolder(), u"Kaleidra.ini"));
    return settings.Int(u"VIEWER", u"ViewerMode", 0) == 1 ? 1 : 0;
}

CLuxViewer::CLuxViewer(
    const ViewerOptions& options, PmParamBlock& block, std::shared_ptr<CSoundDevice> soundDevice)
    : m_options(options)
    , m_channel(block, *this)
    , m_media(std::move(soundDevice))
{
    m_poll.setTimerType(Qt::PreciseTimer);
    m_poll.setInterval(kPollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &CLuxViewer::Tick);
}

CLuxViewer::~CLuxViewer()
{
    // The time writer reads the clock, which goes before the channel.
    m_channel.StopTimeWriter();
}

void CLuxViewer::Start(std::unique_ptr<CViewerOutput> output)
{
    m_output = std::move(output);
    UpdateCanvas();
    // The output follows the projector's display as displays come and go, and as the editor
    // names another one. A screen that goes is still being taken down when this is told.
    m_followedDisplay = m_channel.DisplayName();
    if (qGuiApp) {
        for (auto signal : { &QGuiApplication::screenAdded, &QGuiApplication::screenRemoved,
                 &QGuiApplication::primaryScreenChanged })
            connect(qGuiApp, signal, this, &CLuxViewer::FollowDisplays, Qt::QueuedConnection);
    }
    // Requests the editor raised before the viewer ran are taken at the first pass, which runs
    // from the event loop: the loop's start sets up the platform (on X, it may fork a helper to
    // find the session bus), and a child forked while decoding threads allocate may hang on
    // their locks before it can exec, and the loop with it. So no media thread starts before.
    QMetaObject::invokeMethod(this, &CLuxViewer::Tick, Qt::QueuedConnection);
    m_poll.start();
}

void CLuxViewer::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_poll.stop();
    m_channel.StopTimeWriter();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void CLuxViewer::Tick()
{
    if (m_finished)
        return;
    if (!m_parent.IsParentAlive()) {
        Finish();
        return;
    }
    // The time the editor and the remote show moves on while this thread draws or waits. Started
    // from the event loop, as every thread of the viewer is (see Start).
    if (!m_timeWriterStarted) {
        m_timeWriterStarted = true;
        m_channel.StartTimeWriter([this] { return m_clock.TimeAt(CPlayClock::Clock::now()); },
            std::chrono::milliseconds(kPollIntervalMs));
    }
    if (!m_channel.Poll()) {
        Finish();
        return;
    }
    if (const QString display = m_channel.DisplayName(); display != m_followedDisplay) {
        m_followedDisplay = display;
        FollowDisplays();
    }
    const CPlayClock& clock = m_clock.Owned();
    const bool playing = clock.IsPlaying();
    const int64_t showUs = ShowUs(clock);
    m_media.Update(m_scene, clock);
    StartOnceSoundIsReady();
    TellFailures();
    // Drawn again while the show moves, while a camera is shown, and once more when the
    // pictures of a new time (a seek, a new project) have all arrived.
    const bool ready = m_media.IsReady(m_scene, showUs);
    const bool arrived = ready && !m_frameWasReady;
    m_frameWasReady = ready;
    if (playing || clock.Time() != m_lastTime || arrived || m_media.ShowsCamera(m_scene, showUs)) {
        m_lastTime = clock.Time();
        if (m_output)
            m_output->Refresh();
    }
    emit Ticked();
}

void CLuxViewer::TellFailures()
{
    const QStringList failed = m_media.TakeFailures();
    for (const QString& path : failed)
        m_channel.QueueReply(ViewerReply::Message(
            1, true, QStringLiteral("メディアファイルの読込みに失敗しました。\n%1").arg(path)));
    // A file cut short shows what it holds; the user is told once that the rest is missing.
    const QStringList damaged = m_media.TakeDamaged();
    for (const QString& path : damaged)
        m_channel.QueueReply(ViewerReply::Message(
            1, true, QStringLiteral("メディアファイルの一部が読み込めませんでした。\n%1").arg(path)));
    // A movie of sound alone plays its sound and shows nothing: the user is told once why.
    const QStringList pictureLess = m_media.TakeNoPicture();
    for (const QString& path : pictureLess)
        m_channel.QueueReply(
            ViewerReply::Message(1, true, QStringLiteral("動画ファイルに映像がありません。\n%1").arg(path)));
    // The file is fine; the machine's audio output refused to play it.
    const QStringList unplayed = m_media.TakeSoundOutputFailures();
    for (const QString& path : unplayed)
        m_channel.QueueReply(
            ViewerReply::Message(1, true, QStringLiteral("音声出力を開始できませんでした。\n%1").arg(path)));
}

void CLuxViewer::FollowDisplays()
{
    if (m_output)
        m_output->FollowDisplays();
    UpdateCanvas();
}

void CLuxViewer::UpdateCanvas()
{
    const QSize display = m_output ? m_output->DisplaySize() : m_options.rect.size();
    const QSize canvas = CanvasSize(display, ResolutionModeOf(m_channel.ResoMode()));
    if (canvas == m_canvas)
        return;
    m_canvas = canvas;
    if (m_output)
        m_output->Refresh();
}

std::vector<FaceLayer> CLuxViewer::Layers()
{
    return m_media.Layers(m_scene, ShowUs(m_clock.Owned()));
}

bool CLuxViewer::IsFrameReady()
{
    return m_media.IsReady(m_scene, ShowUs(m_clock.Owned()));
}

bool CLuxViewer::ArePicturesReadAhead() const
{
    return m_media.ArePicturesReadAhead(m_scene, ShowUs(m_clock.Owned()));
}

std::vector<CShowMedia::PictureAhead> CLuxViewer::PicturesAhead() const
{
    return m_media.PicturesAhead(m_scene, m_clock.Owned());
}

std::vector<GuideFace> CLuxViewer::GuideFaces() const
{
    std::vector<GuideFace> faces;
    for (const tagTL_FACE_DATA& face : m_scene.Faces()) {
        GuideFace guide;
        guide.faceNo = face.No;
        guide.quad = FaceQuad(face);
        guide.color = QColor(face.R & 0xFF, face.G & 0xFF, face.B & 0xFF);
        guide.selected = face.No == m_selectedFace;
        guide.locked = face.Lock == 1;
        guide.shown = face.Status == 1;
        faces.push_back(std::move(guide));
    }
    return faces;
}

void CLuxViewer::Draw(CFaceRenderer& renderer, QSize framebuffer, const QRectF& viewport)
{
    const std::vector<FaceLayer> layers = Layers();
    renderer.Render(layers, m_canvas, framebuffer, viewport);
    renderer.ReleaseUnused(layers);
    // The pictures of the items to come are uploaded ahead of their start, a piece a frame.
    std::vector<VideoFramePtr> ahead;
    for (CShowMedia::PictureAhead& picture : PicturesAhead())
        ahead.push_back(std::move(picture.frame));
    renderer.PrepareAhead(ahead);
}

void CLuxViewer::PressOnCanvas(QPointF point, double handleRadius)
{
    if (!m_guide)
        return;
    std::vector<tagTL_FACE_DATA>& faces = m_scene.Faces();
    if (std::optional<ViewerReply> reply = m_guideController.Press(faces, point, handleRadius))
        m_channel.QueueReply(std::move(*reply));
}

void CLuxViewer::MoveOnCanvas(QPointF point)
{
    std::vector<tagTL_FACE_DATA>& faces = m_scene.Faces();
    if (m_guideController.Move(faces, point) && m_output)
        m_output->Refresh();
}

void CLuxViewer::ReleaseOnCanvas(QPointF point)
{
    std::vector<tagTL_FACE_DATA>& faces = m_scene.Faces();
    if (std::optional<ViewerReply> reply = m_guideController.Release(faces, point))
        m_channel.QueueReply(std::move(*reply));
    if (m_output)
        m_output->Refresh();
}

void CLuxViewer::KeyPressed(int qtKey, bool ctrl, bool shift)
{
    if (const std::optional<int32_t> code = ViewerKeyCode(qtKey, ctrl))
        m_channel.QueueReply(ViewerReply::Key(*code, ctrl, shift));
}

void CLuxViewer::WindowMinimised(bool minimised)
{
    m_channel.QueueReply(ViewerReply::Minimised(minimised));
}

void CLuxViewer::LoadProject(const QString& projectXmlPath, const QString& workFolder)
{
    std::vector<tagTL_FACE_DATA>& faces = m_scene.Faces();
    m_guideController.Cancel(faces);
    m_media.Clear();
    // The editor reloads its project after face edits: a missing file of it is told once per
    // opening of the project, not at every reload.
    if (projectXmlPath != m_loadedProjectPath)
        m_media.ForgetToldFailures();
    m_loadedProjectPath = projectXmlPath;
    m_guide = false;
    m_selectedFace = 0;
    if (!m_scene.Load(projectXmlPath, workFolder)) {
        QTextStream(stderr) << "Luxviewer: " << m_scene.LastError() << Qt::endl;
        m_channel.QueueReply(ViewerReply::Message(
            2, true, QStringLiteral("プロジェクトの読込みに失敗しました。\n%1").arg(projectXmlPath)));
    }
    m_clock.Apply([this](CPlayClock& clock) {
        clock.Seek(m_scene.In());
        clock.SetRange(m_scene.In(), m_scene.Out());
        clock.SetLoop(m_scene.Loop());
    });
    UpdateCanvas();
    if (m_output)
        m_output->Refresh();
}

void CLuxViewer::ReloadTimes()
{
    if (m_scene.ReloadTimes())
        m_clock.Apply([this](CPlayClock& clock) { clock.SetRange(m_scene.In(), m_scene.Out()); });
}

void CLuxViewer::Play()
{
    // The clock starts when the show's first sound can be heard, so that it is heard whole and
    // with the first picture of its moment. While the sound at its time is not decoded yet (a
    // play at once after a load or a seek) or the output is still being readied, it waits for
    // it, kMostSoundWaitUs at most (see StartOnceSoundIsReady).
    const std::optional<std::chrono::microseconds> preroll = m_media.Sound().Preroll(m_clock.Owned());
    const auto startsAt
        = CPlayClock::Clock::now() + preroll.value_or(std::chrono::microseconds(kMostSoundWaitUs));
    m_clock.Apply([startsAt](CPlayClock& clock) { clock.Play(startsAt); });
    m_waitingForSound = !preroll && m_clock.Owned().IsPlaying();
    m_media.Sound().SetStartsWhenHeard(m_waitingForSound);
}

void CLuxViewer::StartOnceSoundIsReady()
{
    if (!m_waitingForSound)
        return;
    const auto now = CPlayClock::Clock::now();
    const CPlayClock& clock = m_clock.Owned();
    if (const std::optional<CPlayClock::Clock::time_point> heard = m_media.Sound().StartedAt(clock)) {
        // The sound thread started the show as its first sound is heard (were this thread
        // late to hand over a start of its own, that sound would come in late): the clock
        // follows, from the same moment, however late this thread learns of it.
        m_waitingForSound = false;
        m_clock.Apply([now, heard](CPlayClock& played) {
            played.Pause(now);
            played.Play(*heard);
        });
    } else if (!clock.IsPlaying() || now >= clock.MovesFrom()) {
        m_waitingForSound = false;
    } else if (const std::optional<std::chrono::microseconds> preroll = m_media.Sound().Preroll(clock);
               preroll && !m_media.Sound().StartsWhenHeard()) {
        // No output to start it (none open): from the moment the sound says.
        m_waitingForSound = false;
        const auto startsAt = std::min(now + *preroll, clock.MovesFrom());
        m_clock.Apply([now, startsAt](CPlayClock& played) {
            played.Pause(now);
            played.Play(startsAt);
        });
    }
    if (!m_waitingForSound)
        m_media.Sound().SetStartsWhenHeard(false);
}

void CLuxViewer::Pause()
{
    m_clock.Apply([](CPlayClock& clock) { clock.Pause(CPlayClock::Clock::now()); });
}

void CLuxViewer::Seek(int32_t time)
{
    m_clock.Apply([time](CPlayClock& clock) { clock.Seek(time); });
}

void CLuxViewer::SetGuide(bool on)
{
    if (!on) {
        std::vector<tagTL_FACE_DATA>& faces = m_scene.Faces();
        m_guideController.Cancel(faces);
    }
    m_guide = on;
    if (m_output)
        m_output->Refresh();
}

void CLuxViewer::SetLoop(bool on)
{
    m_clock.Apply([on](CPlayClock& clock) { clock.SetLoop(on); });
}

void CLuxViewer::SetScreen(bool on, int32_t viewerMode)
{
    m_viewerMode = viewerMode == 1 ? 1 : 0;
    UpdateCanvas();
    if (m_output)
        m_output->SetScreen(on, m_viewerMode);
    UpdateCanvas();
}

void CLuxViewer::Quit()
{
    Finish();
}

void CLuxViewer::FaceData(int32_t kind, int32_t faceNo)
{
    if (kind == kPmDataFaceSelected) {
        m_selectedFace = faceNo;
    } else {
        // Corners the user moved here and the editor has not taken yet stay as they are: the
        // files still hold the old ones.
        std::vector<std::pair<int32_t, FaceCorners>> kept;
        for (const tagTL_FACE_DATA& face : m_scene.Faces()) {
            if (m_channel.CornersPending(face.No) || face.No == m_guideController.DraggedFace())
                kept.emplace_back(face.No, FaceCornersOf(face));
        }
        if (!m_scene.ReloadFaces())
            QTextStream(stderr) << "Luxviewer: " << m_scene.LastError() << Qt::endl;
        for (const auto& [no, corners] : kept) {
            if (tagTL_FACE_DATA* face = m_scene.Face(no))
                ::SetFaceCorners(*face, corners);
        }
    }
    if (m_output)
        m_output->Refresh();
}

bool CLuxViewer::GetFaceCorners(int32_t faceNo, FaceCorners& corners)
{
    const tagTL_FACE_DATA* face = m_scene.Face(faceNo);
    if (!face)
        return false;
    corners = FaceCornersOf(*face);
    return true;
}

void CLuxViewer::SetFaceCorners(int32_t faceNo, const FaceCorners& corners)
{
    tagTL_FACE_DATA* face = m_scene.Face(faceNo);
    if (!face)
        return;
    if (m_guideController.DraggedFace() == faceNo) {
        std::vector<tagTL_FACE_DATA>& faces = m_scene.Faces();
        m_guideController.Cancel(faces);
        face = m_scene.Face(faceNo);
    }
    ::SetFaceCorners(*face, corners);
    if (m_output)
        m_output->Refresh();
}

QRect CLuxViewer::WindowRect() const
{
    return m_output ? m_output->WindowRect() : m_options.rect;
}

int32_t CLuxViewer::PlaybackTime()
{
    return m_clock.Apply([](CPlayClock& clock) { return clock.Advance(CPlayClock::Clock::now()); });
}
