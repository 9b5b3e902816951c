#include "jpeg_reading.h"

#include <jpeglib.h>
#include <sodium.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace capture_test {

namespace {

struct Failure {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

[[noreturn]] void jump_back(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<Failure*>(cinfo->err)->jump, 1);
}

void quiet(j_common_ptr) {}

// No object with a destructor in this frame: libjpeg's errors land here by
// longjmp.
bool decode_into(jpeg_decompress_struct& cinfo, Failure& failure,
                 std::span<const std::uint8_t> bytes, DecodedJpeg& out) {
    cinfo.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jump_back;
    failure.manager.output_message = quiet;
    if (setjmp(failure.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    out.progressive = cinfo.progressive_mode != 0;
    out.sampling.clear();
    for (int c = 0; c < cinfo.num_components; ++c) {
        out.sampling.emplace_back(cinfo.comp_info[c].h_samp_factor,
                                  cinfo.comp_info[c].v_samp_factor);
    }
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out.width = cinfo.output_width;
    out.height = cinfo.output_height;
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row =
            out.rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * out.width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Whether the first frame marker after the start of image is SOF0.
bool has_baseline_frame(std::span<const std::uint8_t> bytes) {
    std::size_t at = 2;
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
        const std::uint8_t marker = bytes[at + 1];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            return marker == 0xC0;
        }
        at += 2 + ((std::size_t{bytes[at + 2]} << 8) | bytes[at + 3]);
    }
    return false;
}

}  // namespace

std::optional<DecodedJpeg> decode_jpeg(std::span<const std::uint8_t> bytes) {
    DecodedJpeg out;
    jpeg_decompress_struct cinfo{};
    Failure failure;
    if (!decode_into(cinfo, failure, bytes, out)) return std::nullopt;
    out.baseline = has_baseline_frame(bytes);
    return out;
}

std::optional<DecodedJpeg> decode_data_url(std::string_view url) {
    constexpr std::string_view kPrefix = "data:image/jpeg;base64,";
    if (!url.starts_with(kPrefix)) return std::nullopt;
    const std::string_view encoded = url.substr(kPrefix.size());
    std::vector<std::uint8_t> jpeg(encoded.size());
    std::size_t length = 0;
    if (sodium_base642bin(jpeg.data(), jpeg.size(), encoded.data(), encoded.size(), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    jpeg.resize(length);
    return decode_jpeg(jpeg);
}

std::vector<std::uint8_t> reference_jpeg(const capture::Image& rgb, int quality,
                                         unsigned restart_interval) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);  // a failure here ends the test program
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = rgb.width();
    cinfo.image_height = rgb.height();
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    cinfo.restart_interval = restart_interval;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.row(cinfo.next_scanline));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

unsigned restart_interval_of(std::span<const std::uint8_t> jpeg) {
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const std::size_t length = (std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
        if (jpeg[at + 1] == 0xDD && at + 6 <= jpeg.size()) {
            return (unsigned{jpeg[at + 4]} << 8) | jpeg[at + 5];
        }
        at += 2 + length;
    }
    return 0;
}

capture::Image solid_image(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                           std::vector<std::uint8_t> colour) {
    capture::Image image(width, height, channels);
    std::uint8_t* p = image.data();
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
        for (std::uint32_t c = 0; c < channels; ++c) *p++ = colour[c];
    }
    return image;
}

bool near_colour(const std::uint8_t* pixel, std::vector<std::uint8_t> colour, int tolerance) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(int{pixel[c]} - int{colour[c]}) > tolerance) return false;
    }
    return true;
}

}  // namespace capture_test
