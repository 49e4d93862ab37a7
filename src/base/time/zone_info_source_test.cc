/*
 * Checks the factory directly, over a fake platform that records the names it is asked for, and
 * then through Abseil's own loader with the zone directory pointing nowhere. The fake's sources
 * return the zone name as their data, so reading a source tells which name was served. The
 * built-in data is recognised by its size, its first bytes and its closing rule, and captured
 * stderr shows whether the fallback was taken.
 */
#include "base/time/zone_info_source.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "absl/time/civil_time.h"
#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// A source over a fixed text, standing in for the platform's zone files.
class TextSource : public ZoneInfoSource {
 public:
  explicit TextSource(std::string text) : text_(std::move(text)) {}
  size_t Read(void* ptr, size_t size) override {
    size = std::min(size, text_.size());
    text_.copy(static_cast<char*>(ptr), size);
    // Bytes already read are dropped from the front, so `text_` is what remains and no position is
    // kept; once it is empty, Read returns 0.
    text_.erase(0, size);
    return size;
  }
  int Skip(size_t offset) override {
    text_.erase(0, std::min(offset, text_.size()));
    return 0;
  }

 private:
  std::string text_;
};

// Reads until the source returns 0 and appends by count, so short reads work and zero bytes in the
// data are kept. The 2852 bytes of the built-in zone take 28 full chunks and one of 52.
std::string ReadAll(ZoneInfoSource& source) {
  std::string all;
  char chunk[100];
  while (size_t n = source.Read(chunk, sizeof(chunk))) all.append(chunk, n);
  return all;
}

struct FakePlatform {
  // Zones the fake platform knows, each served as its own name.
  std::vector<std::string> known;
  std::vector<std::string> asked;

  // The returned factory holds a pointer to this object, which must therefore outlive it. Names
  // asked through several factories of one object collect in the same `asked`.
  DefaultZoneInfoFactory Factory() {
    return [this](const std::string& name) -> std::unique_ptr<ZoneInfoSource> {
      asked.push_back(name);
      for (const std::string& zone : known) {
        if (zone == name) return std::make_unique<TextSource>(name);
      }
      return nullptr;
    };
  }
};

TEST(ZoneInfoSourceFactoryTest, AsksThePlatformForEachNameAndForEtcGmtInPlaceOfEtcUnknown) {
  FakePlatform platform{{"Etc/GMT", "America/Los_Angeles"}, {}};
  std::unique_ptr<ZoneInfoSource> unknown = ZoneInfoSourceFactory("Etc/Unknown", platform.Factory());
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(ReadAll(*unknown), "Etc/GMT");

  CaptureStderr();
  std::unique_ptr<ZoneInfoSource> la =
      ZoneInfoSourceFactory("America/Los_Angeles", platform.Factory());
  EXPECT_EQ(GetCapturedStderr(), "");
  ASSERT_NE(la, nullptr);
  EXPECT_EQ(ReadAll(*la), "America/Los_Angeles");

  // The platform is asked for the name with its "mem:" prefix still on. The in-memory table is
  // empty and the built-in zones have no such name, so the result is null.
  EXPECT_EQ(ZoneInfoSourceFactory("mem:UTC", platform.Factory()), nullptr);
  EXPECT_THAT(platform.asked, ElementsAre("Etc/GMT", "America/Los_Angeles", "mem:UTC"));
}

TEST(ZoneInfoSourceFactoryTest, FallsBackToTheBuiltInZone) {
  FakePlatform platform;
  // The fake platform knows no zones, so both spellings reach the last resort, where "crit:" is
  // removed before the lookup.
  for (const char* name : {"America/Los_Angeles", "crit:America/Los_Angeles"}) {
    SCOPED_TRACE(name);
    CaptureStderr();
    std::unique_ptr<ZoneInfoSource> source = ZoneInfoSourceFactory(name, platform.Factory());
    const std::string log = GetCapturedStderr();
    ASSERT_NE(source, nullptr);
    EXPECT_THAT(log, HasSubstr("Falling back to critical America/Los_Angeles zoneinfo data"));
    EXPECT_EQ(source->Version(), "");
    const std::string data = ReadAll(*source);
    // Pins the data at both ends: the TZif magic with format version 2 in front, and the 24-byte
    // footer at the back, a daylight-saving rule between two newlines.
    EXPECT_EQ(data.size(), 2852u);
    EXPECT_EQ(data.substr(0, 5), "TZif2");
    EXPECT_EQ(data.substr(data.size() - 24), "\nPST8PDT,M3.2.0,M11.1.0\n");
  }
  EXPECT_EQ(ZoneInfoSourceFactory("Europe/Paris", platform.Factory()), nullptr);
  EXPECT_EQ(ZoneInfoSourceFactory("crit:Europe/Paris", platform.Factory()), nullptr);
}

TEST(ZoneInfoSourceFactoryTest, ReadAndSkipStopAtTheEnd) {
  FakePlatform platform;
  CaptureStderr();
  std::unique_ptr<ZoneInfoSource> source =
      ZoneInfoSourceFactory("America/Los_Angeles", platform.Factory());
  // Ends the capture; the fallback warning is not checked here.
  GetCapturedStderr();
  ASSERT_NE(source, nullptr);
  // Skipping 2850 of 2852 bytes leaves the last two of the footer, so the 8-byte read is cut to 2.
  // At the end Read returns 0, while Skip still returns 0 for success and moves nothing.
  EXPECT_EQ(source->Skip(2850), 0);
  char buffer[8];
  EXPECT_EQ(source->Read(buffer, sizeof(buffer)), 2u);
  EXPECT_EQ(std::string(buffer, 2), "0\n");
  EXPECT_EQ(source->Read(buffer, sizeof(buffer)), 0u);
  EXPECT_EQ(source->Skip(100), 0);
  EXPECT_EQ(source->Read(buffer, sizeof(buffer)), 0u);
}

// Loads through Abseil with no zone files at all, so the built-in zone is
// what Abseil reads.
TEST(ZoneInfoSourceTest, AbseilLoadsTheBuiltInZoneWithoutZoneFiles) {
#ifdef _WIN32
  // Must come before the zones are loaded, since Abseil reads TZDIR when it looks for a zone file
  // and keeps loaded zones by name.
  _putenv_s("TZDIR", "Z:\\nonexistent-zoneinfo");
#else
  setenv("TZDIR", "/nonexistent-zoneinfo", 1);
#endif
  absl::TimeZone paris;
  // The failure shows that no zone files are found, so the zone loaded next can come only from the
  // built-in data.
  EXPECT_FALSE(absl::LoadTimeZone("Europe/Paris", &paris));

  CaptureStderr();
  absl::TimeZone la;
  ASSERT_TRUE(absl::LoadTimeZone("America/Los_Angeles", &la));
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("Falling back to critical"));

  struct Case {
    absl::CivilSecond utc;
    int offset_hours;
    const char* abbreviation;
  };
  // The 2024 cases sit on both sides of each change: clocks go forward at 02:00 PST, 10:00 UTC, on
  // March 10, and back at 02:00 PDT, 09:00 UTC, on November 3. 1944 covers the wartime
  // abbreviation and 2090 a year far ahead.
  const Case cases[] = {
      {absl::CivilSecond(2024, 1, 15, 12, 0, 0), -8, "PST"},
      {absl::CivilSecond(2024, 3, 10, 9, 59, 59), -8, "PST"},
      {absl::CivilSecond(2024, 3, 10, 10, 0, 0), -7, "PDT"},
      {absl::CivilSecond(2024, 11, 3, 8, 59, 59), -7, "PDT"},
      {absl::CivilSecond(2024, 11, 3, 9, 0, 0), -8, "PST"},
      {absl::CivilSecond(1944, 6, 1, 0, 0, 0), -7, "PWT"},
      {absl::CivilSecond(2090, 7, 1, 0, 0, 0), -7, "PDT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(absl::FormatCivilTime(c.utc));
    // The civil time is read as UTC to get an instant, which is then looked up in the loaded zone;
    // -8 hours must come back as -28800 seconds.
    const absl::TimeZone::CivilInfo info = la.At(absl::FromCivil(c.utc, absl::UTCTimeZone()));
    EXPECT_EQ(info.offset, c.offset_hours * 3600);
    EXPECT_STREQ(info.zone_abbr, c.abbreviation);
  }
}

}  // namespace
}  // namespace base
