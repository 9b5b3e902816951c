// The triangle-filter resize, by stb_image_resize. Its implementation is
// compiled here, privately, so that its one working allocation goes through
// an allocator that zeroes it before it is freed: that memory holds rows of
// the plain screenshot.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/secret_buffer.h"
#include "capture/bands.h"
#include "capture/image.h"

namespace {

// stb hands the same context to its allocation and to its release, which is
// where the allocation's size is kept for the zeroing.
struct WorkingMemory {
    std::size_t size = 0;
};

void* allocate_working(std::size_t size, void* context) {
    void* memory = std::malloc(size);
    if (memory != nullptr) static_cast<WorkingMemory*>(context)->size = size;
    return memory;
}

void release_working(void* memory, void* context) {
    base::zero_memory(memory, static_cast<WorkingMemory*>(context)->size);
    std::free(memory);
}

}  // namespace

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#define STBIR_MALLOC(size, context) allocate_working((size), (context))
#define STBIR_FREE(memory, context) release_working((memory), (context))
// stb's self-checks stay out of debug builds as they are out of release ones:
// for some ratios (1166 to 785 rows, say) the sum of a pixel's filter weights
// strays past its check before the weights are normalised to one, and the
// check would abort the program (nothings/stb issue 1449).
#define STBIR_ASSERT(condition) ((void)0)
#include <stb/stb_image_resize.h>

namespace capture {

Image resize_triangle(ImageView image, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0 || image.width == 0 || image.height == 0) {
        return Image(width, height, image.channels);
    }
    Image out = Image::unset(width, height, image.channels);
    resize_triangle(image, target_of(out));
    return out;
}

void resize_triangle(ImageView image, ImageTarget out) {
    const std::uint32_t width = out.width;
    const std::uint32_t height = out.height;
    const std::size_t out_row = std::size_t{width} * image.channels;
    if (width == 0 || height == 0) return;
    if (image.width == 0 || image.height == 0) {
        for (std::uint32_t y = 0; y < height; ++y)
            std::memset(out.data + y * out.stride, 0, out_row);
        return;
    }
    if (width == image.width && height == image.height) {
        for (std::uint32_t y = 0; y < height; ++y) {
            std::memcpy(out.data + y * out.stride, image.data + y * image.stride, out_row);
        }
        return;
    }
    // Each band resizes the rows it owns with the whole image's scale and
    // its first row as the shift, so it reads the source rows its filter
    // reaches, across band edges, exactly as one resize of the whole would.
    const float x_scale = static_cast<float>(width) / static_cast<float>(image.width);
    const float y_scale = static_cast<float>(height) / static_cast<float>(image.height);
    // Every band computes the filter weights of the whole width again: at
    // eight bands that was a third of the processor time of a 1920-pixel
    // screen's resize, for little less waiting, since the thumbnail and the
    // previews are scaled side by side anyway.
    constexpr std::uint32_t kMostResizeBands = 4;
    const std::size_t touched = image.stride * image.height + out_row * height;
    const std::uint32_t bands = std::min(kMostResizeBands, band_count(height, touched));
    for_each_band(height, bands, [&](std::uint32_t first, std::uint32_t end) {
        WorkingMemory working;
        const int ok = stbir_resize_subpixel(
            image.data, static_cast<int>(image.width), static_cast<int>(image.height),
            static_cast<int>(image.stride), out.data + first * out.stride, static_cast<int>(width),
            static_cast<int>(end - first), static_cast<int>(out.stride), STBIR_TYPE_UINT8,
            static_cast<int>(image.channels), STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
            STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR,
            &working, x_scale, y_scale, 0.0F, static_cast<float>(first));
        // The only way the resize fails with valid sizes is its allocation.
        if (ok == 0) throw std::bad_alloc();
    });
}

}  // namespace capture
