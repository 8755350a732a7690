// The text pass in front of the shader front end: a small linear tokenizer
// over HLSL and a walk over its top-level declarations. It never recurses and
// keeps no state between calls.
#include "renderer/effects/HlslToGlsl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace KelmEngine
{
	namespace
	{
		struct HlslToken
		{
			size_t offset;
			size_t length;
			char kind; // 'i' identifier, 'n' number, 's' string, otherwise the punctuation byte
		};

		bool IsHlslIdentStart(unsigned char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
		bool IsHlslIdentChar(unsigned char c) { return IsHlslIdentStart(c) || (c >= '0' && c <= '9'); }

		/** Tokens of the text; comments, whitespace and preprocessor lines are skipped. */
		std::vector<HlslToken> TokenizeHlsl(const std::string& s)
		{
			std::vector<HlslToken> tokens;
			const size_t n = s.size();
			size_t i = 0;
			bool lineStart = true;
			while (i < n)
			{
				const unsigned char c = (unsigned char)s[i];
				if (c == '\n')
				{
					lineStart = true;
					++i;
					continue;
				}
				if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v')
				{
					++i;
					continue;
				}
				if (c == '#' && lineStart)
				{
					// A preprocessor line, with backslash continuations.
					while (i < n && s[i] != '\n')
					{
						if (s[i] == '\\' && i + 1 < n && s[i + 1] == '\n')
							++i;
						++i;
					}
					continue;
				}
				lineStart = false;
				if (c == '/' && i + 1 < n && s[i + 1] == '/')
				{
					while (i < n && s[i] != '\n')
						++i;
					continue;
				}
				if (c == '/' && i + 1 < n && s[i + 1] == '*')
				{
					const size_t end = s.find("*/", i + 2);
					i = end == std::string::npos ? n : end + 2;
					continue;
				}
				const size_t start = i;
				if (IsHlslIdentStart(c))
				{
					while (i < n && IsHlslIdentChar((unsigned char)s[i]))
						++i;
					tokens.push_back({start, i - start, 'i'});
				}
				else if (c >= '0' && c <= '9')
				{
					while (i < n && (IsHlslIdentChar((unsigned char)s[i]) || s[i] == '.'))
						++i;
					tokens.push_back({start, i - start, 'n'});
				}
				else if (c == '"')
				{
					++i;
					while (i < n && s[i] != '"' && s[i] != '\n')
						i += (s[i] == '\\' && i + 1 < n) ? 2 : 1;
					if (i < n && s[i] == '"')
						++i;
					tokens.push_back({start, i - start, 's'});
				}
				else
				{
					tokens.push_back({start, 1, (char)c});
					++i;
				}
			}
			return tokens;
		}

		/** A storage, interpolation or type qualifier: a word that may stand
		* before a type in a declaration or a function's head. */
		bool IsHlslQualifier(std::string_view word)
		{
			static const char* const s_words[] = {"static", "inline", "const", "uniform", "extern", "volatile", "precise",
				"shared", "groupshared", "row_major", "column_major", "snorm", "unorm", "export", "in", "out", "inout",
				"nointerpolation", "linear", "centroid", "noperspective", "sample"};
			for (const char* w : s_words)
				if (word == w)
					return true;
			return false;
		}

		struct HlslEdit
		{
			size_t offset;
			size_t length;
			std::string text;
		};

		struct HlslFunction
		{
			size_t returnType;  // token index
			size_t name;
			size_t paramsOpen;  // '('
			size_t paramsClose; // ')'
		};

		class HlslPrepass
		{
		public:
			HlslPrepass(const std::string& code, EShLanguage stage) : m_code(code), m_tokens(TokenizeHlsl(code)), m_stage(stage) {}

			std::string Run(const std::string& entry, std::vector<HlslUniformDecl>* pUniforms, bool* pEntryFound, std::string* pError)
			{
				m_uniforms = pUniforms;
				WalkTopLevel();
				const HlslFunction* entryFunction = FindFunction(entry);
				if (pError)
				{
					const std::string clash = GlobalNamedLikeAStructOrFunction();
					if (m_malformed)
						*pError = "malformed global declaration";
					else if (!clash.empty())
						*pError = "'" + clash + "' : redefinition";
					else if (EntryWithUnnamedParameter(entry))
						*pError = "a parameter of the entry point \"" + entry + "\" has no name";
					else if (const HlslFunction* fn = FunctionWithUnnamedArrayParameter())
						*pError = "an array parameter of \"" + Text(fn->name) + "\" has no name";
					else
						pError->clear();
				}
				if (pEntryFound)
					*pEntryFound = entryFunction != nullptr;
				RenamePositionSemantics(entry);
				RenameSystemSemantics();
				std::sort(m_edits.begin(), m_edits.end(), [](const HlslEdit& a, const HlslEdit& b) { return a.offset < b.offset; });
				std::string out = "#pragma pack_matrix(row_major)\n#line 1\n";
				out.reserve(m_code.size() + out.size() + 64);
				size_t at = 0;
				for (const HlslEdit& e : m_edits)
				{
					if (e.offset < at)
						continue; // overlapping edit: the first one wins
					out.append(m_code, at, e.offset - at);
					out += e.text;
					at = e.offset + e.length;
				}
				out.append(m_code, at, std::string::npos);
				return out;
			}

		private:
			/** A global that takes a struct's or a function's name: the front end
			* crashes on the failed declaration instead of reporting it. */
			std::string GlobalNamedLikeAStructOrFunction() const
			{
				if (!m_uniforms)
					return std::string();
				std::unordered_set<std::string> functions;
				for (const HlslFunction& f : m_functions)
					functions.insert(Text(f.name));
				for (const HlslUniformDecl& d : *m_uniforms)
					if (m_structs.count(d.name) || functions.count(d.name))
						return d.name; // a function of a global's name crashes it the same way
				return std::string();
			}

			std::string Text(size_t t) const { return m_code.substr(m_tokens[t].offset, m_tokens[t].length); }
			bool Is(size_t t, char kind) const { return t < m_tokens.size() && m_tokens[t].kind == kind; }
			bool IsWord(size_t t, const char* word) const
			{
				return Is(t, 'i') && m_tokens[t].length == strlen(word) && m_code.compare(m_tokens[t].offset, m_tokens[t].length, word) == 0;
			}

			/** Index of the token closing the bracket at t (or the end). */
			size_t MatchClose(size_t t) const
			{
				const char open = m_tokens[t].kind;
				const char close = open == '{' ? '}' : open == '(' ? ')' : open == '[' ? ']' : '>';
				int depth = 0;
				for (size_t i = t; i < m_tokens.size(); ++i)
				{
					if (m_tokens[i].kind == open)
						++depth;
					else if (m_tokens[i].kind == close && --depth == 0)
						return i;
				}
				return m_tokens.size();
			}

			void Replace(size_t t, const std::string& text) { m_edits.push_back({m_tokens[t].offset, m_tokens[t].length, text}); }

			void WalkTopLevel()
			{
				size_t i = 0;
				const size_t n = m_tokens.size();
				// the '}' of the constant buffer being walked; its members are globals too
				size_t blockEnd = n;
				while (i < n)
				{
					if (blockEnd != n && i >= blockEnd)
					{
						// past the buffer's '}' (and a ';' after it); a member that ran over it is malformed
						if (i > blockEnd)
							m_malformed = true;
						else
							i = Is(i + 1, ';') ? i + 2 : i + 1;
						blockEnd = n;
						continue;
					}
					if (blockEnd == n && (IsWord(i, "cbuffer") || IsWord(i, "tbuffer")))
					{
						size_t j = i;
						while (j < n && m_tokens[j].kind != '{')
							++j;
						if (j >= n)
						{
							m_malformed = true;
							break;
						}
						blockEnd = MatchClose(j);
						i = j + 1;
						continue;
					}
					if (IsWord(i, "struct") && Is(i + 1, 'i') && Is(i + 2, '{'))
					{
						const size_t close = MatchClose(i + 2);
						m_structs[Text(i + 1)] = {i + 2, close};
						if (close + 1 >= n || Is(close + 1, ';'))
						{
							i = close + 1;
							continue;
						}
						// "struct S { ... } a, b;" also declares globals: the
						// declaration path below reads them.
					}
					if (IsWord(i, "cbuffer") || IsWord(i, "tbuffer") || IsWord(i, "namespace"))
					{
						// a constant buffer inside another; the front end reports it
						size_t j = i;
						while (j < n && m_tokens[j].kind != '{')
							++j;
						i = j < n ? MatchClose(j) + 1 : n;
						continue;
					}
					// One declaration or function: up to ';' or a body at depth 0.
					const size_t start = i;
					size_t j = i;
					size_t firstParen = n;
					bool isFunction = false;
					size_t assign = n;
					while (j < n && j < blockEnd && m_tokens[j].kind != ';')
					{
						const char k = m_tokens[j].kind;
						if (k == '(')
						{
							if (firstParen == n && assign == n)
								firstParen = j;
							j = MatchClose(j) + 1;
							continue;
						}
						if (k == '[')
						{
							j = MatchClose(j) + 1;
							continue;
						}
						// a bracket that closes nothing: the front end's recovery from such
						// text may crash it, and the text is wrong in any case
						if (k == ')' || k == ']')
							m_malformed = true;
						if (k == '=' && assign == n)
							assign = j;
						if (k == '{')
						{
							if (assign == n && firstParen != n)
							{
								isFunction = true;
								if (!PlainFunctionHead(start, firstParen) || !PlainFunctionTail(MatchClose(firstParen), j))
									m_malformed = true;
								if (firstParen >= 1 + start && Is(firstParen - 1, 'i'))
									m_functions.push_back({firstParen >= start + 2 ? firstParen - 2 : firstParen - 1, firstParen - 1,
										firstParen, MatchClose(firstParen)});
								j = MatchClose(j);
								break;
							}
							j = MatchClose(j) + 1;
							continue;
						}
						++j;
					}
					if (!isFunction)
						Declaration(start, std::min(j, n), assign);
					i = j + 1;
				}
			}

			/** Whether the tokens before a function's '(' are only attributes,
			* qualifiers, the return type (with template arguments) and the name:
			* anything else is text the front end mis-recovers from. */
			bool PlainFunctionHead(size_t start, size_t paren) const
			{
				if (paren < start + 2 || !Is(paren - 1, 'i'))
					return false;
				int types = 0; // names before the function's own that are no qualifier
				for (size_t t = start; t < paren;)
				{
					if (Is(t, '[') || Is(t, '<'))
					{
						const size_t close = MatchClose(t);
						if (close >= paren)
							return false;
						t = close + 1;
						continue;
					}
					if (!Is(t, 'i'))
						return false;
					if (t + 1 < paren && !IsQualifier(t))
						++types;
					++t;
				}
				// "bool S f()": the front end declares a global of the second name
				return types <= 1;
			}

			bool IsQualifier(size_t t) const { return Is(t, 'i') && IsHlslQualifier(Text(t)); }

			/** Whether the tokens between a function's ')' and its body's '{' are
			* none or one semantic (": COLOR"): the front end takes a type name
			* there for a declaration and crashes on it. */
			bool PlainFunctionTail(size_t close, size_t body) const
			{
				return close + 1 == body || (close + 3 == body && Is(close + 1, ':') && Is(close + 2, 'i'));
			}

			/** A global declaration from token start up to the ';' at end. */
			void Declaration(size_t start, size_t end, size_t assign)
			{
				if (start >= end || !Is(start, 'i'))
					return;
				if (end >= m_tokens.size())
					m_malformed = true; // the text ends inside the declaration
				const std::string first = Text(start);
				std::string lower = first;
				for (char& c : lower)
					c = (char)tolower((unsigned char)c);
				if (lower.compare(0, 7, "texture") == 0)
				{
					// The effect's texture objects: the samplers alone reach the shader.
					const size_t to = end < m_tokens.size() ? m_tokens[end].offset + 1 : m_code.size();
					m_edits.push_back({m_tokens[start].offset, to - m_tokens[start].offset, ""});
					return;
				}
				if (assign < end && IsWord(assign + 1, "sampler_state"))
				{
					const size_t to = end < m_tokens.size() ? m_tokens[end].offset : m_code.size();
					m_edits.push_back({m_tokens[assign].offset, to - m_tokens[assign].offset, ""});
					end = assign;
				}
				// Qualifiers; static and const globals are no uniforms.
				size_t t = start;
				while (t < end && Is(t, 'i'))
				{
					const std::string q = Text(t);
					if (q == "static" || q == "const" || q == "typedef" || q == "groupshared")
						return;
					if (q == "uniform" || q == "extern" || q == "shared" || q == "volatile" || q == "row_major" || q == "column_major")
						++t;
					else
						break;
				}
				if (t >= end || !Is(t, 'i'))
					return;
				if (IsWord(t, "struct"))
				{
					// A struct defined in the declaration: its declarators are
					// globals of that type, to be checked like any other.
					++t;
					std::string type = "struct";
					if (Is(t, 'i'))
						type = Text(t++);
					if (!Is(t, '{'))
						return;
					Declarators(MatchClose(t) + 1, end, type, false);
					return;
				}
				const size_t typeToken = t;
				std::string type = Text(t);
				++t;
				if (t < end && Is(t, '<'))
				{
					const size_t close = MatchClose(t);
					type = m_code.substr(m_tokens[typeToken].offset, (close < end ? m_tokens[close].offset + 1 : m_tokens[t].offset) - m_tokens[typeToken].offset);
					t = close < end ? close + 1 : end;
				}
				const bool isBool = type == "bool";
				if (isBool)
					Replace(typeToken, "int");
				Declarators(t, end, type, isBool);
			}

			/** The declarators from token t up to the ';' at end, separated by commas. */
			void Declarators(size_t t, size_t end, const std::string& type, bool isBool)
			{
				while (t < end)
				{
					if (!Is(t, 'i'))
						return;
					HlslUniformDecl decl;
					decl.name = Text(t);
					decl.hlslType = type;
					++t;
					if (Is(t, '('))
					{
						// A function prototype: its parameters, an optional
						// semantic and nothing more.
						t = MatchClose(t) + 1;
						if (Is(t, ':') && Is(t + 1, 'i'))
							t += 2;
						if (t != end)
							m_malformed = true;
						return;
					}
					bool initialiser = false;
					while (t < end && !Is(t, ','))
					{
						if (Is(t, '[') || Is(t, '(') || Is(t, '{') || Is(t, '<'))
						{
							t = MatchClose(t) + 1;
							continue;
						}
						if (!initialiser && Is(t, ':') && Is(t + 1, 'i'))
						{
							const std::string sem = Text(t + 1);
							if (sem != "register" && sem != "packoffset" && decl.semantic.empty())
								decl.semantic = sem;
							t += 2;
							continue;
						}
						if (Is(t, '='))
							initialiser = true;
						else if (!initialiser)
							m_malformed = true; // no declarator has this token here
						if (isBool && (IsWord(t, "true") || IsWord(t, "false")))
							Replace(t, IsWord(t, "true") ? "1" : "0");
						++t;
					}
					if (m_uniforms)
						m_uniforms->push_back(decl);
					++t;
				}
			}

			/** Renames semantics POSITION/POSITION0 inside tokens [from, to). */
			void RenamePositionIn(size_t from, size_t to)
			{
				for (size_t t = from; t + 1 < to && t + 1 < m_tokens.size(); ++t)
				{
					if (!Is(t, ':') || !Is(t + 1, 'i'))
						continue;
					std::string sem = Text(t + 1);
					for (char& c : sem)
						c = (char)toupper((unsigned char)c);
					if (sem == "POSITION" || sem == "POSITION0")
						Replace(t + 1, "SV_Position");
				}
			}

			void RenameStructPositions(const std::string& name, std::vector<std::string>& done)
			{
				auto it = m_structs.find(name);
				if (it == m_structs.end() || std::find(done.begin(), done.end(), name) != done.end())
					return;
				done.push_back(name);
				RenamePositionIn(it->second.first, it->second.second);
			}

			/** The vertex stage writes its position, the pixel stage may read it:
			* both are the system value, not a user varying. */
			const HlslFunction* FindFunction(const std::string& name) const
			{
				const HlslFunction* fn = nullptr;
				for (const HlslFunction& f : m_functions)
					if (Text(f.name) == name)
						fn = &f;
				return fn;
			}

			/** A function (of any name) with an array size right after a parameter's
			* type, no name between ("float4 f(T[ x)"): the front end crashes on it
			* whichever function the stage compiles. */
			const HlslFunction* FunctionWithUnnamedArrayParameter() const
			{
				for (const HlslFunction& fn : m_functions)
				{
					size_t p = fn.paramsOpen + 1;
					while (p < fn.paramsClose)
					{
						size_t q = p;
						while (q < fn.paramsClose && !Is(q, ',') && !Is(q, ':') && !Is(q, '='))
						{
							if (Is(q, '['))
							{
								// "type name[...]": a name, and a type (or a template's '>') before it
								if (q < p + 2 || !Is(q - 1, 'i') || !(Is(q - 2, 'i') || Is(q - 2, '>')))
									return &fn;
								q = MatchClose(q) + 1;
								continue;
							}
							q = (Is(q, '(') || Is(q, '<')) ? MatchClose(q) + 1 : q + 1;
						}
						while (q < fn.paramsClose && !Is(q, ','))
							q = (Is(q, '(') || Is(q, '[')) ? MatchClose(q) + 1 : q + 1;
						p = q + 1;
					}
				}
				return nullptr;
			}

			/** Whether a function of the entry's name (the front end takes the first
			* one, the translation the last) has a parameter without a name. */
			bool EntryWithUnnamedParameter(const std::string& entry) const
			{
				for (const HlslFunction& f : m_functions)
					if (Text(f.name) == entry && !EntryParametersNamed(f))
						return true;
				return false;
			}

			/** Whether every parameter of the function has a name: the tokens before
			* its semantic or default value end in an identifier (an array size may
			* follow) that a type precedes. "()" and "(void)" have no parameters. */
			bool EntryParametersNamed(const HlslFunction& fn) const
			{
				if (fn.paramsClose <= fn.paramsOpen + 1 || (fn.paramsClose == fn.paramsOpen + 2 && IsWord(fn.paramsOpen + 1, "void")))
					return true;
				size_t p = fn.paramsOpen + 1;
				while (p <= fn.paramsClose)
				{
					// The head of one parameter: up to ':', '=' or the next ','.
					size_t q = p;
					size_t last = SIZE_MAX, beforeLast = SIZE_MAX;
					while (q < fn.paramsClose && !Is(q, ',') && !Is(q, ':') && !Is(q, '='))
					{
						if (Is(q, '[') && last != SIZE_MAX)
						{
							q = MatchClose(q) + 1;
							continue;
						}
						beforeLast = last;
						last = q;
						q = (Is(q, '(') || Is(q, '<')) ? MatchClose(q) + 1 : q + 1;
					}
					if (last == SIZE_MAX || !Is(last, 'i') || beforeLast == SIZE_MAX || !(Is(beforeLast, 'i') || Is(beforeLast, '>')))
						return false;
					while (q < fn.paramsClose && !Is(q, ','))
						q = (Is(q, '(') || Is(q, '[')) ? MatchClose(q) + 1 : q + 1;
					p = q + 1;
				}
				return true;
			}

			void RenamePositionSemantics(const std::string& entry)
			{
				const HlslFunction* fn = FindFunction(entry);
				if (!fn)
					return;
				std::vector<std::string> done;
				if (m_stage == EShLangVertex)
				{
					RenameStructPositions(Text(fn->returnType), done);
					// "float4 main(...) : POSITION"
					RenamePositionIn(fn->paramsClose, std::min(fn->paramsClose + 3, m_tokens.size()));
				}
				// Parameters split at commas.
				size_t p = fn->paramsOpen + 1;
				while (p < fn->paramsClose)
				{
					size_t q = p;
					bool isOut = false;
					while (q < fn->paramsClose && !Is(q, ','))
					{
						if (IsWord(q, "out") || IsWord(q, "inout"))
							isOut = true;
						if (Is(q, '(') || Is(q, '['))
						{
							q = MatchClose(q) + 1;
							continue;
						}
						++q;
					}
					if (isOut == (m_stage == EShLangVertex))
					{
						RenamePositionIn(p, q);
						for (size_t t = p; t < q; ++t)
							if (Is(t, 'i'))
								RenameStructPositions(Text(t), done);
					}
					p = q + 1;
				}
			}

			void RenameSystemSemantics()
			{
				for (size_t t = 0; t + 1 < m_tokens.size(); ++t)
				{
					if (!Is(t, ':') || !Is(t + 1, 'i'))
						continue;
					std::string sem = Text(t + 1);
					for (char& c : sem)
						c = (char)toupper((unsigned char)c);
					if (sem == "VPOS")
						Replace(t + 1, "SV_Position");
					else if (sem == "VFACE")
						Replace(t + 1, "SV_IsFrontFace");
				}
			}

			const std::string& m_code;
			std::vector<HlslToken> m_tokens;
			EShLanguage m_stage;
			std::vector<HlslEdit> m_edits;
			std::map<std::string, std::pair<size_t, size_t>> m_structs;
			std::vector<HlslFunction> m_functions;
			std::vector<HlslUniformDecl>* m_uniforms = nullptr;
			bool m_malformed = false;
		};
	}

	namespace
	{
		/** "float1", "half1", "int1", ...: a vector of one component. */
		bool IsOneComponentVectorName(std::string_view name)
		{
			static const char* const s_scalars[] = {"bool", "int", "uint", "dword", "half", "float", "double",
				"min16float", "min10float", "min16int", "min12int", "min16uint"};
			if (name.size() < 2 || name.back() != '1')
				return false;
			name.remove_suffix(1);
			for (const char* scalar : s_scalars)
				if (name == scalar)
					return true;
			return false;
		}

		/** The scalar a one-component vector or matrix name stands for ("float1" and
		* "float1x1" are "float"), or empty. */
		std::string_view ScalarOfOneComponentName(std::string_view name)
		{
			if (name.size() > 3 && name.substr(name.size() - 3) == "1x1")
				name.remove_suffix(2);
			if (!IsOneComponentVectorName(name))
				return std::string_view();
			name.remove_suffix(1);
			return name;
		}

		/** The checks on the preprocessed text: constructs the front end accepts
		* as far as a null expression it then dereferences. */
		class HlslHazardScan
		{
		public:
			explicit HlslHazardScan(const std::string& code) : m_code(code), m_tokens(TokenizeHlsl(code)) { MatchBrackets(); }

			std::string Run() const
			{
				// "float f(float[);": the array size's parse runs past the list
				for (size_t t = 0; t < m_tokens.size(); ++t)
					if (Is(t, '[') && m_match[t] == kNone)
						return "a '[' is never closed";
				// the front end parses and translates expressions recursively
				if (m_deepestNesting > kMaxNesting)
					return "brackets nest deeper than " + std::to_string(kMaxNesting) + " levels";
				if (MostOperatorsInAStatement() > kMaxOperators)
					return "a statement has more than " + std::to_string(kMaxOperators) + " operators";
				if (FunctionDefinedInAFunction())
					return "a function is defined inside another function";
				if (ParameterArraySizeIsNoExpression())
					return "an array size of a parameter is no expression";
				if (const size_t op = UsedIncrementOfNoVariable(); op != kNone)
					return "a postfix '" + std::string(2, m_tokens[op].kind) + "' whose value is used needs a local variable or parameter";
				return std::string();
			}

		private:
			static constexpr size_t kNone = SIZE_MAX;
			/** Limits well inside what the front end's recursion survives on
			* the stack (it overflowed at 10,000 parentheses and at a sum of
			* 15,000 terms); no real shader comes near them. */
			static constexpr size_t kMaxNesting = 256;
			static constexpr size_t kMaxOperators = 4096;

			/** The most operator tokens between two of ';', '{' and '}'. */
			size_t MostOperatorsInAStatement() const
			{
				size_t most = 0, count = 0;
				for (const HlslToken& token : m_tokens)
				{
					if (token.kind == ';' || token.kind == '{' || token.kind == '}')
						count = 0;
					else if (std::strchr("+-*/%<>&|^!~=?:.", token.kind) != nullptr && token.kind != '\0')
						most = std::max(most, ++count);
				}
				return most;
			}

			std::string_view Text(size_t t) const { return std::string_view(m_code).substr(m_tokens[t].offset, m_tokens[t].length); }
			bool Is(size_t t, char kind) const { return t < m_tokens.size() && m_tokens[t].kind == kind; }
			bool IsWord(size_t t, std::string_view word) const { return Is(t, 'i') && Text(t) == word; }

			/** m_match[t]: the other bracket of the pair t is in, kNone for other
			* tokens and unmatched brackets; m_body[t]: the top-level '{' whose
			* block holds t; m_paren[t]: for a '[', the '(' directly around it;
			* and how deep '(' and '[' nest. One pass with a stack. */
			void MatchBrackets()
			{
				m_match.assign(m_tokens.size(), kNone);
				m_body.assign(m_tokens.size(), kNone);
				m_paren.assign(m_tokens.size(), kNone);
				std::vector<size_t> open;
				size_t nesting = 0; // '(' and '[' open
				for (size_t t = 0; t < m_tokens.size(); ++t)
				{
					const char k = m_tokens[t].kind;
					if (k == '[' && !open.empty() && m_tokens[open.back()].kind == '(')
						m_paren[t] = open.back();
					if (k == '(' || k == '[' || k == '{')
					{
						open.push_back(t);
						if (k != '{')
							m_deepestNesting = std::max(m_deepestNesting, ++nesting);
					}
					else if ((k == ')' || k == ']' || k == '}') && !open.empty()
						&& m_tokens[open.back()].kind == (k == ')' ? '(' : k == ']' ? '[' : '{'))
					{
						m_match[t] = open.back();
						m_match[open.back()] = t;
						open.pop_back();
						if (k != '}')
							--nesting;
					}
					if (!open.empty() && m_tokens[open.front()].kind == '{')
						m_body[t] = open.front();
				}
			}

			/** The '{' of a function's body when the block at body is one: a ')',
			* or a ')' and a semantic, before it. */
			bool IsFunctionBody(size_t body) const
			{
				if (!Is(body, '{') || body == 0)
					return false;
				size_t close = body - 1;
				if (Is(close, 'i') && close >= 2 && Is(close - 1, ':'))
					close -= 2;
				return Is(close, ')') && m_match[close] != kNone;
			}

			/** Whether the '(' at t opens the parameters of a function's
			* declaration: a type, or a template's '>', and a name before it. */
			bool OpensParameters(size_t t) const
			{
				return t >= 2 && Is(t, '(') && Is(t - 1, 'i') && EndsOperand(t - 1) && !IsWord(t - 1, "if") && !IsWord(t - 1, "while")
					&& !IsWord(t - 1, "for") && !IsWord(t - 1, "switch") && ((Is(t - 2, 'i') && EndsOperand(t - 2)) || Is(t - 2, '>'));
			}

			/** Whether the tokens from first to before end are an arithmetic
			* expression of numbers and names (or nothing): read as a sequence
			* of operands and operators with a count of open parentheses. */
			bool IsSizeExpression(size_t first, size_t end) const
			{
				if (first == end)
					return true; // "float a[]"
				bool operand = true; // an operand is expected next
				int depth = 0;
				for (size_t t = first; t < end; ++t)
				{
					const char k = m_tokens[t].kind;
					if (operand)
					{
						if (k == 'i' || k == 'n')
							operand = false;
						else if (k == '(')
							++depth;
						else if (k != '+' && k != '-' && k != '~' && k != '!')
							return false;
						continue;
					}
					if (k == ')' && depth > 0)
						--depth;
					else if ((k == '<' || k == '>') && Is(t + 1, k) && t + 1 < end)
					{
						++t; // a shift
						operand = true;
					}
					else if (k == '+' || k == '-' || k == '*' || k == '/' || k == '%' || k == '&' || k == '|' || k == '^')
						operand = true;
					else
						return false;
				}
				return !operand && depth == 0;
			}

			/** "float f(float a[;])": the front end parses a parameter's array size
			* and dereferences it whether or not it read one. */
			bool ParameterArraySizeIsNoExpression() const
			{
				for (size_t t = 0; t < m_tokens.size(); ++t)
					if (Is(t, '[') && m_match[t] != kNone && m_paren[t] != kNone && OpensParameters(m_paren[t])
						&& !IsSizeExpression(t + 1, m_match[t]))
						return true;
				return false;
			}

			/** "float f() { float g() { ... } }": the front end reads the inner
			* definition, and an entry point defined so crashes it. */
			bool FunctionDefinedInAFunction() const
			{
				for (size_t t = 2; t < m_tokens.size(); ++t)
				{
					if (!OpensParameters(t))
						continue;
					const size_t close = m_match[t];
					if (close == kNone)
						continue;
					// a body, or a semantic (whole or not) before one
					if ((Is(close + 1, '{') || Is(close + 1, ':')) && m_body[t] != kNone && IsFunctionBody(m_body[t]))
						return true;
				}
				return false;
			}

			/** Whether the token can end an operand, so that a "++" after it is postfix. */
			bool EndsOperand(size_t t) const
			{
				if (Is(t, 'i'))
					return !(IsWord(t, "return") || IsWord(t, "else") || IsWord(t, "do") || IsWord(t, "case"));
				return Is(t, 'n') || Is(t, ')') || Is(t, ']');
			}

			struct Operand
			{
				size_t start; // first token of the operand
				size_t root;  // the variable's name, kNone when it is no named variable
			};

			/** The postfix chain ending at token end: a name or a number, then
			* members, indices and calls; or a parenthesised expression. */
			Operand OperandEndingAt(size_t end) const
			{
				size_t t = end;
				bool named = true;
				for (;;)
				{
					if (Is(t, ']') && m_match[t] != kNone && m_match[t] > 0)
					{
						t = m_match[t] - 1;
						continue;
					}
					if (Is(t, ')') && m_match[t] != kNone)
					{
						const size_t open = m_match[t];
						if (open == 0 || !EndsOperand(open - 1))
							return {open, kNone};
						named = false; // a call's result
						t = open - 1;
						continue;
					}
					if (Is(t, 'i') && t >= 2 && Is(t - 1, '.'))
					{
						t -= 2;
						continue;
					}
					return {t, Is(t, 'i') && named ? t : kNone};
				}
			}

			/** The first postfix "++" or "--" (its first token) whose value is used
			* and whose operand is no variable the enclosing function declares:
			* the front end gives such an increment no expression. */
			size_t UsedIncrementOfNoVariable() const
			{
				bool afterOperand = false; // the previous token ends an operand
				bool afterPostfix = false; // ... and that operand is itself an increment
				for (size_t t = 0; t < m_tokens.size(); ++t)
				{
					const char k = m_tokens[t].kind;
					const bool pair = (k == '+' || k == '-') && Is(t + 1, k) && m_tokens[t + 1].offset == m_tokens[t].offset + 1;
					if (pair && afterOperand)
					{
						if (afterPostfix)
							return t; // "a++--": the inner increment is no variable
						const Operand operand = OperandEndingAt(t - 1);
						if (ValueUsed(operand.start, t + 2) && !IsFunctionVariable(operand.root, t))
							return t;
						afterPostfix = true;
						++t;
						continue;
					}
					afterOperand = EndsOperand(t);
					afterPostfix = false;
				}
				return kNone;
			}

			/** Whether the value of the expression from token start to before token
			* next is used: anything but a whole statement or a for loop's step. */
			bool ValueUsed(size_t start, size_t next) const
			{
				if (!StatementStart(start))
					return true;
				if (Is(next, ';'))
					return false;
				// for (...; ...; i++)
				return !(Is(next, ')') && m_match[next] != kNone && m_match[next] > 0 && IsWord(m_match[next] - 1, "for"));
			}

			/** Whether an expression statement can begin at token t. */
			bool StatementStart(size_t t) const
			{
				if (t == 0)
					return true;
				const size_t p = t - 1;
				if (Is(p, ';') || Is(p, '{') || Is(p, '}') || IsWord(p, "else") || IsWord(p, "do"))
					return true;
				if (Is(p, '(') && p >= 1 && IsWord(p - 1, "for"))
					return true;
				if (Is(p, ')') && m_match[p] != kNone && m_match[p] > 0)
				{
					const size_t head = m_match[p] - 1;
					return IsWord(head, "if") || IsWord(head, "while") || IsWord(head, "for");
				}
				return false;
			}

			/** Where a name is first declared in a function ("type name", or after
			* a template's '>'), and whether it is const or uniform there. */
			struct Declaration
			{
				size_t at;
				bool constant;
			};
			using Declarations = std::unordered_map<std::string_view, Declaration>;

			/** The declarations of the function whose body's '{' is at body: its
			* parameters and locals, read in one pass the first time they are asked for. */
			const Declarations& DeclarationsOf(size_t body) const
			{
				auto found = m_declarations.find(body);
				if (found != m_declarations.end())
					return found->second;
				Declarations& names = m_declarations[body];
				// the parameters: the ')' before the body, past a ": SEMANTIC"
				size_t close = body - 1;
				if (Is(close, 'i'))
					close -= 2;
				const size_t end = m_match[body] == kNone ? m_tokens.size() : m_match[body];
				for (size_t t = m_match[close] + 1; t < end; ++t)
				{
					if (!Is(t, 'i') || !((Is(t - 1, 'i') && EndsOperand(t - 1)) || Is(t - 1, '>')))
						continue;
					// the qualifiers before the type
					bool constant = false;
					for (size_t r = t - 1; r > 0 && Is(r - 1, 'i') && IsQualifier(r - 1); --r)
						constant = constant || IsWord(r - 1, "const") || IsWord(r - 1, "uniform");
					names.emplace(Text(t), Declaration{t, constant});
				}
				return names;
			}

			bool IsQualifier(size_t t) const { return Is(t, 'i') && IsHlslQualifier(Text(t)); }

			/** Whether the name at root is a parameter of the function whose body
			* holds token use, or a local declared there before it, without const. */
			bool IsFunctionVariable(size_t root, size_t use) const
			{
				if (root == kNone)
					return false;
				const size_t body = m_body[use];
				if (body == kNone || !IsFunctionBody(body))
					return false;
				const Declarations& names = DeclarationsOf(body);
				const auto found = names.find(Text(root));
				return found != names.end() && found->second.at < root && !found->second.constant;
			}

			const std::string& m_code;
			std::vector<HlslToken> m_tokens;
			std::vector<size_t> m_match;
			std::vector<size_t> m_body;
			std::vector<size_t> m_paren;
			size_t m_deepestNesting = 0; // of '(' and '['
			mutable std::unordered_map<size_t, Declarations> m_declarations; // by function body
		};
	}

	std::string FindHlslFrontEndHazard(const std::string& preprocessedCode)
	{
		return HlslHazardScan(preprocessedCode).Run();
	}

	bool RewriteOneComponentTypes(std::string& code)
	{
		const std::vector<HlslToken> tokens = TokenizeHlsl(code);
		const auto text = [&](size_t t) { return std::string_view(code).substr(tokens[t].offset, tokens[t].length); };
		const auto is = [&](size_t t, char kind) { return t < tokens.size() && tokens[t].kind == kind; };
		const auto isNumber = [&](size_t t, std::string_view n) { return is(t, 'n') && text(t) == n; };
		std::vector<HlslEdit> edits;
		for (size_t t = 0; t < tokens.size(); ++t)
		{
			if (!is(t, 'i'))
				continue;
			const std::string_view scalar = ScalarOfOneComponentName(text(t));
			if (!scalar.empty())
			{
				edits.push_back({tokens[t].offset, tokens[t].length, std::string(scalar)});
				continue;
			}
			// vector<T, 1> and matrix<T, 1, 1>
			const bool vector = text(t) == "vector", matrix = text(t) == "matrix";
			if (!(vector || matrix) || !is(t + 1, '<') || !is(t + 2, 'i') || !is(t + 3, ',') || !isNumber(t + 4, "1"))
				continue;
			size_t close = t + 5;
			if (matrix)
			{
				if (!is(close, ',') || !isNumber(close + 1, "1"))
					continue;
				close += 2;
			}
			if (!is(close, '>'))
				continue;
			// the element type may itself be written as one component
			const std::string_view inner = ScalarOfOneComponentName(text(t + 2));
			edits.push_back({tokens[t].offset, tokens[close].offset + 1 - tokens[t].offset, std::string(inner.empty() ? text(t + 2) : inner)});
			t = close;
		}
		if (edits.empty())
			return false;
		std::string out;
		out.reserve(code.size());
		size_t at = 0;
		for (const HlslEdit& e : edits)
		{
			out.append(code, at, e.offset - at);
			out += e.text;
			at = e.offset + e.length;
		}
		out.append(code, at, std::string::npos);
		code.swap(out);
		return true;
	}

	std::string PrepareHlslSource(const std::string& code, const std::string& entry, EShLanguage stage,
		std::vector<HlslUniformDecl>* pUniforms, bool* pEntryFound, std::string* pError)
	{
		HlslPrepass pass(code, stage);
		return pass.Run(entry, pUniforms, pEntryFound, pError);
	}

	const char* HlslUniformTypeName(int type)
	{
		static const char* const s_names[33] = {"void", "bool", "bvec2", "bvec3", "bvec4", "int", "ivec2", "ivec3", "ivec4",
			"float", "vec2", "vec3", "vec4", "mat2", "mat2x3", "mat2x4", "mat3x2", "mat3", "mat3x4", "mat4x2", "mat4x3",
			"mat4", "sampler", "sampler1D", "sampler1DShadow", "sampler2D", "Sampler2DShadow", "Sampler3D", "SamplerCube",
			"SamplerRect", "SamplerRectShadow", "Sampler2DArray", "Struct"};
		return type >= 0 && type <= 32 ? s_names[type] : "unkonw";
	}

	std::string CleanTranslatedGlsl(const std::string& text)
	{
		std::string out;
		out.reserve(text.size());
		size_t at = 0;
		bool first = true;
		while (at < text.size())
		{
			size_t end = text.find('\n', at);
			if (end == std::string::npos)
				end = text.size();
			const std::string_view line(text.data() + at, end - at);
			const bool drop = line.find("#line ") != std::string_view::npos
				|| (!first && line.find("#version ") != std::string_view::npos);
			if (!drop)
			{
				out.append(line);
				out += '\n';
			}
			first = false;
			at = end + 1;
		}
		return out;
	}
}
