/*
 * Opens its own XCB connection to the display it is given, remembers the first screen's root
 * window and asks for structure and substructure events on it, so that answers clients send to the
 * root land in this connection's event queue. Ping and RequestClose build 32-bit WM_PROTOCOLS
 * client messages and send them straight to a client window. Ping then polls that same queue until
 * its own answer comes or the limit passes. Pixels and MovePointer work on the root window. Every
 * reply or event the server hands back is freed through Owned.
 */
#include "tests/app/display/x_probe.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace velbrook::test {
namespace {

// How long Ping sleeps when the queue is empty. A measured round trip can therefore come out up to
// about one step later than the answer really arrived, and a 100 ms limit allows roughly 50 polls.
constexpr auto kPollStep = std::chrono::milliseconds(2);

// XCB replies and events are allocated with malloc and the caller must free them. Wrapping them
// frees them on every return path, and a null reply gives an empty pointer that compares equal to
// nullptr.
template <typename T>
std::unique_ptr<T, decltype(&std::free)> Owned(T* reply) {
  return {reply, &std::free};
}

}  // namespace

XProbe::XProbe(const std::string& display) {
  connection_ = xcb_connect(display.c_str(), nullptr);
  // xcb_connect returns a connection object even on failure, so the pointer is kept for the
  // destructor and Connected. In that case root_ stays 0 and no events are selected.
  if (xcb_connection_has_error(connection_) != 0) return;
  // Takes the first screen listed in the setup, because the preferred-screen out-parameter of
  // xcb_connect is passed as null.
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  // The answers to pings go to the root window, to the clients that watch its structure or that of
  // its children, depending on the toolkit.
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  (void)xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
  (void)xcb_flush(connection_);
}

XProbe::~XProbe() { xcb_disconnect(connection_); }

bool XProbe::Connected() const { return xcb_connection_has_error(connection_) == 0; }

// only_if_exists is 0, so the server creates the atom if it does not exist yet. Each call is a
// full round trip, and a failed request yields XCB_ATOM_NONE.
std::uint32_t XProbe::Atom(const char* name) {
  auto reply = Owned(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
      nullptr));
  return reply != nullptr ? reply->atom : static_cast<std::uint32_t>(XCB_ATOM_NONE);
}

bool XProbe::WindowManagerRuns() {
  if (!Connected()) return false;
  auto reply = Owned(xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, root_, Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
      nullptr));
  // The property is read as one 32-bit window id, and the value length is in bytes. A length of 4
  // therefore means a window manager has set _NET_SUPPORTING_WM_CHECK, while an absent property
  // gives 0.
  return reply != nullptr && xcb_get_property_value_length(reply.get()) == 4;
}

std::optional<std::chrono::milliseconds> XProbe::Ping(std::uint32_t window, std::chrono::milliseconds limit) {
  const std::uint32_t protocols = Atom("WM_PROTOCOLS");
  const std::uint32_t ping = Atom("_NET_WM_PING");
  // Each ping gets a fresh stamp, the first being 2, so a late answer to an earlier ping is not
  // mistaken for this one.
  const std::uint32_t stamp = ++timestamp_;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = protocols;
  message.data.data32[0] = ping;
  message.data.data32[1] = stamp;
  message.data.data32[2] = window;
  // The clock starts before the send and the flush, so both count in the measured time.
  const auto sent = std::chrono::steady_clock::now();
  (void)xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
  (void)xcb_flush(connection_);
  while (std::chrono::steady_clock::now() - sent < limit) {
    auto event = Owned(xcb_poll_for_event(connection_));
    if (event == nullptr) {
      // An empty queue on a broken connection will never fill, so Ping gives up at once instead of
      // waiting out the limit.
      if (!Connected()) return std::nullopt;
      std::this_thread::sleep_for(kPollStep);
      continue;
    }
    // The mask drops the high bit that marks events delivered through SendEvent, which is how the
    // client's answer arrives. Any other event read here is discarded, not kept for later.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
    const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
    // The client echoes the message, so matching both the ping atom and this call's stamp picks
    // out the answer to this very ping.
    if (answer->data.data32[0] == ping && answer->data.data32[1] == stamp) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    }
  }
  return std::nullopt;
}

void XProbe::RequestClose(std::uint32_t window) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = Atom("WM_PROTOCOLS");
  message.data.data32[0] = Atom("WM_DELETE_WINDOW");
  // Nothing is awaited after sending; whether the window closes has to be observed by other means.
  message.data.data32[1] = XCB_CURRENT_TIME;
  (void)xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
  (void)xcb_flush(connection_);
}

// A Z-pixmap with all planes (~0u) gives the pixels in the server's own depth and byte order. The
// coordinates are cast to 16 bits, and a failed request gives an empty vector.
std::vector<std::uint8_t> XProbe::Pixels(int x, int y, int width, int height) {
  auto reply = Owned(xcb_get_image_reply(
      connection_,
      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<std::int16_t>(x),
                    static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(height), ~0u),
      nullptr));
  if (reply == nullptr) return {};
  const std::uint8_t* data = xcb_get_image_data(reply.get());
  return {data, data + xcb_get_image_data_length(reply.get())};
}

bool XProbe::MovePointer(int x, int y) {
  (void)xcb_warp_pointer(connection_, XCB_NONE, root_, 0, 0, 0, 0, static_cast<std::int16_t>(x),
                         static_cast<std::int16_t>(y));
  // The answer to a request comes after the server has carried out the ones before it.
  auto reply = Owned(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  // True only says the round trip came back, not where the pointer ended up.
  return reply != nullptr;
}

}  // namespace velbrook::test
