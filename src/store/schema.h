#pragma once
// The schema of agent.sqlite3: the base tables created on every open and the
// numbered migrations, in order. user_version N means migration N has run.
#include <array>
#include <string_view>

#include "store/linked.h"

namespace store {

extern const std::string_view kBaseSchema;

inline constexpr unsigned kSchemaVersion = 15;

// kMigrations[N - 1] holds the statements of migration N.
extern const std::array<std::string_view, kSchemaVersion> kMigrations;
// Indexes created on every open, after the migrations (their tables come
// from migrations): they change nothing an older agent reads.
extern const std::string_view kIndexes;

}  // namespace store
