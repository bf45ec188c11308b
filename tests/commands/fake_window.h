#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "base/code_page.h"
#include "commands/window_operations.h"

namespace velbrook::test {

// The main window's operations and its two dialogs over plain fields: what the commands do to a
// window, recorded, with nothing drawn. It starts with the captions that the real window starts with.
class FakeWindow : public WindowOperations {
 public:
  // A repaint, with what the control showed at that moment.
  struct Repaint {
    Control control;
    Text caption;
    bool operator==(const Repaint&) const = default;
  };

  FakeWindow() {
    const std::pair<Control, const char*> initial[] = {
        {Control::标签1, "歌单ID"},   {Control::按钮1, "获取歌曲列表"}, {Control::标签2, "歌曲地址"},
        {Control::按钮2, "开始下载"}, {Control::按钮3, "停止下载"},     {Control::标签3, "进度"}};
    for (const auto& [control, utf8] : initial) captions_[control] = Utf8ToText(utf8);
  }
  // A window whose id box holds `playlistId` and whose folder browser gives `folder`.
  FakeWindow(const Text& playlistId, Text folder) : FakeWindow() {
    captions_[Control::编辑框1] = playlistId;
    folderToChoose = std::move(folder);
  }

  Text folderToChoose;  // what the folder browser gives; the empty text is a cancel
  std::vector<Text> browseTitles;
  std::vector<Text> messages;
  std::vector<Repaint> repaints;

  Text EditText() const override { return Caption(Control::编辑框1); }
  Text Caption(Control control) const override {
    const auto found = captions_.find(control);
    return found == captions_.end() ? Text() : found->second;
  }
  void SetCaption(Control control, const Text& caption) override {
    if (control != Control::列表框1) captions_[control] = caption;
  }
  void RepaintNow(Control control) override { repaints.push_back({control, Caption(control)}); }

  void ClearList() override { items_.clear(); }
  void AddListItem(const Text& text, std::int64_t value) override { items_.emplace_back(text, value); }
  int ListCount() const override { return static_cast<int>(items_.size()); }
  Text ListItemText(int index) const override { return InList(index) ? Item(index).first : Text(); }
  std::int64_t ListItemValue(int index) const override { return InList(index) ? Item(index).second : -1; }

  Text BrowseForFolder(const Text& title) override {
    browseTitles.push_back(title);
    return folderToChoose;
  }
  void ShowMessage(const Text& text) override { messages.push_back(text); }

 private:
  bool InList(int index) const { return index >= 0 && index < ListCount(); }
  const std::pair<Text, std::int64_t>& Item(int index) const {
    return items_[static_cast<std::size_t>(index)];
  }

  std::map<Control, Text> captions_;
  std::vector<std::pair<Text, std::int64_t>> items_;
};

}  // namespace velbrook::test
