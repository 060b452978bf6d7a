#include "SavedStateReader.h"

#include "ControlMapping.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <utility>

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

// The ASCII part of XML's names, which is all any version of ours writes.
bool isNameStart (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool isNameCharacter (char c) noexcept
{
    return isNameStart (c) || isDigit (c) || c == '-' || c == '.';
}

bool isHexDigit (char c) noexcept
{
    return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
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

/** Walks the text of one state; every step either matches or refuses. What this version knows is
    read exactly; what a newer version may add (attributes, other elements, text) is skipped when
    it is well-formed, and refuses the whole state when it is not. */
class StateText
{
public:
    explicit StateText (std::string_view textToRead) noexcept : text (textToRead) {}

    std::optional<SavedState> read() noexcept
    {
        SavedState state;
        skipSpace();
        if (text.substr (at, 2) == "<?" && ! take (declaration))
            return {};
        skipSpace();

        if (! take ("<") || takeName() != savedstatenames::state || ! readStateAttributes (state) ||
            ! take (">") || ! readStateContent (state) || ! sawParameter)
            return {};
        skipSpace();
        if (at != text.size())
            return {};
        return state;
    }

private:
    struct Attribute
    {
        std::string_view name, value;
    };

    static constexpr int stateLevel = 1;

    bool readStateAttributes (SavedState& state) noexcept
    {
        std::optional<std::string_view> level, seconds;
        return readAttributes ({ { { savedstatenames::partLevelDb, &level },
                                   { savedstatenames::partSeconds, &seconds } } }) &&
               readNumber (level, state.partLevelDb) && readNumber (seconds, state.partSeconds);
    }

    // A value that is there must be a plain number.
    static bool readNumber (std::optional<std::string_view> text, std::optional<double>& number) noexcept
    {
        if (text.has_value())
            number = plainNumber (*text);
        return number.has_value() == text.has_value();
    }

    using KnownAttributes = std::array<std::pair<std::string_view, std::optional<std::string_view>*>, 2>;

    // The tag's attributes: the values of the known ones kept (none of them twice), the rest skipped.
    bool readAttributes (const KnownAttributes& known) noexcept
    {
        while (const auto attribute = nextAttribute())
            for (const auto& [name, slot] : known)
                if (attribute->name == name)
                {
                    if (slot->has_value())
                        return false;
                    *slot = attribute->value;
                }
        return ! failed;
    }

    // The root's children up to its closing tag: our parameter read, every other element skipped.
    bool readStateContent (SavedState& state) noexcept
    {
        for (;;)
        {
            if (! skipCharacterData())
                return false;
            if (take ("</"))
                return take (savedstatenames::state) && take (">");
            if (! take ("<"))
                return false;

            const auto name = takeName();
            const auto read = name == savedstatenames::parameter
                                  ? readParameter (state)
                                  : ! name.empty() && skipAttributes() && skipRestOf (name, stateLevel + 1);
            if (! read)
                return false;
        }
    }

    // A parameter element: ours when its id is ours, another (a newer version's) otherwise.
    bool readParameter (SavedState& state) noexcept
    {
        std::optional<std::string_view> id, value;
        if (! readAttributes (
                { { { savedstatenames::parameterId, &id }, { savedstatenames::parameterValue, &value } } }))
            return false;

        if (id.has_value() && *id == controlParameterId)
        {
            std::optional<double> number;
            if (sawParameter || ! value.has_value() || ! readNumber (value, number))
                return false;
            state.parameterValue = *number;
            sawParameter = true;
        }
        return skipRestOf (savedstatenames::parameter, stateLevel + 1);
    }

    // After an element's attributes: its end, or its content and closing tag, with the elements
    // inside it (at most deepestSavedStateNesting levels of them counting from the root) skipped.
    bool skipRestOf (std::string_view name, int level) noexcept
    {
        if (take ("/>"))
            return true;
        if (! take (">"))
            return false;

        std::array<std::string_view, deepestSavedStateNesting> open;
        open[0] = name;
        std::size_t openCount = 1;
        while (openCount > 0)
        {
            if (! skipCharacterData())
                return false;
            if (take ("</"))
            {
                if (! take (open[openCount - 1]) || ! take (">"))
                    return false;
                --openCount;
                continue;
            }
            if (! take ("<"))
                return false;

            const auto child = takeName();
            if (child.empty() || level + (int) openCount > deepestSavedStateNesting || ! skipAttributes())
                return false;
            if (take ("/>"))
                continue;
            if (! take (">"))
                return false;
            open[openCount++] = child;
        }
        return true;
    }

    bool skipAttributes() noexcept
    {
        while (nextAttribute())
        {
        }
        return ! failed;
    }

    // The next name="value" pair with a well-formed value, or nothing at the end of the tag (or on
    // an error, which sets `failed`).
    std::optional<Attribute> nextAttribute() noexcept
    {
        const auto spaced = skipSpace();
        if (at < text.size() && (text[at] == '>' || text[at] == '/'))
            return {};

        const auto name = takeName();
        skipSpace();
        if (! spaced || name.empty() || ! take ("="))
            return fail();
        skipSpace();
        if (! take ("\""))
            return fail();
        const auto start = at;
        if (! skipText ('"'))
            return fail();
        const auto value = text.substr (start, at - start);
        ++at;
        return Attribute { name, value };
    }

    std::optional<Attribute> fail() noexcept
    {
        failed = true;
        return {};
    }

    // Text between tags, which only a newer version writes (ours holds only space there).
    bool skipCharacterData() noexcept { return skipText ('<'); }

    // Up to the stop character: text without control characters (but space), markup or broken
    // references, as the framework's writer escapes them. False when the text ends first.
    bool skipText (char stop) noexcept
    {
        while (at < text.size() && text[at] != stop)
        {
            const auto c = (unsigned char) text[at];
            if (c == '&')
            {
                if (! skipReference())
                    return false;
            }
            else if (c == '<' || (c < 0x20 && c != '\t' && c != '\n' && c != '\r'))
            {
                return false;
            }
            else
            {
                ++at;
            }
        }
        return at < text.size();
    }

    // "&name;" for the five names XML defines, or a character's number, "&#N;" or "&#xH;".
    bool skipReference() noexcept
    {
        for (const std::string_view named : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
            if (take (named))
                return true;

        const auto hex = take ("&#x");
        if (! hex && ! take ("&#"))
            return false;
        const auto start = at;
        while (at < text.size() && (hex ? isHexDigit (text[at]) : isDigit (text[at])))
            ++at;
        const auto digits = at - start;
        // Every character's number fits in 6 hex or 7 decimal digits.
        return digits > 0 && digits <= (hex ? 6u : 7u) && take (";");
    }

    std::string_view takeName() noexcept
    {
        const auto start = at;
        if (at < text.size() && isNameStart (text[at]))
            while (++at < text.size() && isNameCharacter (text[at]))
            {
            }
        return text.substr (start, at - start);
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

    std::string_view text;
    std::size_t at = 0;
    bool failed = false;
    bool sawParameter = false;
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
