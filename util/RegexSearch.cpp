// Regular expressions compiled to an automaton and run as a set of threads.
#include "util/RegexSearch.h"

#include "util/ByteReaders.h"

#include <memory>

namespace KelmEngine
{
	namespace
	{
		// Bounds on what an expression may compile to, so that a pattern from a
		// script cannot exhaust the stack (nesting) or memory (counted repeats).
		const int kMaxNesting = 64;
		// Nested repeats multiply: (a{1000}){1000} asks for a million copies, though each count is
		// within kMaxRepeat. Emit stops soon after this size.
		const size_t kMaxInstructions = 20000;
		const int kMaxRepeat = 1000;

		// ASCII only and independent of the locale; bytes from 0x80 up, such as those of UTF-8
		// sequences, are not word characters.
		bool IsWord(unsigned char c)
		{
			return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
		}

		bool IsSpace(unsigned char c)
		{
			return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
		}

		bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

		using ByteSet = std::vector<bool>;

		// Only adds members, so several escapes in one class form a union. The counter is an int
		// because an unsigned char would never reach 256.
		void AddPredicate(ByteSet& set, bool (*pred)(unsigned char), bool bNegate)
		{
			for (int c = 0; c < 256; ++c)
			{
				if (pred((unsigned char)c) != bNegate)
					set[(size_t)c] = true;
			}
		}

		struct Node
		{
			enum Kind { Empty, Char, Any, Class, Begin, End, WordBoundary, NotWordBoundary, Concat, Alternate, Repeat } kind = Empty;
			unsigned char ch = 0;
			int classIndex = 0;
			int min = 0, max = 0; // max -1: no upper bound
			std::vector<std::unique_ptr<Node>> children;
		};
	}

	/** Reads the expression into a tree, then writes the tree as instructions. */
	class CRegexCompiler
	{
	public:
		CRegexCompiler(std::string_view pattern, CRegexSearch& target) : m_p(pattern), m_target(target) {}

		// Parses the whole pattern before emitting anything, then ends the program with Accept.
		// Classes go into the target already while parsing, so the error path clears both vectors.
		// An empty program makes every later Search or Match return false.
		bool Run(std::string* pError)
		{
			std::unique_ptr<Node> root = ParseAlternation(0);
			// ParseAlternation stops at a ')' it did not open; for "a)" it returns with the
			// position at 1 of 2.
			if (root && m_pos != m_p.size())
				Fail("unmatched ')'");
			if (root && m_error.empty())
			{
				Emit(*root, 0);
				Add({CRegexSearch::Op::Accept});
			}
			if (m_target.m_program.size() > kMaxInstructions)
				Fail("expression too large");
			if (!m_error.empty())
			{
				m_target.m_program.clear();
				m_target.m_classes.clear();
				if (pError)
					*pError = m_error;
				return false;
			}
			return true;
		}

	private:
		using Op = CRegexSearch::Op;

		std::unique_ptr<Node> Fail(const char* why)
		{
			if (m_error.empty())
				m_error = why;
			return nullptr;
		}

		bool More() const { return m_pos < m_p.size(); }
		char Peek() const { return m_p[m_pos]; }

		std::unique_ptr<Node> ParseAlternation(int depth)
		{
			if (depth > kMaxNesting)
				return Fail("groups nested too deeply");
			auto alt = std::make_unique<Node>();
			alt->kind = Node::Alternate;
			for (;;)
			{
				std::unique_ptr<Node> branch = ParseConcat(depth);
				if (!branch)
					return nullptr;
				alt->children.push_back(std::move(branch));
				if (More() && Peek() == '|')
				{
					++m_pos;
					continue;
				}
				break;
			}
			if (alt->children.size() == 1)
				return std::move(alt->children[0]);
			return alt;
		}

		// An empty sequence is valid and matches empty text, as the second branch of "a|" does.
		// '|' and ')' are left unread for the caller to judge.
		std::unique_ptr<Node> ParseConcat(int depth)
		{
			auto seq = std::make_unique<Node>();
			seq->kind = Node::Concat;
			while (More() && Peek() != '|' && Peek() != ')')
			{
				std::unique_ptr<Node> atom = ParseAtom(depth);
				if (!atom)
					return nullptr;
				if (!ParseQuantifier(atom))
					return nullptr;
				seq->children.push_back(std::move(atom));
			}
			return seq;
		}

		/** Reads "{n}", "{n,}" or "{n,m}" at the position; false leaves it unread. */
		bool ReadBraces(int& min, int& max)
		{
			// A separate cursor, so m_pos moves only after the closing '}' is seen. On false,
			// ParseQuantifier reports no quantifier and the '{' is read next as an ordinary
			// character, as in "a{x}" or "a{,3}".
			size_t i = m_pos + 1;
			auto number = [&](int& out) {
				size_t start = i;
				long long v = 0;
				while (i < m_p.size() && IsDigit((unsigned char)m_p[i]))
				{
					v = v * 10 + (m_p[i] - '0');
					// Clamping at 1001 prevents overflow on long digit strings and still fails the
					// test against kMaxRepeat: "{99999}" ends as 1001.
					if (v > kMaxRepeat + 1)
						v = kMaxRepeat + 1;
					++i;
				}
				out = (int)v;
				return i > start;
			};
			if (!number(min))
				return false;
			max = min;
			if (i < m_p.size() && m_p[i] == ',')
			{
				++i;
				max = -1;
				if (i < m_p.size() && IsDigit((unsigned char)m_p[i]))
					number(max);
			}
			if (i >= m_p.size() || m_p[i] != '}')
				return false;
			m_pos = i + 1;
			return true;
		}

		bool ParseQuantifier(std::unique_ptr<Node>& atom)
		{
			if (!More())
				return true;
			int min = 0, max = 0;
			const char c = Peek();
			if (c == '*')
				min = 0, max = -1, ++m_pos;
			else if (c == '+')
				min = 1, max = -1, ++m_pos;
			else if (c == '?')
				min = 0, max = 1, ++m_pos;
			else if (c == '{' && ReadBraces(min, max))
			{
				if (min > kMaxRepeat || max > kMaxRepeat)
					return Fail("repeat count too large"), false;
				if (max >= 0 && max < min)
					return Fail("repeat counts out of order"), false;
			}
			else
				return true;
			if (More() && Peek() == '?')
				++m_pos; // lazy: the same set of matches for a search
			// Only a bare assertion is refused. "(^)*" arrives as a Concat and is allowed; its
			// loop reads no byte, and the seen table in CRegexSearch::Run ends it.
			if (atom->kind == Node::Begin || atom->kind == Node::End || atom->kind == Node::WordBoundary ||
				atom->kind == Node::NotWordBoundary)
				return Fail("nothing to repeat"), false;
			auto rep = std::make_unique<Node>();
			rep->kind = Node::Repeat;
			rep->min = min;
			rep->max = max;
			rep->children.push_back(std::move(atom));
			atom = std::move(rep);
			if (More() && (Peek() == '*' || Peek() == '+' || Peek() == '?'))
				return Fail("nothing to repeat"), false;
			return true;
		}

		std::unique_ptr<Node> MakeChar(unsigned char c)
		{
			auto n = std::make_unique<Node>();
			n->kind = Node::Char;
			n->ch = c;
			return n;
		}

		std::unique_ptr<Node> MakeClass(ByteSet set)
		{
			auto n = std::make_unique<Node>();
			n->kind = Node::Class;
			n->classIndex = (int)m_target.m_classes.size();
			m_target.m_classes.push_back(std::move(set));
			return n;
		}

		/** An escape that stands for one byte, after the backslash; -1 when it is not one. */
		int ReadCharEscape(bool bInClass)
		{
			const char e = Peek();
			++m_pos;
			switch (e)
			{
			case 'n': return '\n';
			case 'r': return '\r';
			case 't': return '\t';
			case 'f': return '\f';
			case 'v': return '\v';
			case '0': return 0;
			case 'b': return bInClass ? '\b' : -1;
			case 'x':
			case 'u':
			{
				const int digits = e == 'x' ? 2 : 4;
				int v = 0;
				for (int k = 0; k < digits; ++k)
				{
					if (!More() || HexDigitValue(Peek()) < 0)
						return -1;
					v = v * 16 + HexDigitValue(Peek());
					++m_pos;
				}
				return v > 255 ? -1 : v;
			}
			default:
				if (IsDigit((unsigned char)e) || IsWord((unsigned char)e))
					return -1; // back-references and unknown letters
				return (unsigned char)e;
			}
		}

		/** Adds \d \w \s or a negation to the set; false when the letter is none of them. */
		static bool AddClassEscape(char e, ByteSet& set)
		{
			switch (e)
			{
			case 'd': AddPredicate(set, IsDigit, false); return true;
			case 'D': AddPredicate(set, IsDigit, true); return true;
			case 'w': AddPredicate(set, IsWord, false); return true;
			case 'W': AddPredicate(set, IsWord, true); return true;
			case 's': AddPredicate(set, IsSpace, false); return true;
			case 'S': AddPredicate(set, IsSpace, true); return true;
			default: return false;
			}
		}

		std::unique_ptr<Node> ParseClass()
		{
			ByteSet set(256, false);
			bool bNegate = false;
			if (More() && Peek() == '^')
			{
				bNegate = true;
				++m_pos;
			}
			int pending = -1; // the last single byte, which a '-' may turn into a range
			while (More() && Peek() != ']')
			{
				int c;
				if (Peek() == '\\')
				{
					++m_pos;
					if (!More())
						return Fail("trailing backslash");
					if (AddClassEscape(Peek(), set))
					{
						++m_pos;
						pending = -1;
						continue;
					}
					c = ReadCharEscape(true);
					if (c < 0)
						return Fail("invalid escape in class");
				}
				else
				{
					c = (unsigned char)Peek();
					++m_pos;
				}
				if (c == '-' && pending >= 0 && More() && Peek() != ']')
				{
					int hi;
					if (Peek() == '\\')
					{
						++m_pos;
						if (!More())
							return Fail("trailing backslash");
						hi = ReadCharEscape(true);
						if (hi < 0)
							return Fail("invalid range in class");
					}
					else
					{
						hi = (unsigned char)Peek();
						++m_pos;
					}
					if (hi < pending)
						return Fail("invalid range in class");
					for (int k = pending; k <= hi; ++k)
						set[(size_t)k] = true;
					// No pending byte remains after a range, so in "[a-c-e]" the second '-' is an
					// ordinary member.
					pending = -1;
					continue;
				}
				set[(size_t)c] = true;
				pending = c;
			}
			if (!More())
				return Fail("unmatched '['");
			++m_pos; // ']'
			// Flipped after all members are in, so the negation covers the whole union. "[]"
			// matches no byte and "[^]" matches any byte.
			if (bNegate)
				set.flip();
			return MakeClass(std::move(set));
		}

		// The caller has checked that a character is left and that it is neither '|' nor ')'. A
		// group leaves no node of its own: its inner tree is returned, and no capture is recorded.
		std::unique_ptr<Node> ParseAtom(int depth)
		{
			const char c = Peek();
			++m_pos;
			switch (c)
			{
			case '(':
			{
				if (More() && Peek() == '?')
				{
					if (m_pos + 1 < m_p.size() && m_p[m_pos + 1] == ':')
						m_pos += 2;
					else
						return Fail("look-ahead is not supported");
				}
				std::unique_ptr<Node> inner = ParseAlternation(depth + 1);
				if (!inner)
					return nullptr;
				if (!More() || Peek() != ')')
					return Fail("unmatched '('");
				++m_pos;
				return inner;
			}
			case '[':
				return ParseClass();
			case '.':
			{
				auto n = std::make_unique<Node>();
				n->kind = Node::Any;
				return n;
			}
			case '^':
			case '$':
			{
				auto n = std::make_unique<Node>();
				n->kind = c == '^' ? Node::Begin : Node::End;
				return n;
			}
			case '*':
			case '+':
			case '?':
				return Fail("nothing to repeat");
			case '\\':
			{
				if (!More())
					return Fail("trailing backslash");
				const char e = Peek();
				// Tested before ReadCharEscape, where 'b' is a byte only inside a class.
				if (e == 'b' || e == 'B')
				{
					++m_pos;
					auto n = std::make_unique<Node>();
					n->kind = e == 'b' ? Node::WordBoundary : Node::NotWordBoundary;
					return n;
				}
				ByteSet set(256, false);
				if (AddClassEscape(e, set))
				{
					++m_pos;
					return MakeClass(std::move(set));
				}
				const int v = ReadCharEscape(false);
				if (v < 0)
					return Fail("unsupported escape");
				return MakeChar((unsigned char)v);
			}
			default:
				return MakeChar((unsigned char)c);
			}
		}

		// Gives an index and not a reference, since later pushes may move the vector; splits and
		// jumps are patched through it.
		int Add(CRegexSearch::Instruction ins)
		{
			m_target.m_program.push_back(ins);
			return (int)m_target.m_program.size() - 1;
		}

		int Here() const { return (int)m_target.m_program.size(); }

		void Emit(const Node& n, int depth)
		{
			// A group adds at most three tree levels (Alternate, Concat, Repeat), so the 64 groups
			// the parser permits stay below this depth bound of 264.
			if (m_target.m_program.size() > kMaxInstructions || depth > 4 * kMaxNesting + 8)
			{
				Fail("expression too large");
				return;
			}
			switch (n.kind)
			{
			case Node::Empty: break;
			case Node::Char: Add({Op::Char, n.ch}); break;
			case Node::Any: Add({Op::Any}); break;
			case Node::Class: Add({Op::Class, 0, n.classIndex}); break;
			case Node::Begin: Add({Op::Begin}); break;
			case Node::End: Add({Op::End}); break;
			case Node::WordBoundary: Add({Op::WordBoundary}); break;
			case Node::NotWordBoundary: Add({Op::NotWordBoundary}); break;
			case Node::Concat:
				for (const auto& child : n.children)
					Emit(*child, depth + 1);
				break;
			case Node::Alternate:
			{
				// "a|b" becomes 0 Split to 1 or 3, 1 Char a, 2 Jump to 4, 3 Char b, 4 Accept. The
				// common end is known only after the last branch, so the jumps are collected and
				// patched then.
				std::vector<int> jumps;
				for (size_t i = 0; i < n.children.size(); ++i)
				{
					if (i + 1 < n.children.size())
					{
						const int split = Add({Op::Split});
						m_target.m_program[(size_t)split].x = Here();
						Emit(*n.children[i], depth + 1);
						jumps.push_back(Add({Op::Jump}));
						m_target.m_program[(size_t)split].y = Here();
					}
					else
						Emit(*n.children[i], depth + 1);
				}
				for (int j : jumps)
					m_target.m_program[(size_t)j].x = Here();
				break;
			}
			case Node::Repeat:
			{
				const Node& body = *n.children[0];
				// Required runs are written out as copies, since the program has no counters.
				// "a{2,}" becomes 0 Char a, 1 Char a, 2 Split to 3 or 5, 3 Char a, 4 Jump to 2, 5
				// Accept.
				for (int i = 0; i < n.min && m_error.empty(); ++i)
					Emit(body, depth + 1);
				if (n.max < 0)
				{
					const int split = Add({Op::Split});
					m_target.m_program[(size_t)split].x = Here();
					Emit(body, depth + 1);
					Add({Op::Jump, 0, split});
					m_target.m_program[(size_t)split].y = Here();
				}
				else
				{
					// Each optional copy has its own exit to the common end. "a{1,3}" becomes 0
					// Char a, 1 Split to 2 or 5, 2 Char a, 3 Split to 4 or 5, 4 Char a, 5 Accept.
					std::vector<int> splits;
					for (int i = n.min; i < n.max && m_error.empty(); ++i)
					{
						const int split = Add({Op::Split});
						m_target.m_program[(size_t)split].x = Here();
						splits.push_back(split);
						Emit(body, depth + 1);
					}
					for (int s : splits)
						m_target.m_program[(size_t)s].y = Here();
				}
				break;
			}
			}
		}

		std::string_view m_p;
		size_t m_pos = 0;
		CRegexSearch& m_target;
		std::string m_error;
	};

	// Drops the previous program first, so one object can be compiled again. An empty pattern
	// compiles to Accept alone: Search then succeeds on any text, Match only on empty text.
	bool CRegexSearch::Compile(std::string_view pattern, std::string* pError)
	{
		m_program.clear();
		m_classes.clear();
		return CRegexCompiler(pattern, *this).Run(pError);
	}

	bool CRegexSearch::Search(std::string_view text) const { return Run(text, false); }

	bool CRegexSearch::Match(std::string_view text) const { return Run(text, true); }

	// Advances all threads together, one byte at a time, without backtracking. Each instruction is
	// admitted once per position, so the work is bounded by the text length times the program
	// size.
	bool CRegexSearch::Run(std::string_view text, bool bAnchored) const
	{
		if (m_program.empty())
			return false;
		const size_t count = m_program.size();
		// Each list holds the threads at one text position, at most one per instruction.
		std::vector<int> current, next, stack;
		// Holds the last position at which each instruction was reached, so nothing needs clearing
		// between positions; the initial value equals no real position.
		std::vector<size_t> seen(count, (size_t)-1);
		current.reserve(count);
		next.reserve(count);

		// Follows jumps, splits and assertions from pc at position pos and adds the
		// instructions that read a byte (or accept) to list; explicit stack, no recursion.
		auto addThread = [&](std::vector<int>& list, int pc, size_t pos) -> bool {
			stack.push_back(pc);
			bool bAccepted = false;
			while (!stack.empty())
			{
				const int at = stack.back();
				stack.pop_back();
				if (seen[(size_t)at] == pos)
					continue;
				seen[(size_t)at] = pos;
				const Instruction& ins = m_program[(size_t)at];
				// Outside the text counts as non-word, so in "foo" \b holds at 0 and 3, and in
				// empty text nowhere.
				const bool bPrevWord = pos > 0 && IsWord((unsigned char)text[pos - 1]);
				const bool bNextWord = pos < text.size() && IsWord((unsigned char)text[pos]);
				switch (ins.op)
				{
				case Op::Jump: stack.push_back(ins.x); break;
				case Op::Split:
					stack.push_back(ins.y);
					stack.push_back(ins.x);
					break;
				case Op::Begin:
					if (pos == 0)
						stack.push_back(at + 1);
					break;
				case Op::End:
					if (pos == text.size())
						stack.push_back(at + 1);
					break;
				case Op::WordBoundary:
					if (bPrevWord != bNextWord)
						stack.push_back(at + 1);
					break;
				case Op::NotWordBoundary:
					if (bPrevWord == bNextWord)
						stack.push_back(at + 1);
					break;
				case Op::Accept:
					// In an anchored run an accept before the end finishes just this thread;
					// longer alternatives go on.
					if (!bAnchored || pos == text.size())
						bAccepted = true;
					break;
				default: list.push_back(at); break;
				}
			}
			return bAccepted;
		};

		for (size_t pos = 0;; ++pos)
		{
			// An unanchored search starts a fresh thread at every position, so a match can begin
			// anywhere without rescanning. current was filled for this same pos, so seen drops
			// duplicates. For "ab" in "xab", 'x' ends the first thread and the one started at 1
			// reads both letters.
			if ((pos == 0 || !bAnchored) && addThread(current, 0, pos))
				return true;
			// An accept returns as soon as it is reached, so none is pending at the text end. With
			// no live thread an anchored run cannot restart, while a search moves on to the next
			// byte.
			if (pos == text.size() || current.empty())
			{
				if (bAnchored || pos == text.size())
					return false;
				continue;
			}
			const unsigned char c = (unsigned char)text[pos];
			next.clear();
			for (int pc : current)
			{
				const Instruction& ins = m_program[(size_t)pc];
				bool bMatches = false;
				switch (ins.op)
				{
				case Op::Char: bMatches = ins.ch == c; break;
				case Op::Any: bMatches = c != '\n' && c != '\r'; break;
				case Op::Class: bMatches = m_classes[(size_t)ins.x][c]; break;
				default: break;
				}
				if (bMatches && addThread(next, pc + 1, pos + 1))
					return true;
			}
			current.swap(next);
		}
	}
}
