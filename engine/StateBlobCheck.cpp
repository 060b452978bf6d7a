/*
 * Decides whether a state blob has an acceptable shape without building anything from it.
 * isAcceptableStateBlob checks the header first, because the declared length bounds every later
 * read. The text then goes through two passes, first its encoding and then its markup, and the
 * first failure refuses the blob. No state is kept between calls.
 */
#include "StateBlobCheck.h"

#include <cstdint>
#include <cstring>

namespace
{
constexpr std::uint32_t xmlMagic = 0x21324356; // the framework's binary XML wrapper
constexpr std::size_t headerBytes = 8;
constexpr std::size_t maxTextBytes = 64 * 1024;
constexpr int maxDepth = 4;

std::uint32_t readLittleEndian32 (const unsigned char* p) noexcept
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16)
           | ((std::uint32_t) p[3] << 24);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no NUL.
bool isValidUtf8 (const unsigned char* text, std::size_t length) noexcept
{
    // i stands on the first byte of a character at the top of each round.
    std::size_t i = 0;
    while (i < length)
    {
        const auto c = text[i];
        if (c == 0)
            return false;
        if (c < 0x80)
        {
            ++i;
            continue;
        }

        // The lead byte's high bits give the number of continuation bytes, and its remaining bits
        // start the code point.
        std::size_t extra;
        std::uint32_t codePoint;
        if ((c & 0xe0) == 0xc0)
        {
            extra = 1;
            codePoint = c & 0x1fu;
        }
        else if ((c & 0xf0) == 0xe0)
        {
            extra = 2;
            codePoint = c & 0x0fu;
        }
        else if ((c & 0xf8) == 0xf0)
        {
            extra = 3;
            codePoint = c & 0x07u;
        }
        else
        {
            return false;
        }

        // The whole sequence must fit: a two-byte lead as the last byte leaves length - i = 1,
        // which is not more than extra = 1, so it is refused before text[i + 1] is read.
        if (length - i <= extra)
            return false;

        for (std::size_t k = 1; k <= extra; ++k)
        {
            const auto continuation = text[i + k];
            if ((continuation & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (continuation & 0x3fu);
        }

        // Indexed by the number of continuation bytes. C3 A9 gives (3 << 6) | 0x29 = 0xE9, at
        // least 0x80, and passes; C0 AF gives 0x2F, which one byte could hold, and is refused as
        // overlong.
        static constexpr std::uint32_t smallest[] = { 0, 0x80, 0x800, 0x10000 };
        if (codePoint < smallest[extra] || codePoint > 0x10ffff
            || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += extra + 1;
    }
    return true;
}

// `at` must not exceed length, or the subtraction would wrap.
bool startsWith (const unsigned char* text, std::size_t length, std::size_t at, const char* prefix) noexcept
{
    const auto n = std::strlen (prefix);
    return length - at >= n && std::memcmp (text + at, prefix, n) == 0;
}

// Markup check: one optional declaration first, then elements only, nested a few levels deep.
bool hasPlainMarkup (const unsigned char* text, std::size_t length) noexcept
{
    std::size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;

    if (startsWith (text, length, i, "<?xml"))
    {
        // The first '>' must end the declaration, with a '?' right before it.
        const auto* end = static_cast<const unsigned char*> (std::memchr (text + i, '>', length - i));
        if (end == nullptr || end == text + i || end[-1] != '?')
            return false;
        i = (std::size_t) (end - text) + 1;
    }

    int depth = 0;
    bool sawElement = false;
    for (; i < length; ++i)
    {
        const auto c = text[i];
        if (c == '&')
            return false;
        if (c != '<')
            continue;

        // A '<' as the last byte has no next byte to look at.
        if (i + 1 >= length)
            return false;

        const auto next = text[i + 1];
        if (next == '?' || next == '!')
            return false;

        if (next == '/')
        {
            // In "<a><b/></a>" the depth goes 1, 1, 0. A closing tag with nothing open would make
            // it -1 and is refused at once, so a later opening tag cannot balance it.
            if (--depth < 0)
                return false;
            continue;
        }

        const auto* close = static_cast<const unsigned char*> (std::memchr (text + i, '>', length - i));
        if (close == nullptr)
            return false;

        // Every '<' counts, even one inside a tag or a value, so nothing can hide nesting.
        sawElement = true;
        const auto selfClosing = close[-1] == '/';
        if (! selfClosing && ++depth > maxDepth)
            return false;
    }

    // Text without any element is refused, and so is an element left open, which leaves the depth
    // above 0.
    return sawElement && depth == 0;
}
} // namespace

bool isAcceptableStateBlob (const void* data, std::size_t sizeInBytes) noexcept
{
    if (data == nullptr || sizeInBytes <= headerBytes)
        return false;

    const auto* bytes = static_cast<const unsigned char*> (data);
    if (readLittleEndian32 (bytes) != xmlMagic)
        return false;

    const auto declaredLength = (std::size_t) readLittleEndian32 (bytes + 4);
    if (declaredLength == 0 || declaredLength > maxTextBytes || declaredLength > sizeInBytes - headerBytes)
        return false;

    const auto* text = bytes + headerBytes;
    return isValidUtf8 (text, declaredLength) && hasPlainMarkup (text, declaredLength);
}
