/*
 * Drives a viewer child process from the editor's side of a shared parameter block. The
 * constructor maps a block whose name carries a suffix unique to this fixture, and StartViewer
 * hands that suffix and a test settings folder to the child so both open the same block. Each
 * request writes its area first and then stores 1 in its flag, and WaitCleared polls until the
 * viewer stores 0. Replies run the other way: the viewer raises the reply flag, and the fixture
 * reads the area and clears the flag. State and Render instead use a line protocol over the
 * child's standard input and output, and output bytes not yet consumed stay in m_output between
 * calls.
 */
#include "tests/viewer/editor_side.h"

#include "platform/child_process.h"
#include "platform/shared_flag.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QProcessEnvironment>
#include <QThread>
#include <QUuid>
#include <atomic>
#include <gtest/gtest.h>

using platform::LoadSharedFlag;
using platform::StoreSharedFlag;

namespace {

// Every cell of the area is written, not just the given texts: cells past the list get an empty
// string, so no text from an earlier request lingers. For example, 2 texts into 4 cells leaves
// cells 2 and 3 empty.
void WriteCells(std::span<PmCell> cells, const QStringList& texts)
{
    for (size_t i = 0; i < cells.size(); ++i)
        WritePmText(cells[i], i < size_t(texts.size()) ? texts[int(i)] : QString());
}

} // namespace

CEditorSide::CEditorSide()
{
    // The counter is shared by all fixtures in the process, so two fixtures with the same pid
    // still differ, for example "-viewertest-1234-1" and "-viewertest-1234-2".
    static std::atomic<int> counter { 0 };
    m_suffix = QStringLiteral("-viewertest-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    // The suffix stands in this process's environment only while the block name is formed and the
    // block created, and is removed at once so it does not affect later code here.
    qputenv("KALEIDRA_INSTANCE_SUFFIX", m_suffix.toUtf8());
    m_block = static_cast<PmParamBlock*>(m_memory.Create(sizeof(PmParamBlock), PmParamBlockName()));
    qunsetenv("KALEIDRA_INSTANCE_SUFFIX");
    EXPECT_NE(m_block, nullptr);
}

CEditorSide::~CEditorSide()
{
    // The child is killed rather than asked to quit, and up to 5 s are spent waiting so the
    // QProcess is not destroyed while its child still runs.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool CEditorSide::StartViewer(const QRect& rect, bool headless)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KALEIDRA_INSTANCE_SUFFIX"), m_suffix);
    // The settings folder of the tests: no settings file, so the start mode is the default.
    environment.insert(
        QStringLiteral("KALEIDRA_COMMON_APPDATA"), m_folder.FilePath(QStringLiteral("appdata")));
    // offscreen is set only when the caller's environment names no platform, and the entries of
    // SetViewerEnvironment, inserted after it, override this and every other value.
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto variable = m_environment.cbegin(); variable != m_environment.cend(); ++variable)
        environment.insert(variable.key(), variable.value());
    m_process.setProcessEnvironment(environment);
    m_process.setStandardErrorFile(m_folder.FilePath(QStringLiteral("stderr.txt")));
    QStringList arguments;
    if (headless)
        arguments << QStringLiteral("--headless");
    arguments << QString::number(rect.x()) << QString::number(rect.y()) << QString::number(rect.width())
              << QString::number(rect.height());
    m_process.start(QStringLiteral(KALEIDRA_LUXVIEWER_PATH), arguments);
    // m_pid stays 0 when the start fails, and HasViewerEnded tests m_started first, so pid 0 is
    // never asked about.
    m_started = m_process.waitForStarted(10000);
    m_pid = m_started ? pid_t(m_process.processId()) : 0;
    return m_started;
}

bool CEditorSide::HasViewerEnded() const
{
    return m_started && platform::HasChildEnded(m_pid);
}

std::optional<int> CEditorSide::WaitForExit(int timeoutMs)
{
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs))
        return std::nullopt;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QString CEditorSide::Diagnostics() const
{
    return QString::fromUtf8(m_folder.ReadFile(QStringLiteral("stderr.txt")));
}

bool CEditorSide::WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

bool CEditorSide::WaitCleared(int32_t& flag, int passes)
{
    // The editor's wait: 10 ms passes while the viewer runs and the flag stands.
    for (int pass = 0; pass < passes; ++pass) {
        if (LoadSharedFlag(flag) == 0)
            return true;
        // The viewer this fixture started has ended: nobody will clear the flag. Asked of the
        // system, as the editor does: the process object learns of the end only in an event
        // loop, which this wait does not run.
        if (HasViewerEnded())
            return LoadSharedFlag(flag) == 0;
        QThread::msleep(10);
    }
    return LoadSharedFlag(flag) == 0;
}

void CEditorSide::RaiseCommand(int32_t kind, const QStringList& cells)
{
    // Kind and cells are stored before the flag, so a viewer that sees the flag at 1 finds the
    // whole request already written.
    StoreSharedFlag(m_block->commandKind, kind);
    WriteCells(m_block->commandCells, cells);
    StoreSharedFlag(m_block->commandFlag, 1);
}

bool CEditorSide::Command(int32_t kind, const QStringList& cells, int passes)
{
    RaiseCommand(kind, cells);
    return WaitCleared(m_block->commandFlag, passes);
}

bool CEditorSide::Data(int32_t kind, int32_t faceNo, int passes)
{
    StoreSharedFlag(m_block->dataKind, kind);
    StoreSharedFlag(m_block->dataFaceNo, faceNo);
    StoreSharedFlag(m_block->dataFlag, 1);
    return WaitCleared(m_block->dataFlag, passes);
}

void CEditorSide::RaiseProject(int32_t flag, const QString& projectXml, const QString& workFolder)
{
    // Only a load writes the paths; any other flag leaves the path areas as they were.
    if (flag == kPmProjectLoad) {
        EXPECT_TRUE(WritePmText(m_block->projectPath, projectXml));
        EXPECT_TRUE(WritePmText(m_block->workFolder, workFolder));
    }
    StoreSharedFlag(m_block->projectFlag, flag);
}

bool CEditorSide::Project(int32_t flag, const QString& projectXml, const QString& workFolder, int passes)
{
    RaiseProject(flag, projectXml, workFolder);
    return WaitCleared(m_block->projectFlag, passes);
}

bool CEditorSide::Query(int32_t kind, const QStringList& cells, int passes)
{
    StoreSharedFlag(m_block->queryKind, kind);
    WriteCells(m_block->queryCells, cells);
    StoreSharedFlag(m_block->queryFlag, 1);
    return WaitCleared(m_block->queryFlag, passes);
}

QString CEditorSide::QueryCell(int cell) const
{
    // Read after Query returned true, this is the answer the viewer left in the query area.
    return ReadPmText(m_block->queryCells[cell]);
}

std::optional<CEditorSide::Reply> CEditorSide::WaitForReply(int timeoutMs)
{
    // The reply flag is left at 1 here, so without ClearReply the next call returns the same reply
    // at once.
    if (!WaitUntil([this] { return LoadSharedFlag(m_block->replyFlag) == 1; }, timeoutMs))
        return std::nullopt;
    Reply reply;
    reply.kind = LoadSharedFlag(m_block->replyKind);
    for (const PmCell& cell : m_block->replyCells)
        reply.cells << ReadPmText(cell);
    return reply;
}

void CEditorSide::ClearReply()
{
    StoreSharedFlag(m_block->replyFlag, 0);
}

int32_t CEditorSide::ViewerTime()
{
    return LoadSharedFlag(m_block->playTime);
}

void CEditorSide::SetResoMode(int32_t mode)
{
    StoreSharedFlag(m_block->resoMode, mode);
}

QString CEditorSide::AskLine(const QByteArray& line, const QByteArray& answerPrefix, int timeoutMs)
{
    // Lines that do not start with the prefix are consumed and dropped; Render passes an empty
    // prefix, so it accepts the first line that comes.
    m_process.write(line + '\n');
    m_process.waitForBytesWritten(1000);
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const int newline = m_output.indexOf('\n');
        if (newline >= 0) {
            const QByteArray answer = m_output.left(newline);
            m_output.remove(0, newline + 1);
            if (answer.startsWith(answerPrefix))
                return QString::fromUtf8(answer);
            continue;
        }
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return {};
        if (m_process.waitForReadyRead(50))
            m_output += m_process.readAllStandardOutput();
    }
}

QMap<QString, QString> CEditorSide::State()
{
    QMap<QString, QString> values;
    const QString answer = AskLine("state", "state ", 5000);
    // mid(6) skips "state ", so "state time=120 mode=2" gives time→120 and mode→2. An empty answer
    // gives an empty map, and pairs without '=' or starting with it are skipped.
    for (const QString& pair : answer.mid(6).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int equals = pair.indexOf(QLatin1Char('='));
        if (equals > 0)
            values.insert(pair.left(equals), pair.mid(equals + 1));
    }
    return values;
}

QImage CEditorSide::Render(const QString& path, int timeoutMs)
{
    const QString answer = AskLine("render " + path.toUtf8(), "", timeoutMs);
    // Any answer other than "rendered " followed by the same path fails the test, with the
    // viewer's stderr appended.
    if (answer != QStringLiteral("rendered ") + path) {
        ADD_FAILURE() << "render: " << answer.toStdString() << "\n" << Diagnostics().toStdString();
        return {};
    }
    return QImage(path);
}
