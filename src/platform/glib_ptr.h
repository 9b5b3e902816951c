#pragma once
// Owners for the GLib allocations that platform code receives, so that no
// path through a function frees one by hand.
#include <glib.h>

#include <memory>

namespace platform {

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
// The error a GLib call reported through its GError** argument.
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
// A string that GLib allocated for the caller.
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct KeyFileUnref {
    void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};
// A desktop entry or another key file being read or written.
using KeyFile = std::unique_ptr<GKeyFile, KeyFileUnref>;

// The message of a reported error, or `fallback` when the call failed
// without one.
inline const char* error_message(const GErrorPtr& error, const char* fallback) {
    return error ? error->message : fallback;
}

}  // namespace platform
