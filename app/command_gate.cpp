#include "app/command_gate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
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
