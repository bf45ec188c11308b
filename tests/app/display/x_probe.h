#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace velbrook::test {

// What the desktop does to a window, from a connection of its own to the X server: pings it, asks it
// to close, and reads what the screen shows. Usable from a thread other than the window's.
class XProbe {
 public:
  explicit XProbe(const std::string& display);
  ~XProbe();
  XProbe(const XProbe&) = delete;
  XProbe& operator=(const XProbe&) = delete;

  bool Connected() const;
  bool WindowManagerRuns();

  // Sends the window manager's "_NET_WM_PING" to a client window and waits for the answer that the
  // client sends back to the root window; how long that took, or nothing within `limit`.
  std::optional<std::chrono::milliseconds> Ping(std::uint32_t window, std::chrono::milliseconds limit);
  // What the title bar's close button sends: WM_DELETE_WINDOW.
  void RequestClose(std::uint32_t window);
  // The screen's pixels in a rectangle, as the server holds them.
  std::vector<std::uint8_t> Pixels(int x, int y, int width, int height);
  // Moves the pointer to a point of the screen; done once the server has moved it.
  bool MovePointer(int x, int y);

 private:
  std::uint32_t Atom(const char* name);

  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
  std::uint32_t timestamp_ = 1;
};

}  // namespace velbrook::test
