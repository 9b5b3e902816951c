#include "shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace shell {
namespace {

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

}  // namespace

const Asset* AssetTable::find(std::string_view path) const {
    // A front-end build has a few dozen files, so a scan costs less than
    // keeping the generated table sorted.
    const auto it = std::ranges::find(assets, path, &Asset::path);
    return it == assets.end() ? nullptr : &*it;
}

std::optional<std::vector<std::uint8_t>> decompress(const Asset& asset) {
    const Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return std::nullopt;

    // One spare byte lets a stream that decodes to more than the recorded
    // size show itself, and gives an empty asset a valid output pointer.
    std::vector<std::uint8_t> out(asset.size + 1);
    std::size_t available_in = asset.brotli.size();
    const std::uint8_t* next_in = asset.brotli.data();
    std::size_t available_out = out.size();
    std::uint8_t* next_out = out.data();
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                      &available_out, &next_out, nullptr);
    // The one-shot decoder would accept bytes after the end of the stream;
    // stored data with a tail is damaged, so it is refused here.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
    const auto decoded = out.size() - available_out;
    if (decoded != asset.size) return std::nullopt;
    out.resize(decoded);
    return out;
}

}  // namespace shell
