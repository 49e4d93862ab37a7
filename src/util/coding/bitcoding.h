// util/coding/bitcoding.h
//
// Bit streams packed lowest bit first into 64-bit little-endian words (the
// last partial word stored byte by byte, padded with zero bits), and Elias
// gamma codes over them.
//
// Gamma code of v >= 1, with n = floor(log2 v): n one-bits, a zero-bit, then
// the n low bits of v, lowest first; 2n + 1 bits in all.
//
//   util::BitEncoder enc;
//   enc.PutGamma(5);
//   std::string bytes = enc.Finish();
//   util::BitDecoder dec(bytes.data(), bytes.size());
//   uint32_t v;
//   dec.GetGamma(&v);  // v == 5

#ifndef UTIL_CODING_BITCODING_H_
#define UTIL_CODING_BITCODING_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace util {

// Code bits | (code length << 24) of v in [1, 255]; entry 0 is unused.
// Built and verified once when the library is loaded.
uint32_t GammaCodeTableEntry(uint32_t v);

class BitEncoder {
 public:
  // Appends the low `n` bits of `bits` (n in [0, 64]), lowest first.
  void PutBits(uint64_t bits, int n);
  // Appends the gamma code of `v`, which must be at least 1.
  void PutGamma(uint32_t v);
  // Number of bits written so far.
  uint64_t bit_count() const { return bit_count_; }
  // Returns the packed stream and leaves the encoder empty.
  std::string Finish();

 private:
  std::string out_;
  uint64_t word_ = 0;
  int word_bits_ = 0;
  uint64_t bit_count_ = 0;
};

class BitDecoder {
 public:
  // Reads the stream [data, data + n), which must outlive the decoder.
  BitDecoder(const char* data, size_t n);

  // Reads `n` bits (n in [0, 64]) into `value`, lowest first. False when
  // the data ends first.
  bool GetBits(int n, uint64_t* value);

  // Reads one gamma code. False when the data ends first or the code has
  // more than 31 leading one-bits.
  bool GetGamma(uint32_t* value);

 private:
  // Loads more bits into the buffer; false when no data remains.
  bool Refill();

  const unsigned char* start_;
  const unsigned char* next_;
  const unsigned char* end_;
  uint64_t buffer_ = 0;  // Next bit lowest.
  int buffer_bits_ = 0;
};

}  // namespace util

#endif  // UTIL_CODING_BITCODING_H_
