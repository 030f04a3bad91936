// Which kind of tray the program's icon lives in.
#pragma once

namespace mj::platform::qt {

// True when the icon is a StatusNotifierItem on the session bus (XFCE's panel, GNOME's AppIndicator extension,
// swaybar): the host then draws the icon and shows the menu the item publishes. False for an XEmbed tray.
// Qt decides this once, when the first tray icon is made; this asks the same question at that moment and keeps
// the answer.
bool TrayIsOnDBus();

}  // namespace mj::platform::qt
