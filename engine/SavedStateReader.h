#pragma once

#include <cstddef>
#include <optional>

/** The names in a saved state: written by the processor (the parameter's element and attributes
    as the framework writes them) and the only ones the reader accepts. */
namespace savedstatenames
{
constexpr const char* state = "STATE";
constexpr const char* parameter = "PARAM";
constexpr const char* parameterId = "id";
constexpr const char* parameterValue = "value";
constexpr const char* partLevelDb = "partLevelDb";
constexpr const char* partSeconds = "partSeconds";
} // namespace savedstatenames

/** What a saved state carries. The numbers are as written; the processor clamps them. */
struct SavedState
{
    double parameterValue = 0.0;
    std::optional<double> partLevelDb;
    std::optional<double> partSeconds;
};

/** The most bytes a blob can have and be read: the framework's 8-byte header, up to 4 KB of text
    (our own state is under 200 bytes) and its terminating zero. */
constexpr std::size_t largestSavedStateBytes = 8 + 4096 + 1;

/** Reads a saved-state blob of exactly the form our own save writes, and nothing else: the
    framework's binary XML wrapper around an optional XML declaration, a "STATE" element whose only
    attributes are "partLevelDb" and "partSeconds", and one "PARAM" child whose only attributes are
    "id" = "zarv" and "value". Every number is a plain finite decimal of bounded length. Anything
    else is refused whole, so a project file from anyone never reaches the framework's XML and
    number parsers, which are not safe on hostile text. */
std::optional<SavedState> readSavedState (const void* data, std::size_t sizeInBytes) noexcept;
