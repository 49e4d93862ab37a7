// dist_proc/aggregation/public/value_type.cc

#include "dist_proc/aggregation/public/value_type.h"

#include "absl/strings/str_cat.h"
#include "dist_proc/aggregation/proto/aggregator.pb.h"
#include "dist_proc/aggregation/proto/custom-value-type.pb.h"

namespace dist_proc {
namespace aggregation {

std::string ValueTypeName(int32_t id) {
  if (id == DefaultOpsType::UNKNOWN) return "UNKNOWN";
  if (id > DefaultOpsType::UNKNOWN && id <= DefaultOpsType::Id_MAX) {
    return absl::StrCat("DefaultOpsType::", DefaultOpsType::Id_Name(id));
  }
  // Id_IsValid keeps gaps in the custom enum away from Id_Name, which gives an empty name for an
  // unlisted number. With Id_MAX at 12, an unlisted 13 fails this test and -1 fails both range
  // tests, so both reach the fallback.
  if (id > DefaultOpsType::Id_MAX && CustomValueType::Id_IsValid(id)) {
    return absl::StrCat("CustomValueType::", CustomValueType::Id_Name(id));
  }
  return absl::StrCat("<unnamed custom value type ", id, ">");
}

}  // namespace aggregation
}  // namespace dist_proc
