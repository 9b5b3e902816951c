// Every error the member can see, with its exact text and diagnostic form.
#include "engine/errors.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using domain::StoreError;
using engine::AppUsageError;
using engine::EngineError;
using engine::PlanError;
using engine::StartupError;
using Kind = EngineError::Kind;

struct TextCase {
    std::string user_text;
    std::string debug_text;
    std::string expected_text;
    std::string expected_debug;
};

template <class E>
TextCase row(const E& error, std::string text, std::string debug) {
    return {error.user_text(), error.debug_text(), std::move(text), std::move(debug)};
}

TEST(ErrorTexts, EveryVariantHasItsExactText) {
    const std::vector<TextCase> cases{
        row(StoreError::sqlite(SQLITE_CORRUPT, "database disk image is malformed"),
            "local database error: database disk image is malformed",
            "Database(SqliteFailure(code: 11, message: \"database disk image is malformed\"))"),
        row(StoreError::invalid_row(), "a saved row is damaged", "InvalidRow"),
        row(StoreError::invalid_enrollment(), "the saved connection is damaged",
            "InvalidEnrollment"),
        row(StoreError::server_not_allowed(), "the saved server address is not allowed",
            "ServerNotAllowed"),
        row(AppUsageError::crypto(base::SealError::InvalidPublicKey),
            "the organization public key must be 32 bytes", "Crypto(InvalidPublicKey)"),
        row(AppUsageError::crypto(base::SealError::SealFailed), "sealing the screenshot failed",
            "Crypto(SealFailed)"),
        row(AppUsageError::encoding(), "the app usage summary could not be encoded", "Encoding"),
        row(AppUsageError::too_large(), "the app usage summary is too large", "TooLarge"),
        row(EngineError(StoreError::invalid_row()), "a saved row is damaged", "Store(InvalidRow)"),
        row(EngineError(StoreError::library("Invalid column type Text at index: 0, name: x")),
            "local database error: Invalid column type Text at index: 0, name: x",
            "Store(Database(\"Invalid column type Text at index: 0, name: x\"))"),
        row(EngineError(AppUsageError::crypto(base::SealError::InvalidPublicKey)),
            "the organization public key must be 32 bytes", "AppUsage(Crypto(InvalidPublicKey))"),
        row(EngineError(Kind::NotEnrolled), "Enroll this computer before starting the timer.",
            "NotEnrolled"),
        row(EngineError(Kind::Revoked), "This device was revoked. Ask for a new invitation link.",
            "Revoked"),
        row(EngineError(Kind::PendingUploads),
            "Wait until Vostrel Halyx finishes uploading your time and screenshots, then connect "
            "again.",
            "PendingUploads"),
        row(EngineError(Kind::StateUnreadable),
            "Vostrel Halyx cannot read its data on this computer.", "StateUnreadable"),
        row(EngineError(Kind::SetAsideFailed),
            "Vostrel Halyx could not move its old data. Check that the disk has free space and "
            "try again.",
            "SetAsideFailed"),
        row(EngineError(Kind::NoteLocked), "Pause the timer to change the note.", "NoteLocked"),
        row(EngineError(Kind::InstallingUpdate),
            "Vostrel Halyx is installing an update. Try again in a moment.", "InstallingUpdate"),
        row(EngineError(Kind::PreviewSent), "This screenshot was already sent.", "PreviewSent"),
        row(EngineError::poisoned(), "internal state lock is poisoned", "Poisoned"),
        row(StartupError::engine(EngineError(StoreError::invalid_row())), "a saved row is damaged",
            "Engine(Store(InvalidRow))"),
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.user_text, c.expected_text);
        EXPECT_EQ(c.debug_text, c.expected_debug);
    }
}

TEST(ErrorTexts, PlanErrors) {
    const std::vector<std::pair<PlanError, std::string>> cases{
        {PlanError::InvalidDay, "the day is not a valid date"},
        {PlanError::InvalidOffset, "the time zone offset is not valid"},
        {PlanError::Poisoned, "the local database lock is poisoned"},
        {PlanError::NotConnected, "you are not connected to a server"},
        {PlanError::InvalidWeekday, "the day of the week is not valid"},
        {PlanError::InvalidBreakLength, "a break lasts from 1 minute to 24 hours"},
        {PlanError::NoticeUnknownToServer,
         "Your organization's server does not have this privacy notice yet. Ask the owner to "
         "update the server, then try again."},
        {PlanError::TooManyRoutines,
         "you can keep at most 50 routines, since a routine file holds no more. Delete some to "
         "make room."},
        {PlanError::TooManyBlocks,
         "a routine can have at most 100 blocks, since a routine file holds no more. Delete some "
         "to make room."},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.user_text(), text);
}

TEST(ErrorTexts, OnlyDatabaseErrorsHaveAnUnderlyingCause) {
    const EngineError database(StoreError::sqlite(SQLITE_FULL, "database or disk is full"));
    ASSERT_NE(database.database_cause(), nullptr);
    EXPECT_EQ(database.database_cause()->sqlite_code(), SQLITE_FULL);
    EXPECT_EQ(EngineError(StoreError::invalid_row()).database_cause(), nullptr);
    EXPECT_EQ(EngineError(Kind::NotEnrolled).database_cause(), nullptr);
    EXPECT_NE(StartupError::engine(database).database_cause(), nullptr);
    EXPECT_EQ(StartupError::engine(EngineError(Kind::NotEnrolled)).database_cause(), nullptr);
}

}  // namespace
