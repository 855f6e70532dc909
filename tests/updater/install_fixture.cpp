/*
 * Runs the installer scripts against the test's own folders and reads what they registered.
 * RunScriptTellingOutput sets the build folder, the common and data folders, the config folder,
 * the registry hive and offscreen Qt in the script's environment, and returns its exit code with
 * the merged output. RunScript adds that output to a gtest failure whenever the status is nonzero.
 * Entry reads one value under the uninstall key of the test's hive.
 */
#include "tests/updater/install_fixture.h"

#include "platform/registry_store.h"
#include "tests/updater/update_fixture.h"

#include <QProcess>
#include <unistd.h>

QString InstallTest::RegisteredDataFolder() const
{
    // With effective user id 0 the system data folder is the registered one; for any other user it
    // is the user data folder.
    return ::geteuid() == 0 ? SystemDataFolder() : UserDataFolder();
}

int InstallTest::RunScript(const QString& script, const QStringList& arguments)
{
    QByteArray output;
    const int status = RunScriptTellingOutput(script, arguments, &output);
    if (status != 0)
        ADD_FAILURE() << script.toStdString() << " said:\n" << output.constData();
    return status;
}

int InstallTest::RunScriptTellingOutput(
    const QString& script, const QStringList& arguments, QByteArray* output)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const std::pair<const char*, QString> variables[] = {
        { "KALEIDRA_BUILD_DIR", QStringLiteral(KALEIDRA_BUILD_DIR) },
        { "KALEIDRA_COMMON_APPDATA", Path(QStringLiteral("common")) },
        { "KALEIDRA_REGISTRY_HKLM", Hive() },
        { "XDG_CONFIG_HOME", Path(QStringLiteral("config")) },
        { "XDG_DATA_HOME", UserDataFolder() },
        { "KALEIDRA_SYSTEM_DATA_DIR", SystemDataFolder() },
        { "QT_QPA_PLATFORM", QStringLiteral("offscreen") },
    };
    for (const auto& [name, value] : variables)
        environment.insert(QString::fromLatin1(name), value);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(script, arguments);
    EXPECT_TRUE(process.waitForFinished(120000)) << script.toStdString();
    *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString InstallTest::Entry(const QString& name) const
{
    // A missing value gives an empty string.
    return platform::CRegistryStore(Hive())
        .ReadString(CUpdateSandbox::kUninstallKey, name)
        .value_or(QString());
}
