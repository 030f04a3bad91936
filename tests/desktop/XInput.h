// Real input and real window-manager state on the test's X display: XTEST through xdotool (never with
// --window, whose synthetic events the program handles differently) and properties read back with xprop.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

#include <cstdio>
#include <string>

namespace mj::test {

inline std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

inline void Xdo(const std::string& args) {
    Output("/usr/bin/xdotool " + args + " 2>/dev/null");
}

inline void ClickAt(QPoint global, int button = 1) {
    Xdo("mousemove --sync " + std::to_string(global.x()) + " " + std::to_string(global.y()) + " click " +
        std::to_string(button));
}

inline void ClickOn(const QWidget* w, int button = 1) {
    ClickAt(w->mapToGlobal(w->rect().center()), button);
}

inline void PressKey(const std::string& key) {
    Xdo("key " + key);
}

// The window the window manager has made active (_NET_ACTIVE_WINDOW), 0 when none.
inline unsigned long ActiveXWindow() {
    return std::strtoul(Output("/usr/bin/xdotool getactivewindow 2>/dev/null").c_str(), nullptr, 10);
}

inline std::string XProperty(unsigned long window, const std::string& property) {
    return Output("/usr/bin/xprop -id " + std::to_string(window) + " " + property + " 2>/dev/null");
}

// The frame the window manager put around a window (its parent under the root).
inline unsigned long Frame(unsigned long window) {
    const std::string out = Output("/usr/bin/xwininfo -tree -id " + std::to_string(window) + " 2>/dev/null");
    const auto at = out.find("Parent window id: ");
    return at == std::string::npos ? 0 : std::strtoul(out.c_str() + at + 18, nullptr, 16);
}

// Whether `upper` is stacked above `lower`, read from the server's own stacking of the root's children
// (xwininfo lists them from the top).
inline bool Above(unsigned long upper, unsigned long lower) {
    const std::string u = " 0x" + QString::number(Frame(upper), 16).toStdString() + " ";
    const std::string l = " 0x" + QString::number(Frame(lower), 16).toStdString() + " ";
    const std::string tree = Output("/usr/bin/xwininfo -root -children 2>/dev/null");
    const auto ui = tree.find(u), li = tree.find(l);
    return ui != std::string::npos && li != std::string::npos && ui < li;
}

}  // namespace mj::test
