#include "app/kaleidra/default_settings.h"
#include "app/kaleidra/editor_arguments.h"
#include "core/kaleidra_app.h"
#include "core/main_frame.h"
#include "view/kaleidra_doc.h"
#include "view/kaleidra_view.h"

#include "platform/heap_reuse.h"
#include "platform/known_folders.h"
#include "platform/qt_dialog_service.h"
#include "platform/qt_translations.h"
#include "platform/registry_store.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Large actions reuse the memory the ones before them freed.
    platform::KeepFreedHeapForReuse();
    // What follows "--" is a project path, whatever it starts with: Qt does not see it.
    const QStringList paths = TakeArgumentsAfterEndOfOptions(argc, argv);
    QApplication qtApp(argc, argv);
    platform::UseQtDialogService();
    platform::LoadQtTranslations();
    QCoreApplication::setApplicationName(QString::fromUtf16(CKaleidraApp::kAppName));

    // The editor reads its settings file, and the item panels the effect and filter tables, from
    // the settings folder: a first start puts the delivered ones there. A failure is logged;
    // without the settings file the view says that it cannot read it, and why it could not be
    // put there, and ends; without the tables the panels' lists stay empty.
    QString settingsProblem;
    for (const QString& problem :
        InstallDefaultSettingFiles(platform::ProgramFolder(), platform::SettingsFolder())) {
        qWarning("Kaleidra: the default file was not installed: %s", qUtf8Printable(problem));
        if (problem.startsWith(DefaultSettingFileNames().constFirst() + QLatin1Char(':')))
            settingsProblem = problem;
    }

    // The recent projects and the window positions live in the registry store: a hive that
    // cannot be used is said at once instead of losing them without a word.
    using platform::CRegistryStore;
    const struct {
        platform::RegistryHive hive;
        CRegistryStore::Use use;
        const char* variable; // the environment variable that may name the hive file
    } hives[] = {
        { platform::RegistryHive::CurrentUser, CRegistryStore::Use::ReadingAndWriting,
            "KALEIDRA_REGISTRY_HKCU" },
        { platform::RegistryHive::LocalMachine, CRegistryStore::Use::Reading, "KALEIDRA_REGISTRY_HKLM" },
    };
    for (const auto& hive : hives) {
        if (const auto problem = CRegistryStore::ForHive(hive.hive).Problem(hive.use))
            qWarning("Kaleidra: the registry store (%s) cannot be used: %s", hive.variable,
                qUtf8Printable(*problem));
    }

    CKaleidraApp app;
    CKaleidraDoc* document = nullptr;
    app.SetDocumentTemplate({
        [&document, &settingsProblem] {
            auto made = std::make_unique<CKaleidraDoc>();
            made->SetSettingsInstallProblem(settingsProblem);
            document = made.get();
            return made;
        },
        [&document](CMainFrame& frame, CDocument&) -> QWidget* {
            auto* view = new CKaleidraView(frame, *document);
            frame.SetActiveView(view);
            if (!view->OnInitialUpdate()) {
                // The view told the user why (settings or shared block missing).
                return nullptr;
            }
            return view;
        },
    });

    const QStringList arguments = QCoreApplication::arguments().mid(1) + paths;
    if (!app.InitInstance(arguments)) {
        const int exitCode = app.ExitInstance();
        // A second start that handed its path to the running editor ends normally. Any other
        // start that ends here failed, also one the view ended after saying why (settings that
        // cannot be read or written): whoever started it is told so.
        return app.IsSecondStart() ? exitCode : 1;
    }
    const int loopResult = qtApp.exec();
    const int exitCode = app.ExitInstance();
    return loopResult != 0 ? loopResult : exitCode;
}
