#pragma once
// Guards in front of the XML parser for text that comes from outside: the
// parser recurses once per nesting level, and copies a whole UTF-8 sequence
// once it has seen its lead byte, also when the text ends inside it.
#include <cstddef>

class TiXmlDocument;

namespace KelmEngine
{
/** Documents nested deeper are refused before parsing. */
constexpr int MaxXmlNestingDepth = 8000;

/** The deepest element nesting of the zero-terminated text; comments, CDATA
 * sections, declarations and quoted attribute values are skipped. One pass,
 * no recursion. */
int XmlNestingDepth(const char* text);

/** Parses the first length bytes of the text (which hold no zero byte) into
 * the document (UTF-8) with zero bytes after their end; false, with the
 * document left empty, when the text nests deeper than MaxXmlNestingDepth. */
bool ParseXmlText(TiXmlDocument& document, const char* text, size_t length);
/** The same for zero-terminated text. */
bool ParseXmlText(TiXmlDocument& document, const char* text);

/** The parser's white-space rule (TinyXML keeps one for the process): set while
 * no ParseXmlText runs, as parses on other threads read it. */
void SetXmlWhiteSpaceCondensed(bool condense);
bool IsXmlWhiteSpaceCondensed();
} // namespace KelmEngine
