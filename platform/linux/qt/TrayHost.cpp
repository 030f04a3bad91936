#include "platform/linux/qt/TrayHost.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QGuiApplication>

namespace mj::platform::qt {

namespace {

bool WatcherHasHost() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    if (!bus.interface()->isServiceRegistered(watcher)) return false;
    QDBusInterface iface(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher, bus);
    return iface.property("IsStatusNotifierHostRegistered").toBool();
}

}  // namespace

bool TrayIsOnDBus() {
    // The offscreen platform of the tests has no theme that makes D-Bus tray icons.
    static const bool onDBus = QGuiApplication::platformName() != QLatin1String("offscreen") && WatcherHasHost();
    return onDBus;
}

}  // namespace mj::platform::qt
