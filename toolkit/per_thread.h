// One object of type T per thread, made on the thread's first get() and kept by a registry
// for as long as the process runs.
//
// A thread_local object with a destructor would do the same, but a thread's first use of one
// makes glibc register the destructor, which needs memory, and glibc aborts the process when it
// gets none; here a thread's pointer is trivially destructible and failing to make the object
// is a std::bad_alloc on that thread, which the failure path reports. The registry is never
// destroyed: exit() runs static destructors while other threads may still use their objects.
// The threads of a run are few, so keeping their objects costs little.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace toolkit {

template <class T>
class PerThread {
 public:
  // The calling thread's object, made if it has none yet (may throw std::bad_alloc).
  static T& get() {
    T*& object = mine();
    if (object == nullptr) {
      auto made = std::make_unique<T>();
      Registry& r = registry();
      std::lock_guard<std::mutex> lock(r.mutex);
      r.objects.push_back(std::move(made));
      object = r.objects.back().get();
    }
    return *object;
  }
  // The calling thread's object, or null if it has none yet; needs no memory.
  static T* find() { return mine(); }

 private:
  struct Registry {
    std::mutex mutex;
    std::vector<std::unique_ptr<T>> objects;
  };
  static Registry& registry() {
    static Registry* const made = new Registry;
    return *made;
  }
  static T*& mine() {
    thread_local T* object = nullptr;
    return object;
  }
};

}  // namespace toolkit
