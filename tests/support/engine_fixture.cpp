#include "support/engine_fixture.h"

#include <stdexcept>

#include "engine/store_access.h"
#include "store/open.h"

namespace support {

EngineFixture::EngineFixture() {
    base::init_sodium();
    auto db = store::open_store(dir / "data");
    if (!db) throw std::runtime_error("open_store failed");
    engine = std::make_shared<engine::Engine>(std::move(*db), std::nullopt);
}

void EngineFixture::exec(const std::string& sql) {
    auto db = engine::store_of(*engine).lock();
    if (!db) throw std::runtime_error("store lock poisoned");
    if (auto done = (*db)->execute_batch(sql); !done) {
        throw std::runtime_error(done.error().user_text());
    }
}

std::int64_t EngineFixture::query_int(const std::string& sql) {
    auto db = engine::store_of(*engine).lock();
    if (!db) throw std::runtime_error("store lock poisoned");
    return support::query_int(**db, sql);
}

std::optional<std::string> EngineFixture::query_text(const std::string& sql) {
    auto db = engine::store_of(*engine).lock();
    if (!db) throw std::runtime_error("store lock poisoned");
    return support::query_text(**db, sql);
}

void EngineFixture::enroll(const EnrollmentRow& row) {
    auto db = engine::store_of(*engine).lock();
    if (!db) throw std::runtime_error("store lock poisoned");
    insert_enrollment(**db, row);
}

}  // namespace support
