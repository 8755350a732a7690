#pragma once
// Guards in front of the XML parser for text that comes from outside: the
// parser recurses once per nesting level, and copies a whole UTF-8 sequence
// once it has seen its lead byte, also when the text ends inside it.
#include <string>

class TiXmlDocument;

namespace KelmEngine
{
/** Documents nested deeper are refused before parsing. */
constexpr int MaxXmlNestingDepth = 8000;

/** The deepest element nesting of the zero-terminated text; comments, CDATA
 * sections, declarations and quoted attribute values are skipped. One pass,
 * no recursion. */
int XmlNestingDepth(const char* text);

/** Parses the zero-terminated text into the document (UTF-8) with zero bytes
 * after its end; false, with the document left empty, when the text nests
 * deeper than MaxXmlNestingDepth. */
bool ParseXmlText(TiXmlDocument& document, const char* text);
} // namespace KelmEngine
