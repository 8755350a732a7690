// Small Python programs run by python3 and, translated, by luajit with the
// compatibility prelude: the printed lines must match.
#include "python2lua/PythonToLua.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores. The program must print something, because the test rejects empty output.
struct Snippet
{
    const char* name;
    const char* python;
};

// GoogleTest finds this overload through the namespace of Snippet; without it a failing case would
// be shown as the raw bytes of the struct.
void PrintTo(const Snippet& snippet, std::ostream* out) { *out << snippet.name; }

// No results are listed, since python3 supplies them at run time. Many rows sit where the
// languages differ: -7 // 2 is -4 and -7 % 3 is 2, as Python rounds down; f(1, False) must return
// False and not the default 2; a None inside a list still counts towards len. In
// AugmentedAssignments x goes 10, 12, 36, 7, 49, 0, 0, 1, 2, 2, 1; ungrouped, x *= 2 + 1 would
// give 25 instead of 36.
const Snippet kSnippets[] = {
    {"Arithmetic", "a = 7\nb = 3\nprint(a + b, a - b, a * b, a / 2)\nprint(a - -b, -a + b)\n"},
    {"FloorDivisionAndModuloOnNegatives", "print(7 // 2, -7 // 2, 7 // -2)\nprint(7 % 3, -7 % 3, 7 % -3)\n"},
    {"Power", "print(2 ** 10, 3 ** 2 % 5, -2 ** 2)\n"},
    {"BitOperators", "print(5 & 3, 5 | 3, 5 ^ 3, ~5, 1 << 4, 256 >> 2)\nprint(-~5, ~-5, +-5)\n"},
    {"PrefixedLiterals", "print(0x1F, 0o17, 0b101, 0xFF_FF)\n"},
    {"IfElifElse",
     "def sign(n):\n    if n < 0:\n        return -1\n    elif n == 0:\n        return 0\n    else:\n        return 1\n"
     "print(sign(-5), sign(0), sign(9))\n"},
    {"NameAssignedInBranches", "for n in range(3):\n    if n % 2 == 0:\n        kind = 'even'\n    else:\n        kind = 'odd'\n"
                               "    print(n, kind)\nprint(kind)\n"},
    {"WhileBreakElse",
     "i = 0\nwhile i < 10:\n    i += 1\n    if i == 4:\n        break\nelse:\n    print('no break')\nprint(i)\n"
     "j = 0\nwhile j < 3:\n    j += 1\nelse:\n    print('finished', j)\n"
     "while False:\n    pass\nelse:\n    print('else of a loop that never ran')\n"},
    {"ForContinueBreakElse",
     "for i in range(6):\n    if i % 2 == 1:\n        continue\n    print(i)\nelse:\n    print('done')\n"
     "for i in range(6):\n    if i == 2:\n        break\n    print(i)\nelse:\n    print('not printed')\n"
     "for i in range(3):\n    for j in range(3):\n        if j == 1:\n            continue\n        print(i, j)\n"},
    {"DefaultsWithFalse", "def f(a, b=2):\n    return b\nprint(f(1), f(1, False), f(1, 0), f(1, 5))\n"},
    {"StarArguments", "def count(first, *rest):\n    return first + len(rest)\nprint(count(10), count(10, 'a', 'b'))\n"
                      "def add(a, b):\n    return a + b\nargs = [3, 4]\nprint(add(*args))\n"},
    {"Lambdas", "double = lambda x: x * 2\nadd = lambda a, b=10: a + b\nprint(double(21), add(1), add(1, 2))\n"},
    {"Recursion", "def fact(n):\n    if n <= 1:\n        return 1\n    return n * fact(n - 1)\nprint(fact(10))\n"
                  "def fib(n):\n    return n if n < 2 else fib(n - 1) + fib(n - 2)\nprint(fib(15))\n"},
    {"ClassWithMethod",
     "class Counter:\n    start = 5\n    def __init__(self, step):\n        self.n = Counter.start\n        self.step = step\n"
     "    def inc(self):\n        self.n += self.step\n        return self.n\n"
     "c = Counter(3)\nc.inc()\nprint(c.inc(), Counter.start)\n"},
    {"Generator", "def gen(n):\n    i = 0\n    while i < n:\n        yield i * i\n        i += 1\nfor v in gen(4):\n    print(v)\n"
                  "print(sum(x for x in gen(5)))\n"},
    {"Comprehensions",
     "squares = [x * x for x in range(6) if x % 2 == 0]\nprint(len(squares), squares[0], squares[1], squares[2])\n"
     "pairs = {k: k * 10 for k in range(3)}\nprint(pairs[2])\n"
     "seen = {x % 3 for x in range(10)}\nprint(len(seen), 2 in seen, 5 in seen)\n"
     "print(sum([a * b for a in range(3) for b in range(3)]))\n"},
    {"Containers", "xs = [1, None, 3]\nprint(xs[0], xs[1], xs[2], len(xs))\nd = {'a': 1}\nd['b'] = 2\nprint(d['a'] + d['b'], 'a' in d)\n"
                   "print(2 in [1, 2], 5 not in [1, 2], 'ell' in 'hello')\n"},
    {"Global", "counter = 0\ndef bump():\n    global counter\n    counter += 1\n    counter = counter * 2\nbump()\nbump()\nprint(counter)\n"
               "def shadow():\n    total = 1\n    return total\nprint(shadow())\n"},
    {"ConditionalAndLogic", "a = 3\nprint('big' if a > 2 else 'small', a > 1 and a < 5, not a == 3, a is not None)\n"},
    {"AugmentedAssignments", "x = 10\nx -= -2\nx *= 2 + 1\nx //= 5\nx **= 2\nx %= 7\nx <<= 2\nx |= 1\nx ^= 3\nx &= 14\nx >>= 1\nprint(x)\n"},
    {"Docstrings", "def f():\n    \"\"\"Returns one; ]] inside.\"\"\"\n    return 1\nprint(f())\n"},
};

/// Runs a command line and returns what it printed; fails the test when the
/// program does not end well.
std::string RunProgram(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
    {
        // Recorded without stopping; the caller gets an empty string.
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buffer[4096];
    size_t n;
    // Reads to the end of the output before pclose, so the child is never cut off in the middle of
    // writing.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    // pclose gives a wait status, not an exit code. A program stopped by "timeout" fails here too,
    // because timeout then exits with 124. The output is still returned, so the caller can go on
    // to compare it.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << output;
    return output;
}

void WriteFile(const fs::path& path, const std::string& text)
{
    // Binary mode keeps line breaks as given. The stream closes when the function returns, so the
    // text is on disk before a program is started on it.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Gives each case its own directory, so cases running in parallel do not overwrite each other's
// snippet files.
class PythonSnippet : public testing::TestWithParam<Snippet>
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "py2lua_XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the writable buffer of the
        // string, and pattern holds the real path afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        // With an error code remove_all reports trouble instead of throwing, so a failed cleanup
        // does not fail the test.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    fs::path m_dir;
};

TEST_P(PythonSnippet, PrintsTheSameInLuaJit)
{
    const std::string python = GetParam().python;
    const fs::path pySource = m_dir / "snippet.py";
    const fs::path luaSource = m_dir / "snippet.lua";
    WriteFile(pySource, python);
    // The translator gets the same string that was written for python3, so both runs start from
    // identical source.
    const std::string lua = KelmEngine::KelmPythonToLua(python);
    WriteFile(luaSource, lua);

    // The time limit turns an endless loop into a failure. Standard error is merged in, so a
    // traceback shows up in the failure message.
    const std::string expected = RunProgram("timeout 30 /usr/bin/python3 " + pySource.string() + " 2>&1");
    // Without this, two programs that both print nothing would count as a match.
    ASSERT_FALSE(expected.empty());
    // The -e chunk runs before the script in the same Lua state, so the prelude's globals exist
    // when the translated code starts.
    const std::string actual =
        RunProgram(std::string("timeout 30 luajit -e 'dofile(\"") + KELM_PY2LUA_PRELUDE + "\")' " + luaSource.string() + " 2>&1");
    EXPECT_EQ(actual, expected) << "Lua text:\n" << lua;
}

INSTANTIATE_TEST_SUITE_P(Programs, PythonSnippet, testing::ValuesIn(kSnippets),
                         [](const testing::TestParamInfo<Snippet>& info) { return info.param.name; });
} // namespace
