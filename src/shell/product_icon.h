#pragma once
// The product's icon, drawn at build time from data/icons/ in the sizes the
// tray chooses from. The same drawings are installed as the icon theme's
// kProductIconName, which the desktop entries name.
#include <cstdint>
#include <span>

#include "domain/product.h"

namespace shell {

inline constexpr const char* kProductIconName = domain::kAppId;

// One square drawing: `size` × `size` pixels of straight RGBA, 8 bits per
// channel, rows top down without padding.
struct IconImage {
    int size = 0;
    std::span<const std::uint8_t> rgba;
};

// The drawings at 16, 20, 24 and 32 pixels, smallest first.
[[nodiscard]] std::span<const IconImage> product_icon_images();

}  // namespace shell
