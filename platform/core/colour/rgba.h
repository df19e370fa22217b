#pragma once
#include <cstdint>

namespace lrk::colour {

// A colour of four 8-bit components.
struct Rgba {
  std::uint8_t r;
  std::uint8_t g;
  std::uint8_t b;
  std::uint8_t a;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

}  // namespace lrk::colour
