/*
 * Lets a second start of the editor pass its work to the editor already running. It builds the
 * instance names, connects to the running editor's server, writes the first argument as an
 * absolute path into the shared boot block, then posts the path message and a bring-to-front
 * message. HandOverWhenAnswered retries until someone answers, this process takes the lock itself,
 * or the deadline passes. SecondStartProblem turns the outcome into the message shown to the user.
 */
#include "core/instance_handover.h"

#include "core/main_frame.h"
#include "platform/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

EditorInstanceNames MakeEditorInstanceNames(const QString& moduleFileTitle)
{
    // Editors started with different suffixes use different names and so never find each other.
    const QString suffix = qEnvironmentVariable("KALEIDRA_INSTANCE_SUFFIX");
    // The running editor is found by its program file's name, compared without regard to case.
    return { QStringLiteral("KaleidraMutex") + suffix,
        QStringLiteral("Kaleidra-") + moduleFileTitle.toUpper() + suffix,
        QString::fromUtf16(kBootParamBlockName) + suffix };
}

namespace {

// How often a waiting second start looks again.
constexpr int kSecondStartPollMs = 50;

} // namespace

SecondStartResult HandOverToRunningInstance(const QString& serverName,
    CMemMapped& bootMemory,
    const QStringList& arguments,
    const QString& workingFolder,
    int pendingWaitMs)
{
    SecondStartResult result;
    platform::CRunningInstance running;
    // Without a connection, the default result reports that no running editor was found.
    if (!running.Connect(serverName))
        return result;
    result.foundRunningInstance = true;
    // Only the first argument is handed over; when it is missing or empty, the running editor is
    // only brought to the front.
    if (!arguments.isEmpty() && !arguments.front().isEmpty()) {
        // The running editor works in another folder: a relative path would name another file.
        const QString path = QDir(workingFolder).absoluteFilePath(arguments.front());
        const QDeadlineTimer deadline(pendingWaitMs);
        result.handOver = WriteBootParam(bootMemory, path);
        // Pending means an earlier path has not been taken yet. The write is tried again every 50
        // ms until the deadline, so a 2000 ms wait gives about 40 tries.
        while (*result.handOver == BootParamWrite::Pending && !deadline.hasExpired()) {
            QThread::msleep(kSecondStartPollMs);
            result.handOver = WriteBootParam(bootMemory, path);
        }
        // A path nobody was told about would block every later hand-over: take it back.
        if (*result.handOver == BootParamWrite::Written && !running.Post(kBootParamMessage))
            TakeBootParam(bootMemory);
    }
    // This is posted once a connection exists, even when the hand-over failed.
    running.Post(kBringToFrontMessage);
    return result;
}

SecondStartWait HandOverWhenAnswered(const QString& serverName,
    CMemMapped& bootMemory,
    const QStringList& arguments,
    const QString& workingFolder,
    int timeoutMs,
    const std::function<bool()>& takeLock)
{
    // One deadline covers every attempt, and each attempt gets the time still left to wait for a
    // pending path.
    const QDeadlineTimer deadline(timeoutMs);
    SecondStartWait wait;
    for (;;) {
        wait.result = HandOverToRunningInstance(
            serverName, bootMemory, arguments, workingFolder, int(deadline.remainingTime()));
        if (wait.result.foundRunningInstance)
            return wait;
        // Nobody listens: the editor holding the lock is still starting, or has just ended.
        if (takeLock()) {
            wait.lockTaken = true;
            return wait;
        }
        // The deadline is checked after an attempt and the lock test, so even a zero timeout tries
        // once.
        if (deadline.hasExpired())
            return wait;
        QThread::msleep(kSecondStartPollMs);
    }
}

QString SecondStartProblem(const SecondStartResult& result, const QStringList& arguments, int waitedMs)
{
    const QString path = arguments.isEmpty() ? QString() : arguments.front();
    QString cause;
    if (!result.foundRunningInstance) {
        // Seconds are counted in whole units: 2500 ms gives 2.
        cause = QStringLiteral("起動中の Kaleidra Pro が %1 秒のあいだ応答しませんでした。")
                    .arg(waitedMs / 1000);
    } else if (result.handOver == BootParamWrite::Pending) {
        cause = QStringLiteral(
            "起動中の Kaleidra Pro が、前に渡されたプロジェクトを %1 秒のあいだ受け取りませんでした。")
                    .arg(waitedMs / 1000);
    } else if (result.handOver == BootParamWrite::TooLong) {
        cause = QStringLiteral("パスが長すぎます（%1 文字まで）。").arg(kBootParamMaxPathLength);
    } else if (result.handOver == BootParamWrite::NoBlock) {
        cause = QStringLiteral("受け渡しの共有メモリを使えません。");
    } else {
        // A written path, or no hand-over at all, leaves nothing to report.
        return QString();
    }
    if (path.isEmpty())
        return cause;
    return QStringLiteral("プロジェクトを起動中の Kaleidra Pro に渡せませんでした。\n%1\n%2")
        .arg(path, cause);
}
