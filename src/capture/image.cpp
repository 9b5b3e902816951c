#include "capture/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace capture {

namespace {

constexpr std::uint32_t kThumbnailBound = 400;

// round(side x factor), halves away from zero, never below 1.
std::uint32_t scaled_side(std::uint32_t side, double factor) {
    const double scaled = std::round(static_cast<double>(side) * factor);
    if (scaled < 1.0) return 1;
    return static_cast<std::uint32_t>(scaled);
}

// Copies `width` pixels of an RGBA row into an RGB row.
void copy_rgb_of_rgba(const std::uint8_t* rgba, std::uint8_t* rgb, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; ++x) {
        rgb[0] = rgba[0];
        rgb[1] = rgba[1];
        rgb[2] = rgba[2];
        rgb += 3;
        rgba += 4;
    }
}

}  // namespace

Image::Image(std::uint32_t width, std::uint32_t height, std::uint32_t channels)
    : Image(unset(width, height, channels)) {
    if (size_ != 0) std::memset(pixels_, 0, size_);
}

Image Image::unset(std::uint32_t width, std::uint32_t height, std::uint32_t channels) {
    Image image;
    const std::size_t size = static_cast<std::size_t>(width) * height * channels;
    if (size != 0) image.pixels_ = base::ZeroingAllocator<std::uint8_t>{}.allocate(size);
    image.size_ = size;
    image.width_ = width;
    image.height_ = height;
    image.channels_ = channels;
    return image;
}

Image::Image(Image&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      channels_(std::exchange(other.channels_, 0)),
      pixels_(std::exchange(other.pixels_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

Image& Image::operator=(Image&& other) noexcept {
    if (this != &other) {
        release();
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        channels_ = std::exchange(other.channels_, 0);
        pixels_ = std::exchange(other.pixels_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

Image::~Image() { release(); }

Image Image::copy() const {
    Image out = unset(width_, height_, channels_);
    if (size_ != 0) std::memcpy(out.pixels_, pixels_, size_);
    return out;
}

void Image::release() {
    if (pixels_ != nullptr) base::ZeroingAllocator<std::uint8_t>{}.deallocate(pixels_, size_);
    pixels_ = nullptr;
    size_ = 0;
    width_ = 0;
    height_ = 0;
    channels_ = 0;
}

ImageView view_of(const Image& image) {
    return ImageView{image.data(), image.width(), image.height(), image.row_bytes(),
                     image.channels()};
}

ImageTarget target_of(Image& image) {
    return ImageTarget{image.data(), image.width(), image.height(), image.row_bytes(),
                       image.channels()};
}

ImageView columns_of(const Image& image, std::uint32_t left, std::uint32_t width,
                     std::uint32_t height) {
    return ImageView{image.data() + std::size_t{left} * image.channels(), width, height,
                     image.row_bytes(), image.channels()};
}

ImageTarget columns_of(Image& image, std::uint32_t left, std::uint32_t width,
                       std::uint32_t height) {
    return ImageTarget{image.data() + std::size_t{left} * image.channels(), width, height,
                       image.row_bytes(), image.channels()};
}

Size fitted_size(std::uint32_t width, std::uint32_t height, std::uint32_t bound) {
    const std::uint32_t larger = std::max(width, height);
    if (larger <= bound) return Size{width, height};
    const double ratio = static_cast<double>(bound) / static_cast<double>(larger);
    return Size{scaled_side(width, ratio), scaled_side(height, ratio)};
}

Image fit_within(ImageView image, std::uint32_t bound) {
    const Size size = fitted_size(image.width, image.height, bound);
    return resize_triangle(image, size.width, size.height);
}

Image fit_within(const Image& image, std::uint32_t bound) {
    if (std::max(image.width(), image.height()) <= bound) return image.copy();
    return fit_within(view_of(image), bound);
}

Image scale_by(const Image& image, double factor) {
    return resize_triangle(view_of(image), scaled_side(image.width(), factor),
                           scaled_side(image.height(), factor));
}

Image without_alpha(const Image& rgba) {
    Image rgb = Image::unset(rgba.width(), rgba.height(), 3);
    copy_rgb(view_of(rgba), target_of(rgb));
    return rgb;
}

void copy_rgb(ImageView from, ImageTarget to) {
    const std::size_t row_bytes = std::size_t{from.width} * 3;
    for (std::uint32_t y = 0; y < from.height; ++y) {
        const std::uint8_t* in = from.data + y * from.stride;
        std::uint8_t* out = to.data + y * to.stride;
        if (from.channels == 3) {
            std::memcpy(out, in, row_bytes);
        } else {
            copy_rgb_of_rgba(in, out, from.width);
        }
    }
}

Image thumbnail(const Image& composite) {
    const std::uint32_t larger = std::max(composite.width(), composite.height());
    if (larger <= kThumbnailBound) return composite.copy();
    return scale_by(composite, static_cast<double>(kThumbnailBound) / static_cast<double>(larger));
}

}  // namespace capture
