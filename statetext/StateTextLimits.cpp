#include "statetext/StateTextLimits.h"

#include <cstdint>
#include <unordered_set>

namespace xmlLimits
{
namespace
{
constexpr auto npos = std::string_view::npos;

// The reader's white space: a space or a control character from tab to carriage return.
constexpr bool isSpace (char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Letters, digits, '_', '-', ':' and '.', as the reader takes them, and every byte of a
// multi-byte character: a name here is never shorter than the reader's, and where it is longer
// the reader stops with an error.
constexpr bool isNameByte (char c) noexcept
{
    const auto u = static_cast<unsigned char> (c);
    return u >= 0x80 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
        || u == '-' || u == ':' || u == '.';
}

constexpr bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

constexpr bool isHexDigit (char c) noexcept
{
    return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr char lowerCase (char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c;
}

bool startsWithIgnoringCase (std::string_view text, std::string_view prefix) noexcept
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lowerCase (text[i]) != prefix[i])
            return false;
    return true;
}

// The length of the reference that starts at text[at] (an '&'), or 0 when it is not one of the
// five predefined entities (in any case, as the reader takes them) or a numeric character
// reference with 1 to 12 decimal or 1 to 8 hexadecimal digits.
std::size_t referenceLength (std::string_view text, std::size_t at) noexcept
{
    const auto rest = text.substr (at + 1);
    for (const std::string_view entity : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        if (startsWithIgnoringCase (rest, entity))
            return 1 + entity.size();

    if (rest.size() < 2 || rest[0] != '#')
        return 0;
    const bool hexadecimal = rest[1] == 'x' || rest[1] == 'X';
    const std::size_t first = hexadecimal ? 2 : 1, most = hexadecimal ? 8 : 12;
    std::size_t digits = 0;
    while (digits <= most && first + digits < rest.size()
           && (hexadecimal ? isHexDigit (rest[first + digits]) : isDigit (rest[first + digits])))
        ++digits;
    if (digits == 0 || digits > most || first + digits >= rest.size() || rest[first + digits] != ';')
        return 0;
    return 1 + first + digits + 1;
}

// Follows the reader through a text, one position at a time.
class Scan final
{
public:
    explicit Scan (std::string_view textToScan) : text (textToScan) {}

    bool run()
    {
        // A declaration at the very start is skipped as the reader skips it; the caller has
        // made sure that it ends and that no other processing instruction follows.
        if (startsWith ("<?"))
            pos = text.find ("?>", 2) + 2;

        for (;;)
        {
            if (depth == 0)
            {
                // Before the root only white space and comments.
                if (! skipSpaceAndComments() || ! startsWith ("<"))
                    return false;
            }
            else
            {
                // An element's content: text with references, comments, character data, child
                // elements and the closing tag.
                if (pos >= text.size())
                    return false;
                if (text[pos] == '&')
                {
                    const auto length = referenceLength (text, pos);
                    if (length == 0)
                        return false;
                    pos += length;
                    continue;
                }
                if (text[pos] != '<')
                {
                    ++pos;
                    continue;
                }
                if (startsWith ("<!--"))
                {
                    if (! skipPast ("-->", 4))
                        return false;
                    continue;
                }
                if (startsWith ("<![CDATA["))
                {
                    if (! skipPast ("]]>", 9))
                        return false;
                    continue;
                }
                if (startsWith ("</"))
                {
                    // The reader reads nothing after the root's end, nor after a closing tag
                    // without its '>' (every open element then ends there).
                    const auto end = text.find ('>', pos + 2);
                    if (--depth == 0 || end == npos)
                        return true;
                    pos = end + 1;
                    continue;
                }
            }

            bool opened = false;
            if (! readStartTag (opened))
                return false;
            if (opened && ++depth > maxDepth)
                return false;
            if (! opened && depth == 0)
                return true; // an empty root
        }
    }

private:
    bool startsWith (std::string_view prefix) const noexcept
    {
        return text.compare (pos, prefix.size(), prefix) == 0;
    }

    // Moves past the next `terminator` at or after `offset` from here; false when there is none.
    bool skipPast (std::string_view terminator, std::size_t offset) noexcept
    {
        const auto end = text.find (terminator, pos + offset);
        if (end == npos)
            return false;
        pos = end + terminator.size();
        return true;
    }

    // The reader's white space between tokens, comments included; false on an unended comment.
    bool skipSpaceAndComments() noexcept
    {
        for (;;)
        {
            while (pos < text.size() && isSpace (text[pos]))
                ++pos;
            if (! startsWith ("<!--"))
                return true;
            if (! skipPast ("-->", 4))
                return false;
        }
    }

    bool readName()
    {
        const auto start = pos;
        while (pos < text.size() && isNameByte (text[pos]))
            ++pos;
        if (pos == start)
            return false;
        names.insert (text.substr (start, pos - start));
        return names.size() <= maxDistinctNames;
    }

    // A start tag from its '<': the name (white space and comments may come first), then quoted
    // attributes up to '>' (`opened`) or '/>'. Anything else stops the reader, or makes it end
    // the element early and read the rest of the tag as text: refused.
    bool readStartTag (bool& opened)
    {
        ++pos;
        if (pos < text.size() && ! isNameByte (text[pos]) && ! skipSpaceAndComments())
            return false;
        if (! readName())
            return false;

        for (;;)
        {
            if (! skipSpaceAndComments() || pos >= text.size())
                return false;
            if (startsWith ("/>"))
            {
                pos += 2;
                return true;
            }
            if (text[pos] == '>')
            {
                ++pos;
                opened = true;
                return true;
            }
            if (! readName() || ! skipSpaceAndComments() || ! startsWith ("="))
                return false;
            ++pos;
            if (! skipSpaceAndComments() || ! readQuotedValue())
                return false;
        }
    }

    bool readQuotedValue()
    {
        if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\''))
            return false;
        const char quote = text[pos++];
        std::size_t references = 0;
        while (pos < text.size())
        {
            const char c = text[pos];
            if (c == quote)
            {
                ++pos;
                return true;
            }
            if (c == '&')
            {
                const auto length = referenceLength (text, pos);
                if (length == 0 || ++references > maxReferencesPerValue)
                    return false;
                pos += length;
                continue;
            }
            ++pos;
        }
        return false;
    }

    std::string_view text;
    std::size_t pos = 0;
    int depth = 0;
    std::unordered_set<std::string_view> names;
};

bool hasOnlyTheDeclaration (std::string_view text) noexcept
{
    // A processing instruction after the declaration sends the reader into an endless loop in
    // some places (inside a tag, for one). Saved states never hold one.
    const auto declarationEnd = text.rfind ("<?", 0) == 0 ? text.find ("?>", 2) : npos;
    const auto searchFrom = declarationEnd == npos ? 0 : declarationEnd + 2;
    return text.find ("<?", searchFrom) == npos;
}
} // namespace

bool isStrictUtf8 (std::string_view text) noexcept
{
    // Every sequence well formed: the right number of continuation bytes (10xxxxxx), no overlong
    // forms, no surrogates, nothing above U+10FFFF.
    const auto length = text.size();
    std::size_t i = 0;
    while (i < length && text[i] != 0)
    {
        const unsigned lead = static_cast<unsigned char> (text[i]);
        std::size_t extra = 0;
        std::uint32_t codePoint = 0;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF)
            extra = 1, codePoint = lead & 0x1Fu;
        else if (lead >= 0xE0 && lead <= 0xEF)
            extra = 2, codePoint = lead & 0x0Fu;
        else if (lead >= 0xF0 && lead <= 0xF4)
            extra = 3, codePoint = lead & 0x07u;
        else
            return false;

        if (length - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
        {
            const unsigned next = static_cast<unsigned char> (text[i + k]);
            if ((next & 0xC0u) != 0x80u)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }
        const std::uint32_t smallest = extra == 1 ? 0x80u : (extra == 2 ? 0x800u : 0x10000u);
        if (codePoint < smallest || codePoint > 0x10FFFFu || (codePoint >= 0xD800u && codePoint <= 0xDFFFu))
            return false;
        i += extra + 1;
    }
    return true;
}

bool isReadable (std::string_view text)
{
    // The reader's text ends at its first zero byte.
    text = text.substr (0, text.find ('\0'));
    return isStrictUtf8 (text) && hasOnlyTheDeclaration (text) && Scan (text).run();
}
} // namespace xmlLimits
