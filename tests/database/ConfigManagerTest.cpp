// The configuration store: its values and status codes, the script it saves
// (golden bytes, read back by the stand-alone luajit), loading that script in
// the engine's runtime with and without overwriting, the lock, and the script
// namespace Config.
#include "DatabaseTestSupport.h"

#include "database/config/ICConfigManager.h"

#include <csignal>
#include <cstdio>
#include <filesystem>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace DatabaseTest;
using KelmInfoCenter::CICConfigManager;

namespace
{
// These hex values do not fit a signed int; the casts turn them into the negative numbers that the
// store's int results are compared with.
const int E_INVALIDARG = (int)0x80000003;
const int E_FAIL = (int)0x80000008;
const int E_LOCKED = (int)0x80070005;

class ConfigStore : public ScriptFixture
{
protected:
	void SetUp() override
	{
		ScriptFixture::SetUp();
		// The store is one shared instance, so it is emptied before and after each test to keep
		// values from leaking between tests.
		store().Clear();
	}
	void TearDown() override
	{
		store().Clear();
		ScriptFixture::TearDown();
	}
	CICConfigManager& store() { return *CICConfigManager::GetInstance(); }
	// Folds a failed read into the text, as in "rc=-2147483645" for E_INVALIDARG, so a mismatch
	// shows the status code rather than an empty string.
	std::string Text(const char* name, int index = 0)
	{
		std::string text;
		const int rc = store().GetTextValue(name, text, index);
		return rc == 0 ? text : "rc=" + std::to_string(rc);
	}
};
} // namespace

TEST_F(ConfigStore, ValueOperationsAnswerTheirStatusCodes)
{
	ASSERT_EQ(0, store().SetIntValue("i", 7));
	ASSERT_EQ(0, store().SetDoubleValue("d", 2.75));
	ASSERT_EQ(0, store().SetTextValue("t", "hello"));
	// Starts at 99 so that the later check for 0 proves GetSize wrote the count even for an
	// unknown name.
	unsigned count = 99;
	int i = 0;
	double d = 0;
	std::string s;

	struct Case
	{
		const char* what;
		int got;
		int expected;
	};
	// The calls run here, top to bottom, while the array is built; the loop below only compares
	// results. The rows share one store, so their order matters when adding a case.
	const Case cases[] = {
		{ "size of an unknown name", store().GetSize("nope", &count), 0 },
		{ "text of an unknown name", store().GetTextValue("nope", s), E_INVALIDARG },
		{ "null name", store().GetIntValue(nullptr, &i), E_INVALIDARG },
		{ "negative index", store().GetIntValue("i", &i, -1), E_INVALIDARG },
		{ "index past the end", store().GetIntValue("i", &i, 1), E_INVALIDARG },
		{ "text read as a number", store().GetIntValue("t", &i), E_FAIL },
		{ "text set on an integer", store().SetTextValue("i", "x"), E_FAIL },
		{ "text set on a double", store().SetTextValue("d", "x"), E_FAIL },
		{ "set past the end", store().SetIntValue("i", 1, 3), E_INVALIDARG },
		{ "null text", store().AppendTextValue("t", nullptr), E_INVALIDARG },
		{ "set of an unknown name at index 5", store().SetTextValue("new", "v", 5), 0 },
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.expected, c.got) << c.what;
	EXPECT_EQ(0u, count);
	// Index 5 was ignored because the name was new: the value sits at index 0. For an existing
	// name, an index past the end is refused instead.
	EXPECT_EQ("v", Text("new"));

	// Conversions keep the stored kind.
	ASSERT_EQ(0, store().SetIntValue("t", 7));
	EXPECT_EQ("7", Text("t"));
	ASSERT_EQ(0, store().SetDoubleValue("i", -3.9));
	ASSERT_EQ(0, store().GetIntValue("i", &i));
	// The entry stays an integer, so -3.9 is cut toward zero to -3, not rounded to -4.
	EXPECT_EQ(-3, i);
	ASSERT_EQ(0, store().GetIntValue("d", &i));
	EXPECT_EQ(2, i);
	ASSERT_EQ(0, store().GetDoubleValue("i", &d));
	EXPECT_EQ(-3.0, d);
	// Reading d as an integer gave 2 but left the stored 2.75 alone; as text it has six decimals.
	EXPECT_EQ("2.750000", Text("d"));
}

TEST_F(ConfigStore, SavesGoldenBytesThatLuajitReadsBack)
{
	store().SetIntValue("a", -12);
	store().SetDoubleValue("b", 0.1);
	store().SetDoubleValue("c", 1e-7);
	store().SetDoubleValue("d", 16777217.0);
	store().SetIntValue("m", 1);
	store().AppendIntValue("m", 2);
	store().AppendTextValue("m", "x");
	store().SetTextValue("t", "q\"b\\s\r\nend");
	const std::string path = dir + "config.lua";
	ASSERT_EQ(0, store().SaveToFile(path.c_str(), true));

	// The first value of a name is written as a Set call and later ones as Append, each with the
	// function for its own kind, so m mixes integers and text. 1e-7 needs the exponent form, since
	// six decimals would print it as 0.000000. 16777217 is 2^24 + 1, which a float could not hold.
	const std::string golden = "Config.SetIntValue(\"a\",-12);\n"
							   "Config.SetDoubleValue(\"b\",0.100000);\n"
							   "Config.SetDoubleValue(\"c\",1e-07);\n"
							   "Config.SetDoubleValue(\"d\",16777217);\n"
							   "Config.SetIntValue(\"m\",1);\n"
							   "Config.AppendIntValue(\"m\",2);\n"
							   "Config.AppendTextValue(\"m\",\"x\");\n"
							   "Config.SetTextValue(\"t\",\"q\\\"b\\\\s\\r\\nend\");\n";
	EXPECT_EQ(golden, ReadFile(path));

	// A stub Config in the stand-alone interpreter prints each call's values exactly.
	const std::string stub = dir + "stub.lua";
	// The __index function answers any function name, so the stub needs no list of Config calls.
	// %.17g shows the exact double, and control characters, backslashes and quotes print as
	// <byte>, keeping each call on one line. gsub returns two values, but the "or" expression
	// keeps only the first.
	WriteFile(stub, "Config = setmetatable({}, {__index = function(_, f) return function(name, v)\n"
					"  local text = type(v) == 'number' and string.format('%.17g', v)\n"
					"    or v:gsub('[%c\\\\\"]', function(c) return '<' .. c:byte() .. '>' end)\n"
					"  io.write(f, '|', name, '|', text, '\\n') end end})\n"
					"dofile(arg[1])\n");
	EXPECT_EQ("SetIntValue|a|-12\n"
			  "SetDoubleValue|b|0.10000000000000001\n"
			  "SetDoubleValue|c|9.9999999999999995e-08\n"
			  "SetDoubleValue|d|16777217\n"
			  "SetIntValue|m|1\n"
			  "AppendIntValue|m|2\n"
			  "AppendTextValue|m|x\n"
			  "SetTextValue|t|q<34>b<92>s<13><10>end\n",
		Shell("luajit " + stub + " " + path + " 2>&1"));

	// Overwrite off leaves an existing file alone.
	WriteFile(path, "keep");
	EXPECT_EQ(E_FAIL, store().SaveToFile(path.c_str(), false));
	EXPECT_EQ("keep", ReadFile(path));
}

// A save that cannot be written whole (here: past a file size limit) keeps the old
// script, answers the failure and says why in one error line.
TEST_F(ConfigStore, ASaveThatCannotBeWrittenKeepsTheOldScript)
{
	const std::string path = dir + "full.lua";
	WriteFile(path, "Config.SetIntValue(\"old\",1);\n");
	// 200 values of 100 characters make well over 20000 bytes, far past the 4096-byte limit set
	// below.
	for (int i = 0; i < 200; ++i)
		store().SetTextValue(("name" + std::to_string(i)).c_str(), std::string(100, 'v').c_str());
	int out[2];
	ASSERT_EQ(0, ::pipe(out));
	// The size limit and the ignored signal affect a whole process, so they are applied in a
	// child, which has its own copy of the store. The parent stays unrestricted and can save again
	// at the end.
	const pid_t child = ::fork();
	if (child == 0)
	{
		::dup2(out[1], 1);
		::signal(SIGXFSZ, SIG_IGN);
		// With SIGXFSZ ignored, a write past this limit fails with "File too large" instead of
		// killing the child.
		const rlimit limit{4096, 4096};
		::setrlimit(RLIMIT_FSIZE, &limit);
		const int rc = store().SaveToFile(path.c_str(), true);
		// _exit does not flush stdio, so an error line still in the buffer would be lost without
		// this.
		std::fflush(stdout);
		::_exit(rc == E_FAIL ? 0 : 1);
	}
	::close(out[1]);
	std::string log;
	char buffer[1024];
	// Reading ends only when every write end of the pipe is closed, which is why the parent closed
	// its own first. Draining before waitpid also keeps a child with much output from blocking on
	// a full pipe.
	for (ssize_t n; (n = ::read(out[0], buffer, sizeof(buffer))) > 0;)
		log.append(buffer, static_cast<size_t>(n));
	::close(out[0]);
	int status = -1;
	ASSERT_EQ(child, ::waitpid(child, &status, 0));
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save did not answer the failure\n" << log;
	EXPECT_EQ("Config.SetIntValue(\"old\",1);\n", ReadFile(path));
	EXPECT_EQ(log, "error: could not write " + path + ": File too large\n");
	// No temporary file may be left behind. The search covers the full path, so the test
	// directory's own name must not contain ".tmp" either.
	for (const auto& entry : std::filesystem::directory_iterator(dir))
		EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
	ASSERT_EQ(0, store().SaveToFile(path.c_str(), true));
	// A size above the child's limit shows that this save, unlike the failed one, was not cut
	// short.
	EXPECT_GT(ReadFile(path).size(), 4096u);
}

TEST_F(ConfigStore, LoadingReplacesIndexZeroAndAppendsTheRest)
{
	const std::string path = dir + "reload.lua";
	WriteFile(path, "Config.SetTextValue(\"k\",\"x0\");\nConfig.AppendTextValue(\"k\",\"x1\");\n");
	struct Case
	{
		bool overwrite;
		const char* expected[3];
	};
	// The store holds a, b before each load. With overwriting, the script's Set replaces index 0,
	// giving x0, b, x1. Without it the Set is ignored, but the Append still adds x1, giving a, b,
	// x1.
	const Case cases[] = { { true, { "x0", "b", "x1" } }, { false, { "a", "b", "x1" } } };
	for (const Case& c : cases)
	{
		store().Clear();
		store().SetTextValue("k", "a");
		store().AppendTextValue("k", "b");
		EXPECT_EQ(0, store().LoadFromFile(path.c_str(), c.overwrite));
		unsigned count = 0;
		store().GetSize("k", &count);
		// Fatal on purpose: with another count, the index checks below would only add noise.
		ASSERT_EQ(3u, count) << "overwrite " << c.overwrite;
		for (int i = 0; i < 3; ++i)
			EXPECT_EQ(c.expected[i], Text("k", i)) << "overwrite " << c.overwrite << " index " << i;
	}
	// Overwriting is allowed again afterwards.
	EXPECT_EQ(0, store().SetTextValue("k", "z"));
}

TEST_F(ConfigStore, LockedStoreRefusesEverythingAndRunsNothing)
{
	const std::string path = dir + "locked.lua";
	WriteFile(path, "Config.SetIntValue(\"ran\",1);\n");
	store().Lock();
	unsigned count = 0;
	int i = 0;
	EXPECT_EQ(E_LOCKED, store().LoadFromFile(path.c_str(), true));
	EXPECT_EQ(E_LOCKED, store().GetSize("ran", &count));
	EXPECT_EQ(E_LOCKED, store().SetIntValue("x", 1));
	EXPECT_EQ(E_LOCKED, store().GetIntValue("x", &i));
	EXPECT_EQ(E_LOCKED, store().SaveToFile((dir + "out.lua").c_str(), true));
	store().UnLock();
	EXPECT_EQ(0, store().GetSize("ran", &count));
	// The count can be read only after UnLock; 0 shows that the refused load did not run the
	// script, which would have set "ran".
	EXPECT_EQ(0u, count);
	EXPECT_FALSE(std::filesystem::exists(dir + "out.lua"));
}

TEST_F(ConfigStore, ScriptNamespaceConfig)
{
	// Results go into a global table so that the later Eval calls can read them. Braces collect
	// both results of a getter, the success flag and the value; a plain assignment keeps only the
	// first.
	ASSERT_EQ("", Run("store = {}\n"
					  "store.missing = {Config.GetIntValue('nope')}\n"
					  "store.set = Config.SetIntValue('n', 5)\n"
					  "store.append = Config.AppendIntValue('n', 6)\n"
					  "store.second = {Config.GetIntValueEx('n', 1)}\n"
					  "store.beyond = Config.GetTextValueEx('n', 9)\n"
					  "store.badIndex = Config.SetIntValueEx('n', 1, -1)\n"
					  "Config.SetDoubleValue('f', 2.9)\n"
					  "store.truncated = {Config.GetIntValue('f')}\n"
					  "store.text = Config.GetTextValue('n')\n"));
	// Lua cannot concatenate booleans, hence tostring around the flag. An unknown name gives false
	// and 0.
	EXPECT_EQ("false 0", Eval("tostring(store.missing[1]) .. ' ' .. store.missing[2]"));
	EXPECT_EQ("true", Eval("store.set and store.append"));
	EXPECT_EQ("true 6", Eval("tostring(store.second[1]) .. ' ' .. store.second[2]"));
	EXPECT_EQ("", Eval("store.beyond"));
	EXPECT_EQ("false", Eval("store.badIndex"));
	EXPECT_EQ("true 2", Eval("tostring(store.truncated[1]) .. ' ' .. store.truncated[2]"));
	EXPECT_EQ("5", Eval("store.text"));
	int value = 0;
	// Reads through the C++ interface what the script wrote, which shows that both work on the
	// same store.
	ASSERT_EQ(0, store().GetIntValue("n", &value));
	EXPECT_EQ(5, value);
}
