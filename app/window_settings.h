#pragma once

#include <optional>
#include <string>

#include <QString>

#include "commands/program_settings.h"
#include "commands/settings_file.h"

namespace velbrook {

class Dialogs;

// Makes Qt's own dialog texts Chinese, like the window's, and gives every window the program's
// desktop name and icon. Needs a QApplication; the first call does it, before any window or box
// shows, later calls do nothing.
void PrepareApplication();

// The window's settings: `builtIn` with the settings file at `path` applied over them. A file that is
// wrong is told on stderr (in the command line's words) and in the message box of `dialogs` (in
// Chinese, with Qt's texts and the program's icon prepared first); nothing is given then. Needs a
// QApplication.
std::optional<ProgramSettings> WindowSettings(const std::string& path, const ProgramSettings& builtIn,
                                              Dialogs& dialogs);

// What the message box says about a settings file at `path` that is wrong as `problem` tells.
QString SettingsProblemText(const std::string& path, const SettingsProblem& problem);

}  // namespace velbrook
