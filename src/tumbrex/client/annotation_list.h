// tumbrex/client/annotation_list.h
//
// Annotations that the handler program follows through a crashed process's
// memory: `tumbrex::Annotation` is one named value, `tumbrex::AnnotationList`
// the process's singly linked list of them, hung off the module-info block
// (tumbrex_info.h). An annotation becomes visible the first time its size is
// set and is never removed. Adding is lock-free, so the list is well linked
// whenever another process reads it.
//
// Layouts (little-endian, addresses of this process):
//   Annotation, 32 bytes: 0 link to the next annotation (null while in no
//     list), 8 name (NUL-terminated), 16 value buffer, 24 size of the value
//     in use (u32), 28 type (u16, 1 = text), 30 zero (u16).
//   AnnotationList, 72 bytes: 0 address of the tail sentinel, 8 head
//     sentinel, 40 tail sentinel. The list runs from the head sentinel's
//     link to the tail sentinel.
//
//   static tumbrex::StringAnnotation<16384> exception_info("exception_info");
//   std::memcpy(exception_info.buffer(), text.data(), text.size());
//   exception_info.SetSize(text.size());   // linked into the list now

#ifndef TUMBREX_CLIENT_ANNOTATION_LIST_H_
#define TUMBREX_CLIENT_ANNOTATION_LIST_H_

#include <cstdint>

namespace tumbrex {

class Annotation {
 public:
  enum class Type : uint16_t {
    kInvalid = 0,  // the list's sentinels
    kString = 1,   // a text value, the only type this library creates
  };

  // `name` and `value` must outlive the annotation.
  constexpr Annotation(Type type, const char* name, void* value)
      : link_(nullptr), name_(name), value_(value), size_(0), type_(type), zero_(0) {}
  Annotation(const Annotation&) = default;
  Annotation& operator=(const Annotation&) = default;

  // Stores the size of the value in use, then adds the annotation to the
  // process's list (AnnotationList::Get()) unless it is in it already.
  // Callers serialize the first call, which may create the list.
  void SetSize(uint32_t size);

  // The next annotation, the tail sentinel for the last one, or null while
  // in no list.
  Annotation* link() const;
  const char* name() const { return name_; }
  void* value() const { return value_; }
  uint32_t size() const { return size_; }
  Type type() const { return type_; }

 private:
  friend class AnnotationList;

  Annotation* link_;  // Read and written atomically.
  const char* name_;
  void* value_;
  uint32_t size_;
  Type type_;
  uint16_t zero_;
};

// A text annotation whose `MaxSize`-byte value buffer follows its record.
template <uint32_t MaxSize>
class StringAnnotation : public Annotation {
 public:
  constexpr explicit StringAnnotation(const char* name)
      : Annotation(Type::kString, name, buffer_), buffer_() {}
  StringAnnotation(const StringAnnotation&) = delete;
  StringAnnotation& operator=(const StringAnnotation&) = delete;

  static constexpr uint32_t kMaxSize = MaxSize;
  char* buffer() { return buffer_; }

 private:
  char buffer_[MaxSize];
};

class AnnotationList {
 public:
  // An empty list: the head sentinel links to the tail sentinel.
  AnnotationList();
  AnnotationList(const AnnotationList&) = default;
  AnnotationList& operator=(const AnnotationList&) = default;

  // The list of the module-info block, created (and never freed) on first
  // use. Not safe against a concurrent first call.
  static AnnotationList* Get();

  // Puts `annotation` at the front of the list unless it is in a list
  // already; safe against concurrent adds.
  void Add(Annotation* annotation);

  // The head sentinel, whose link is the first annotation.
  const Annotation* head() const { return &head_; }
  // The tail sentinel's address, where iteration ends.
  const Annotation* tail() const { return tail_pointer_; }

 private:
  static void CheckLayout();

  Annotation* tail_pointer_;
  Annotation head_;
  Annotation tail_;
};

}  // namespace tumbrex

#endif  // TUMBREX_CLIENT_ANNOTATION_LIST_H_
