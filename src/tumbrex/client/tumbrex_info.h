// tumbrex/client/tumbrex_info.h
//
// `tumbrex::TumbrexInfo` is the module-info block through which the handler
// program finds, in a crashed process's memory, what this library wants it to
// see beyond a dump's defaults: the simple-annotation dictionary, the bag of
// extra memory ranges and the annotation list. The one block lives in a
// writable section of its own, `TBRXinfo`, which holds nothing else, so the
// handler program finds it by the section's name in the module's image.
//
// Layout, 56 bytes, little-endian:
//   0  signature 'Tbrx' (0x54627278)    4  size 56          8  version 1
//   12 12 bytes reserved for the handler program
//   24 address of the range bag        32 address of the dictionary
//   40 8 bytes reserved for the handler program
//   48 address of the annotation list
// The three addresses are null until set.
//
//   tumbrex::TumbrexInfo::GetTumbrexInfo()->set_simple_annotations(&dictionary);

#ifndef TUMBREX_CLIENT_TUMBREX_INFO_H_
#define TUMBREX_CLIENT_TUMBREX_INFO_H_

#include <cstdint>

#include "tumbrex/client/simple_address_range_bag.h"
#include "tumbrex/client/simple_string_dictionary.h"

namespace tumbrex {

class AnnotationList;

class TumbrexInfo {
 public:
  static constexpr uint32_t kSignature = 0x54627278;  // 'Tbrx'
  static constexpr uint32_t kVersion = 1;
  // The name of the section that holds the block.
  static constexpr char kSectionName[] = "TBRXinfo";

  // The block with its load-time values; the process's own block lives in
  // the section and is reached through GetTumbrexInfo().
  constexpr TumbrexInfo()
      : signature_(kSignature),
        size_(kSize),
        version_(kVersion),
        reserved_for_handler_(),
        extra_memory_ranges_(nullptr),
        simple_annotations_(nullptr),
        reserved_for_handler_2_(0),
        annotations_list_(nullptr) {}

  // The process's block.
  static TumbrexInfo* GetTumbrexInfo();

  uint32_t signature() const { return signature_; }
  uint32_t size() const { return size_; }
  uint32_t version() const { return version_; }

  // The addresses are held, never dereferenced; in a copy read out of
  // another process they are that process's addresses.
  SimpleAddressRangeBag* extra_memory_ranges() const { return extra_memory_ranges_; }
  SimpleStringDictionary* simple_annotations() const { return simple_annotations_; }
  AnnotationList* annotations_list() const { return annotations_list_; }

  void set_extra_memory_ranges(SimpleAddressRangeBag* ranges) { extra_memory_ranges_ = ranges; }
  void set_simple_annotations(SimpleStringDictionary* annotations) {
    simple_annotations_ = annotations;
  }
  void set_annotations_list(AnnotationList* list) { annotations_list_ = list; }

 private:
  static constexpr uint32_t kSize = 56;

  // Holds the layout checks, which need the complete class.
  static void CheckLayout();

  uint32_t signature_;
  uint32_t size_;
  uint32_t version_;
  uint8_t reserved_for_handler_[12];
  SimpleAddressRangeBag* extra_memory_ranges_;
  SimpleStringDictionary* simple_annotations_;
  uint64_t reserved_for_handler_2_;
  AnnotationList* annotations_list_;
};

}  // namespace tumbrex

#endif  // TUMBREX_CLIENT_TUMBREX_INFO_H_
