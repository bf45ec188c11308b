#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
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

  // One display frame: during a command the labels are painted at most this often, and the window
  // system's events are let through at most this often.
  static constexpr std::uint32_t kFrameMs = 16;

  // The window keeps references to all three; they outlive it. Creating the window sets
  // ProcessedCount to 0. `ticks` paces the repaints of the labels.
  MainWindow(ProgramState& state, const ProgramSettings& settings, Dialogs& dialogs,
             TickSource ticks = MonotonicTickCount, QWidget* parent = nullptr);
  ~MainWindow() override;

  Text EditText() const override;
  Text Caption(Control control) const override;
  // During a command the captions of 标签2 and 标签3 reach their labels when they are painted (and
  // at the command's end); reading gives the caption set last all the same.
  void SetCaption(Control control, const Text& caption) override;
  // 标签2 and 标签3 are painted together, at once unless they were painted less than a frame ago: a
  // held repaint is done by the first repaint or network wait that comes a frame after the last
  // paint, and before the message box. So a run paints them at most once a frame, however many songs
  // it takes up, and always shows its last state. During a command the window also lets the window
  // system's events that are not input through, at most once a frame, at repaints and while the
  // network keeps the command waiting, so that the window answers the desktop and repaints what was
  // covered.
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

  // Runs a command through the gate, with the network's waits keeping the window alive.
  void RunCommand(std::function<void()> command);

  // A label that a run rewrites and repaints often.
  struct PacedLabel {
    QLabel* label = nullptr;
    Text caption;              // set last, also while it has not reached the label
    bool captionHeld = false;  // `caption` has not reached the label yet
    bool repaintHeld = false;  // a repaint was asked for and waits for the next frame
  };
  PacedLabel* Paced(Control control);
  const PacedLabel* Paced(Control control) const;
  // What a command does at each repaint and network wait: paints the held labels and handles the
  // window system's events, each when a frame has passed since it was last done.
  void OnFrame(std::uint32_t now);
  // Gives the held captions to their labels and paints those whose repaint was held, in one pass.
  void PaintHeld(std::uint32_t now);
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
  std::optional<std::uint32_t> paintedAt_;  // tick of the labels' last paced paint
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
