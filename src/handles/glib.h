#pragma once
// Owners for the GLib and GObject handles that the HTTPS client, the
// platform services and the GTK shell receive, so that no path through a
// function frees one by hand.
#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>
#include <utility>

namespace handles {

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

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// One reference to a GObject. adopt() takes a reference the caller already
// owns (a "transfer full" result); ref() adds one of its own.
template <class T>
class GObjectPtr {
  public:
    GObjectPtr() = default;

    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    static GObjectPtr ref(T* object) {
        if (object != nullptr) g_object_ref(object);
        return GObjectPtr(object);
    }
    // For a floating object, such as a new widget that no container holds.
    static GObjectPtr ref_sink(T* object) {
        if (object != nullptr) g_object_ref_sink(object);
        return GObjectPtr(object);
    }

    [[nodiscard]] T* get() const { return ptr_.get(); }
    T* operator->() const { return ptr_.get(); }
    explicit operator bool() const { return ptr_ != nullptr; }
    void reset() { ptr_.reset(); }
    // Gives the reference to a C call that takes it over ("transfer full").
    [[nodiscard]] T* release() { return ptr_.release(); }

  private:
    explicit GObjectPtr(T* object) : ptr_(object) {}
    std::unique_ptr<T, GObjectUnref> ptr_;
};

inline std::string take_string(gchar* text) {
    GCharPtr owned(text);
    return owned ? std::string(owned.get()) : std::string();
}

// Collects a GError from a call that reports through a GError** argument:
// `call(..., error.out())`.
class ErrorSlot {
  public:
    ErrorSlot() = default;
    ~ErrorSlot() {
        if (raw_ != nullptr) g_error_free(raw_);
    }
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;

    GError** out() { return &raw_; }
    explicit operator bool() const { return raw_ != nullptr; }
    [[nodiscard]] std::string message() const { return raw_ ? raw_->message : "unknown error"; }

  private:
    GError* raw_ = nullptr;
};

struct GVariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// Takes the floating reference of a new GVariant, so that passing it to a
// call that only borrows it does not leak it.
inline GVariantPtr sink_variant(GVariant* value) { return GVariantPtr(g_variant_ref_sink(value)); }

struct GBytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GUriUnref {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;

struct GListFree {
    void operator()(GList* list) const { g_list_free(list); }
};
// A list whose elements the caller does not own, such as
// gtk_container_get_children().
using GListPtr = std::unique_ptr<GList, GListFree>;

struct GObjectListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
// A list that holds a reference to each of its GObjects, such as a search
// result of libsecret or g_app_info_get_all().
using GObjectList = std::unique_ptr<GList, GObjectListFree>;

struct GHashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using GHashTablePtr = std::unique_ptr<GHashTable, GHashTableUnref>;

// A GLib main-loop source by id, removed when the owner goes.
class SourceId {
  public:
    SourceId() = default;
    explicit SourceId(guint id) : id_(id) {}
    SourceId(SourceId&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
    SourceId& operator=(SourceId&& other) noexcept {
        if (this != &other) {
            reset();
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    ~SourceId() { reset(); }

    void reset() {
        if (id_ != 0) g_source_remove(std::exchange(id_, 0));
    }
    // For a source that ended on its own (its callback answered
    // G_SOURCE_REMOVE): forgets the id without removing it.
    void forget() { id_ = 0; }
    [[nodiscard]] bool active() const { return id_ != 0; }

  private:
    guint id_ = 0;
};

}  // namespace handles
