// util/coding/bitcoding.cc

#include "util/coding/bitcoding.h"

#include <cstring>

#include "tlog/check.h"

namespace util {
namespace {

// Entry v holds the gamma code of v in its low 24 bits and the code length in the top 8. Codes
// below 256 take at most 15 bits. Entry 0 stays zero.
uint32_t gamma_table[256];

// Number of bits below the highest set bit of v (v >= 1).
int FloorLog2(uint32_t v) {
  int n = 0;
  while (v >>= 1) ++n;
  return n;
}

// Code bits and length of the gamma code of v >= 1.
void GammaCode(uint32_t v, uint64_t* bits, int* length) {
  // The code is n one-bits, a zero-bit, then the n bits of v below its highest, all from the low
  // end up. For v = 5, n is 2 and low is 1, so bits is 3 | 1 << 3 = 11 and length is 5.
  const int n = FloorLog2(v);
  const uint64_t ones = (uint64_t{1} << n) - 1;
  const uint64_t low = v - (uint64_t{1} << n);
  *bits = ones | (low << (n + 1));
  *length = 2 * n + 1;
}

uint64_t LoadLittleEndian(const unsigned char* p, int n) {
  uint64_t word = 0;
  for (int i = 0; i < n; ++i) word |= uint64_t{p[i]} << (8 * i);
  return word;
}

void StoreLittleEndian(uint64_t word, int n, unsigned char* p) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(word >> (8 * i));
}

// Fills the table, then decodes all codes from one packed buffer, so encoder and decoder are
// checked against each other at startup.
void InitGammaCodeTable() {
  // Each code, written through a bit writer and read back.
  for (uint32_t v = 1; v < 256; ++v) {
    uint64_t bits;
    int length;
    GammaCode(v, &bits, &length);
    BitEncoder writer;
    writer.PutBits(bits, length);
    const std::string small = writer.Finish();
    uint32_t value = static_cast<uint32_t>(
        LoadLittleEndian(reinterpret_cast<const unsigned char*>(small.data()),
                         static_cast<int>(small.size())) &
        ((uint64_t{1} << length) - 1));
    CHECK((value & 0xffffff) == value);
    gamma_table[v] = value | (static_cast<uint32_t>(length) << 24);
  }

  // All codes back to back through a 64-bit accumulator.
  unsigned char buf[2048];
  std::memset(buf, 0, sizeof(buf));
  uint64_t acc = 0;
  int acc_bits = 0;
  size_t pos = 0;
  for (uint32_t v = 1; v < 256; ++v) {
    const uint64_t code = gamma_table[v] & 0xffffff;
    const int length = static_cast<int>(gamma_table[v] >> 24);
    acc |= code << acc_bits;
    if (acc_bits + length >= 64) {
      StoreLittleEndian(acc, 8, buf + pos);
      pos += 8;
      // Bits of the code that still fit; the rest open the next word. With 60 bits held and a
      // length of 15, 4 fit and 11 carry over.
      const int used = 64 - acc_bits;
      acc = used < 64 ? code >> used : 0;
      acc_bits = length - used;
    } else {
      acc_bits += length;
    }
  }
  const int tail_bytes = (acc_bits + 7) / 8;
  StoreLittleEndian(acc, tail_bytes, buf + pos);
  pos += tail_bytes;

  BitDecoder bd(reinterpret_cast<const char*>(buf), pos);
  for (uint32_t i = 1; i < 256; ++i) {
    uint32_t v = 0;
    CHECK(bd.GetGamma(&v));
    CHECK(v == i);
  }
}

// Runs the fill during this file's dynamic initialization; initializers that run earlier see a
// table of zeros.
[[maybe_unused]] const bool gamma_table_ready = (InitGammaCodeTable(), true);

}  // namespace

uint32_t GammaCodeTableEntry(uint32_t v) { return gamma_table[v & 0xff]; }

void BitEncoder::PutBits(uint64_t bits, int n) {
  if (n == 0) return;
  // Stray bits above n would be merged into later values. A full 64 skips the mask because
  // shifting by 64 is undefined.
  if (n < 64) bits &= (uint64_t{1} << n) - 1;
  bit_count_ += n;
  word_ |= bits << word_bits_;
  // `word_bits_` stays below 64 between calls, so at most one word is flushed per call.
  if (word_bits_ + n >= 64) {
    unsigned char bytes[8];
    StoreLittleEndian(word_, 8, bytes);
    out_.append(reinterpret_cast<char*>(bytes), 8);
    const int used = 64 - word_bits_;
    word_ = used < 64 ? bits >> used : 0;
    word_bits_ = n - used;
  } else {
    word_bits_ += n;
  }
}

void BitEncoder::PutGamma(uint32_t v) {
  DCHECK_GE(v, 1u);
  // Computed rather than looked up, so it is right during static
  // initialization too.
  uint64_t bits;
  int length;  // At most 63 for a uint32.
  GammaCode(v, &bits, &length);
  PutBits(bits, length);
}

// Pads the last byte with zero-bits and resets the encoder for reuse, bit count included.
std::string BitEncoder::Finish() {
  const int tail_bytes = (word_bits_ + 7) / 8;
  unsigned char bytes[8];
  StoreLittleEndian(word_, tail_bytes, bytes);
  out_.append(reinterpret_cast<char*>(bytes), tail_bytes);
  std::string result;
  result.swap(out_);
  word_ = 0;
  word_bits_ = 0;
  bit_count_ = 0;
  return result;
}

BitDecoder::BitDecoder(const char* data, size_t n)
    : start_(reinterpret_cast<const unsigned char*>(data)),
      next_(start_),
      end_(start_ + n) {}

// Loads only into an empty buffer, up to eight bytes, fewer at the end of the data.
bool BitDecoder::Refill() {
  if (buffer_bits_ > 0) return true;
  const size_t remaining = static_cast<size_t>(end_ - next_);
  if (remaining == 0) return false;
  const int take = remaining >= 8 ? 8 : static_cast<int>(remaining);
  buffer_ = LoadLittleEndian(next_, take);
  buffer_bits_ = 8 * take;
  next_ += take;
  return true;
}

// A value may span refills. On failure `*value` is untouched, but the bits read so far are gone.
// Zero bits succeed even at the end of the data, which GetGamma needs for a final code of 1.
bool BitDecoder::GetBits(int n, uint64_t* value) {
  uint64_t result = 0;
  int have = 0;
  while (have < n) {
    if (!Refill()) return false;
    const int take = n - have < buffer_bits_ ? n - have : buffer_bits_;
    const uint64_t mask = take < 64 ? (uint64_t{1} << take) - 1 : ~uint64_t{0};
    result |= (buffer_ & mask) << have;
    buffer_ = take < 64 ? buffer_ >> take : 0;
    buffer_bits_ -= take;
    have += take;
  }
  *value = result;
  return true;
}

bool BitDecoder::GetGamma(uint32_t* value) {
  int n = 0;
  // Leading one-bits, possibly across refills, then the zero-bit.
  for (;;) {
    if (!Refill()) return false;
    const uint64_t zeros = ~buffer_;
    // Ones at the head of the valid part of the buffer.
    int ones = 0;
    while (ones < buffer_bits_ && ((zeros >> ones) & 1) == 0) ++ones;
    n += ones;
    // A longer run would mean a value beyond 32 bits.
    if (n > 31) return false;
    if (ones < buffer_bits_) {
      const int consumed = ones + 1;
      // A zero-bit in the top position makes `consumed` 64, which must not be shifted by.
      buffer_ = consumed < 64 ? buffer_ >> consumed : 0;
      buffer_bits_ -= consumed;
      break;
    }
    // The buffer held nothing but ones, so the run continues in the next load.
    buffer_ = 0;
    buffer_bits_ = 0;
  }
  uint64_t low = 0;
  if (!GetBits(n, &low)) return false;
  *value = static_cast<uint32_t>((uint64_t{1} << n) + low);
  return true;
}

}  // namespace util
