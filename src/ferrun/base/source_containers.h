// source_containers.h: the library's containers over memory sources.
//
// Standard containers whose storage comes from a memory source through
// `SourceAllocator` (source_allocator.h). An object of the library builds
// its containers with its own source (`allocator()`, null meaning the
// default source):
//
//   using RequestMap = SourceMap<int32_t, ReferentPtr<Request>>;
//   RequestMap requests_{RequestMap::allocator_type(allocator())};
//
// A default-constructed container uses the default source.

#ifndef FERRUN_BASE_SOURCE_CONTAINERS_H_
#define FERRUN_BASE_SOURCE_CONTAINERS_H_

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ferrun/base/source_allocator.h"

namespace ferrun {
namespace base {

template <typename T>
using SourceVector = std::vector<T, SourceAllocator<T>>;

template <typename T>
using SourceDeque = std::deque<T, SourceAllocator<T>>;

template <typename T, typename Compare = std::less<T>>
using SourceSet = std::set<T, Compare, SourceAllocator<T>>;

template <typename K, typename V, typename Compare = std::less<K>>
using SourceMap = std::map<K, V, Compare, SourceAllocator<std::pair<const K, V>>>;

template <typename K, typename V, typename Hash = std::hash<K>, typename Equal = std::equal_to<K>>
using SourceHashMap =
    std::unordered_map<K, V, Hash, Equal, SourceAllocator<std::pair<const K, V>>>;

}  // namespace base
}  // namespace ferrun

#endif  // FERRUN_BASE_SOURCE_CONTAINERS_H_
