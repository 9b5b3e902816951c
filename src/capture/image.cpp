#include "capture/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "capture/bands.h"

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
    : width_(width), height_(height), channels_(channels) {
    pixels_.resize(static_cast<std::size_t>(width) * height * channels);
}

Image Image::copy() const {
    Image out;
    out.width_ = width_;
    out.height_ = height_;
    out.channels_ = channels_;
    out.pixels_ = base::SecretBuffer(pixels_.bytes());
    return out;
}

void Image::release() {
    pixels_ = base::SecretBuffer();
    width_ = 0;
    height_ = 0;
    channels_ = 0;
}

void Image::drop_alpha() {
    if (channels_ != 4) return;
    // Each band first packs its own pixels to the front of its own rows,
    // front to back, so that each RGB pixel lands at or before the RGBA
    // pixel it comes from and nothing is overwritten before it is read. The
    // packed bands then move down to their places in band order, each into
    // memory that the bands before it have already left.
    std::uint8_t* p = pixels_.data();
    const std::size_t rgba_row = row_bytes();
    const std::size_t rgb_row = static_cast<std::size_t>(width_) * 3;
    const std::uint32_t bands = band_count(height_, pixels_.size());
    for_each_band(height_, bands, [&](std::uint32_t first, std::uint32_t end) {
        std::uint8_t* band = p + first * rgba_row;
        const std::size_t count = static_cast<std::size_t>(end - first) * width_;
        for (std::size_t i = 0; i < count; ++i) {
            band[i * 3] = band[i * 4];
            band[i * 3 + 1] = band[i * 4 + 1];
            band[i * 3 + 2] = band[i * 4 + 2];
        }
    });
    for (std::uint32_t band = 1; band < bands; ++band) {
        const std::uint32_t first = band_start(height_, band, bands);
        const std::uint32_t end = band_start(height_, band + 1, bands);
        std::memmove(p + first * rgb_row, p + first * rgba_row, (end - first) * rgb_row);
    }
    channels_ = 3;
    pixels_.resize(static_cast<std::size_t>(width_) * height_ * 3);
}

ImageView view_of(const Image& image) {
    return ImageView{image.data(), image.width(), image.height(), image.row_bytes(),
                     image.channels()};
}

ImageView columns_of(const Image& image, std::uint32_t left, std::uint32_t width,
                     std::uint32_t height) {
    return ImageView{image.data() + std::size_t{left} * image.channels(), width, height,
                     image.row_bytes(), image.channels()};
}

Image fit_within(ImageView image, std::uint32_t bound) {
    const std::uint32_t larger = std::max(image.width, image.height);
    if (larger <= bound) return resize_triangle(image, image.width, image.height);
    const double ratio = static_cast<double>(bound) / static_cast<double>(larger);
    return resize_triangle(image, scaled_side(image.width, ratio),
                           scaled_side(image.height, ratio));
}

Image fit_within(const Image& image, std::uint32_t bound) {
    if (std::max(image.width(), image.height()) <= bound) return image.copy();
    return fit_within(view_of(image), bound);
}

Image fit_within(Image&& image, std::uint32_t bound) {
    if (std::max(image.width(), image.height()) <= bound) return std::move(image);
    return fit_within(std::as_const(image), bound);
}

Image scale_by(const Image& image, double factor) {
    return resize_triangle(view_of(image), scaled_side(image.width(), factor),
                           scaled_side(image.height(), factor));
}

Image without_alpha(const Image& rgba) {
    Image rgb(rgba.width(), rgba.height(), 3);
    for (std::uint32_t y = 0; y < rgba.height(); ++y) {
        copy_rgb_of_rgba(rgba.row(y), rgb.row(y), rgba.width());
    }
    return rgb;
}

Image compose(std::span<const Image> fitted) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    for (const Image& image : fitted) {
        width += image.width();
        height = std::max(height, image.height());
    }
    Image composite(width, height, 3);
    for_each_band(height, band_count(height, composite.pixels().size()),
                  [&](std::uint32_t first, std::uint32_t end) {
                      std::size_t left = 0;
                      for (const Image& image : fitted) {
                          for (std::uint32_t y = first; y < std::min(end, image.height()); ++y) {
                              copy_rgb_of_rgba(image.row(y), composite.row(y) + left * 3,
                                               image.width());
                          }
                          left += image.width();
                      }
                  });
    return composite;
}

Image compose(std::vector<Image>&& fitted) {
    if (fitted.size() == 1) {
        Image composite = std::move(fitted.front());
        fitted.clear();
        composite.drop_alpha();
        return composite;
    }
    Image composite = compose(std::span<const Image>(fitted));
    fitted.clear();
    return composite;
}

Image thumbnail(const Image& composite) {
    const std::uint32_t larger = std::max(composite.width(), composite.height());
    if (larger <= kThumbnailBound) return composite.copy();
    return scale_by(composite, static_cast<double>(kThumbnailBound) / static_cast<double>(larger));
}

}  // namespace capture
