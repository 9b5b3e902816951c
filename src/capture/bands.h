#pragma once
// Work on an image split into horizontal bands, one thread a band. A capture
// runs one at a time on a worker thread of its own, so the threads here are
// started and joined within one step and share nothing but the pixels, each
// writing only its own rows.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

namespace capture {

// How many bands a step over `rows` rows that touches `bytes` bytes is worth:
// one for small images, where starting threads would cost more than it saves.
[[nodiscard]] inline std::uint32_t band_count(std::uint32_t rows, std::size_t bytes) {
    constexpr std::size_t kBytesPerBand = 512 * 1024;
    constexpr std::uint32_t kMostBands = 8;
    const std::uint32_t cores = std::max(1u, std::thread::hardware_concurrency());
    const auto by_size =
        static_cast<std::uint32_t>(std::min<std::size_t>(bytes / kBytesPerBand + 1, kMostBands));
    return std::max(1u, std::min({cores, by_size, rows}));
}

// The first row of band `band` of `bands` over `rows` rows; band `bands`
// gives `rows`.
[[nodiscard]] inline std::uint32_t band_start(std::uint32_t rows, std::uint32_t band,
                                              std::uint32_t bands) {
    return static_cast<std::uint32_t>(std::uint64_t{rows} * band / bands);
}

// Calls work(first_row, end_row) for `bands` consecutive bands of `rows`
// rows, the first on this thread; rethrows the first exception of any band
// once all have finished.
template <class Work>
void for_each_band(std::uint32_t rows, std::uint32_t bands, const Work& work) {
    if (bands <= 1) {
        work(0u, rows);
        return;
    }
    std::vector<std::exception_ptr> failures(bands);
    auto run = [&](std::uint32_t band) {
        const std::uint32_t first = band_start(rows, band, bands);
        const std::uint32_t end = band_start(rows, band + 1, bands);
        try {
            work(first, end);
        } catch (...) {
            failures[band] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> threads;
        threads.reserve(bands - 1);
        for (std::uint32_t band = 1; band < bands; ++band) threads.emplace_back(run, band);
        run(0);
    }
    for (const auto& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace capture
