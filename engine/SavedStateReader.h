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

/** The most levels of elements a state is read with, the root being the first: our own state is
    two deep, and the room above it is for what a newer version nests inside; the bound keeps the
    reader's list of open elements small and fixed. */
constexpr int deepestSavedStateNesting = 16;

/** Reads a saved-state blob in the form our own save writes: the framework's binary XML wrapper
    around an optional XML declaration, a "STATE" element with the attributes "partLevelDb" and
    "partSeconds", and one "PARAM" child with "id" = "zarv" and "value". Those are read exactly:
    every number a plain finite decimal of bounded length, none twice, the parameter there. What a
    newer version may add beside them (attributes, other elements, text) is skipped, but only when
    it is well-formed XML of the kind the framework writes (double-quoted values, the five named
    and the numeric references, no comments, instructions or sections); anything else is refused
    whole. A project file from anyone thus never reaches the framework's XML and number parsers,
    which are not safe on hostile text. */
std::optional<SavedState> readSavedState (const void* data, std::size_t sizeInBytes) noexcept;
