// tumbrex/client/annotation_list.cc

#include "tumbrex/client/annotation_list.h"

#include <cstddef>
#include <type_traits>

#include "tumbrex/client/tumbrex_info.h"

namespace tumbrex {

void Annotation::SetSize(uint32_t size) {
  // Stored before linking, so a reader that finds the annotation through the list already sees its
  // first size. Later calls only change the size, as `Add` then does nothing.
  size_ = size;
  AnnotationList::Get()->Add(this);
}

// Acquire pairs with the release in `Add`: whoever sees a link also sees the fields of the
// annotation it leads to.
Annotation* Annotation::link() const { return __atomic_load_n(&link_, __ATOMIC_ACQUIRE); }

AnnotationList::AnnotationList()
    : tail_pointer_(&tail_),
      head_(Annotation::Type::kInvalid, nullptr, nullptr),
      tail_(Annotation::Type::kInvalid, nullptr, nullptr) {
  (void)__atomic_exchange_n(&head_.link_, &tail_, __ATOMIC_ACQ_REL);
}

AnnotationList* AnnotationList::Get() {
  TumbrexInfo* info = TumbrexInfo::GetTumbrexInfo();
  if (AnnotationList* list = info->annotations_list()) return list;
  AnnotationList* list = new AnnotationList();
  // Published only when the list is complete, with its head already linked to its tail.
  info->set_annotations_list(list);
  return list;
}

void AnnotationList::Add(Annotation* annotation) {
  Annotation* head = __atomic_load_n(&head_.link_, __ATOMIC_ACQUIRE);
  Annotation* unlinked = nullptr;
  // Replacing null claims the annotation, so of several concurrent adds just one goes on. This
  // works because a listed annotation never has a null link: the last one points to the tail
  // sentinel.
  if (!__atomic_compare_exchange_n(&annotation->link_, &unlinked, head, false, __ATOMIC_ACQ_REL,
                                   __ATOMIC_ACQUIRE)) {
    return;  // In a list already.
  }
  // A failed exchange leaves the current head in `head`: link to that one.
  while (!__atomic_compare_exchange_n(&head_.link_, &head, annotation, false, __ATOMIC_ACQ_REL,
                                      __ATOMIC_ACQUIRE)) {
    // Say the list starts with A while B and C are being added. If B wins, the exchange for C
    // fails, C is relinked from A to B, and the retry gives C, B, A.
    __atomic_store_n(&annotation->link_, head, __ATOMIC_RELEASE);
  }
}

// A member so that `offsetof` may name private fields. The assertions are checked at compile time,
// without a call.
void AnnotationList::CheckLayout() {
  static_assert(std::is_standard_layout_v<Annotation>, "a shared layout");
  static_assert(std::is_trivially_copyable_v<Annotation>, "read as bytes from outside");
  static_assert(sizeof(Annotation) == 32, "32 bytes");
  static_assert(offsetof(Annotation, name_) == 8, "layout");
  static_assert(offsetof(Annotation, value_) == 16, "layout");
  static_assert(offsetof(Annotation, size_) == 24, "layout");
  static_assert(offsetof(Annotation, type_) == 28, "layout");
  static_assert(offsetof(Annotation, zero_) == 30, "layout");
  static_assert(std::is_trivially_copyable_v<AnnotationList>, "read as bytes from outside");
  // One 8-byte pointer and two 32-byte sentinels.
  static_assert(sizeof(AnnotationList) == 72, "72 bytes");
  static_assert(offsetof(AnnotationList, head_) == 8, "layout");
  static_assert(offsetof(AnnotationList, tail_) == 40, "layout");
  static_assert(sizeof(StringAnnotation<16>) == 32 + 16, "the buffer follows the record");
}

}  // namespace tumbrex
