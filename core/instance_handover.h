#pragma once

#include "core/boot_param.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Names under which the editor's instances find each other. $KALEIDRA_INSTANCE_SUFFIX is
// appended to each, so tests can run editors side by side.
struct EditorInstanceNames {
    QString lock; // the machine-wide lock
    QString server; // the running editor's local socket; holds the program file's name
    QString bootBlock; // the boot-parameter block
};
EditorInstanceNames MakeEditorInstanceNames(const QString& moduleFileTitle);

struct SecondStartResult {
    bool foundRunningInstance = false;
    // What happened to the first argument; nothing when there was none to hand over.
    std::optional<BootParamWrite> handOver;
};

// A second start: when an editor listens under serverName, hands the first argument, made
// absolute against workingFolder, to it through the block and brings its window to the front.
// Further arguments are ignored. While an earlier path still waits in the block, the path is
// tried again for up to pendingWaitMs (the running editor takes the earlier one first).
SecondStartResult HandOverToRunningInstance(const QString& serverName,
    CMemMapped& bootMemory,
    const QStringList& arguments,
    const QString& workingFolder,
    int pendingWaitMs = 0);

// How long a second start waits for the running editor to answer and take its path: an editor
// started at the same moment (a file manager opening several files at once) is still starting.
inline constexpr int kSecondStartWaitMs = 60000;

struct SecondStartWait {
    SecondStartResult result;
    // The running editor ended while nobody listened, and takeLock took its lock: this start
    // is the editor now. Nothing was handed over.
    bool lockTaken = false;
};

// A second start that waits up to timeoutMs: for an editor to listen under serverName (the one
// holding the lock may be starting still) and for an earlier path in the block to be taken.
// While nobody listens, takeLock is asked to take the lock; true ends the wait.
SecondStartWait HandOverWhenAnswered(const QString& serverName,
    CMemMapped& bootMemory,
    const QStringList& arguments,
    const QString& workingFolder,
    int timeoutMs,
    const std::function<bool()>& takeLock);

// What a second start that did not hand its path over tells the user; empty when it did (or
// had nothing to hand over) and the running editor answered.
QString SecondStartProblem(const SecondStartResult& result, const QStringList& arguments, int waitedMs);
