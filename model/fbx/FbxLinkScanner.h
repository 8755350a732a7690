#pragma once

#include <cstddef>
#include <string>

namespace KelmEngine
{
	/** Reads the node links of an FBX (binary or ASCII), glTF or GLB file before the
	* importer sees it, and refuses link graphs the importer cannot survive: a cycle,
	* a chain deeper than kMaxDepth, or a node tree (counting a node once per path
	* from a root, as the importer unfolds it) of more than kMaxNodes nodes, and FBX
	* arrays whose declared count needs more bytes than the file holds (the importer
	* allocates the count before reading). Walks with explicit stacks; memory grows
	* with the number of links only. */
	class FbxLinkScanner
	{
	public:
		static constexpr size_t kMaxDepth = 1000;
		static constexpr size_t kMaxNodes = 100000;

		/** True when the file may go to the importer; otherwise `error` says why. Files
		* of no known kind pass (the importer decides about them). */
		static bool Check(const char* bytes, size_t size, std::string* error);
	};
}
