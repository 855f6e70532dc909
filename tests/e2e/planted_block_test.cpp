// Another local user leaves something under the name of the shared block through which the
// editor drives its viewer, in the shared-memory folder that every user can write and whose
// sticky bit keeps the victim from removing it. The built editor still starts: it makes the
// block in its private runtime folder, tells the viewer it starts where it is, and names what it
// found on its error output.
#include "core/pm_param_block.h"
#include "platform/mem_mapped.h"
#include "platform/shared_flag.h"
#include "tests/e2e/editor_desktop.h"
#include "tests/fixtures/planted_object.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace {

// The program a process runs, as the system names it.
QString ProgramOf(pid_t pid)
{
    return QString::fromUtf8(FileBytes(QStringLiteral("/proc/%1/comm").arg(pid))).trimmed();
}

} // namespace

class PlantedBlockX11 : public EditorDesktopTest { };

TEST_F(PlantedBlockX11, TheEditorDrivesItsViewerThroughItsPrivateFolder)
{
    // The show plays as soon as it is open, so the viewer's clock moves in the block.
    const QString settings = m_temp.FilePath(QStringLiteral("common/Oxtrel/Kaleidra/SETTING/Kaleidra.ini"));
    m_temp.WriteFile(QStringLiteral("common/Oxtrel/Kaleidra/SETTING/Kaleidra.ini"),
        FileBytes(settings) + "[AUTO_PLAY]\nAutoPlayMode=1\n");
    const QString blockName = QStringLiteral("MEMMAP_PM_PARAM") + Suffix();
    const QByteArray usual
        = "/dev/shm/" + QFile::encodeName(blockName) + "." + QByteArray::number(::getuid());
    const QString blockFile = RuntimeFolder() + QLatin1Char('/') + blockName + QStringLiteral(".shm");

    for (const PlantedObject& plant : PlantedObjects()) {
        SCOPED_TRACE(plant.name);
        if (plant.needsRoot && ::geteuid() != 0) {
            std::cout << "skipped: planting " << plant.name << " needs root\n";
            continue;
        }
        ASSERT_TRUE(plant.plant(usual));
        StartEditor(true);

        // The viewer plays the show through the block in the runtime folder: only the viewer
        // writes its clock there.
        auto block = std::make_unique<CMemMapped>();
        PmParamBlock* seen = nullptr;
        int32_t played = 0;
        const bool plays = WaitFor(
            [&] {
                if (!seen)
                    seen = static_cast<PmParamBlock*>(block->OpenFile(sizeof(PmParamBlock), blockFile));
                played = seen ? platform::LoadSharedFlag(seen->playTime) : 0;
                return played > 0 || m_editor.state() == QProcess::NotRunning;
            },
            90000);
        EXPECT_TRUE(plays && played > 0) << "the viewer's clock: " << played << "; the editor said:\n"
                                         << ErrorOutput().toStdString();
        const QList<pid_t> children = ChildProcesses(pid_t(m_editor.processId()));
        EXPECT_TRUE(std::any_of(children.begin(), children.end(), [](pid_t child) {
            return ProgramOf(child) == QStringLiteral("Luxviewer");
        })) << "the viewer runs";
        EXPECT_TRUE(ErrorOutput().contains(QString::fromLatin1(usual) + QStringLiteral(": ") + plant.kind))
            << ErrorOutput().toStdString();
        EXPECT_TRUE(ErrorOutput().contains(blockFile)) << ErrorOutput().toStdString();
        EXPECT_TRUE(PlantIsUntouched(usual));

        block.reset();
        EndEditor();
        EXPECT_FALSE(QFileInfo::exists(blockFile)) << "the block goes with the editor and its viewer";
        EXPECT_TRUE(PlantIsUntouched(usual));
        RemovePlant(usual);
    }
}
