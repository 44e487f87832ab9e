#include "app/AskpassMode.h"
#include "app/ProgramViews.h"
#include "coordination/AppEnvironment.h"
#include "google/SecretBackend.h"
#include "model/AppPaths.h"
#include "model/ConfigurationStore.h"
#include "model/DemoData.h"
#include "model/DemoSeeder.h"
#include "platform/DesktopName.h"
#include "platform/FileManager.h"
#include "platform/StandardDescriptors.h"
#include "platform/SystemLog.h"
#include "platform/TerminationSignals.h"
#include "platform/UrlOpener.h"
#include "platform/WorkerPool.h"
#include "shell/AppDelegate.h"
#include "shell/SingleInstance.h"
#include "ui/kit/DesktopUrlOpener.h"
#include "ui/kit/KitStyle.h"

#include <QApplication>
#include <QDBusConnection>

#include <cstdio>
#include <future>
#include <optional>

using namespace mv;

int main(int argc, char** argv)
{
    // Before anything is opened: no folder handed to rsync may take the number of a standard descriptor.
    StandardDescriptors::openWhereClosed();
    // ssh runs this program to ask for a key's passphrase: answer before anything else exists.
    AskpassMode::handleIfRequested(argc, argv);

    // config.json is read and decoded on a thread of its own while the application connects to the display.
    const QString supportFolder = AppPaths::supportDirectory();
    std::future<ConfigurationStore::Reading> configuration = std::async(std::launch::async,
        [supportFolder] { return ConfigurationStore::read(supportFolder, Clock::system().now()); });
    // So is the one-instance lock, which syncs a file to disk.
    std::future<SingleInstance::Lock> locking = std::async(std::launch::async, [supportFolder] {
        try {
            AppPaths::ensureDirectories(supportFolder);
        } catch (...) {
            // Saving says what is wrong with the folder, where the person can see it.
        }
        return SingleInstance::tryLock(supportFolder);
    });

    QApplication app(argc, argv);
    // Ends right before the application: no worker runs once it is gone.
    const WorkerPool::Lifetime workers;
    QApplication::setApplicationName(QStringLiteral("Marrowvale"));
    QApplication::setApplicationVersion(QStringLiteral(MV_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Marrowvale"));
    QApplication::setDesktopFileName(desktopName());
    QApplication::setStyle(new KitStyle);
    // Closing the dashboard leaves the program in the tray.
    QApplication::setQuitOnLastWindowClosed(false);

    // Before everything it outlives, so that its bound on the ending covers their teardown too.
    TerminationSignals termination;

    SingleInstance instance(supportFolder, locking.get());
    switch (instance.acquire()) {
    case SingleInstance::Claim::heldElsewhere:
        if (instance.askToReopen())
            return 0;
        std::fputs("Marrowvale is already running, but did not answer a request to show itself.\n", stderr);
        return 1;
    case SingleInstance::Claim::unavailable:
    case SingleInstance::Claim::acquired:
        // A folder that cannot be written is no other instance: the program runs, and the configuration
        // and the history tell the user what they cannot save.
        if (!instance.problem().isEmpty())
            SystemLog::system().write(instance.problem());
        break;
    }

    // The buses before the configuration, while the process is small: without a session bus in the
    // environment, connecting starts dbus-launch, and starting a process copies the caller's memory map.
    const QDBusConnection sessionBus = QDBusConnection::sessionBus();
    const QDBusConnection systemBus = QDBusConnection::systemBus();
    ConfigurationStore store(supportFolder, configuration.get());
    std::optional<DemoSeeder> demo;
    if (DemoData::requested()) {
        demo.emplace(store);
        demo->seedConfigurationIfNeeded();
    }
    KeyringSecretBackend secrets;
    XdgOpenUrlOpener xdgOpen;
    DesktopUrlOpener urlOpener(xdgOpen);
    DesktopFileManager fileManager(sessionBus);
    SystemLog& log = SystemLog::system();
    const AppEnvironment environment { Clock::system(), sessionBus, systemBus, secrets, urlOpener,
        fileManager, log, GoogleEndpoints::fromEnvironment(log), demo ? &*demo : nullptr };

    ProgramViews views(fileManager, urlOpener);
    AppDelegate delegate(store, environment, {}, LaunchSwitches::fromEnvironment());
    delegate.setViews(views.factories(delegate));
    // The delegate has saved and stopped; exit() ends the loop without first closing every window, which
    // quit() does and which costs as much as their teardown.
    QObject::connect(
        &delegate, &AppDelegate::finished, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate, &AppDelegate::reopen);
    QObject::connect(&termination, &TerminationSignals::received, &delegate,
        [&delegate] { QCoro::Task<> started = delegate.terminate(); });

    QCoro::Task<> started = delegate.launch();
    return QApplication::exec();
}
