/*
 * Turns a binary state blob into numbers with a hand-written matcher that gives up at the first
 * mismatch. readSavedState checks the header's magic word and length, then hands that many bytes
 * to a StateText, whose read() walks them from left to right. Its helpers share the position `at`,
 * which only moves forward, and the flag `failed`, which tells a malformed tag from one that
 * simply ended. A state is returned only once the last byte has matched, so a caller never gets a
 * half-filled one.
 */
#include "SavedStateReader.h"

#include "ControlMapping.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace
{
constexpr std::uint32_t xmlMagic = 0x21324356; // the framework's binary XML wrapper
constexpr std::size_t headerBytes = 8;
constexpr std::size_t maxTextBytes = largestSavedStateBytes - headerBytes - 1;
constexpr std::size_t maxNumberLength = 32; // a double's shortest form is at most 24 characters
constexpr std::string_view declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Built byte by byte, so the result depends on neither the host's byte order nor the pointer's
// alignment: bytes 10 01 00 00 (hex) give 16 + 256 = 272. Needs four readable bytes at p.
std::uint32_t readLittleEndian32 (const unsigned char* p) noexcept
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) |
           ((std::uint32_t) p[3] << 24);
}

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool isNameCharacter (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit (c) || c == '_';
}

// -?digits(.digits)?([eE][-+]?digits)?, finite and within a double's range.
std::optional<double> plainNumber (std::string_view text) noexcept
{
    // The empty check also makes the read of text[0] below valid.
    if (text.empty() || text.size() > maxNumberLength)
        return {};

    std::size_t i = 0;
    // Moves the shared i past a run of digits and tells whether there was at least one, which is
    // why "-", "1." and "2e" are all refused.
    const auto digits = [&]
    {
        const auto start = i;
        while (i < text.size() && isDigit (text[i]))
            ++i;
        return i > start;
    };

    if (text[i] == '-')
        ++i;
    if (! digits())
        return {};
    if (i < text.size() && text[i] == '.' && (++i, ! digits()))
        return {};
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
        if (! digits())
            return {};
    }
    if (i != text.size())
        return {};

    double value = 0.0;
    const auto* end = text.data() + text.size();
    // from_chars by itself would also take "inf" and "nan"; the grammar above has already kept
    // them out. A number beyond a double's range, such as 1e999, comes back as an error.
    const auto [stop, error] = std::from_chars (text.data(), end, value);
    if (error != std::errc() || stop != end || ! std::isfinite (value))
        return {};
    return value;
}

/** Walks the text of one state; every step either matches or refuses. */
class StateText
{
public:
    explicit StateText (std::string_view textToRead) noexcept : text (textToRead) {}

    std::optional<SavedState> read() noexcept
    {
        SavedState state;
        skipSpace();
        // The declaration may be missing, but text that starts like one must match it character
        // for character.
        if (text.substr (at, 2) == "<?" && ! take (declaration))
            return {};
        skipSpace();

        if (! takeOpening (savedstatenames::state) || ! readStateAttributes (state) || ! take (">"))
            return {};
        skipSpace();
        if (! takeOpening (savedstatenames::parameter) || ! readParameter (state))
            return {};
        skipSpace();
        if (! takeClosing (savedstatenames::state))
            return {};
        skipSpace();
        // Only white space may follow the closing tag; other trailing text refuses the whole
        // state.
        if (at != text.size())
            return {};
        return state;
    }

private:
    struct Attribute
    {
        std::string_view name, value;
    };

    bool readStateAttributes (SavedState& state) noexcept
    {
        while (const auto attribute = nextAttribute())
        {
            auto* const slot = attribute->name == savedstatenames::partLevelDb   ? &state.partLevelDb
                               : attribute->name == savedstatenames::partSeconds ? &state.partSeconds
                                                                                 : nullptr;
            // An unknown name and a second copy of a known one both end here, the copy because its
            // slot is already filled.
            if (slot == nullptr || slot->has_value())
                return false;
            *slot = plainNumber (attribute->value);
            if (! slot->has_value())
                return false;
        }
        // The loop ends both at the end of the tag and on a malformed attribute; only the flag
        // tells them apart.
        return ! failed;
    }

    bool readParameter (SavedState& state) noexcept
    {
        bool sawId = false;
        std::optional<double> value;
        while (const auto attribute = nextAttribute())
        {
            if (attribute->name == savedstatenames::parameterId)
            {
                if (sawId || attribute->value != controlParameterId)
                    return false;
                sawId = true;
            }
            else if (attribute->name == savedstatenames::parameterValue)
            {
                // The first test must come before the assignment, or a second value would
                // overwrite the first instead of being refused.
                if (value.has_value() || ! (value = plainNumber (attribute->value)))
                    return false;
            }
            else
            {
                return false;
            }
        }
        // Unlike the state's own attributes, which may be absent, both of these are required.
        if (failed || ! sawId || ! value.has_value())
            return false;

        state.parameterValue = *value;
        // A failed take leaves the position alone, so the second form can still be tried: either a
        // self-closing tag or an opening one followed by at most white space and the closing tag.
        return take ("/>") || (take (">") && (skipSpace(), takeClosing (savedstatenames::parameter)));
    }

    // The next name="value" pair, or nothing at the end of the tag (or on an error, which sets
    // `failed`).
    std::optional<Attribute> nextAttribute() noexcept
    {
        // White space must separate an attribute from what precedes it. That also ends the
        // element's name: after "<STATE" has matched in "<STATEx", the x follows with no space and
        // the tag is refused.
        const auto spaced = skipSpace();
        if (at < text.size() && (text[at] == '>' || text[at] == '/'))
            return {};

        const auto nameStart = at;
        while (at < text.size() && isNameCharacter (text[at]))
            ++at;
        const auto name = text.substr (nameStart, at - nameStart);

        skipSpace();
        if (! spaced || name.empty() || ! take ("="))
            return fail();
        skipSpace();
        if (! take ("\""))
            return fail();
        // The value runs to the next quote with no decoding, and stays a view into the blob. The
        // callers then compare it with a fixed id or put it through plainNumber.
        const auto close = text.find ('"', at);
        if (close == std::string_view::npos)
            return fail();
        const auto value = text.substr (at, close - at);
        at = close + 1;
        return Attribute { name, value };
    }

    std::optional<Attribute> fail() noexcept
    {
        failed = true;
        return {};
    }

    bool skipSpace() noexcept
    {
        const auto start = at;
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
            ++at;
        return at > start;
    }

    // Moves past the token only on a full match. `at` never exceeds text.size(), which substr
    // needs: beyond it substr throws, and that would end the program in a noexcept function.
    bool take (std::string_view token) noexcept
    {
        if (text.substr (at, token.size()) != token)
            return false;
        at += token.size();
        return true;
    }

    // "<name", and "</name>".
    bool takeOpening (std::string_view name) noexcept { return take ("<") && take (name); }
    bool takeClosing (std::string_view name) noexcept { return take ("</") && take (name) && take (">"); }

    std::string_view text;
    std::size_t at = 0;
    bool failed = false;
};
} // namespace

std::optional<SavedState> readSavedState (const void* data, std::size_t sizeInBytes) noexcept
{
    if (data == nullptr || sizeInBytes <= headerBytes)
        return {};

    const auto* bytes = static_cast<const unsigned char*> (data);
    if (readLittleEndian32 (bytes) != xmlMagic)
        return {};

    // A text longer than the blob is a truncated state: refuse it rather than read a part.
    const auto declaredLength = (std::size_t) readLittleEndian32 (bytes + 4);
    // The size check above keeps this subtraction from wrapping: a 60-byte blob may declare at
    // most 52 bytes of text. Bytes after the declared text, such as a terminating zero, are
    // ignored.
    if (declaredLength == 0 || declaredLength > maxTextBytes || declaredLength > sizeInBytes - headerBytes)
        return {};

    return StateText ({ reinterpret_cast<const char*> (bytes + headerBytes), declaredLength }).read();
}
