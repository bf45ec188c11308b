#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/code_page.h"
#include "base/text.h"
#include "commands/window_operations.h"

namespace velbrook::test {

// The window's operations over plain fields: what the fetch and the runs need of a window and
// nothing drawn. The folder browser answers `folder`; the message box keeps its texts in UTF-8.
class ListWindow : public WindowOperations {
 public:
  ListWindow(Text playlistId, Text folder) : playlistId_(std::move(playlistId)), folder_(std::move(folder)) {}
  Text EditText() const override { return playlistId_; }
  Text Caption(Control control) const override {
    const auto found = captions_.find(control);
    return found == captions_.end() ? Text() : found->second;
  }
  void SetCaption(Control control, const Text& caption) override { captions_[control] = caption; }
  void RepaintNow(Control /*control*/) override {}
  void ClearList() override { items_.clear(); }
  void AddListItem(const Text& text, std::int64_t value) override { items_.emplace_back(text, value); }
  int ListCount() const override { return static_cast<int>(items_.size()); }
  Text ListItemText(int index) const override { return items_.at(static_cast<std::size_t>(index)).first; }
  std::int64_t ListItemValue(int index) const override {
    return items_.at(static_cast<std::size_t>(index)).second;
  }
  Text BrowseForFolder(const Text& /*title*/) override { return folder_; }
  void ShowMessage(const Text& text) override { messages.push_back(TextToUtf8(text)); }

  std::vector<std::string> messages;

 private:
  Text playlistId_;
  Text folder_;
  std::map<Control, Text> captions_;
  std::vector<std::pair<Text, std::int64_t>> items_;
};

}  // namespace velbrook::test
