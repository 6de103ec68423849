// What every layer leans on: the exception hierarchy, the one random
// generator, and the rounding rules of the game's arithmetic.
#pragma once

#include <cmath>
#include <cstdint>
#include <exception>
#include <string>

// Base of every error the game reports.  Messages are bytes in the game's code
// page, like every text of the game; they become UTF-8 only where they leave
// the program (message box, stderr).
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const { return FMessage; }

 protected:
  std::string FMessage;
};

// A silent failure: ends what is running without a message.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};
class EReadError : public Exception {
 public:
  using Exception::Exception;
  EReadError() : Exception("Stream read error") {}
};
class EWriteError : public Exception {
 public:
  using Exception::Exception;
  EWriteError() : Exception("Stream write error") {}
};
class EFOpenError : public Exception {
 public:
  using Exception::Exception;
};
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};
class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception("Out of memory") {}
};
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Text of the framework's invalid-picture error.
inline constexpr const char* SInvalidImage = "Invalid image";

// Text of the error a failed internal check raises.  A string literal, so
// that a unit can name itself after it in parentheses and still hand a
// constant to a list: VELMOR_INSERT_FAILED " (LGD_Picture)".
#define VELMOR_INSERT_FAILED "Fallo al insertar"

// --- the one random generator --------------------------------------------
// A linear congruential generator: seed * 134775813 + 1, the
// result scaled by the high 32 bits of seed * n.  One generator for the whole
// program; `Randomize` seeds it (from the clock, or VELMOR_SEED).
int Random(int n);           // 0..n-1; 0 when n <= 0
double RandomReal();         // [0, 1)
void RandSeed(uint32_t seed);
uint32_t GetRandSeed();

// --- the game's arithmetic -------------------------------------------------
// Round: half to even.  Trunc: toward zero.  Integer `/` and `%` truncate
// toward zero too: they are `div` and `mod`.
inline int64_t Round(double v) { return static_cast<int64_t>(std::nearbyint(v)); }
inline int64_t Trunc(double v) { return static_cast<int64_t>(v); }

template <typename T>
constexpr T Clamp(T value, T low, T high) {
  return value < low ? low : (value > high ? high : value);
}
// A sum taken in 64 bits, held within int32: past either end it stops there.
constexpr int32_t HoldInt32(int64_t v) { return static_cast<int32_t>(Clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// `v` into 0 .. m-1 (m > 0) whatever its sign: a place on a looping map.
constexpr int64_t FloorMod(int64_t v, int64_t m) { return (v % m + m) % m; }

// StrToInt: decimal, or hexadecimal after "$" or "0x", optional sign;
// false when the text is not a 32-bit integer.
bool TryStrToInt(const std::string& text, int32_t& value);
// The same reading, telling a text that is no integer from an integer that
// does not fit 32 bits; `value` is set only when it reads.
enum class TStrToInt { Ok, NotAnInteger, OutOfRange };
TStrToInt StrToIntChecked(const std::string& text, int32_t& value);

// Game files are read whole into buffers that are freed once parsed; the
// heap keeps such memory (up to 32 MB a block, 256 MB in all) for the
// records that follow instead of returning it and faulting it in again.
// Called once at program start.
void KeepFreedMemoryInHeap();
