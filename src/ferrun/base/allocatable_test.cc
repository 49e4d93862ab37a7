/*
 * Places small objects with a source that tracks its live blocks, then checks which source an
 * object reports and that its block returns there. The cases cover a null source, a stack object,
 * a source without memory, a throwing constructor and the manager's own sources. The fixture holds
 * one reference to the recording source, so reference counts in the tests start from 1.
 */
#include "ferrun/base/allocatable.h"

#include <cstdlib>
#include <set>
#include <stdexcept>

#include "ferrun/base/allocation_manager.h"
#include "ferrun/base/referent.h"
#include "gtest/gtest.h"

namespace ferrun {
namespace base {
namespace {

// A malloc source that remembers what it handed out.
class RecordingAllocator : public Allocator {
 public:
  std::set<void*> live;
  int allocations = 0;
  bool exhausted = false;

 protected:
  void* DoAllocate(size_t size) override {
    if (exhausted) return nullptr;
    void* block = std::malloc(size);
    live.insert(block);
    ++allocations;
    return block;
  }
  void DoDeallocate(void* block) override {
    // erase returns 0 for a block this source did not hand out or already took back, so both
    // mistakes fail here.
    EXPECT_EQ(live.erase(block), 1u) << "block given back to the wrong source";
    std::free(block);
  }
};

struct Member : public Allocatable {};

struct Placed : public Referent {
  explicit Placed(bool fail = false) {
    // Thrown from the body, after the base and member are built, so they are destroyed before
    // operator delete runs.
    if (fail) throw std::runtime_error("constructor failed");
  }
  // An Allocatable inside a placed object, built after the base has taken the placement record.
  Member member;
};

class AllocatableTest : public testing::Test {
 protected:
  AllocatableTest() : source_(new RecordingAllocator()) {}
  ReferentPtr<RecordingAllocator> source_;
};

TEST_F(AllocatableTest, PlacedObjectKeepsItsSourceAndGivesMemoryBack) {
  {
    ReferentPtr<Placed> object = MakeReferent<Placed>(source_.get());
    ASSERT_TRUE(object);
    EXPECT_EQ(object->allocator(), source_.get());
    EXPECT_EQ(source_->live.count(object.get()), 1u);
    // The source is referenced by the object while it lives.
    EXPECT_EQ(source_->reference_count(), 2);
    // Sub-objects have no source.
    EXPECT_EQ(object->member.allocator(), nullptr);
  }
  // The closing brace above dropped the last reference, so the object is already gone.
  EXPECT_TRUE(source_->live.empty());
  EXPECT_EQ(source_->reference_count(), 1);
}

TEST_F(AllocatableTest, NullSourceMeansTheDefaultSource) {
  ReferentPtr<Placed> object = MakeReferent<Placed>(nullptr);
  EXPECT_EQ(object->allocator(), DefaultAllocator());
  EXPECT_EQ(DefaultAllocator(),
            AllocationManager::GetInstance()->GetAllocator(kMediumLifetime));
}

TEST_F(AllocatableTest, ObjectsOutsideTheOperatorNewHaveNoSource) {
  Placed on_stack;
  EXPECT_EQ(on_stack.allocator(), nullptr);
  EXPECT_EQ(source_->allocations, 0);
}

TEST_F(AllocatableTest, ExhaustedSourceBuildsNothing) {
  source_->exhausted = true;
  EXPECT_FALSE(MakeReferent<Placed>(source_.get()));
  // Nothing is left pending: the next placement with memory works normally.
  source_->exhausted = false;
  ReferentPtr<Placed> object = MakeReferent<Placed>(source_.get());
  EXPECT_EQ(object->allocator(), source_.get());
}

TEST_F(AllocatableTest, FailedConstructorGivesTheBlockBack) {
  EXPECT_THROW(MakeReferent<Placed>(source_.get(), true), std::runtime_error);
  // One allocation shows that the block was obtained and then returned, rather than never
  // requested.
  EXPECT_EQ(source_->allocations, 1);
  EXPECT_TRUE(source_->live.empty());
}

TEST_F(AllocatableTest, LifetimeClassesShareTheMallocSource) {
  AllocationManager* manager = AllocationManager::GetInstance();
  Allocator* long_lived = manager->GetAllocator(kLongLifetime);
  EXPECT_NE(long_lived, nullptr);
  // Holds because the manager's constructor fills all classes with one source.
  EXPECT_EQ(long_lived, manager->GetAllocator(kShortLifetime));
  EXPECT_EQ(long_lived->GetAllocatorForLifetime(kLongLifetime), long_lived);
  ReferentPtr<Placed> object = MakeReferent<Placed>(long_lived);
  EXPECT_EQ(object->allocator(), long_lived);
}

}  // namespace
}  // namespace base
}  // namespace ferrun
