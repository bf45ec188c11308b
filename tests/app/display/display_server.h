#pragma once

#include <sys/types.h>

#include <string>

namespace velbrook::test {

// An X server (Xvfb) on a display number it picks itself, with a window manager (openbox) on it;
// both are stopped when the object goes.
class DisplayServer {
 public:
  DisplayServer();
  ~DisplayServer();
  DisplayServer(const DisplayServer&) = delete;
  DisplayServer& operator=(const DisplayServer&) = delete;

  // Both run, and the window manager has announced itself on the screen.
  bool Started() const { return !display_.empty() && windowManager_ > 0; }
  // ":N"
  const std::string& Display() const { return display_; }

 private:
  pid_t server_ = -1;
  pid_t windowManager_ = -1;
  std::string display_;
};

}  // namespace velbrook::test
