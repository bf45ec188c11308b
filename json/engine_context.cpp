#include "json/engine_context.h"

#include <js/Context.h>
#include <js/GCAPI.h>
#include <js/Initialization.h>
#include <js/Interrupt.h>
#include <js/Stack.h>
#include <jsapi.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

#include "json/script_engine.h"

namespace velbrook {
namespace {

using Clock = std::chrono::steady_clock;

// The garbage-collected heap may grow this far; beyond it allocation fails like any other failure.
constexpr std::uint32_t kMaxHeapBytes = 1024u * 1024u * 1024u;
// Deep recursion (a deeply nested value turned into JSON) ends in an exception within this much
// native stack instead of overrunning the thread's stack.
constexpr std::size_t kNativeStackQuotaBytes = 1024 * 1024;
// When a session ends and the heap still holds this much, a shrinking collection runs at once, so
// that a large document's memory is handed back; below it the engine collects when it sees fit.
constexpr std::size_t kLargeHeapBytes = 8 * 1024 * 1024;

std::atomic<std::int64_t> timeLimitMilliseconds{kDefaultScriptTimeLimit.count()};

}  // namespace

// Outside the anonymous namespace, since the run of a thread, which the header names, holds them.
namespace engine {

// Asks the engine to stop the running script once its deadline passes. It runs on a thread of its
// own and touches the engine only through JS_RequestInterruptCallback, which may be called from any
// thread. Each armed evaluation has a generation number, so that a late request never stops the
// evaluation after the one that overran.
class Watchdog {
 public:
  explicit Watchdog(JSContext* cx) : cx_(cx), thread_([this] { Run(); }) {}

  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  void Arm(Clock::duration limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    generation_.fetch_add(1);
    deadline_ = Clock::now() + limit;
    // The thread sleeps until an older deadline; it only needs waking when this one comes sooner.
    if (!sleepingUntil_ || *deadline_ < *sleepingUntil_) wake_.notify_one();
  }

  void Disarm() {
    std::lock_guard<std::mutex> lock(mutex_);
    deadline_.reset();
  }

  bool CurrentEvaluationExpired() const { return expiredGeneration_.load() == generation_.load(); }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      if (!deadline_) {
        sleepingUntil_.reset();
        wake_.wait(lock);
        continue;
      }
      if (Clock::now() >= *deadline_) {
        expiredGeneration_.store(generation_.load());
        deadline_.reset();
        JS_RequestInterruptCallback(cx_);
        continue;
      }
      sleepingUntil_ = deadline_;
      wake_.wait_until(lock, *sleepingUntil_);
    }
  }

  JSContext* const cx_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::optional<Clock::time_point> deadline_;
  std::optional<Clock::time_point> sleepingUntil_;
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<std::uint64_t> expiredGeneration_{UINT64_MAX};
  std::thread thread_;  // last: it starts running once everything above exists
};

struct ContextDestroyer {
  void operator()(JSContext* cx) const { JS_DestroyContext(cx); }
};
using ContextPtr = std::unique_ptr<JSContext, ContextDestroyer>;

// The engine library of the process: started once, by the first thread that runs the engine, and shut
// down at exit once no thread runs it. A function-local static, so it goes after every document that
// was made after it, and before the library's own static objects, which the shutdown still needs.
class EngineLibrary {
 public:
  static EngineLibrary& Instance() {
    static EngineLibrary library;
    return library;
  }

  ~EngineLibrary() {
    // A thread still running the engine at exit keeps it up: its context can only go on that thread.
    const std::lock_guard lock(mutex_);
    if (initialised_ && !claimed_) JS_ShutDown();
  }

  EngineLibrary(const EngineLibrary&) = delete;
  EngineLibrary& operator=(const EngineLibrary&) = delete;

  // Lets the calling thread run the engine; false while another thread runs it, or when the library
  // cannot start.
  bool Claim() {
    const std::lock_guard lock(mutex_);
    if (claimed_) return false;
    if (!tried_) {
      tried_ = true;
      initialised_ = JS_Init();
    }
    if (!initialised_) return false;
    claimed_ = true;
    return true;
  }

  void Release() {
    const std::lock_guard lock(mutex_);
    claimed_ = false;
  }

 private:
  EngineLibrary() = default;

  std::mutex mutex_;
  bool tried_ = false;
  bool initialised_ = false;
  bool claimed_ = false;
};

// The engine's run on one thread: its context, its watchdog and the roots of the sessions opened in
// it. A thread-local object, so the run ends on its own thread when that thread ends, which is where a
// context must be destroyed.
class ThreadEngine {
 public:
  ThreadEngine() = default;
  ~ThreadEngine() { End(); }
  ThreadEngine(const ThreadEngine&) = delete;
  ThreadEngine& operator=(const ThreadEngine&) = delete;

  // The calling thread's run, started when no other thread runs the engine; null otherwise.
  static ThreadEngine* Running() {
    ThreadEngine& engine = OfThisThread();
    return engine.context_ || engine.Start() ? &engine : nullptr;
  }
  // The calling thread's run when it is running already, without starting one.
  static ThreadEngine* Current() {
    ThreadEngine& engine = OfThisThread();
    return engine.context_ ? &engine : nullptr;
  }

  JSContext* Cx() const { return context_.get(); }
  Watchdog* GetWatchdog() const { return watchdog_.get(); }
  void Add(SessionRoot* root) { roots_.insert(root); }
  void Remove(SessionRoot* root) { roots_.erase(root); }

 private:
  static ThreadEngine& OfThisThread() {
    thread_local ThreadEngine engine;
    return engine;
  }

  bool Start() {
    if (!EngineLibrary::Instance().Claim()) return false;
    claimed_ = true;
    context_.reset(JS_NewContext(kMaxHeapBytes));
    JSContext* cx = context_.get();
    if (cx == nullptr) {
      End();
      return false;
    }
    JS_SetNativeStackQuota(cx, kNativeStackQuotaBytes);
    if (!JS::InitSelfHostedCode(cx) || !JS_AddInterruptCallback(cx, &ThreadEngine::OnInterrupt)) {
      End();
      return false;
    }
    watchdog_ = std::make_unique<Watchdog>(cx);
    return true;
  }

  // Sessions left over lose their roots first: a root must not outlive its context.
  void End() {
    watchdog_.reset();
    for (SessionRoot* root : roots_) root->Drop();
    roots_.clear();
    context_.reset();
    if (claimed_) EngineLibrary::Instance().Release();
    claimed_ = false;
  }

  // The engine also calls this for requests of its own; only an expired deadline stops the script.
  static bool OnInterrupt(JSContext*) {
    const ThreadEngine* engine = Current();
    return engine == nullptr || engine->watchdog_ == nullptr ||
           !engine->watchdog_->CurrentEvaluationExpired();
  }

  bool claimed_ = false;
  ContextPtr context_;
  std::unique_ptr<Watchdog> watchdog_;  // after the context: it stops before the context goes
  std::unordered_set<SessionRoot*> roots_;
};

}  // namespace engine

void SetScriptTimeLimit(std::chrono::milliseconds limit) {
  timeLimitMilliseconds.store(limit.count() > 0 ? limit.count() : kDefaultScriptTimeLimit.count());
}

std::chrono::milliseconds ScriptTimeLimit() {
  return std::chrono::milliseconds(timeLimitMilliseconds.load());
}

std::size_t ScriptHeapBytes() {
  JSContext* cx = engine::Context();
  return cx == nullptr ? 0 : JS_GetGCParameter(cx, JSGC_BYTES);
}

namespace engine {

JSContext* Context() {
  const ThreadEngine* engine = ThreadEngine::Running();
  return engine == nullptr ? nullptr : engine->Cx();
}

SessionRoot::SessionRoot(JSContext* cx, JSObject* global)
    : global_(cx, global), run_(ThreadEngine::Current()) {
  if (run_ != nullptr) run_->Add(this);
}

SessionRoot::~SessionRoot() {
  if (run_ == nullptr) return;
  run_->Remove(this);
  global_.reset();
  JSContext* cx = run_->Cx();
  if (JS_GetGCParameter(cx, JSGC_BYTES) >= kLargeHeapBytes) {
    JS::PrepareForFullGC(cx);
    JS::NonIncrementalGC(cx, JS::GCOptions::Shrink, JS::GCReason::API);
  } else {
    JS_MaybeGC(cx);
  }
}

JSContext* SessionRoot::Context() const {
  return run_ != nullptr && run_ == ThreadEngine::Current() ? run_->Cx() : nullptr;
}

void SessionRoot::Drop() {
  global_.reset();
  run_ = nullptr;
}

EvaluationTimer::EvaluationTimer() {
  if (const ThreadEngine* engine = ThreadEngine::Current()) {
    if (Watchdog* watchdog = engine->GetWatchdog()) watchdog->Arm(ScriptTimeLimit());
  }
}

EvaluationTimer::~EvaluationTimer() {
  if (const ThreadEngine* engine = ThreadEngine::Current()) {
    if (Watchdog* watchdog = engine->GetWatchdog()) watchdog->Disarm();
  }
}

}  // namespace engine
}  // namespace velbrook
