// Writes that fail, through the view's commands, on small disks of the test's own: a full one, a
// read-only one, and folders that have gone under the running editor. After every refusal the
// earlier files are as they were byte for byte, nothing the command made stays behind, the
// timeline shows what the project's files hold, and the message names the real cause.
#include "core/message_box.h"
#include "platform/dialog_service.h"
#include "project/project_folder_store.h"
#include "tests/core/qstring_printer.h"
#include "tests/fixtures/small_disk.h"
#include "tests/view/view_fixture.h"
#include "timeline/time_line.h"
#include "view/folder_tree.h"
#include "view/project_faces.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

enum class Command {
    Save,
    SaveAs,
    CreatePackage,
    ExpandPackage,
    AddFace,
    AddItem,
    Paste,
    CopyFace,
    InsertFace
};
enum class Failure { NoSpace, ReadOnly, FolderGone };

struct FailedWriteCase {
    Command command;
    Failure failure;
};

const char* Name(Command command)
{
    switch (command) {
    case Command::Save:
        return "Save";
    case Command::SaveAs:
        return "SaveAs";
    case Command::CreatePackage:
        return "CreatePackage";
    case Command::ExpandPackage:
        return "ExpandPackage";
    case Command::AddFace:
        return "AddFace";
    case Command::AddItem:
        return "AddItem";
    case Command::Paste:
        return "Paste";
    case Command::CopyFace:
        return "CopyFace";
    case Command::InsertFace:
        return "InsertFace";
    }
    return "";
}

const char* Name(Failure failure)
{
    switch (failure) {
    case Failure::NoSpace:
        return "NoSpace";
    case Failure::ReadOnly:
        return "ReadOnly";
    case Failure::FolderGone:
        return "FolderGone";
    }
    return "";
}

QString ErrnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Every file and folder below the folders, by path, with the bytes of the files; the small
// disks' fillers left out.
using Tree = std::map<QString, QByteArray>;
Tree ReadTree(const QStringList& roots)
{
    Tree tree;
    for (const QString& root : roots) {
        QDirIterator entries(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
            QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            if (entries.fileName() == CSmallDisk::FillerName())
                continue;
            QFile file(path);
            tree[path] = entries.fileInfo().isDir() ? QByteArray("<folder>")
                : file.open(QIODevice::ReadOnly)    ? file.readAll()
                                                    : QByteArray("<unreadable>");
        }
    }
    return tree;
}

// The differences of two trees, for a failure's message.
std::string TreeChanges(const Tree& before, const Tree& after)
{
    std::string changes;
    for (const auto& [path, bytes] : after) {
        const auto found = before.find(path);
        if (found == before.end())
            changes += "  left behind: " + path.toStdString() + "\n";
        else if (found->second != bytes)
            changes += "  changed: " + path.toStdString() + "\n";
    }
    for (const auto& [path, bytes] : before) {
        if (!after.count(path))
            changes += "  gone: " + path.toStdString() + "\n";
    }
    return changes;
}

} // namespace

class FailedWrites : public ViewFixture, public ::testing::WithParamInterface<FailedWriteCase> {
protected:
    static constexpr qint64 kDiskBytes = 4 << 20;

    void SetUp() override
    {
        ViewFixture::SetUp();
        work = temp.FilePath(QStringLiteral("work"));
        shows = temp.MakeFolder(QStringLiteral("shows"));
        out = temp.MakeFolder(QStringLiteral("out"));
        for (const QString& folder : { work, shows, out }) {
            disks.push_back(std::make_unique<CSmallDisk>(folder, kDiskBytes));
            if (!disks.back()->IsMounted())
                GTEST_SKIP() << disks.back()->Problem().toStdString();
        }
        SetKaleidraMessageBoxHandler([this](const QString& text, unsigned type) {
            messages << text;
            return (type & platform::MB_TYPEMASK) == platform::MB_YESNO ? platform::IDYES : platform::IDOK;
        });
        ASSERT_TRUE(MakeView());
        view->SetCommandHandlers(nullptr);
        viewer = std::make_unique<CFakeViewer>(Block());
        view->Viewer().SetProgram(
            QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("exec sleep 60") });
        AnswerProjectDialogs(shows, typedName);

        // The show: two faces with a picture each, saved.
        const QString pictures = temp.MakeFolder(QStringLiteral("media"));
        for (const auto& [name, colour] :
            { std::pair { "red.png", Qt::red }, std::pair { "blue.png", Qt::blue } }) {
            QImage picture(160, 90, QImage::Format_RGB32);
            picture.fill(colour);
            ASSERT_TRUE(picture.save(pictures + QLatin1Char('/') + QLatin1String(name)));
        }
        ASSERT_TRUE(view->OnNewProject());
        viewer->EndOnQuit(view->ViewerProcessId());
        TimeLine().OnFaceAdd();
        TimeLine().OnFaceAdd();
        for (const auto& [faceNo, picture] : { std::pair { 1, "red.png" }, std::pair { 2, "blue.png" } }) {
            ASSERT_TRUE(TimeLine().AddItem(faceNo, 0, tagTL_FACE_ITEM_DATA::MODE_IMAGE));
            tagTL_FACE_ITEM_DATA before;
            ASSERT_TRUE(TimeLine().GetItemRecord(faceNo, 0, before));
            tagTL_FACE_ITEM_DATA after = before;
            after.FilePath = pictures + QLatin1Char('/') + QLatin1String(picture);
            view->OnEditBatch(1);
            ASSERT_EQ(view->OnItemChanged({ before, after }), 0);
            view->OnEditBatch(0);
        }
        ASSERT_TRUE(view->OnSaveProject());
        ASSERT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();

        const Command command = GetParam().command;
        if (command == Command::CreatePackage) {
            // An earlier package of the name, which the user agrees to replace.
            packageAnswers.exportFolder = temp.MakeFolder(QStringLiteral("shows/packages"));
            packageAnswers.exportProject = ProjectFile();
            QFile::copy(ProjectFile(), packageAnswers.exportFolder + QStringLiteral("/Show.kdpp"));
        }
        if (command == Command::ExpandPackage) {
            packageAnswers.exportFolder = temp.MakeFolder(QStringLiteral("packages"));
            packageAnswers.exportProject = ProjectFile();
            ASSERT_TRUE(view->OnCreatePackage());
            ASSERT_TRUE(view->OnCloseProject());
            // The closed project's work copy is deleted after the close: before the command.
            view->FinishWorkCopyRemoval();
            // An earlier project file of the name and an earlier media file where the media go.
            packageAnswers.importPackage = packageAnswers.exportFolder + QStringLiteral("/Show.kdpp");
            packageAnswers.importProjects = temp.MakeFolder(QStringLiteral("shows/projects"));
            packageAnswers.importData = temp.MakeFolder(QStringLiteral("out/data"));
            temp.WriteFile(QStringLiteral("shows/projects/Show.kdp"), "an earlier project file");
            temp.WriteFile(QStringLiteral("out/data/Show_Data/1_1.png"), "an earlier picture");
        }
        messages.clear();
    }

    void TearDown() override
    {
        SetKaleidraMessageBoxHandler({});
        for (const auto& disk : disks)
            disk->SetReadOnly(false);
        ViewFixture::TearDown();
        disks.clear();
    }

    CTimeLine& TimeLine() { return *view->TimeLine(); }
    QString ProjectFile() const { return shows + QStringLiteral("/Show.kdp"); }
    QString WorkCopy() const { return work + QStringLiteral("/Show"); }
    CSmallDisk& Disk(const QString& folder)
    {
        for (const auto& disk : disks) {
            if (disk->Folder() == folder)
                return *disk;
        }
        throw std::logic_error("no such disk");
    }

    // The disk the command's writes fail on, and the folder that goes from under it.
    CSmallDisk& FailingDisk(Command command, Failure failure)
    {
        switch (command) {
        case Command::Save:
        case Command::CreatePackage:
            return Disk(shows);
        case Command::SaveAs:
            // A full work folder, where the copy under the new name is made; a read-only folder of
            // the new project file.
            return Disk(failure == Failure::NoSpace ? work : shows);
        case Command::ExpandPackage:
            // A full folder of the project file once the media are in place; a read-only folder
            // of the media.
            return Disk(failure == Failure::NoSpace ? shows : out);
        default:
            return Disk(work);
        }
    }
    QString GoneFolder(Command command)
    {
        if (command == Command::CreatePackage)
            return packageAnswers.exportFolder;
        if (command == Command::ExpandPackage)
            return packageAnswers.importProjects;
        return WorkCopy();
    }
    // What the message says after the failure's own text.
    QString ExpectedCause(Command command, Failure failure)
    {
        switch (failure) {
        case Failure::NoSpace:
            return ErrnoText(ENOSPC);
        case Failure::ReadOnly:
            return ErrnoText(EROFS);
        case Failure::FolderGone:
            // The package commands look for the folders the user chose before they write.
            return command == Command::CreatePackage || command == Command::ExpandPackage
                ? QStringLiteral("入力したフォルダが存在しません。")
                : QStringLiteral("作業フォルダにあったプロジェクトがなくなっています: %1").arg(WorkCopy());
        }
        return QString();
    }

    // Runs the command as its menu entry does; the result of those that give one.
    std::optional<bool> Run(Command command)
    {
        switch (command) {
        case Command::Save:
            return view->OnSaveProject();
        case Command::SaveAs:
            typedName = QStringLiteral("Other");
            return view->OnSaveProjectAs();
        case Command::CreatePackage:
            return view->OnCreatePackage();
        case Command::ExpandPackage:
            return view->OnExpandPackage();
        case Command::AddFace:
            TimeLine().OnFaceAdd();
            break;
        case Command::AddItem:
            TimeLine().AddItem(1, 2000, tagTL_FACE_ITEM_DATA::MODE_IMAGE);
            break;
        case Command::Paste:
            TimeLine().SelectItem(1, 0);
            EXPECT_EQ(TimeLine().CopySelectedItems(), 1);
            TimeLine().PasteItems(2, 3000);
            break;
        case Command::CopyFace:
            EXPECT_EQ(TimeLine().CopyFace(0, 2), 1);
            break;
        case Command::InsertFace: {
            tagTL_FACE_DATA face;
            face.Channel = 1;
            face.No = 1;
            face.Status = 1;
            EXPECT_EQ(TimeLine().InsertFace(0, face), 1);
            break;
        }
        }
        // The timeline is put back by a posted call.
        QCoreApplication::processEvents();
        return std::nullopt;
    }

    QString work, shows, out;
    QString typedName = QStringLiteral("Show");
    std::vector<std::unique_ptr<CSmallDisk>> disks;
    QStringList messages;
};

TEST_P(FailedWrites, LeaveTheEarlierFilesAndNothingElseAndSayWhy)
{
    const auto [command, failure] = GetParam();
    const bool projectOpen = command != Command::ExpandPackage;
    CSmallDisk& disk = FailingDisk(command, failure);
    switch (failure) {
    case Failure::NoSpace:
        ASSERT_TRUE(disk.Fill());
        break;
    case Failure::ReadOnly:
        ASSERT_TRUE(disk.SetReadOnly(true));
        break;
    case Failure::FolderGone:
        ASSERT_TRUE(DeleteFolderTree(GoneFolder(command)));
        break;
    }
    const QStringList roots = { work, shows, out };
    const Tree before = ReadTree(roots);
    const std::vector<tagTL_FACE_DATA> facesBefore
        = projectOpen ? ReadProjectFaces(document->GetProjectStore(1)) : std::vector<tagTL_FACE_DATA>();

    const std::optional<bool> result = Run(command);
    if (result) {
        EXPECT_FALSE(*result) << "the command is refused";
    }

    // The earlier files byte for byte, and nothing the command made.
    const Tree after = ReadTree(roots);
    EXPECT_TRUE(after == before) << TreeChanges(before, after) << "told:\n"
                                 << messages.join(QLatin1Char('\n')).toStdString();
    // The message names the cause.
    ASSERT_FALSE(messages.isEmpty()) << "the refusal is told";
    const QString cause = ExpectedCause(command, failure);
    EXPECT_TRUE(messages.join(QLatin1Char('\n')).contains(cause))
        << "expected the cause \"" << cause.toStdString() << "\" in:\n"
        << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(messages.join(QLatin1Char('\n')).contains(QStringLiteral(": Success")))
        << messages.join(QLatin1Char('\n')).toStdString();
    if (!projectOpen)
        return;
    // The timeline shows what the project holds, and the project what its files hold.
    const std::vector<tagTL_FACE_DATA> shown(TimeLine().Faces().begin(), TimeLine().Faces().end());
    EXPECT_EQ(shown, facesBefore);
    EXPECT_EQ(ReadProjectFaces(document->GetProjectStore(1)), facesBefore);
    if (failure != Failure::FolderGone) {
        CProjectFolderStore onDisk;
        onDisk.SetFolder(work);
        ASSERT_TRUE(onDisk.OpenProject(WorkCopy() + QStringLiteral("/Show.xml"), 1));
        EXPECT_EQ(ReadProjectFaces(onDisk), facesBefore);
    }
}

namespace {

std::vector<FailedWriteCase> AllCases()
{
    std::vector<FailedWriteCase> cases;
    for (Command command : { Command::Save, Command::SaveAs, Command::CreatePackage, Command::ExpandPackage,
             Command::AddFace, Command::AddItem, Command::Paste, Command::CopyFace, Command::InsertFace }) {
        for (Failure failure : { Failure::NoSpace, Failure::ReadOnly, Failure::FolderGone })
            cases.push_back({ command, failure });
    }
    return cases;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Table,
    FailedWrites,
    ::testing::ValuesIn(AllCases()),
    [](const ::testing::TestParamInfo<FailedWriteCase>& info) {
        return std::string(Name(info.param.command)) + "_" + Name(info.param.failure);
    });
