#include "app/command_gate.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QEvent>
#include <QMetaObject>
#include <QMimeData>
#include <QWidget>

namespace velbrook {
namespace {

// What a person does to the window: held while a command runs, so that it acts only afterwards.
bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
      return true;
    default:
      return false;
  }
}

std::unique_ptr<QMimeData> CopyOf(const QMimeData* data) {
  auto copy = std::make_unique<QMimeData>();
  if (data == nullptr) return copy;
  for (const QString& format : data->formats()) copy->setData(format, data->data(format));
  return copy;
}

// The data of a held drop, owned by the event that hands it back.
struct DropData {
  std::unique_ptr<QMimeData> data;
};

// A drop event of type `Event` with a copy of what was dropped: the drag's own data goes with the
// drag, while a held drop is handed back after the command.
template <typename Event>
class DropCopy : private DropData, public Event {
 public:
  explicit DropCopy(const QDropEvent& drop);
  DropCopy* clone() const override { return new DropCopy(*this); }

 private:
  DropCopy(const DropCopy& other) : DropCopy(static_cast<const QDropEvent&>(other)) {}
};

template <>
DropCopy<QDropEvent>::DropCopy(const QDropEvent& drop)
    : DropData{CopyOf(drop.mimeData())},
      QDropEvent(drop.position(), drop.possibleActions(), data.get(), drop.buttons(), drop.modifiers()) {}

template <>
DropCopy<QDragEnterEvent>::DropCopy(const QDropEvent& drop)
    : DropData{CopyOf(drop.mimeData())},
      QDragEnterEvent(drop.position().toPoint(), drop.possibleActions(), data.get(), drop.buttons(),
                      drop.modifiers()) {}

}  // namespace

CommandGate::CommandGate(QWidget* window) : QObject(window), window_(window) {}

CommandGate::~CommandGate() {
  if (running_) QCoreApplication::instance()->removeEventFilter(this);
}

void CommandGate::Run(std::function<void()> command) {
  if (running_) {
    askedMeanwhile_.push_back(std::move(command));
    return;
  }
  running_ = true;
  QCoreApplication::instance()->installEventFilter(this);
  command();
  QCoreApplication::instance()->removeEventFilter(this);
  running_ = false;
  Finish();
}

bool CommandGate::InWindow(const QObject* object) const {
  for (const QObject* ancestor = object; ancestor != nullptr; ancestor = ancestor->parent()) {
    if (ancestor == window_) return true;
  }
  return false;
}

bool CommandGate::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Close && watched == window_) {
    event->ignore();  // an accepted close event would let the window close now
    closeHeld_ = true;
    return true;
  }
  if (type == QEvent::DeferredDelete) {
    if (!InWindow(watched)) return false;
    heldDeletes_.emplace_back(watched);
    return true;
  }
  if (type == QEvent::Drop && InWindow(watched)) {
    // A drop reaches only the widget that a drag entered last: it enters again first.
    const auto& drop = *static_cast<QDropEvent*>(event);
    heldEvents_.emplace_back(watched, std::make_unique<DropCopy<QDragEnterEvent>>(drop));
    heldEvents_.emplace_back(watched, std::make_unique<DropCopy<QDropEvent>>(drop));
    event->ignore();  // the drag's source keeps what it dragged
    return true;
  }
  if (!IsInput(type) || !InWindow(watched)) return false;
  heldEvents_.emplace_back(watched, std::unique_ptr<QEvent>(event->clone()));
  return true;
}

void CommandGate::Finish() {
  for (const QPointer<QObject>& object : heldDeletes_) {
    if (object != nullptr) object->deleteLater();
  }
  heldDeletes_.clear();
  if (closeHeld_) {
    closeHeld_ = false;
    if (window_->close()) {
      // Input and commands meant for a window that is gone.
      heldEvents_.clear();
      askedMeanwhile_.clear();
      return;
    }
  }
  for (auto& [receiver, event] : heldEvents_) {
    if (receiver != nullptr) QCoreApplication::postEvent(receiver, event.release());
  }
  heldEvents_.clear();
  while (!askedMeanwhile_.empty()) {
    QMetaObject::invokeMethod(
        this, [this, command = std::move(askedMeanwhile_.front())]() mutable { Run(std::move(command)); },
        Qt::QueuedConnection);
    askedMeanwhile_.pop_front();
  }
}

}  // namespace velbrook
