#pragma once

#include <js/RootingAPI.h>
#include <js/TypeDecls.h>

#include <cstdint>

namespace velbrook::engine {

class ThreadEngine;

// The engine context of the calling thread. One thread at a time runs the engine: the first that asks
// starts it, and it ends when that thread ends (the main thread's at exit); then another thread may
// start it anew. Null on every other thread, and when the engine cannot start.
JSContext* Context();

// A session's global object, rooted while both the session and the engine's run on its thread last.
// A run that ends first (its thread ends, or the process exits with the session still alive) drops the
// root before its context goes; the session then gives its empty results and never reaches an engine
// that is gone. Closing a session also gives memory back.
class SessionRoot {
 public:
  // `global` must be an object of the calling thread's context.
  SessionRoot(JSContext* cx, JSObject* global);
  ~SessionRoot();
  SessionRoot(const SessionRoot&) = delete;
  SessionRoot& operator=(const SessionRoot&) = delete;

  // The context to use the session with: null unless the calling thread runs the engine that the
  // session was opened in.
  JSContext* Context() const;
  JS::HandleObject Global() const { return global_; }

 private:
  friend class ThreadEngine;
  void Drop();  // the run ends

  JS::PersistentRootedObject global_;
  ThreadEngine* run_;  // null once the run has ended
};

// Holds the time limit for the script that runs while it lives.
class EvaluationTimer {
 public:
  EvaluationTimer();
  ~EvaluationTimer();
  EvaluationTimer(const EvaluationTimer&) = delete;
  EvaluationTimer& operator=(const EvaluationTimer&) = delete;
};

}  // namespace velbrook::engine
