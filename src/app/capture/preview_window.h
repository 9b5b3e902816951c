#pragma once
// The preview window, in which the member reviews the screenshot under
// review, and the task that ends the review when nobody decides.
//
// X11 offers no way to keep a window out of screen captures, so the
// screenshot step closes this window before every capture.
#include <chrono>
#include <string>

#include "app/state.h"
#include "base/joined_text.h"
#include "domain/product.h"

namespace app {

// "Vostrel Halyx could not show the screenshot preview."
inline constexpr const char* kPreviewWindowFailed =
    base::joined<domain::kProductName, " could not show the screenshot preview.">;

// 420 × 520, kept above the others, neither resizable nor focused when it
// appears, at "index.html?view=preview".
[[nodiscard]] shell::WindowDescription preview_window();

// Destroys the preview window when there is one; false when the request
// could not be delivered.
[[nodiscard]] bool close_preview_window(App& app);

// Builds the preview window; one left open is replaced, so that the new
// page reads the new preview. False when that fails.
[[nodiscard]] bool show_preview_window(App& app);

// At the end of the review hold (`delay` from now, on the shell's timer):
// releases the screenshot when it is still the one under review, wakes the
// synchronisation and closes the window. Failures become the problem text.
void close_preview_at_deadline(App& app, const std::string& screenshot_id,
                               std::chrono::milliseconds delay);

}  // namespace app
