/*
 * Tests weak pointers against the lifetime of their object, first on one thread and then under
 * races. Tracked sets a flag in its destructor, so a test can tell when the object died without
 * touching it. The threaded tests repeat many rounds with new objects, because a single round may
 * miss the interleaving that matters.
 */
#include "ferrun/base/weak_referent.h"

#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace ferrun {
namespace base {
namespace {

struct Tracked : public WeakReferent {
  explicit Tracked(bool* destroyed) : destroyed(destroyed) {}
  ~Tracked() override { *destroyed = true; }
  // Points at a flag outside the object, which must outlive it.
  bool* destroyed;
};

TEST(WeakReferentTest, AcquireFollowsTheObjectsLifetime) {
  bool destroyed = false;
  ReferentPtr<Tracked> strong = MakeReferent<Tracked>(nullptr, &destroyed);
  WeakReferentPtr<Tracked> weak(strong.get());
  ReferentPtr<Tracked> acquired = weak.Acquire();
  EXPECT_EQ(acquired, strong);

  // A pointer acquired before the owner lets go keeps the object alive.
  strong.reset();
  EXPECT_FALSE(destroyed);
  acquired.reset();
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(weak.Acquire());
}

TEST(WeakReferentTest, UnownedObjectIsDestroyedAndLogged) {
  bool destroyed = false;
  Tracked* unowned = new Tracked(&destroyed);
  // Capturing starts before the weak pointer is built, since its constructor calls GetProxy, which
  // logs the error.
  testing::internal::CaptureStderr();
  WeakReferentPtr<Tracked> weak(unowned);
  std::string err = testing::internal::GetCapturedStderr();
  // GetProxy raises the count from 0 to 1 with a temporary strong pointer, and releasing that
  // destroys the object. The proxy survives, detached.
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(weak.Acquire());
  EXPECT_NE(err.find("ERROR [ferrun/base/weak_referent.cc:"), std::string::npos) << err;
  EXPECT_NE(err.find("Input pointer was not owned by a ReferentPtr and will be deleted"),
            std::string::npos)
      << err;
}

TEST(WeakReferentTest, RacingFirstWeakPointersShareOneProxy) {
  for (int round = 0; round < 50; ++round) {
    bool destroyed = false;
    ReferentPtr<Tracked> strong = MakeReferent<Tracked>(nullptr, &destroyed);
    std::vector<ReferentPtr<WeakReferent::Proxy>> proxies(4);
    std::vector<std::thread> threads;
    for (auto& proxy : proxies) {
      // Each thread writes its own element and only reads strong, so the threads need no lock
      // among themselves.
      threads.emplace_back([&proxy, &strong] { proxy = strong->GetProxy(); });
    }
    for (auto& t : threads) t.join();
    for (auto& proxy : proxies) EXPECT_EQ(proxy, proxies[0]);
    // The object's reference plus one per copy: the losers' proxies are gone.
    EXPECT_EQ(proxies[0]->reference_count(), 5);
  }
}

TEST(WeakReferentTest, ConcurrentAcquireAndReleaseNeverYieldsADeadObject) {
  for (int round = 0; round < 200; ++round) {
    bool destroyed = false;
    ReferentPtr<Tracked> strong = MakeReferent<Tracked>(nullptr, &destroyed);
    WeakReferentPtr<Tracked> weak(strong.get());
    std::thread releaser([&strong] { strong.reset(); });
    for (int i = 0; i < 100; ++i) {
      if (ReferentPtr<Tracked> got = weak.Acquire()) {
        // A non-null result holds a reference, so the destructor cannot have run, even if the
        // releaser has already let go.
        EXPECT_FALSE(*got->destroyed);
      }
    }
    releaser.join();
    // By now the releaser and the loop have dropped their references, so the object is gone
    // whichever was last.
    EXPECT_FALSE(weak.Acquire());
    EXPECT_TRUE(destroyed);
  }
}

}  // namespace
}  // namespace base
}  // namespace ferrun
