#include "model/fbx/FbxLinkScanner.h"

#include <json/json.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace KelmEngine
{
	namespace
	{
		/** Parent-to-child links between named nodes. */
		class LinkGraph
		{
		public:
			size_t Node(const std::string& id)
			{
				auto found = m_ids.find(id);
				if (found != m_ids.end())
					return found->second;
				const size_t n = m_children.size();
				m_ids.emplace(id, n);
				m_children.emplace_back();
				m_rootLink.push_back(false);
				return n;
			}
			bool Has(const std::string& id) const { return m_ids.count(id) != 0; }
			void Link(size_t parent, size_t child) { m_children[parent].push_back(child); }
			void MarkRoot(size_t n) { m_rootLink[n] = true; }

			/** Kahn's order over the links: a node left unvisited lies on a cycle. Counts the
			* paths from the roots to every node (the size of the unfolded tree) and the depth. */
			bool Check(std::string* error) const
			{
				const size_t n = m_children.size();
				std::vector<size_t> indegree(n, 0);
				for (const std::vector<size_t>& children : m_children)
					for (size_t c : children)
						++indegree[c];
				std::vector<uint64_t> paths(n, 0);
				std::vector<size_t> depth(n, 1);
				std::vector<size_t> ready;
				for (size_t i = 0; i < n; ++i)
				{
					if (indegree[i] == 0 || m_rootLink[i])
						paths[i] = 1;
					if (indegree[i] == 0)
						ready.push_back(i);
				}
				size_t visited = 0;
				uint64_t total = 0;
				while (!ready.empty())
				{
					const size_t i = ready.back();
					ready.pop_back();
					++visited;
					total += paths[i];
					if (total > FbxLinkScanner::kMaxNodes)
					{
						*error = "node tree has more than 100000 nodes";
						return false;
					}
					if (depth[i] > FbxLinkScanner::kMaxDepth)
					{
						*error = "node tree is deeper than 1000 levels";
						return false;
					}
					for (size_t c : m_children[i])
					{
						paths[c] += paths[i];
						if (paths[c] > FbxLinkScanner::kMaxNodes)
							paths[c] = FbxLinkScanner::kMaxNodes + 1;
						if (depth[c] < depth[i] + 1)
							depth[c] = depth[i] + 1;
						if (--indegree[c] == 0)
							ready.push_back(c);
					}
				}
				if (visited != n)
				{
					*error = "node links form a cycle";
					return false;
				}
				return true;
			}

		private:
			std::unordered_map<std::string, size_t> m_ids;
			std::vector<std::vector<size_t>> m_children;
			std::vector<bool> m_rootLink;
		};

		/** The smallest and largest vertex index a skin cluster names. */
		struct IndexRange
		{
			int64_t lo = INT64_MAX;
			int64_t hi = INT64_MIN;
			void Add(int64_t v)
			{
				lo = std::min(lo, v);
				hi = std::max(hi, v);
			}
		};

		/** Model ids and object links, collected before the graph is built (links may come first);
		* vertex counts of geometries and the indices of skin clusters. */
		struct FbxLinks
		{
			std::vector<std::string> models;
			std::vector<std::pair<std::string, std::string>> links; // child, parent
			std::unordered_map<std::string, uint64_t> geometryVertices;
			std::unordered_map<std::string, IndexRange> clusters;

			/** The importer stops the process on a cluster naming a vertex its mesh lacks
			* (cluster -> skin -> geometry). */
			bool CheckClusters(std::string* error) const
			{
				if (clusters.empty())
					return true;
				std::unordered_multimap<std::string, std::string> parents;
				for (const auto& link : links)
					parents.emplace(link.first, link.second);
				for (const auto& cluster : clusters)
				{
					auto skins = parents.equal_range(cluster.first);
					for (auto skin = skins.first; skin != skins.second; ++skin)
					{
						auto geometries = parents.equal_range(skin->second);
						for (auto g = geometries.first; g != geometries.second; ++g)
						{
							auto count = geometryVertices.find(g->second);
							if (count == geometryVertices.end() || cluster.second.lo > cluster.second.hi)
								continue;
							if (cluster.second.lo < 0 || (uint64_t)cluster.second.hi >= count->second)
							{
								*error = "a skin cluster names a vertex its mesh does not have";
								return false;
							}
						}
					}
				}
				return true;
			}

			bool Check(std::string* error) const
			{
				if (!CheckClusters(error))
					return false;
				LinkGraph graph;
				for (const std::string& m : models)
					graph.Node(m);
				for (const auto& link : links)
				{
					if (!graph.Has(link.first))
						continue;
					const size_t child = graph.Node(link.first);
					if (graph.Has(link.second))
						graph.Link(graph.Node(link.second), child);
					else
						graph.MarkRoot(child);
				}
				return graph.Check(error);
			}
		};

		constexpr char kBinaryMagic[] = "Kaydara FBX Binary  ";

		/** The importer links objects by every connection kind but property ones ("OP",
		* "PP"): "OO" and any unknown kind alike. */
		bool IsObjectLink(const std::string& kind)
		{
			return kind != "OP" && kind != "PP";
		}

		template <class T>
		bool ReadLE(const uint8_t* data, size_t size, size_t pos, T* out)
		{
			if (pos > size || size - pos < sizeof(T))
				return false;
			T v = 0;
			for (size_t i = 0; i < sizeof(T); ++i)
				v |= (T)((T)data[pos + i] << (8 * i));
			*out = v;
			return true;
		}

		/** One scalar or text property as text; false for other kinds or past the end. */
		bool ReadBinaryProperty(const uint8_t* data, size_t end, size_t* pos, std::string* out)
		{
			if (*pos >= end)
				return false;
			const char type = (char)data[*pos];
			++*pos;
			if (type == 'L')
			{
				uint64_t v = 0;
				if (!ReadLE(data, end, *pos, &v))
					return false;
				*pos += 8;
				*out = std::to_string((int64_t)v);
				return true;
			}
			if (type == 'I')
			{
				uint32_t v = 0;
				if (!ReadLE(data, end, *pos, &v))
					return false;
				*pos += 4;
				*out = std::to_string((int32_t)v);
				return true;
			}
			if (type == 'S' || type == 'R')
			{
				uint32_t len = 0;
				if (!ReadLE(data, end, *pos, &len))
					return false;
				*pos += 4;
				if (len > end - *pos)
					return false;
				out->assign((const char*)data + *pos, len);
				*pos += len;
				return true;
			}
			return false;
		}

		/** Inflates a zlib stream of `stored` bytes in pieces of at most 16 KB, no further than
		* `limit` bytes, handing each piece to use(piece, bytes), which answers whether to go on.
		* The bytes inflated (0 when the stream cannot be opened). */
		template <class Use>
		uint64_t InflateInPieces(const uint8_t* data, size_t stored, uint64_t limit, Use&& use)
		{
			z_stream z{};
			if (inflateInit(&z) != Z_OK)
				return 0;
			z.next_in = const_cast<Bytef*>(data);
			z.avail_in = (uInt)stored;
			uint8_t out[16384];
			uint64_t produced = 0;
			int rc = Z_OK;
			while (rc == Z_OK && produced < limit)
			{
				z.next_out = out;
				z.avail_out = (uInt)std::min<uint64_t>(sizeof(out), limit - produced);
				rc = inflate(&z, Z_NO_FLUSH);
				const size_t got = (size_t)(z.next_out - out);
				produced += got;
				if (got == 0 || !use(out, got))
					break;
			}
			inflateEnd(&z);
			return produced;
		}

		/** The range of an int32 array property at `pos` (stored or zlib-deflated), inflated
		* in small pieces so a large array costs no memory. False when it cannot be read. */
		bool ReadIndexArray(const uint8_t* data, size_t pos, size_t end, IndexRange* range)
		{
			uint32_t count = 0, encoding = 0, stored = 0;
			if (pos >= end || data[pos] != 'i' || !ReadLE(data, end, pos + 1, &count) || !ReadLE(data, end, pos + 5, &encoding)
				|| !ReadLE(data, end, pos + 9, &stored))
				return false;
			const size_t start = pos + 13;
			if (stored > end - std::min(end, start))
				return false;
			const uint64_t bytes = (uint64_t)count * 4;
			if (encoding == 0)
			{
				if (bytes > stored)
					return false;
				for (uint32_t i = 0; i < count; ++i)
				{
					int32_t v = 0;
					std::memcpy(&v, data + start + 4 * (size_t)i, 4);
					range->Add(v);
				}
				return true;
			}
			// values are whole 4-byte groups of the stream, and each piece but the last is a
			// whole number of them
			bool whole = true;
			const uint64_t produced = InflateInPieces(data + start, stored, bytes, [&](const uint8_t* piece, size_t got) {
				for (size_t i = 0; i + 4 <= got; i += 4)
				{
					int32_t v = 0;
					std::memcpy(&v, piece + i, 4);
					range->Add(v);
				}
				whole = got % 4 == 0;
				return whole;
			});
			return whole && produced == bytes;
		}

		constexpr const char* kArrayTooLong = "an array declares more values than the file holds";

		/** zlib's deflate expands at most about 1032 times: a deflated array whose values
		* would need more bytes than that cannot be in the file. */
		constexpr uint64_t kMaxInflateRatio = 1032;
		/** A deflated array that declares more bytes than this is inflated (in small pieces)
		* to see that it holds them before the importer allocates them. */
		constexpr uint64_t kInflateCheckBytes = 1u << 20;

		/** How many bytes the zlib stream inflates to, counting no further than limit. */
		uint64_t InflatedBytes(const uint8_t* data, size_t stored, uint64_t limit)
		{
			return InflateInPieces(data, stored, limit, [](const uint8_t*, size_t) { return true; });
		}

		/** Walks the properties of one binary record (between `pos` and `end`) and refuses an
		* array whose count, times its value size, is more than its stored bytes can give: the
		* importer allocates the whole array from the count before it reads a byte. Stops
		* quietly at a property it does not know or that runs past the end. */
		bool CheckBinaryArrays(const uint8_t* data, size_t pos, size_t end, uint64_t numProps, std::string* error)
		{
			for (uint64_t i = 0; i < numProps && pos < end; ++i)
			{
				const char type = (char)data[pos++];
				size_t fixed = 0;
				uint64_t stride = 0;
				switch (type)
				{
				case 'C': case 'B': fixed = 1; break;
				case 'Y': fixed = 2; break;
				case 'I': case 'F': fixed = 4; break;
				case 'D': case 'L': fixed = 8; break;
				case 'b': stride = 1; break;
				case 'i': case 'f': stride = 4; break;
				case 'd': case 'l': stride = 8; break;
				case 'S': case 'R':
				{
					uint32_t len = 0;
					if (!ReadLE(data, end, pos, &len) || len > end - pos - 4)
						return true;
					pos += 4 + (size_t)len;
					continue;
				}
				default:
					return true;
				}
				if (fixed != 0)
				{
					if (fixed > end - pos)
						return true;
					pos += fixed;
					continue;
				}
				uint32_t count = 0, encoding = 0, stored = 0;
				if (!ReadLE(data, end, pos, &count) || !ReadLE(data, end, pos + 4, &encoding) || !ReadLE(data, end, pos + 8, &stored))
					return true;
				pos += 12;
				if (stored > end - pos)
					return true; // the importer reports an array past its record
				const uint64_t bytes = (uint64_t)count * stride;
				const bool deflated = encoding == 1;
				if ((encoding == 0 && bytes > stored) || (deflated && bytes > (uint64_t)stored * kMaxInflateRatio)
					|| (deflated && bytes > kInflateCheckBytes && InflatedBytes(data + pos, stored, bytes) < bytes))
				{
					*error = kArrayTooLong;
					return false;
				}
				pos += stored;
			}
			return true;
		}

		/** Walks the records of a binary FBX with a stack of enclosing end offsets. Model
		* records of "Objects" and C records of "Connections" give the links. A malformed
		* record ends the walk: the importer reports the damage itself. */
		bool ScanBinaryFbx(const uint8_t* data, size_t size, std::string* error)
		{
			uint32_t version = 0;
			ReadLE(data, size, 23, &version);
			const bool wide = version >= 7500;
			const size_t headerSize = wide ? 25 : 13;
			FbxLinks links;
			struct Scope
			{
				size_t end;
				int kind; // 0 other, 1 Objects, 2 Connections, 3 a geometry, 4 a skin cluster
				std::string id;
			};
			std::vector<Scope> stack;
			size_t pos = 27;
			while (true)
			{
				while (!stack.empty() && pos >= stack.back().end)
				{
					pos = stack.back().end;
					stack.pop_back();
				}
				const size_t limit = stack.empty() ? size : stack.back().end;
				if (pos > limit || limit - pos < headerSize)
					break;
				uint64_t endOffset = 0, numProps = 0, propLen = 0;
				if (wide)
				{
					ReadLE(data, size, pos, &endOffset);
					ReadLE(data, size, pos + 8, &numProps);
					ReadLE(data, size, pos + 16, &propLen);
				}
				else
				{
					uint32_t a = 0, b = 0, c = 0;
					ReadLE(data, size, pos, &a);
					ReadLE(data, size, pos + 4, &b);
					ReadLE(data, size, pos + 8, &c);
					endOffset = a;
					numProps = b;
					propLen = c;
				}
				const uint8_t nameLen = data[pos + headerSize - 1];
				if (endOffset == 0)
				{
					// the null record closes the current list
					if (stack.empty())
						break;
					pos = stack.back().end;
					stack.pop_back();
					continue;
				}
				const size_t nameStart = pos + headerSize;
				if (endOffset < nameStart || endOffset > limit || nameLen > endOffset - nameStart)
					break;
				const std::string name((const char*)data + nameStart, nameLen);
				const size_t propsStart = nameStart + nameLen;
				if (propLen > endOffset - propsStart)
					break;
				const size_t propsEnd = propsStart + (size_t)propLen;
				if (!CheckBinaryArrays(data, propsStart, propsEnd, numProps, error))
					return false;
				const int parentKind = stack.empty() ? 0 : stack.back().kind;
				int kind = 0;
				std::string scopeId;
				if (stack.empty() && name == "Objects")
					kind = 1;
				else if (stack.empty() && name == "Connections")
					kind = 2;
				if (parentKind == 1 && (name == "Model" || name == "Geometry" || name == "Deformer") && numProps >= 1)
				{
					size_t p = propsStart;
					std::string id, objectName, type;
					if (ReadBinaryProperty(data, propsEnd, &p, &id))
					{
						if (name == "Model")
							links.models.push_back(id);
						else if (name == "Geometry")
						{
							kind = 3;
							scopeId = id;
						}
						else if (ReadBinaryProperty(data, propsEnd, &p, &objectName) && ReadBinaryProperty(data, propsEnd, &p, &type) && type == "Cluster")
						{
							kind = 4;
							scopeId = id;
						}
					}
				}
				else if (parentKind == 3 && name == "Layer" && numProps == 0)
				{
					// the importer reads a layer's index without looking whether it has one
					*error = "a geometry layer has no index";
					return false;
				}
				else if (parentKind == 3 && name == "Vertices")
				{
					uint32_t count = 0;
					if (propsStart < propsEnd && (data[propsStart] == 'd' || data[propsStart] == 'f') && ReadLE(data, propsEnd, propsStart + 1, &count))
						links.geometryVertices[stack.back().id] = count / 3;
				}
				else if (parentKind == 4 && name == "Indexes")
				{
					if (!ReadIndexArray(data, propsStart, propsEnd, &links.clusters[stack.back().id]))
					{
						*error = "a skin cluster's indices cannot be read";
						return false;
					}
				}
				else if (parentKind == 2 && name == "C" && numProps >= 3)
				{
					size_t p = propsStart;
					std::string kind, child, parent;
					if (ReadBinaryProperty(data, propsEnd, &p, &kind) && IsObjectLink(kind) && ReadBinaryProperty(data, propsEnd, &p, &child)
						&& ReadBinaryProperty(data, propsEnd, &p, &parent))
						links.links.emplace_back(child, parent);
				}
				if (propsEnd < endOffset)
				{
					stack.push_back({(size_t)endOffset, kind, scopeId});
					if (stack.size() > FbxLinkScanner::kMaxDepth)
					{
						*error = "records nested deeper than 1000 levels";
						return false;
					}
					pos = propsEnd;
				}
				else
					pos = (size_t)endOffset;
			}
			return links.Check(error);
		}

		/** The comma-separated values after the line's "Name:" with blanks and quotes removed. */
		std::vector<std::string> SplitValues(const char* p, const char* end)
		{
			std::vector<std::string> values;
			std::string current;
			bool quoted = false;
			for (; p < end; ++p)
			{
				const char c = *p;
				if (c == '"')
					quoted = !quoted;
				else if (c == ',' && !quoted)
				{
					values.push_back(current);
					current.clear();
				}
				else if (c == '{' && !quoted)
					break;
				else if (quoted || (c != ' ' && c != '\t' && c != '\r'))
					current.push_back(c);
			}
			values.push_back(current);
			return values;
		}

		/** An ASCII object id as the importer reads it: its leading decimal digits as an
		* unsigned 64-bit number ("01" and "1" name one object); other text stays as it is. */
		std::string NormaliseId(const std::string& text)
		{
			if (text.empty() || text[0] < '0' || text[0] > '9')
				return text;
			uint64_t v = 0;
			for (size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
				v = v * 10 + (uint64_t)(text[i] - '0');
			return std::to_string((int64_t)v);
		}

		bool StartsWith(const char* p, const char* end, const char* word)
		{
			const size_t n = std::strlen(word);
			return (size_t)(end - p) >= n && std::memcmp(p, word, n) == 0;
		}

		/** Numbers of an array's text: counted, and (for indices) their range. */
		void ReadNumbers(const char* p, const char* end, uint64_t* count, IndexRange* range)
		{
			while (p < end)
			{
				while (p < end && (*p == ' ' || *p == '\t' || *p == ',' || *p == '\r'))
					++p;
				if (p + 1 < end && p[0] == 'a' && p[1] == ':')
				{
					p += 2;
					continue;
				}
				if (p >= end || *p == '}' || *p == ';')
					return;
				const char* token = p;
				while (p < end && *p != ',' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '}')
					++p;
				++*count;
				if (range != nullptr)
				{
					// integers (indices); digits past 18 saturate
					const bool negative = *token == '-';
					int64_t v = 0;
					for (const char* d = token + (negative || *token == '+' ? 1 : 0); d < p && *d >= '0' && *d <= '9'; ++d)
						v = v < 100000000000000000LL ? v * 10 + (*d - '0') : INT64_MAX / 2;
					range->Add(negative ? -v : v);
				}
			}
		}

		/** Whether c ends the token before it in ASCII FBX text. */
		bool IsTokenSeparator(char c)
		{
			return c == ' ' || c == '\t' || c == '\r' || c == ',' || c == '{' || c == '}' || c == '"';
		}

		/** Calls visit for each byte of an ASCII FBX line that is neither inside quotes nor in the
		* comment after a ';', until visit returns false. */
		template <class Visit>
		void ForEachCodeByte(const char* s, const char* end, Visit visit)
		{
			bool quoted = false;
			for (const char* c = s; c < end; ++c)
			{
				if (*c == '"')
					quoted = !quoted;
				else if (quoted)
					continue;
				else if (*c == ';')
					return;
				else if (!visit(c))
					return;
			}
		}

		/** Whether text follows a key before the line's end, a block or a comment. */
		bool HasValue(const char* p, const char* end)
		{
			while (p < end && (*p == ' ' || *p == '\t' || *p == '\r'))
				++p;
			return p < end && *p != '{' && *p != ';';
		}

		/** Line by line: "Model:" lines declare nodes, "C:" (and "Connect:") object lines link
		* them; "Geometry:" blocks give their vertex count and "Cluster" deformers their
		* indices; braces outside quotes must not nest past the depth limit. */
		bool ScanAsciiFbx(const char* data, size_t size, std::string* error)
		{
			FbxLinks links;
			size_t braceDepth = 0;
			int objectKind = 0; // 3 a geometry, 4 a skin cluster
			std::string objectId;
			size_t objectDepth = 0;
			int arrayKind = 0; // 1 vertices, 2 cluster indices
			bool arrayInline = false;
			size_t arrayDepth = 0;
			uint64_t arrayCount = 0;
			auto finishArray = [&]() {
				if (arrayKind == 1)
					links.geometryVertices[objectId] = arrayCount / 3;
				arrayKind = 0;
			};
			const char* p = data;
			const char* const fileEnd = data + size;
			while (p < fileEnd)
			{
				const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', (size_t)(fileEnd - p)));
				if (lineEnd == nullptr)
					lineEnd = fileEnd;
				const char* s = p;
				while (s < lineEnd && (*s == ' ' || *s == '\t'))
					++s;
				// The importer reads tokens, not lines: text after a brace on the same line,
				// and a key (a token ending in ':') after other text, are read as if they
				// began a line of their own.
				const char* next = lineEnd + 1;
				ForEachCodeByte(s, lineEnd, [&](const char* c) {
					if (*c == ':')
					{
						const char* key = c;
						// a key ends at its ':', so one may follow another with nothing between
						while (key > s && !IsTokenSeparator(key[-1]) && key[-1] != ':')
							--key;
						if (key == s)
							return true; // the line's own key
						lineEnd = next = key;
						return false;
					}
					if (*c != '}' && *c != '{')
						return true;
					const char* rest = c + 1;
					while (rest < lineEnd && (*rest == ' ' || *rest == '\t' || *rest == '\r'))
						++rest;
					if (rest >= lineEnd || *rest == '}' || *rest == ';')
						return true;
					lineEnd = next = c + 1;
					return false;
				});
				bool header = false;
				if (arrayKind != 0 && arrayInline && (s >= lineEnd || *s != ','))
					finishArray();
				if (StartsWith(s, lineEnd, "Model:"))
				{
					std::vector<std::string> values = SplitValues(s + 6, lineEnd);
					if (!values.empty() && !values[0].empty())
						links.models.push_back(NormaliseId(values[0]));
				}
				else if (StartsWith(s, lineEnd, "Geometry:") || StartsWith(s, lineEnd, "Deformer:"))
				{
					const bool geometry = s[0] == 'G';
					std::vector<std::string> values = SplitValues(s + 9, lineEnd);
					objectKind = 0;
					if (geometry || (values.size() >= 3 && values[2] == "Cluster"))
					{
						objectKind = geometry ? 3 : 4;
						objectId = NormaliseId(values[0]);
						objectDepth = braceDepth + 1;
					}
				}
				else if (StartsWith(s, lineEnd, "C:") || StartsWith(s, lineEnd, "Connect:"))
				{
					std::vector<std::string> values = SplitValues(s + (s[1] == ':' ? 2 : 8), lineEnd);
					if (values.size() >= 3 && IsObjectLink(values[0]))
						links.links.emplace_back(NormaliseId(values[1]), NormaliseId(values[2]));
				}
				else if (objectKind == 3 && braceDepth == objectDepth && StartsWith(s, lineEnd, "Layer:") && !HasValue(s + 6, lineEnd))
				{
					// the importer reads a layer's index without looking whether it has one
					*error = "a geometry layer has no index";
					return false;
				}
				else if ((objectKind == 3 && StartsWith(s, lineEnd, "Vertices:")) || (objectKind == 4 && StartsWith(s, lineEnd, "Indexes:")))
				{
					arrayKind = objectKind == 3 ? 1 : 2;
					arrayCount = 0;
					const char* colon = static_cast<const char*>(std::memchr(s, ':', (size_t)(lineEnd - s))) + 1;
					const char* brace = static_cast<const char*>(std::memchr(colon, '{', (size_t)(lineEnd - colon)));
					arrayInline = brace == nullptr;
					arrayDepth = braceDepth + 1;
					header = true;
					const char* first = arrayInline ? colon : brace + 1;
					ReadNumbers(first, lineEnd, &arrayCount, arrayKind == 2 ? &links.clusters[objectId] : nullptr);
				}
				if (arrayKind != 0 && !header)
					ReadNumbers(s, lineEnd, &arrayCount, arrayKind == 2 ? &links.clusters[objectId] : nullptr);
				bool tooDeep = false;
				bool tooLong = false;
				ForEachCodeByte(s, lineEnd, [&](const char* c) {
					if (*c == '{')
						tooDeep = ++braceDepth > FbxLinkScanner::kMaxDepth;
					else if (*c == '}' && braceDepth > 0)
						--braceDepth;
					else if (*c == '*')
					{
						// an array's "*count": the importer sets aside room for count values
						// before it reads them, and each value takes at least one byte of text
						const uint64_t left = (uint64_t)(fileEnd - c);
						uint64_t count = 0;
						for (const char* d = c + 1; d < lineEnd && *d >= '0' && *d <= '9' && count <= left; ++d)
							count = count * 10 + (uint64_t)(*d - '0');
						tooLong = count > left;
					}
					return !tooDeep && !tooLong;
				});
				if (tooDeep)
				{
					*error = "scopes nested deeper than 1000 levels";
					return false;
				}
				if (tooLong)
				{
					*error = kArrayTooLong;
					return false;
				}
				if (arrayKind != 0 && !arrayInline && braceDepth < arrayDepth)
					finishArray();
				if (objectKind != 0 && braceDepth < objectDepth && !(header && arrayInline))
				{
					if (arrayKind != 0)
						finishArray();
					objectKind = 0;
				}
				p = next;
			}
			if (arrayKind != 0)
				finishArray();
			return links.Check(error);
		}

		bool ScanGltfJson(const char* data, size_t size, std::string* error)
		{
			Json::CharReaderBuilder builder;
			builder["stackLimit"] = (int)FbxLinkScanner::kMaxDepth;
			builder["collectComments"] = false;
			std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
			Json::Value root;
			std::string message;
			if (!reader->parse(data, data + size, &root, &message))
				return true; // the importer reports what is wrong
			if (!root.isObject() || !root["nodes"].isArray())
				return true;
			const Json::Value& nodes = root["nodes"];
			LinkGraph graph;
			const Json::ArrayIndex n = nodes.size();
			for (Json::ArrayIndex i = 0; i < n; ++i)
				graph.Node(std::to_string(i));
			for (Json::ArrayIndex i = 0; i < n; ++i)
			{
				const Json::Value& children = nodes[i].isObject() ? nodes[i]["children"] : Json::Value::nullSingleton();
				if (!children.isArray())
					continue;
				for (const Json::Value& c : children)
				{
					if (c.isUInt64() && c.asLargestUInt() < (Json::LargestUInt)n)
						graph.Link(i, (size_t)c.asLargestUInt());
				}
			}
			return graph.Check(error);
		}

		bool ScanGlb(const uint8_t* data, size_t size, std::string* error)
		{
			// The importer allocates what the header and each chunk declare before it reads
			// them: a length past the end of the bytes would ask for gigabytes.
			uint32_t totalLength = 0;
			if (ReadLE(data, size, 8, &totalLength) && totalLength > size)
			{
				if (error)
					*error = "the file is shorter than its header says";
				return false;
			}
			for (size_t at = 12; at + 8 <= size;)
			{
				uint32_t length = 0;
				ReadLE(data, size, at, &length);
				if (length > size - at - 8)
				{
					if (error)
						*error = "a chunk runs past the end of the file";
					return false;
				}
				at += 8 + (size_t)length;
			}
			uint32_t chunkLength = 0, chunkType = 0;
			if (!ReadLE(data, size, 12, &chunkLength) || !ReadLE(data, size, 16, &chunkType))
				return true;
			if (chunkType != 0x4E4F534Au)
				return true;
			return ScanGltfJson((const char*)data + 20, chunkLength, error);
		}
	}

	bool FbxLinkScanner::Check(const char* bytes, size_t size, std::string* error)
	{
		if (bytes == nullptr || size == 0)
			return true;
		const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes);
		if (size >= 27 && std::memcmp(bytes, kBinaryMagic, sizeof(kBinaryMagic) - 1) == 0)
			return ScanBinaryFbx(data, size, error);
		if (size >= 20 && std::memcmp(bytes, "glTF", 4) == 0)
			return ScanGlb(data, size, error);
		size_t first = 0;
		while (first < size && (bytes[first] == ' ' || bytes[first] == '\t' || bytes[first] == '\r' || bytes[first] == '\n'))
			++first;
		if (first < size && bytes[first] == '{')
			return ScanGltfJson(bytes, size, error);
		return ScanAsciiFbx(bytes, size, error);
	}
}
