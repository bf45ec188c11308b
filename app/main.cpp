#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/display_check.h"
#include "app/qt_dialogs.h"
#include "app/run_main_window.h"
#include "app/window_settings.h"
#include "base/code_page.h"
#include "cli/run_command_line.h"
#include "commands/program_settings.h"
#include "commands/program_state.h"
#include "commands/settings_file.h"

namespace {

// The build's settings; nullopt, with what is wrong in `error`, for a resolver template that the
// build setting gives wrong.
std::optional<velbrook::ProgramSettings> BuiltInSettings(std::string* error) {
  velbrook::ProgramSettings settings{velbrook::Utf8ToText(VELBROOK_PLAYLIST_HOST),
                                     velbrook::Utf8ToText(VELBROOK_RESOLVER_HOST),
                                     velbrook::Utf8ToText(VELBROOK_TITLE_DOMAIN)};
  const std::string resolver = VELBROOK_RESOLVER;
  if (resolver.empty()) return settings;
  std::string why;
  settings.resolver = velbrook::ResolverTemplate::FromText(resolver, &why);
  if (!settings.resolver) {
    *error = "the build setting VELBROOK_RESOLVER: \"" + resolver + "\" " + why;
    return std::nullopt;
  }
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  std::string builtInError;
  const std::optional<velbrook::ProgramSettings> builtIn = BuiltInSettings(&builtInError);
  if (!builtIn) {
    std::fprintf(stderr, "velbrook: %s\n", builtInError.c_str());
    return 1;
  }
  // Arguments pick the command line, before anything of the window starts: it needs no display.
  if (argc > 1) {
    return velbrook::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc), *builtIn, std::getenv);
  }
  if (const std::optional<std::string> reason =
          velbrook::MissingDisplayReason([](const char* name) { return std::getenv(name); })) {
    std::fprintf(stderr, "velbrook: %s\n", reason->c_str());
    return 1;
  }
  std::optional<QApplication> application;
  {
    const velbrook::FatalStartupGuard guard;  // while the window system is being reached
    application.emplace(argc, argv);
  }

  velbrook::QtDialogs dialogs;
  const std::optional<velbrook::ProgramSettings> settings =
      velbrook::WindowSettings(velbrook::SettingsFilePath(std::getenv), *builtIn, dialogs);
  if (!settings) return 1;

  velbrook::ProgramState state;  // GlobalDownloader, before the window is shown
  velbrook::StartScriptEngine();
  return velbrook::RunMainWindow(state, *settings, dialogs);
}
