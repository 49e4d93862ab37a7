/*
 * Pins down how the summary message behaves on the wire: a required sketch field, a default value
 * and the exact bytes.
 */
#include <string>

#include "dist_proc/aggregation/proto/aggregator.pb.h"
#include "gtest/gtest.h"
#include "pellan/games/metricsrecorder/statistics.pb.h"

namespace pellan {
namespace games {
namespace metricsrecorder {
namespace {

TEST(StatisticsProtoTest, SketchNeedsTypeAndCount) {
  StatisticsProto stats;
  stats.set_num_values(3);
  stats.set_mean(2.0);
  stats.set_scaled_variance(2.0);
  stats.mutable_kll_sketch()->set_type(dist_proc::aggregation::KLL_QUANTILES);
  // The partial form skips the check for required fields, which lets the incomplete message be
  // written without complaint.
  const std::string partial = stats.SerializePartialAsString();
  StatisticsProto parsed;
  EXPECT_FALSE(parsed.ParseFromString(partial));  // no num_values in the sketch
  EXPECT_TRUE(parsed.ParsePartialFromString(partial));
  EXPECT_FALSE(parsed.IsInitialized());

  stats.mutable_kll_sketch()->set_num_values(3);
  ASSERT_TRUE(parsed.ParseFromString(stats.SerializeAsString()));
  EXPECT_TRUE(parsed.has_mean());
  EXPECT_EQ(parsed.kll_sketch().encoding_version(), 1);
  // Fields 1 to 4: 08 03, 11 <8 bytes>, 19 <8 bytes>, 22 len {08 71 10 03}.
  EXPECT_EQ(stats.SerializeAsString().substr(0, 2), std::string("\x08\x03"));
  // Offset 20 is 2 bytes for the count plus 9 for each double; the 4-byte sketch shows that the
  // defaulted encoding version is not written.
  EXPECT_EQ(stats.SerializeAsString().substr(20), std::string("\x22\x04\x08\x71\x10\x03"));
}

}  // namespace
}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan
