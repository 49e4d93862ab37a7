// thread_local_object.h: one lazily created object of type T per thread.
//
// Each thread that calls `Get` receives its own T, created value-initialized
// on its first call and kept until the ThreadLocalObject is destroyed, which
// frees every thread's object and then the thread-local storage key.

#ifndef FERRUN_BASE_THREAD_LOCAL_OBJECT_H_
#define FERRUN_BASE_THREAD_LOCAL_OBJECT_H_

#include <mutex>
#include <vector>

#include "ferrun/port/thread_local_storage.h"

namespace ferrun {
namespace base {

template <typename T>
class ThreadLocalObject {
 public:
  ThreadLocalObject() : key_(port::CreateThreadLocalStorageKey()) {}
  ThreadLocalObject(const ThreadLocalObject&) = delete;
  ThreadLocalObject& operator=(const ThreadLocalObject&) = delete;
  ~ThreadLocalObject() {
    for (T* object : objects_) delete object;
    port::DeleteThreadLocalStorageKey(key_);
  }

  // Returns this thread's object, creating it on first use; null when no
  // thread-local storage key could be created.
  T* Get() {
    if (key_ == port::kInvalidThreadLocalStorageKey) return nullptr;
    T* object = static_cast<T*>(port::GetThreadLocalStorage(key_));
    if (object != nullptr) return object;
    object = new T();
    if (!port::SetThreadLocalStorage(key_, object)) {
      delete object;
      return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    objects_.push_back(object);
    return object;
  }

 private:
  port::ThreadLocalStorageKey key_;
  std::mutex mutex_;
  std::vector<T*> objects_;
};

}  // namespace base
}  // namespace ferrun

#endif  // FERRUN_BASE_THREAD_LOCAL_OBJECT_H_
