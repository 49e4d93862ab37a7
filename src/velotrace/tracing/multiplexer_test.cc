/*
 * Checks the combined listener by what its children write down. Each test gives named listeners
 * one shared vector of strings, so the order of the entries shows which child an event reached
 * first and when each child was released. The children are created with `new` and handed to
 * `CombineListeners`, which owns them from then on; a test releases just what it gets back from
 * the mux. The vector is declared before the listeners because they keep a bare pointer to it and
 * write to it even while being released.
 */
#include "velotrace/tracing/multiplexer.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace velotrace {
namespace tracing {
namespace {

using ::testing::ElementsAre;

// Writes "<name>:<event>" to a shared log, and "<name>:released" when it is
// released. Derives a child named "<name>'" when `derives` is set.
class LoggingListener : public TraceEventListener {
 public:
  LoggingListener(std::string name, std::vector<std::string>* log, bool derives = false)
      : name_(std::move(name)), log_(log), derives_(derives) {}
  void OnTraceStart(const TraceEvent&) override { log_->push_back(name_ + ":start"); }
  void OnTraceEnd(const TraceEvent&) override { log_->push_back(name_ + ":end"); }
  void OnSpanEnd(const TraceEvent&) override { log_->push_back(name_ + ":span_end"); }
  void OnCounter(const TraceEvent& e) override {
    log_->push_back(name_ + ":counter " + std::string(e.name));
  }
  TraceEventListener* Derive(const TraceEvent&) override {
    // The child is made with the default `derives`, so it derives nothing further. It shares the
    // log, where "a" yields entries such as "a':start".
    return derives_ ? new LoggingListener(name_ + "'", log_) : nullptr;
  }
  void Release() override {
    // Logged before the deletion, because `name_` and `log_` are gone after it.
    log_->push_back(name_ + ":released");
    delete this;
  }

 private:
  std::string name_;
  std::vector<std::string>* log_;
  bool derives_;
};

TEST(MultiplexerTest, ForwardsStartsInOrderAndEndsReversed) {
  std::vector<std::string> log;
  TraceEventListener* mux =
      CombineListeners(new LoggingListener("a", &log), new LoggingListener("b", &log));
  mux->OnTraceStart({});
  mux->OnCounter({"n", 1, 2});
  mux->OnSpanEnd({});
  mux->OnTraceEnd({});
  mux->Release();
  // A counter is no end-like event, so "a" gets it first; span end, trace end and release all
  // reach "b" first.
  EXPECT_THAT(log, ElementsAre("a:start", "b:start", "a:counter n", "b:counter n",
                               "b:span_end", "a:span_end", "b:end", "a:end", "b:released",
                               "a:released"));
}

TEST(MultiplexerTest, RemovingAChildLeavesTheOther) {
  std::vector<std::string> log;
  auto* a = new LoggingListener("a", &log);
  auto* b = new LoggingListener("b", &log);
  TraceEventListener* mux = CombineListeners(a, b);
  EXPECT_TRUE(mux->Contains(a));
  // A combined listener also counts as containing itself, while null is not contained.
  EXPECT_TRUE(mux->Contains(mux));
  EXPECT_FALSE(mux->Contains(nullptr));

  // This listener lives on the stack, so releasing it would delete memory that `new` did not hand
  // out. The refused removal must therefore leave it alone.
  LoggingListener stranger("s", &log);
  EXPECT_FALSE(mux->Remove(&stranger).removed);

  const TraceEventListener::RemoveResult result = mux->Remove(a);
  EXPECT_TRUE(result.removed);
  EXPECT_EQ(result.replacement, b);  // the Mux is gone
  EXPECT_THAT(log, ElementsAre("a:released"));
  // The mux no longer owns `b`, so the test ends its life. `a` and `mux` are dangling by now.
  b->Release();
}

TEST(MultiplexerTest, RemovingFromANestedMuxKeepsTheRest) {
  std::vector<std::string> log;
  auto* a = new LoggingListener("a", &log);
  auto* b = new LoggingListener("b", &log);
  auto* c = new LoggingListener("c", &log);
  TraceEventListener* outer = CombineListeners(CombineListeners(a, b), c);
  // The inner pair shrinks to `a` alone, and the outer mux keeps its address with `a` and `c` as
  // what is left.
  const TraceEventListener::RemoveResult result = outer->Remove(b);
  EXPECT_EQ(result.replacement, outer);
  EXPECT_FALSE(outer->Contains(b));
  outer->OnTraceStart({});
  EXPECT_THAT(log, ElementsAre("b:released", "a:start", "c:start"));
  // Removing the mux itself releases all it still holds, `c` before `a`.
  const TraceEventListener::RemoveResult self = outer->Remove(outer);
  EXPECT_EQ(self.replacement, nullptr);
  EXPECT_TRUE(self.removed);
  EXPECT_THAT(log, ElementsAre("b:released", "a:start", "c:start", "c:released", "a:released"));
}

TEST(MultiplexerTest, DeriveCombinesWhatTheChildrenDerive) {
  struct Case {
    bool a_derives;
    bool b_derives;
    std::vector<std::string> derived_log;
  };
  // With one deriving child, only that child's entries are expected; with none, `Derive` must
  // return null rather than an empty mux.
  const Case cases[] = {
      {true, true, {"a':start", "b':start", "b':released", "a':released"}},
      {true, false, {"a':start", "a':released"}},
      {false, true, {"b':start", "b':released"}},
      {false, false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    TraceEventListener* mux = CombineListeners(new LoggingListener("a", &log, c.a_derives),
                                               new LoggingListener("b", &log, c.b_derives));
    TraceEventListener* derived = mux->Derive({});
    EXPECT_EQ(derived == nullptr, c.derived_log.empty());
    if (derived != nullptr) {
      derived->OnTraceStart({});
      derived->Release();
    }
    // Compared before `mux` is released, since that adds "b:released" and "a:released" to the same
    // log.
    EXPECT_EQ(log, c.derived_log);
    mux->Release();
  }
}

}  // namespace
}  // namespace tracing
}  // namespace velotrace
