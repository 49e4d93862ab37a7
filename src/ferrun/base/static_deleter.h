// static_deleter.h: orderly destruction of the library's singletons at exit.
//
// Each singleton registers itself once with the process-wide
// `StaticDeleterDeleter`. At process exit the registry destroys the
// singletons in reverse order of registration; the default log-entry writer
// is its first entry and therefore goes last. After that teardown the
// registry is gone: `StaticDeleterDeleter::Get` returns null, and a singleton
// created afterwards (for example by a log line at library unload) is simply
// kept until the process ends.

#ifndef FERRUN_BASE_STATIC_DELETER_H_
#define FERRUN_BASE_STATIC_DELETER_H_

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "ferrun/base/shareable.h"

namespace ferrun {
namespace base {

// One registered singleton.
class StaticDeleterBase {
 public:
  explicit StaticDeleterBase(std::string name) : name_(std::move(name)) {}
  virtual ~StaticDeleterBase() = default;
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// Deletes its object; first clears the process-wide pointer that published
// it, so that no later caller finds the deleted object.
template <typename T>
class StaticDeleter : public StaticDeleterBase {
 public:
  StaticDeleter(std::string name, T* object, std::atomic<T*>* published)
      : StaticDeleterBase(std::move(name)), object_(object), published_(published) {}
  ~StaticDeleter() override {
    if (published_ != nullptr) {
      T* expected = object_;
      published_->compare_exchange_strong(expected, nullptr);
    }
    delete object_;
  }

  // Makes the destructor leave the object alone.
  void Disown() {
    object_ = nullptr;
    published_ = nullptr;
  }

 private:
  T* object_;
  std::atomic<T*>* published_;
};

class StaticDeleterDeleter : public Shareable {
 public:
  // Returns the process-wide registry, creating it on first use; null once
  // the exit-time teardown has begun.
  static StaticDeleterDeleter* Get();

  StaticDeleterDeleter() = default;
  // Destroys the registered singletons, the last registered first.
  ~StaticDeleterDeleter() override;

  // Appends `deleter`; the registry owns it from now on.
  void Register(StaticDeleterBase* deleter);

  // Names of the registered singletons in registration order.
  std::vector<std::string> Names();

 private:
  std::mutex mutex_;
  std::vector<StaticDeleterBase*> entries_;
};

// Registers `object` under `name` with the process-wide registry; at exit the
// registry clears `published` (when it still holds `object`) and deletes the
// object. After the teardown began the object is not registered and lives
// until the process ends.
template <typename T>
void RegisterStaticDeleter(const char* name, T* object, std::atomic<T*>* published) {
  if (StaticDeleterDeleter* registry = StaticDeleterDeleter::Get()) {
    registry->Register(new StaticDeleter<T>(name, object, published));
  }
}

}  // namespace base
}  // namespace ferrun

#endif  // FERRUN_BASE_STATIC_DELETER_H_
