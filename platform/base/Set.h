/*
 * Stores a set of enumeration values as the bits of one 64-bit word, so copying, comparing and
 * combining sets are single integer operations. Membership and every change by element go through
 * Bit, while FromBits and Bits exchange the raw word.
 */
#pragma once
// The system's small sets: bit i stands for the i-th value of the enumeration.
#include <cstdint>
#include <initializer_list>

template <typename E>
class Set {
 public:
  constexpr Set() = default;
  constexpr Set(std::initializer_list<E> values) {
    for (E v : values) FBits |= Bit(v);
  }
  constexpr bool Contains(E v) const { return (FBits & Bit(v)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr Set& Include(E v) { FBits |= Bit(v); return *this; }
  // Excluding an absent value changes nothing, unlike toggling the bit.
  constexpr Set& Exclude(E v) { FBits &= ~Bit(v); return *this; }
  constexpr std::uint64_t Bits() const { return FBits; }
  // The word is taken as it is, so bits with no matching enumeration value stay and count in Empty
  // and ==.
  static constexpr Set FromBits(std::uint64_t bits) { Set s; s.FBits = bits; return s; }

  constexpr friend Set operator+(Set a, Set b) { return FromBits(a.FBits | b.FBits); }
  constexpr friend Set operator-(Set a, Set b) { return FromBits(a.FBits & ~b.FBits); }
  constexpr friend Set operator*(Set a, Set b) { return FromBits(a.FBits & b.FBits); }
  constexpr friend bool operator==(Set a, Set b) { return a.FBits == b.FBits; }
  constexpr Set& operator+=(Set o) { FBits |= o.FBits; return *this; }
  constexpr Set& operator-=(Set o) { FBits &= ~o.FBits; return *this; }

 private:
  // E's values must lie in 0..63, since a wider shift is undefined. The 64-bit one matters: a
  // plain int could not reach bit 40.
  static constexpr std::uint64_t Bit(E v) { return std::uint64_t{1} << static_cast<unsigned>(v); }
  std::uint64_t FBits = 0;
};
