// dist_proc/aggregation/public/value_type.h
//
// Value-type ids name the type of an aggregator's values in its state: 0 is
// unknown, 1 to 12 are DefaultOpsType.Id values, larger ids CustomValueType.Id
// values. States of different value types are not merged.

#ifndef DIST_PROC_AGGREGATION_PUBLIC_VALUE_TYPE_H_
#define DIST_PROC_AGGREGATION_PUBLIC_VALUE_TYPE_H_

#include <cstdint>
#include <string>

namespace dist_proc {
namespace aggregation {

// "UNKNOWN" for 0, "DefaultOpsType::<name>" for 1 to 12,
// "CustomValueType::<name>" for a listed custom id, and
// "<unnamed custom value type N>" for any other id.
std::string ValueTypeName(int32_t id);

}  // namespace aggregation
}  // namespace dist_proc

#endif  // DIST_PROC_AGGREGATION_PUBLIC_VALUE_TYPE_H_
