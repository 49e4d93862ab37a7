/*
 * Checks the shape and variety of generated ids on one thread, then their shape when eight threads
 * draw from the shared generator at once.
 */
#include "pellan/games/metricsrecorder/session_id_generator.h"

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace pellan {
namespace games {
namespace metricsrecorder {
namespace {

bool IsSessionId(const std::string& id) {
  if (id.size() != 36) return false;
  for (char c : id) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

TEST(BaseSessionIdGeneratorTest, IdsAre36LowercaseLettersAndDiffer) {
  BaseSessionIdGenerator generator;
  std::set<std::string> ids;
  std::set<char> letters;
  for (int i = 0; i < 200; ++i) {
    const std::string id = generator.Generate();
    EXPECT_TRUE(IsSessionId(id)) << id;
    ids.insert(id);
    letters.insert(id.begin(), id.end());
  }
  // With 26^36 possible ids, a repeat among 200 points to a broken generator rather than chance.
  EXPECT_EQ(ids.size(), 200u);
  EXPECT_EQ(letters.size(), 26u);  // 7200 draws reach every letter.
}

TEST(BaseSessionIdGeneratorTest, ConcurrentCallersGetValidIds) {
  std::vector<std::thread> threads;
  std::vector<std::string> ids(8);
  for (int i = 0; i < 8; ++i) {
    // Each thread writes only its own element of a vector sized beforehand, so the test needs no
    // lock; the elements are read after the joins.
    threads.emplace_back([&ids, i] {
      BaseSessionIdGenerator generator;
      for (int j = 0; j < 100; ++j) ids[i] = generator.Generate();
    });
  }
  for (auto& t : threads) t.join();
  for (const std::string& id : ids) EXPECT_TRUE(IsSessionId(id)) << id;
}

}  // namespace
}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan
