#include "ferrun/base/static_deleter.h"

#include <string>
#include <vector>

#include "ferrun/base/allocation_manager.h"
#include "ferrun/base/logging.h"
#include "ferrun/base/referent.h"
#include "ferrun/base/setting.h"
#include "gtest/gtest.h"

namespace ferrun {
namespace base {
namespace {

struct Singleton {
  Singleton(std::vector<std::string>* order, std::string name)
      : order(order), name(std::move(name)) {}
  ~Singleton() { order->push_back(name); }
  std::vector<std::string>* order;
  std::string name;
};

// Constructed before the registry exists, so destroyed after its exit-time
// teardown, like code running at library unload: logging, placing objects
// and settings must still work then (a fault shows as a crash or a sanitizer
// report at exit).
struct UseAfterTeardown {
  ~UseAfterTeardown() {
    FERRUN_LOG(INFO) << "log line after the singletons were destroyed";
    ReferentPtr<Referent> object = MakeReferent<Referent>(nullptr);
    Setting<bool> setting("/exit/setting", true, "");
    FERRUN_LOG(INFO) << "placed " << (object ? "an object" : "nothing") << ", setting "
                     << setting.ToString();
  }
} use_after_teardown;

TEST(StaticDeleterTest, ProcessRegistryStartsWithTheLogWriter) {
  AllocationManager::GetInstance();
  std::vector<std::string> names = StaticDeleterDeleter::Get()->Names();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "port::LogEntryWriter*");
  EXPECT_NE(std::find(names.begin(), names.end(), "AllocationManager*"), names.end());
}

TEST(StaticDeleterTest, DestroysInReverseOrderAndClearsPublishedPointers) {
  std::vector<std::string> order;
  std::atomic<Singleton*> published{nullptr};
  auto* registry = new StaticDeleterDeleter();
  registry->AddReference();
  for (const char* name : {"first", "second", "third"}) {
    auto* object = new Singleton(&order, name);
    published.store(object);
    registry->Register(new StaticDeleter<Singleton>(name, object, &published));
  }
  registry->Register(nullptr);  // null entries are skipped
  EXPECT_EQ(registry->Names(), (std::vector<std::string>{"first", "second", "third"}));
  registry->RemoveReference();
  EXPECT_EQ(order, (std::vector<std::string>{"third", "second", "first"}));
  EXPECT_EQ(published.load(), nullptr);
}

}  // namespace
}  // namespace base
}  // namespace ferrun
