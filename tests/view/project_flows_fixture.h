#pragma once

#include "tests/view/view_fixture.h"
#include "timeline/time_line.h"

#include <QDir>
#include <functional>
#include <memory>

// A view with its own project flows, whose modal dialogs are filled in as a user would.
class ProjectFlows : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        PrepareSettings();
        ASSERT_TRUE(MakeView());
        view->SetCommandHandlers(nullptr);
        viewer = std::make_unique<CFakeViewer>(Block());
        view->Viewer().SetProgram(
            QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("exec sleep 60") });
        shows = temp.MakeFolder(QStringLiteral("shows"));
        AnswerProjectDialogs(shows, typedName);
    }
    // Runs before the view is made: files the settings folder should hold.
    virtual void PrepareSettings() { }
    // A new project through the File menu's command, its viewer ended when it quits.
    bool NewProject(const QString& name)
    {
        typedName = name;
        const bool made = view->OnNewProject();
        if (view->ViewerProcessId())
            viewer->EndOnQuit(view->ViewerProcessId());
        return made;
    }
    bool Open(const QString& path)
    {
        const bool opened = view->OnOpenProject(&path);
        if (view->ViewerProcessId())
            viewer->EndOnQuit(view->ViewerProcessId());
        return opened;
    }
    QString Work(const QString& relative = {}) const
    {
        return temp.FilePath(QStringLiteral("work/") + relative);
    }
    // What the work folder holds once the work copies set aside have been removed.
    QStringList WorkEntries() const
    {
        view->FinishWorkCopyRemoval();
        return QDir(Work()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    CTimeLine& TimeLine() { return *view->TimeLine(); }
    tagTL_FACE_ITEM_DATA Item(int32_t faceNo, int32_t start)
    {
        tagTL_FACE_ITEM_DATA item;
        EXPECT_TRUE(TimeLine().GetItemRecord(faceNo, start, item));
        return item;
    }
    // The item panel's edit of an item, as the panel reports it.
    void PanelEdit(
        const tagTL_FACE_ITEM_DATA& before, const std::function<void(tagTL_FACE_ITEM_DATA&)>& change)
    {
        tagTL_FACE_ITEM_DATA after = before;
        change(after);
        view->OnEditBatch(1);
        EXPECT_EQ(view->OnItemChanged({ before, after }), 0);
        view->OnEditBatch(0);
    }

    // Saves the project A with one face, then writes its project file again from a copy of the
    // work copy with the files added (paths relative to the project folder, with their content).
    QString SaveProjectWithAddedFiles(const std::vector<std::pair<QString, QByteArray>>& added);
    QString SaveProjectWithAddedFile(const QString& added,
        const QByteArray& content,
        const QByteArray& from,
        const QByteArray& to,
        int times);

    QString shows;
    QString typedName;
};
