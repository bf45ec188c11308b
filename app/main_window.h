#pragma once

#include <QWidget>

#include <cstdint>
#include <optional>

#include "base/ticks.h"
#include "commands/program_settings.h"
#include "commands/song_record.h"
#include "commands/window_operations.h"

class QLabel;
class QListWidget;
class QPushButton;
class QShowEvent;

namespace velbrook {

class CommandGate;
class Dialogs;
class PlaylistIdEdit;
class ProgramState;

// The program's only window: the playlist identifier box, the song list, the status and progress
// labels and the three command buttons, at fixed pixel positions in a window that cannot be resized.
class MainWindow : public QWidget, public WindowOperations {
 public:
  // The whole window, frame included, measures this much; the window manager draws the frame, so the
  // client area is what an ordinary frame leaves of it.
  static constexpr int kWidthWithFrame = 338;
  static constexpr int kHeightWithFrame = 386;
  static constexpr int kFrameBorder = 3;
  static constexpr int kCaptionBarHeight = 26;
  static constexpr int kClientWidth = kWidthWithFrame - 2 * kFrameBorder;
  static constexpr int kClientHeight = kHeightWithFrame - kCaptionBarHeight - kFrameBorder;

  // One display frame: a label is painted at most this often while a run repaints it.
  static constexpr std::uint32_t kFrameMs = 16;

  // The window keeps references to all three; they outlive it. Creating the window sets
  // ProcessedCount to 0. `ticks` paces the repaints of the labels.
  MainWindow(ProgramState& state, const ProgramSettings& settings, Dialogs& dialogs,
             TickSource ticks = MonotonicTickCount, QWidget* parent = nullptr);
  ~MainWindow() override;

  Text EditText() const override;
  Text Caption(Control control) const override;
  // A new status in 标签2 first paints what 标签3 deferred: the last progress of the song before.
  void SetCaption(Control control, const Text& caption) override;
  // 标签2 and 标签3 are painted at once unless they were painted less than a frame ago; a deferred
  // text is painted by the label's next due repaint, when the status changes and before the message
  // box. During a command, a due repaint also lets the window system's events that are not input
  // through, once a frame, so that the window answers the desktop and repaints what was covered.
  void RepaintNow(Control control) override;
  void ClearList() override;
  void AddListItem(const Text& text, std::int64_t value) override;
  int ListCount() const override;
  Text ListItemText(int index) const override;
  std::int64_t ListItemValue(int index) const override;
  Text BrowseForFolder(const Text& title) override;
  void ShowMessage(const Text& text) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  // 按钮1 runs FetchSongList, 按钮2 RunDownloads and 按钮3 StopDownload.
  void ConnectCommands();
  void CentreOnScreen();
  QWidget* Widget(Control control) const;

  // A label that a run repaints often.
  struct PacedLabel {
    QLabel* label = nullptr;
    std::optional<std::uint32_t> paintedAt;  // tick of the last immediate repaint
    bool deferred = false;
  };
  PacedLabel* Paced(Control control);
  void PaintNow(PacedLabel& paced, std::uint32_t now);
  void PaintDeferred(PacedLabel& paced);
  void HandleWindowSystemEvents(std::uint32_t now);

  ProgramState& state_;
  ProgramSettings settings_;
  SongRecords songRecords_;  // of the songs in 列表框1, by list index, when tags or m3u is on
  Dialogs& dialogs_;
  TickSource ticks_;
  bool centred_ = false;
  CommandGate* gate_ = nullptr;  // owned by the window
  PacedLabel status_;
  PacedLabel progress_;
  std::optional<std::uint32_t> eventsHandledAt_;

  // Owned by the window through Qt's parent links.
  QLabel* 标签1 = nullptr;
  PlaylistIdEdit* 编辑框1 = nullptr;
  QPushButton* 按钮1 = nullptr;
  QListWidget* 列表框1 = nullptr;
  QLabel* 标签2 = nullptr;
  QPushButton* 按钮2 = nullptr;
  QPushButton* 按钮3 = nullptr;
  QLabel* 标签3 = nullptr;
};

}  // namespace velbrook
