/*
 * Tests the rules of the real registry, which keeps pointers to its entries for the life of the
 * process. Initializer objects are therefore static, and each test uses type and name pairs of its
 * own. Calls that must die run in the child process of a death test, so the test program itself
 * goes on.
 */
#include "base/quenbyinit.h"

#include "base/init_quenby.h"
#include "gtest/gtest.h"

namespace base {
namespace {

void Nothing() {}

TEST(ModuleInitializerTest, SameNameInDifferentTypesIsIndependent) {
  static ModuleInitializer first, second;
  EXPECT_EQ(RegisterModuleInitializer(&first, "test_type_a", "shared_name", Nothing), &first);
  EXPECT_EQ(RegisterModuleInitializer(&second, "test_type_b", "shared_name", Nothing), &second);
  EXPECT_TRUE(first.registered);
  EXPECT_EQ(first.type, "test_type_a");
  EXPECT_EQ(second.name, "shared_name");
  EXPECT_EQ(second.body, &Nothing);
}

TEST(ModuleInitializerDeathTest, MisuseEndsTheProcess) {
  static ModuleInitializer one, other, twice;
  RegisterModuleInitializer(&one, "test_type", "duplicate", Nothing);
  // The pattern includes the text of the CHECK expression, so renaming `idata` or `init` in the
  // registry breaks this test.
  EXPECT_DEATH(RegisterModuleInitializer(&other, "test_type", "duplicate", Nothing),
               "Check failed: idata->initializer_obj == init There is more than one "
               "initializer with name 'duplicate'");
  RegisterModuleInitializer(&twice, "test_type", "twice", Nothing);
  EXPECT_DEATH(RegisterModuleInitializer(&twice, "test_type", "twice", Nothing),
               "Check failed: !idata->initializer_obj_constructed : Multiple occurrences of "
               "initializer 'twice'");
}

TEST(ModuleInitializerDeathTest, CommandLinePhaseBodiesCheckTheirCaller) {
  // The pattern is a regular expression, so the parentheses of the message are escaped.
  EXPECT_DEATH(CommandLineFlagsParsingInitializer(),
               "Can't call REQUIRE_MODULE_INITIALIZED\\(command_line_flags_parsing\\): "
               "InitQuenby does it for you.");
  EXPECT_DEATH(CommandLineFlagsParsedInitializer(),
               "Can't call REQUIRE_MODULE_INITIALIZED\\(command_line_flags_parsed\\): "
               "InitQuenby does it for you.");
}

TEST(ModuleInitializerDeathTest, CommandLinePhasesAreRegisteredAtLoad) {
  static ModuleInitializer impostor;
  // The impostor can collide only if the name is already taken under "module", so its death shows
  // that the phase was registered without any call from this test.
  EXPECT_DEATH(RegisterModuleInitializer(&impostor, "module", "command_line_flags_parsing",
                                         Nothing),
               "more than one initializer with name 'command_line_flags_parsing'");
}

}  // namespace
}  // namespace base
