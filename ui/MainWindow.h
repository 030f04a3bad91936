// What MainWindow does: its buttons, the close-to-tray behaviour and the tray icon.
#pragma once

#include "platform/Toolkit.h"

namespace mj::ui {

platform::WindowHandlers MainWindowHandlers();

bool HideMainWindow();
void ShowMainWindow();
void OnTrayEvent(int type);

// Opens one of the other windows modal from MainWindow.
void OpenModal(const platform::WindowDef& def, platform::WindowHandlers handlers = {});

}  // namespace mj::ui
