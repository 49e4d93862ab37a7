/*
 * Checks the annotation list by walking it from the head sentinel to the tail sentinel, as a
 * reader would. One test uses the process-wide list through `SetSize`; the others build a list of
 * their own, so their annotations stay out of the shared one.
 */
#include "tumbrex/client/annotation_list.h"

#include <set>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tumbrex/client/tumbrex_info.h"

namespace tumbrex {
namespace {

// The annotations of `list` from the front.
std::vector<const Annotation*> Linked(const AnnotationList& list) {
  std::vector<const Annotation*> annotations;
  for (const Annotation* it = list.head()->link(); it != list.tail(); it = it->link()) {
    annotations.push_back(it);
  }
  return annotations;
}

TEST(AnnotationListTest, NewListIsEmpty) {
  AnnotationList list;
  EXPECT_EQ(list.head()->link(), list.tail());
  EXPECT_EQ(list.tail()->link(), nullptr);
}

TEST(AnnotationListTest, SetSizeLinksOnceAtTheFront) {
  // Static because the process's list keeps pointers to them and never drops one.
  static StringAnnotation<64> first("first");
  static StringAnnotation<64> second("second");
  AnnotationList* list = AnnotationList::Get();
  EXPECT_EQ(TumbrexInfo::GetTumbrexInfo()->annotations_list(), list);
  EXPECT_EQ(AnnotationList::Get(), list);

  first.SetSize(3);
  EXPECT_EQ(list->head()->link(), &first);
  // Holds only while nothing else in this test program has added to the process's list before.
  EXPECT_EQ(first.link(), list->tail());
  second.SetSize(4);
  // A repeated call updates the size but does not move the annotation back to the front.
  first.SetSize(5);
  EXPECT_EQ(list->head()->link(), &second);
  EXPECT_EQ(second.link(), &first);
  EXPECT_EQ(first.link(), list->tail());
  EXPECT_EQ(first.size(), 5u);
  EXPECT_EQ(first.type(), Annotation::Type::kString);
  EXPECT_EQ(first.value(), first.buffer());
}

TEST(AnnotationListTest, ConcurrentAddsLinkEveryAnnotationOnce) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 200;
  static char value;
  // Created at full size, since the list stores addresses and growing the vector would move the
  // elements.
  std::vector<Annotation> annotations(kThreads * kPerThread,
                                      Annotation(Annotation::Type::kString, "a", &value));
  AnnotationList list;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each annotation twice: the second add must do nothing.
      for (int round = 0; round < 2; ++round) {
        // Every thread has its own range: thread 3 adds the elements 600 to 799.
        for (int i = 0; i < kPerThread; ++i) list.Add(&annotations[t * kPerThread + i]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::vector<const Annotation*> linked = Linked(list);
  EXPECT_EQ(linked.size(), annotations.size());
  // The size alone would miss one annotation lost and another linked twice; the set counts
  // distinct addresses.
  EXPECT_EQ(std::set<const Annotation*>(linked.begin(), linked.end()).size(), annotations.size());
}

}  // namespace
}  // namespace tumbrex
