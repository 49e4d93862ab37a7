// path_canon.cc: path segments, dot resolution and file volumes.

#include "url/path_canon.h"

#include "url/char_classes.h"
#include "url/escaping.h"

namespace url {
namespace {

enum PathAction : unsigned char {
  kInvalidByte,
  kEscapeByte,
  kPassByte,
  kUnescapeByte,
  kDotByte,
  kPercentByte,
  kBackslashByte,
};

struct PathActionTable {
  PathAction action[256] = {};
};

constexpr PathActionTable BuildPathActions() {
  PathActionTable t;
  for (int c = 1; c < 256; ++c) t.action[c] = kEscapeByte;
  t.action[0] = kInvalidByte;
  for (const char c : {'!', '$', '&', '\'', '(', ')', '*', '+', ',', '/', ':',
                       ';', '=', '@', '[', ']'}) {
    t.action[static_cast<unsigned char>(c)] = kPassByte;
  }
  for (int c = '0'; c <= '9'; ++c) t.action[c] = kUnescapeByte;
  for (int c = 'A'; c <= 'Z'; ++c) t.action[c] = kUnescapeByte;
  for (int c = 'a'; c <= 'z'; ++c) t.action[c] = kUnescapeByte;
  t.action[static_cast<unsigned char>('-')] = kUnescapeByte;
  t.action[static_cast<unsigned char>('_')] = kUnescapeByte;
  t.action[static_cast<unsigned char>('~')] = kUnescapeByte;
  t.action[static_cast<unsigned char>('.')] = kDotByte;
  t.action[static_cast<unsigned char>('%')] = kPercentByte;
  t.action[static_cast<unsigned char>('\\')] = kBackslashByte;
  return t;
}

constexpr PathActionTable kPathActions = BuildPathActions();

// Whether a byte is copied unchanged (actions pass and unescape).
struct CopiedByteTable {
  bool copied[256] = {};
};

constexpr CopiedByteTable BuildCopiedBytes() {
  CopiedByteTable t;
  for (int c = 0; c < 256; ++c) {
    t.copied[c] = kPathActions.action[c] == kPassByte ||
                  kPathActions.action[c] == kUnescapeByte;
  }
  return t;
}

constexpr CopiedByteTable kCopiedBytes = BuildCopiedBytes();

bool IsSlash(char c) { return c == '/' || c == '\\'; }

bool IsHex(char c) {
  return IsCharOfClass(static_cast<unsigned char>(c), kHexChar);
}

// Length of a dot at `i` ("." or "%2e"), or 0 when there is none.
int DotLength(const char* text, int i, int end) {
  if (text[i] == '.') return 1;
  if (text[i] == '%' && i + 2 < end && text[i + 1] == '2' &&
      (text[i + 2] == 'e' || text[i + 2] == 'E')) {
    return 3;
  }
  return 0;
}

// Handles a dot of length `dot_length` at `*i`; leaves `*i` on the last byte
// consumed.
void HandleDot(const char* text, int* i, int dot_length, int end,
               int path_start, CanonOutputT<char>* output) {
  const int after = *i + dot_length;
  if (output->length() > path_start &&
      output->at(output->length() - 1) == '/') {
    if (after == end) {
      *i = end - 1;  // "." at the end: the current directory.
      return;
    }
    if (IsSlash(text[after])) {
      *i = after;  // "./": the current directory.
      return;
    }
    const int second = DotLength(text, after, end);
    if (second > 0 &&
        (after + second == end || IsSlash(text[after + second]))) {
      // "..": the parent directory.
      *i = after + second == end ? end - 1 : after + second;
      if (output->length() != path_start + 1) {
        int cut = output->length() - 2;
        while (cut > path_start && output->at(cut) != '/') --cut;
        output->set_length(cut + 1);
      }
      return;
    }
  }
  output->push_back('.');
  *i += dot_length - 1;
}

// After an unescaped byte: a bare '%' that now starts a valid escape is
// turned into "%25". `next` is the input position after the current escape.
void GuardDoubleEscape(const char* text, int next, int end, int bare_percent,
                       char unescaped, CanonOutputT<char>* output) {
  const int length = output->length();
  if (bare_percent < 0 || bare_percent < length - 3) return;
  bool trial = false;
  if (bare_percent == length - 2) {
    if (next >= end || static_cast<unsigned char>(text[next]) >= 0x80) return;
    output->push_back(text[next]);
    trial = true;
  }
  if (output->length() - bare_percent >= 3 &&
      IsHex(output->at(bare_percent + 1)) &&
      IsHex(output->at(bare_percent + 2))) {
    if (!trial) output->push_back(output->at(bare_percent + 1));
    output->set(bare_percent + 1, '2');
    output->set(bare_percent + 2, '5');
    output->push_back(unescaped);
  } else if (trial) {
    output->set_length(length);
  }
}

}  // namespace

bool CanonPathSegments(const char* text, const TextSpan& span, int path_start,
                       CanonOutputT<char>* output) {
  const int end = span.begin + span.length;
  bool success = true;
  int bare_percent = -1;
  for (int i = span.begin; i < end; ++i) {
    // A run of copied bytes; a '.' after a byte of the run other than '/'
    // starts no dot segment and is copied too.
    const int run_begin = i;
    i = AppendWhile(
        text, i, end,
        [text, run_begin](int k) {
          const char c = text[k];
          return kCopiedBytes.copied[static_cast<unsigned char>(c)] ||
                 (c == '.' && k != run_begin && text[k - 1] != '/');
        },
        [](char c) { return c; }, output);
    if (i == end) break;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const PathAction action = kPathActions.action[c];
    if (action == kBackslashByte) {
      output->push_back('/');
      continue;
    }
    const int dot_length = DotLength(text, i, end);
    if (dot_length > 0) {
      HandleDot(text, &i, dot_length, end, path_start, output);
      // A bare '%' that a parent directory cut away is no longer there to
      // guard.
      if (bare_percent >= output->length()) bare_percent = -1;
      continue;
    }
    if (action == kPercentByte) {
      if (i + 2 < end && IsHex(text[i + 1]) && IsHex(text[i + 2])) {
        const unsigned char value = static_cast<unsigned char>(
            HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
        const PathAction value_action = kPathActions.action[value];
        if (value_action == kUnescapeByte) {
          output->push_back(static_cast<char>(value));
          GuardDoubleEscape(text, i + 3, end, bare_percent,
                            static_cast<char>(value), output);
        } else {
          output->push_back('%');
          output->push_back(text[i + 1]);
          output->push_back(text[i + 2]);
          if (value_action == kInvalidByte) success = false;
        }
        i += 2;
      } else {
        bare_percent = output->length();
        output->push_back('%');
      }
      continue;
    }
    if (action == kInvalidByte) {
      output->Append("%00", 3);
      success = false;
      continue;
    }
    AppendPercentEscaped(c, output);
  }
  return success;
}

bool CanonPath(const char* text, const TextSpan& span,
               CanonOutputT<char>* output, TextSpan* out_span) {
  const int begin = output->length();
  bool success = true;
  if (span.length <= 0) {
    output->push_back('/');
  } else {
    if (!IsSlash(text[span.begin])) output->push_back('/');
    success = CanonPathSegments(text, span, begin, output);
  }
  *out_span = MakeRange(begin, output->length());
  return success;
}

bool CanonFilePath(const char* text, const TextSpan& span,
                   CanonOutputT<char>* output, TextSpan* out_span) {
  const int begin = output->length();
  const int end = span.begin + (span.length > 0 ? span.length : 0);
  int after_slashes = span.begin;
  while (after_slashes < end && IsSlash(text[after_slashes])) ++after_slashes;

  int rest = span.begin;
  if (end - after_slashes >= 2) {
    const char letter = text[after_slashes];
    const bool is_letter =
        (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
    const char mark = text[after_slashes + 1];
    if (is_letter && (mark == ':' || mark == '|')) {
      output->push_back('/');
      output->push_back(letter >= 'a' ? static_cast<char>(letter - 'a' + 'A')
                                      : letter);
      output->push_back(':');
      rest = after_slashes + 2;
    }
  }

  bool success = true;
  if (rest < end) {
    TextSpan ignored;
    success = CanonPath(text, MakeRange(rest, end), output, &ignored);
  } else {
    output->push_back('/');
  }
  *out_span = MakeRange(begin, output->length());
  return success;
}

}  // namespace url
