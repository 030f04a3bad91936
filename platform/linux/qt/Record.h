// What the toolkit keeps of each open window; shared by the toolkit and its builder.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>
#include <string>

#include "platform/linux/qt/QtToolkit.h"

namespace mj::platform::qt {

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string S(const QString& s) {
    return s.toStdString();
}

struct QtToolkit::Open : Window {
    QPointer<QWidget> window;  // a QWidget guard: during destruction the object is no longer a DefWindow
    std::map<std::string, QPointer<QWidget>> controls;
    std::map<std::string, QTimer*> timers;
    // By entry caption. A menu has no parent window: a disabled window would disable its pop-up menu too, and
    // the tray's menu must work while a modal window is open.
    std::map<std::string, std::unique_ptr<QMenu>> menus;
    std::unique_ptr<QSystemTrayIcon> tray;
    std::string trayMenu;  // the entry a D-Bus tray host shows
};

}  // namespace mj::platform::qt
