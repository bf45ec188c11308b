#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QEvent;
class QWidget;

namespace velbrook {

// Runs the window's commands one at a time. While a command runs, the window takes no input: the
// input events and deferred deletes that reach the window or its widgets are held and handed back,
// in their order, once the command has ended; a command asked for meanwhile (a queued call that
// clicks a button) runs after it, through the event loop. A request to close the window waits for
// the end of the command too; the window then closes, and what was held for it is dropped. Events
// of the window system that are not input, which a command lets through while it runs, pass. A drop
// is held like input, with a copy of what was dropped, and refused toward the drag's source, which
// therefore keeps it; a drag passing over the window changes nothing and passes.
class CommandGate : public QObject {
 public:
  // `window` owns the gate.
  explicit CommandGate(QWidget* window);
  ~CommandGate() override;

  // Runs `command` now, or after the running command when one runs.
  void Run(std::function<void()> command);
  bool Running() const { return running_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool InWindow(const QObject* object) const;
  // Closes the window when that was asked for meanwhile; otherwise posts the held events again and
  // queues the commands asked for meanwhile.
  void Finish();

  QWidget* window_;
  bool running_ = false;
  bool closeHeld_ = false;
  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> heldEvents_;
  std::vector<QPointer<QObject>> heldDeletes_;
  std::deque<std::function<void()>> askedMeanwhile_;
};

}  // namespace velbrook
