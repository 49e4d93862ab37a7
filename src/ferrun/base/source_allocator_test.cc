/*
 * Checks that containers over a memory source take their storage from it and give it all back. The
 * tests compare CountingAllocator's figures for blocks handed out, still live and foreign before
 * and after containers are filled and dropped. A block count is read first wherever a later
 * increase must be shown, and live blocks and references are read only after the last user is
 * gone. Further tests follow the source into the elements themselves, through nested construction
 * and into a worker pool's thread list.
 */
#include "ferrun/base/source_allocator.h"

#include <functional>
#include <new>
#include <string>
#include <utility>

#include "ferrun/base/allocatable.h"
#include "ferrun/base/allocation_manager.h"
#include "ferrun/base/internal/placement_source.h"
#include "ferrun/base/referent.h"
#include "ferrun/base/source_containers.h"
#include "ferrun/base/testing/counting_allocator.h"
#include "ferrun/base/worker_pool.h"
#include "gtest/gtest.h"

namespace ferrun {
namespace base {
namespace {

// An element that records the source it was built with.
struct Element : public Allocatable {
  explicit Element(int value = 0) : value(value) {}
  int value;
};

struct Owner : public Referent {
  using Elements = SourceVector<Element>;
  // The base is constructed before the member, so allocator() already names the owner's source
  // when the vector asks for it.
  Owner() : elements(Elements::allocator_type(allocator())) {}
  Elements elements;
};

// A new fixture is built for each test, so the counts of source_ start at zero every time.
class SourceAllocatorTest : public testing::Test {
 protected:
  ReferentPtr<CountingAllocator> source_{new CountingAllocator()};
};

TEST_F(SourceAllocatorTest, EveryContainerKindUsesItsSourceAndGivesEverythingBack) {
  struct Case {
    const char* name;
    std::function<void(Allocator*)> fill_and_drop;
  };
  const Case cases[] = {
      {"vector",
       [](Allocator* source) {
         SourceVector<std::string> c{SourceVector<std::string>::allocator_type(source)};
         for (int i = 0; i < 100; ++i) c.push_back(std::to_string(i));
         // A moved-from container keeps its source and stays usable.
         SourceVector<std::string> moved = std::move(c);
         c.push_back("again");
       }},
      {"deque",
       [](Allocator* source) {
         SourceDeque<int> c{SourceDeque<int>::allocator_type(source)};
         for (int i = 0; i < 1000; ++i) c.push_back(i);
         // Leaves 500 values for the destructor, so both ways of dropping elements are covered.
         for (int i = 0; i < 500; ++i) c.pop_front();
       }},
      {"set",
       [](Allocator* source) {
         SourceSet<int> c{SourceSet<int>::allocator_type(source)};
         for (int i = 0; i < 100; ++i) c.insert(i);
         c.erase(50);
       }},
      {"map",
       [](Allocator* source) {
         SourceMap<std::string, int> c{SourceMap<std::string, int>::allocator_type(source)};
         for (int i = 0; i < 100; ++i) c[std::to_string(i)] = i;
         SourceMap<std::string, int> copy = c;
         // The copy has nodes of its own: its 100 entries outlive this call and are freed when the
         // lambda returns.
         c.clear();
       }},
      {"hash map",
       [](Allocator* source) {
         SourceHashMap<int, int> c{SourceHashMap<int, int>::allocator_type(source)};
         for (int i = 0; i < 1000; ++i) c[i] = i;
         c.erase(7);
         SourceHashMap<int, int> moved = std::move(c);
         // Filling the moved-from map makes it allocate again, so two maps give back storage at
         // the end of the lambda.
         for (int i = 0; i < 100; ++i) c[i] = i;
       }},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    // A separate source per case keeps one container's counts out of the next. The containers die
    // inside fill_and_drop, so afterwards this pointer must hold the only reference.
    ReferentPtr<CountingAllocator> source(new CountingAllocator());
    test_case.fill_and_drop(source.get());
    EXPECT_GT(source->allocations(), 0);
    EXPECT_EQ(source->live(), 0u);
    EXPECT_EQ(source->foreign_blocks(), 0);
    EXPECT_EQ(source->reference_count(), 1) << "a container still holds the source";
  }
}

TEST_F(SourceAllocatorTest, NullSourceIsTheDefaultSource) {
  EXPECT_EQ(SourceAllocator<int>(nullptr).source(), DefaultAllocator());
  EXPECT_EQ(SourceAllocator<int>().source(), DefaultAllocator());
  SourceAllocator<int> ints(source_.get());
  // Node-based containers rebind their allocator to an internal node type, so the converting
  // constructor has to carry the source along. Equality then follows the source and not the
  // element type.
  SourceAllocator<double> rebound(ints);
  EXPECT_EQ(rebound.source(), source_.get());
  EXPECT_TRUE(ints == rebound);
  EXPECT_TRUE(ints != SourceAllocator<double>());
}

TEST_F(SourceAllocatorTest, ExhaustedSourceThrowsAndLeavesTheContainerIntact) {
  SourceVector<int> values{SourceVector<int>::allocator_type(source_.get())};
  values.push_back(1);
  // Set only after the first push_back, which still needs a block. From here DoAllocate returns
  // null, and the allocator is expected to turn that into bad_alloc.
  source_->set_exhausted(true);
  EXPECT_THROW(values.reserve(1000), std::bad_alloc);
  // A failed reserve has no effect on a vector, so the one element must survive with its value.
  EXPECT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0], 1);
}

TEST_F(SourceAllocatorTest, ElementsOfAPlacedObjectTakeItsSourceWithoutABlock) {
  ReferentPtr<Owner> owner = MakeReferent<Owner>(source_.get());
  ASSERT_TRUE(owner);
  // Taken after the owner is placed, so a higher count later can come only from the storage of its
  // elements.
  const int blocks_for_owner = source_->allocations();
  owner->elements.emplace_back(1);
  owner->elements.emplace_back(2);  // reallocates: moved elements keep the source
  EXPECT_GT(source_->allocations(), blocks_for_owner);
  for (const Element& element : owner->elements) EXPECT_EQ(element.allocator(), source_.get());
  // Outside a container's construction there is no placement source.
  EXPECT_EQ(internal::GetPlacementSource(), nullptr);
  Element outside;
  EXPECT_EQ(outside.allocator(), nullptr);
  // Elements have no block: erasing one gives back nothing but container
  // storage, and the owner's memory all returns with it.
  owner->elements.erase(owner->elements.begin());
  // Destroys the vector along with the owner, which must also drop the references both held: only
  // the fixture's own is left.
  owner.reset();
  EXPECT_EQ(source_->live(), 0u);
  EXPECT_EQ(source_->reference_count(), 1);
}

TEST_F(SourceAllocatorTest, NestedContainersRestoreTheOuterSource) {
  ReferentPtr<CountingAllocator> inner_source(new CountingAllocator());
  struct Nested : public Allocatable {
    explicit Nested(Allocator* inner) : inner_elements(SourceVector<Element>::allocator_type(inner)) {
      // This runs while the outer vector is still constructing the object. Building the inner
      // element switches the placement source to the inner one, and the next line records whether
      // the outer one came back.
      inner_elements.emplace_back(1);
      after_inner = internal::GetPlacementSource();
    }
    SourceVector<Element> inner_elements;
    Allocator* after_inner = nullptr;
  };
  SourceVector<Nested> outer{SourceVector<Nested>::allocator_type(source_.get())};
  outer.emplace_back(inner_source.get());
  EXPECT_EQ(outer[0].allocator(), source_.get());
  EXPECT_EQ(outer[0].inner_elements[0].allocator(), inner_source.get());
  EXPECT_EQ(outer[0].after_inner, source_.get());
  // With both constructions finished the placement source must be null again, or a later object
  // outside any container would pick up a stale one.
  EXPECT_EQ(internal::GetPlacementSource(), nullptr);
}

class IdleWorker : public WorkerPool::Worker {
 public:
  // Does nothing, but has to be callable: stopping the pool posts work to wake the threads, which
  // can run this once more.
  void DoWork() override {}
  const std::string& GetName() const override { return name_; }

 private:
  std::string name_ = "IdleWorker";
};

TEST_F(SourceAllocatorTest, WorkerPoolKeepsItsThreadsThroughItsSource) {
  // Declared before the pool is created and destroyed after it, because the pool's threads call
  // into it.
  IdleWorker worker;
  WorkerPool* pool = new (source_.get()) WorkerPool(&worker);
  const int blocks_for_pool = source_->allocations();
  pool->Resize(4);
  EXPECT_GT(source_->allocations(), blocks_for_pool);
  // Joins the four threads but may leave the vector's capacity allocated, so live() is checked
  // only after the pool is deleted.
  pool->Resize(0);
  delete pool;
  EXPECT_EQ(source_->live(), 0u);
}

}  // namespace
}  // namespace base
}  // namespace ferrun
