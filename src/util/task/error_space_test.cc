/*
 * Checks the code texts and canonical mappings of the built-in spaces, and which space a name
 * finds when several are registered under it. Some spaces are registered during static
 * initialisation and others from inside a test, to exercise the registry before and after it
 * freezes. The registry is shared by the whole process and has no removal, so what one test
 * registers stays visible to those that run later.
 */
#include "util/task/error_space.h"

#include <string>

#include "gtest/gtest.h"

namespace util {
namespace {

// Spaces with a shared name, two registered at load and two after the
// registry froze, to see which one a lookup answers.
absl::string_view SharedName(const ErrorSpace*) { return "test::SharedSpace"; }
// The three spaces share a name and a mapping; these texts and their addresses are what tell them
// apart.
std::string TextA(const ErrorSpace*, int32_t) { return "A"; }
std::string TextB(const ErrorSpace*, int32_t) { return "B"; }
std::string TextC(const ErrorSpace*, int32_t) { return "C"; }
absl::StatusCode Internal(const ErrorSpace*, int32_t) { return absl::StatusCode::kInternal; }

// Constant-initialised, so the spaces are ready before the registrations below run.
constexpr ErrorSpace kSpaceA(SharedName, TextA, Internal);
constexpr ErrorSpace kSpaceB(SharedName, TextB, Internal);
constexpr ErrorSpace kSpaceC(SharedName, TextC, Internal);
const ErrorSpace* SpaceA() { return &kSpaceA; }
const ErrorSpace* SpaceB() { return &kSpaceB; }
const ErrorSpace* SpaceC() { return &kSpaceC; }

// Claims the reserved name, to show that registration ignores it both before and after the freeze.
absl::string_view GenericImpostorName(const ErrorSpace*) { return "generic"; }
constexpr ErrorSpace kGenericImpostor(GenericImpostorName, TextA, Internal);
const ErrorSpace* GenericImpostor() { return &kGenericImpostor; }

// Initialisers in one file run in order, so A is queued before B and B's entry overwrites A's when
// the queue is frozen.
[[maybe_unused]] const bool registered_a = RegisterErrorSpace(SpaceA);
[[maybe_unused]] const bool registered_b = RegisterErrorSpace(SpaceB);
[[maybe_unused]] const bool registered_impostor = RegisterErrorSpace(GenericImpostor);

TEST(ErrorSpaceTest, GenericAndUnknownCodeTexts) {
  struct Case {
    const ErrorSpace* space;
    int32_t code;
    std::string text;
    absl::StatusCode canonical;
  };
  // For the generic space 16 is the last canonical code and 17 the first that prints as a number.
  // 20 has a name but still maps to kUnknown, as does a negative code. The unknown space keeps
  // only 0 as success and shows any other code inside its text.
  const Case cases[] = {
      {GenericErrorSpace(), 0, "OK", absl::StatusCode::kOk},
      {GenericErrorSpace(), 5, "NOT_FOUND", absl::StatusCode::kNotFound},
      {GenericErrorSpace(), 16, "UNAUTHENTICATED", absl::StatusCode::kUnauthenticated},
      {GenericErrorSpace(), 17, "17", absl::StatusCode::kUnknown},
      {GenericErrorSpace(), 20, "UNKNOWN", absl::StatusCode::kUnknown},
      {GenericErrorSpace(), -1, "-1", absl::StatusCode::kUnknown},
      {UnknownErrorSpace(), 0, "OK", absl::StatusCode::kOk},
      {UnknownErrorSpace(), 7, "UNKNOWN (code=7)", absl::StatusCode::kUnknown},
      {UnknownErrorSpace(), -3, "UNKNOWN (code=-3)", absl::StatusCode::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.space->SpaceName() << " " << c.code);
    EXPECT_EQ(c.space->String(c.code), c.text);
    EXPECT_EQ(c.space->CanonicalCode(c.code), c.canonical);
  }
}

TEST(ErrorSpaceTest, PosixSpaceUsesErrnoMapping) {
  EXPECT_EQ(PosixErrorSpace()->SpaceName(), "util::PosixErrorSpace");
  EXPECT_EQ(PosixErrorSpace()->CanonicalCode(ENOENT), absl::StatusCode::kNotFound);
  EXPECT_EQ(PosixErrorSpace()->CanonicalCode(EACCES), absl::StatusCode::kPermissionDenied);
  // The wording comes from the platform, so only its presence is checked.
  EXPECT_FALSE(PosixErrorSpace()->String(ENOENT).empty());
}

TEST(ErrorSpaceTest, BuiltInSpacesAreRegistered) {
  EXPECT_EQ(FindErrorSpace("generic"), GenericErrorSpace());
  EXPECT_EQ(FindErrorSpace("UnknownErrorSpace"), UnknownErrorSpace());
  EXPECT_EQ(FindErrorSpace("util::PosixErrorSpace"), PosixErrorSpace());
  EXPECT_EQ(FindErrorSpace("no such space"), nullptr);
}

TEST(ErrorSpaceTest, LaterRegistrationOfANameWins) {
  // Both registered at load: the frozen map holds the later one.
  EXPECT_EQ(FindErrorSpace("test::SharedSpace"), SpaceB());
  // Registered after the registry froze.
  EXPECT_TRUE(RegisterErrorSpace(SpaceC));
  // B is still in the frozen map; C is found because the late map is searched first.
  EXPECT_EQ(FindErrorSpace("test::SharedSpace"), SpaceC());
  EXPECT_TRUE(RegisterErrorSpace(SpaceA));
  // A loses to B in the frozen map but replaces C in the late one: the latest registration counts,
  // even for a space registered before.
  EXPECT_EQ(FindErrorSpace("test::SharedSpace"), SpaceA());
  // A space calling itself "generic" never replaces the generic space.
  EXPECT_TRUE(RegisterErrorSpace(GenericImpostor));
  // The lookup compares the name before searching the maps, and registration also drops the
  // impostor, so it is never stored.
  EXPECT_EQ(FindErrorSpace("generic"), GenericErrorSpace());
}

}  // namespace
}  // namespace util
