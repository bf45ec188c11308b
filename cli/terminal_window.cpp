/*
 * Keeps the window's captions in a map by control, with two exceptions. The caption of 编辑框1 is
 * playlistId_ itself, and 列表框1 keeps no caption: setting it does nothing and reading it gives
 * empty text. List items are text-value pairs indexed by position.
 */
#include "cli/terminal_window.h"

namespace velbrook {

Text TerminalWindow::Caption(Control control) const {
  if (control == Control::列表框1) return {};
  if (control == Control::编辑框1) return playlistId_;
  const auto found = captions_.find(control);
  return found == captions_.end() ? Text() : found->second;
}

void TerminalWindow::SetCaption(Control control, const Text& caption) {
  if (control == Control::列表框1) return;
  if (control == Control::编辑框1) {
    playlistId_ = caption;
    return;
  }
  captions_[control] = caption;
}

Text TerminalWindow::ListItemText(int index) const {
  // An index out of range, including a negative one, gives empty text here and -1 from
  // ListItemValue.
  return InList(index) ? items_[static_cast<std::size_t>(index)].first : Text();
}

std::int64_t TerminalWindow::ListItemValue(int index) const {
  return InList(index) ? items_[static_cast<std::size_t>(index)].second : -1;
}

}  // namespace velbrook
