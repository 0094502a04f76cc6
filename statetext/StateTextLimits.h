#pragma once

// The bounds on a saved state's XML text that keep the framework's XML reader, and everything
// built from what it reads, within a fixed stack depth and in time linear in the text's size.
//
// The reader descends one call per nested element; it appends every character reference in an
// attribute value by copying the whole value so far; it interns every element and attribute name
// into one sorted, process-wide pool, shifting the pool on each new name; and a document type
// declaration lets entities expand into more markup and into each other without bound. A text
// that would take the reader down any of those paths is refused before the reader sees it, by
// one pass over the text that follows the reader's own way through it.
//
// The states we write are two elements deep, use seven names and no character references; each
// limit leaves a wide margin above that, so that a later version's state still fits.
//
// Framework-free: the plug-in and our headless host both use it.

#include <cstddef>
#include <string_view>

namespace xmlLimits
{
// Elements inside elements, the root counting as one. The reader's descent costs a few hundred
// bytes of stack per level: 32 levels stay far inside the smallest thread stacks hosts use.
inline constexpr int maxDepth = 32;

// Different element and attribute names in one text. Each new name shifts the pool: a few
// thousand cost milliseconds, a hundred thousand minutes.
inline constexpr std::size_t maxDistinctNames = 4096;

// Character references (&amp;, &#38;, ...) in one attribute value: each one makes the reader copy
// the value so far, so this bounds the copying at this many bytes per byte of text.
inline constexpr std::size_t maxReferencesPerValue = 256;

// True when the text (up to its first zero byte) is well-formed UTF-8. The framework's own check
// lets ill-formed continuation bytes through, and its reader then steps past the text's end.
bool isStrictUtf8 (std::string_view text) noexcept;

// True when the framework's reader can be given the text: strict UTF-8; no processing
// instruction after an XML declaration at its very start (the reader can loop for ever on one);
// no document type declaration; only the five predefined entities and well-formed numeric
// character references; attribute values quoted; elements nested at most maxDepth deep; at most
// maxDistinctNames names; at most maxReferencesPerValue references in any attribute value. What
// follows the root element's end is never read by the reader, so only its UTF-8 and processing
// instructions are checked. Runs in time linear in the text's length with constant stack.
bool isReadable (std::string_view text);
} // namespace xmlLimits
