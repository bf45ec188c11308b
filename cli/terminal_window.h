#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "base/text.h"
#include "commands/window_operations.h"

namespace velbrook {

// The window operations of the command line, so that the terminal runs the very commands that the
// window runs. The edit box holds the playlist id from the arguments and the folder browser answers
// the folder from the arguments. Nothing is drawn: the terminal shows a run through its RunObserver.
class TerminalWindow : public WindowOperations {
 public:
  TerminalWindow(Text playlistId, Text folder)
      : playlistId_(std::move(playlistId)), folder_(std::move(folder)) {}

  Text EditText() const override { return playlistId_; }
  Text Caption(Control control) const override;
  void SetCaption(Control control, const Text& caption) override;
  void RepaintNow(Control /*control*/) override {}

  void ClearList() override { items_.clear(); }
  void AddListItem(const Text& text, std::int64_t value) override { items_.emplace_back(text, value); }
  int ListCount() const override { return static_cast<int>(items_.size()); }
  Text ListItemText(int index) const override;
  std::int64_t ListItemValue(int index) const override;

  Text BrowseForFolder(const Text& /*title*/) override { return folder_; }
  // The run's closing message; the terminal prints a summary of its own instead.
  void ShowMessage(const Text& /*text*/) override {}

 private:
  bool InList(int index) const { return index >= 0 && index < ListCount(); }

  Text playlistId_;
  Text folder_;
  std::map<Control, Text> captions_;
  std::vector<std::pair<Text, std::int64_t>> items_;
};

}  // namespace velbrook
