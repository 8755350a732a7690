#include "qel/runtime/QELActivationFile.h"

#include "LogCapture.h"
#include "TestScriptApi.h"
#include "core/ScriptCallback.h"
#include "io/watch/ScriptBridge.h"
#include "qel/runtime/IQELPluginHost.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"

#include <gtest/gtest.h>
#include <lua.hpp>

using namespace QEL;
using namespace QELTest;

namespace
{
class ActivationFileTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		RegisterTestApi();
		runtime.reset(new CQELRuntime());
		main = runtime->GetMainRuntimeState();
	}
	void TearDown() override
	{
		CQELRuntimeState::SetPluginHost(nullptr);
		runtime.reset();
	}
	double G(const char* name) { return GlobalNumber(*main, name); }

	TempDir dir;
	std::unique_ptr<CQELRuntime> runtime;
	CQELRuntimeState_ptr main;
};

/** Plug-in host of the application, played by the test. */
class FakeHost : public IQELPluginHost
{
public:
	bool LoadQELPackage(const std::string& path, std::string& mainFile) override
	{
		packages += path + ";";
		mainFile = packageMain;
		return packageOk;
	}
	void* GetOrLoadPlugin(const std::string& fileName) override
	{
		++loads;
		return fileName.find("bad") == std::string::npos ? (void*)this : nullptr;
	}
	int LoadAllPluginsInDirectory(const std::string& path) override
	{
		folders += path;
		return 2;
	}
	int ActivatePlugin(void* plugin, int type, void* data) override
	{
		auto* state = static_cast<IQELRuntimeState*>(data);
		lastMsg.assign(state->GetCurrentMsg(), state->GetCurrentMsgLength());
		++activations;
		return type == 2 ? 0 : -1;
	}
	IQELManagedCodeState* CreateManagedCodeState(const std::string&, const std::string&, IQELRuntimeState*) override { return nullptr; }

	std::string packages, folders, lastMsg, packageMain;
	bool packageOk = true;
	int loads = 0, activations = 0;
};

int s_countedActivations = 0;
int CountingActivate(IQELRuntimeState* state)
{
	++s_countedActivations;
	return 42;
}

TEST(QELActivationFile, FunctionNames)
{
	const struct { const char* file; const char* function; } cases[] = {
		{"script/helloworld.cpp", "QEL_activate_script_helloworld_cpp"},
		{"a.b/c.cpp", "QEL_activate_a_b_c_cpp"},
		{"x\\y.c", "QEL_activate_x_y_c"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.function, QEL_C_Func_ActivationFile::MakeFunctionName(c.file));
}

TEST(QELActivationFile, BuiltInFunctionsResolveAndUnknownNamesWarn)
{
	LogCapture log;
	auto* hello = new QEL_C_Func_ActivationFile("script/helloworld.cpp");
	EXPECT_EQ(&QEL_activate_script_helloworld_cpp, hello->GetFunction());
	auto* serial = new QEL_C_Func_ActivationFile("script/serialport.cpp");
	EXPECT_EQ(&QEL_activate_script_serialport_cpp, serial->GetFunction());
	// nothing is looked up among exported symbols: an unknown name only warns
	auto* unknown = new QEL_C_Func_ActivationFile("script/getenv.cpp");
	EXPECT_EQ(nullptr, unknown->GetFunction());
	EXPECT_TRUE(log.Contains("warning: file script/getenv.cpp not found, QEL_activate_script_getenv_cpp undefined\n"));
	EXPECT_EQ(0, unknown->OnActivate(nullptr));
	// registered native functions are found by later files
	QEL_C_Func_ActivationFile::RegisterNativeFunction("QEL_activate_test_count_cpp", CountingActivate);
	auto* counted = new QEL_C_Func_ActivationFile("test/count.cpp");
	EXPECT_EQ(42, counted->OnActivate(nullptr));
	QEL_C_Func_ActivationFile::RegisterNativeFunction("QEL_activate_test_count_cpp", nullptr);
	// Release deletes at a count of 1 or less
	hello->AddRef();
	hello->AddRef();
	EXPECT_EQ(1, hello->Release());
	EXPECT_EQ(0, hello->Release());
	EXPECT_EQ(0, serial->Release());
	EXPECT_EQ(0, unknown->Release());
	EXPECT_EQ(0, counted->Release());
}

TEST_F(ActivationFileTest, HelloWorldLogsItsMessage)
{
	LogCapture log;
	runtime->QEL_Activate(main, "script/helloworld.cpp", "msg={text=\"hi there\",type=\"log\",}", 0);
	runtime->QEL_Activate(main, "script/helloworld.cpp", "msg={type=\"other\",}", 0);
	runtime->Run();
	EXPECT_TRUE(log.Contains("QEL_activate_qelcall_cpp: msg={text=\"hi there\",type=\"log\",} \n"));
	EXPECT_TRUE(log.Contains("helloworld.cpp: hi there \n"));
	EXPECT_TRUE(log.Contains("QEL_activate_qelcall_cpp: msg={type=\"other\",} \n"));
	EXPECT_EQ(nullptr, main->GetCurrentMsg()); // cleared after the call
}

TEST_F(ActivationFileTest, NativeFileIsRegisteredOnce)
{
	QEL_C_Func_ActivationFile::RegisterNativeFunction("QEL_activate_test_once_cpp", CountingActivate);
	s_countedActivations = 0;
	EXPECT_TRUE(main->LoadAnyFile("test/once.cpp"));
	EXPECT_TRUE(main->LoadAnyFile("test/once.cpp"));
	EXPECT_EQ(42, main->ActivateAnyFile("test/once.cpp", "msg=nil;", 8));
	EXPECT_EQ(1, s_countedActivations);
	QEL_C_Func_ActivationFile::RegisterNativeFunction("QEL_activate_test_once_cpp", nullptr);
}

TEST_F(ActivationFileTest, MessagesFromOutsideOnlyReachScripts)
{
	LogCapture log;
	FakeHost host;
	CQELRuntimeState::SetPluginHost(&host);
	QEL_C_Func_ActivationFile::RegisterNativeFunction("QEL_activate_test_remote_cpp", CountingActivate);
	s_countedActivations = 0;
	const std::string f = dir.Write("pub.lua", "QEL_this(function() remote = msg.v end)");
	for (const char* name : {"test/remote.cpp", "plugins/x.dll", "lib/x.so", "data/a.zip", "pkg/folder/", "mod/x.cs"})
		main->ActivateFromOutside(name, "msg={v=1}", 0, 0);
	main->ActivateFromOutside(f, "msg={v=7}", 0, 0);
	runtime->Run();
	EXPECT_EQ(0, s_countedActivations);
	EXPECT_EQ(0, host.loads);
	EXPECT_EQ("", host.packages);
	EXPECT_EQ(7, G("remote"));
	EXPECT_TRUE(log.Contains("warning: a message from outside may not activate plugins/x.dll\n"));
	// the same names work for local callers
	main->ActivateLocal("test/remote.cpp", "msg={v=1}", 0, 0);
	runtime->Run();
	EXPECT_EQ(1, s_countedActivations);
	QEL_C_Func_ActivationFile::RegisterNativeFunction("QEL_activate_test_remote_cpp", nullptr);
}

// A stream of messages from outside of one layout, with the sender fields the
// network adds, reaches the file's function in order with each message's
// values, by the plain steps first and by the kept layout later; a function
// that rebinds its file in the stream is followed from the next message on.
TEST_F(ActivationFileTest, MessagesFromOutsideOfOneLayoutArriveInOrderWithTheirValues)
{
	const std::string f = dir.Write("stream.lua", "got = '' local function second() got = got .. 'b' .. msg.i .. msg.nid .. ';' end "
												  "QEL_this(function() got = got .. msg.i .. msg.name .. tostring(msg.tid) .. ';' "
												  "if msg.i == 5 then __act[FILE] = second end end)");
	main->DoString(("FILE = '" + f + "'").c_str(), 0);
	std::string expected;
	for (int i = 1; i <= 10; ++i)
	{
		const std::string text = "msg={i=" + std::to_string(i) + ",name=\"n\"\n,isUDP=nil,nid=\"peer\",tid=nil}";
		EXPECT_EQ(0, main->ActivateFromOutside(f, text.c_str(), (int)text.size(), 0)) << i;
		expected += i <= 5 ? std::to_string(i) + "nnil;" : "b" + std::to_string(i) + "peer;";
	}
	runtime->Run();
	lua_State* L = main->GetLuaState();
	lua_getglobal(L, "got");
	EXPECT_STREQ(expected.c_str(), lua_tostring(L, -1));
	lua_settop(L, 0);
}

TEST_F(ActivationFileTest, FileKinds)
{
	const struct { const char* name; int kind; } cases[] = {
		{"script/a.lua", QELFileKind_Script}, {"a.qel", QELFileKind_Other}, {"x/a.qel", QELFileKind_Script},
		{"pkg/", QELFileKind_Package}, {"plugins/x.dll", QELFileKind_Plugin}, {"plugins/xdll", QELFileKind_Plugin},
		{"lib/x.so", QELFileKind_Plugin}, {"mod/x.cs", QELFileKind_Managed}, {"src/a.c", QELFileKind_Native},
		{"src/a.cpp", QELFileKind_Native}, {"data/a.zip", QELFileKind_Archive}, {"data/apkg", QELFileKind_Archive},
		{"a.b", QELFileKind_Other},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.kind, CQELRuntimeState::GetFileKind(c.name)) << c.name;
}

TEST_F(ActivationFileTest, FilesAllowedFromOutside)
{
	// libraries, managed and native code and packages at any length, archives
	// only from the length that makes them archives
	const struct { const char* name; bool allowed; } cases[] = {
		{"", true}, {"script/a.lua", true}, {"x/a.qel", true}, {"a.qel", true}, {"a.b", true}, {"readme", true},
		{"/", false}, {"pkg/", false}, {"x.dll", false}, {"xdll", false}, {"dll", false}, {"a.so", false},
		{"a.c", false}, {"src/a.cpp", false}, {"m.cs", false}, {"mod/x.cs", false},
		{"a.zip", true}, {"ab.zip", false}, {"apkg", true}, {"data/apkg", false},
		{"a.cl", true}, {"a.so.lua", true}, {"cpp", true}, {"a.ccp", true}, {"bag", true}, {"a.pos", true},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.allowed, CQELRuntimeState::IsFileAllowedFromOutside(c.name)) << c.name;
}

TEST_F(ActivationFileTest, PluginLibrariesThroughTheHost)
{
	FakeHost host;
	CQELRuntimeState::SetPluginHost(&host);
	// never loaded: the first activation loads it and returns 6
	EXPECT_EQ(6, main->ActivateAnyFile("mod/m.dll", "msg={a=1}", 0));
	EXPECT_EQ(1, host.loads);
	EXPECT_EQ(0, main->ActivateAnyFile("mod/m.dll", "msg={a=1}", 9));
	EXPECT_EQ("msg={a=1}", host.lastMsg);
	EXPECT_EQ(nullptr, main->GetCurrentMsg());
	// a library that failed to load stays failed
	EXPECT_TRUE(main->LoadAnyFile("mod/bad.dll"));
	EXPECT_EQ(6, main->ActivateAnyFile("mod/bad.dll", nullptr, 0));
	EXPECT_EQ(6, main->ActivateAnyFile("mod/bad.dll", nullptr, 0));
	EXPECT_EQ(2, host.loads);
	EXPECT_TRUE(main->LoadAnyFile("plugins/*.dll"));
	EXPECT_EQ("plugins/*.dll", host.folders);
}

TEST_F(ActivationFileTest, ManagedCodeWithoutLibraryReturnsSix)
{
	LogCapture log;
	EXPECT_TRUE(main->LoadAnyFile("mod/x.cs"));
	EXPECT_EQ(6, main->ActivateAnyFile("mod/x.cs", nullptr, 0));
	EXPECT_EQ(6, main->ActivateAnyFile("mod/x.cs", nullptr, 0));
	EXPECT_TRUE(log.Contains("error: can not create Mono state main from QELMono.dll \n"));
}

TEST_F(ActivationFileTest, PackageFolderLoadsItsMainFile)
{
	FakeHost host;
	CQELRuntimeState::SetPluginHost(&host);
	host.packageMain = dir.Write("pkgmain.lua", "pkg_loaded = 1");
	EXPECT_TRUE(main->LoadAnyFile("mypkg/"));
	EXPECT_EQ("mypkg/;", host.packages);
	EXPECT_EQ(1, G("pkg_loaded"));
	host.packageOk = false;
	EXPECT_FALSE(main->LoadAnyFile("other/"));
}

TEST_F(ActivationFileTest, RelativeNamesResolveAgainstTheCurrentFile)
{
	dir.Write("script/a/b.lua", "rel_b = 1");
	dir.Write("script/b.qel", "");
	dir.Write("script/c.lua", "rel_c = 1");
	const std::string x = dir.Write("script/a/x.lua",
		"QEL_load('./b.lua'); QEL_load('../c')");
	lua_register(main->GetLuaState(), "QEL_load", [](lua_State* L) {
		auto state = KelmScripting::CQELScriptingState::GetRuntimeStateFromLuaState(L);
		lua_pushboolean(L, state->LoadAnyFile(lua_tostring(L, 1), false, L, true));
		return 1;
	});
	EXPECT_TRUE(main->LoadAnyFile(x));
	EXPECT_EQ(1, G("rel_b"));
	EXPECT_EQ(1, G("rel_c"));
}

TEST_F(ActivationFileTest, SerialPortFileAnswersThroughTheMainState)
{
	// the serial-port module replies through the engine's runtime
	CQELRuntime* engine = CQELRuntime::GetInstance();
	CQELRuntimeState_ptr engineMain = engine->GetMainRuntimeState();
	const std::string cb = dir.Write("ports.lua", "QEL_this(function() ports_reply = type(msg) == 'table' and 1 or 0 end)");
	ASSERT_TRUE(engineMain->LoadAnyFile(cb));
	const std::string text = "msg={cmd=\"GetPortNames\",callback=\"" + cb + "\"}";
	engineMain->SetCurrentMessage(text.c_str(), (int)text.size());
	EXPECT_EQ(0, QEL_activate_script_serialport_cpp(engineMain.get()));
	engineMain->SetCurrentMessage(nullptr, 0);
	EXPECT_EQ(1, GlobalNumber(*engineMain, "ports_reply"));
}
} // namespace

namespace
{
TEST(RuntimeSeams, EngineRuntimeServesObjectCallbacksAndDeviceMessages)
{
	RegisterTestApi();
	TempDir dir;
	CQELRuntime* engine = CQELRuntime::GetInstance();
	CQELRuntimeState_ptr engineMain = engine->GetMainRuntimeState();
	ASSERT_NE(nullptr, KelmEngine::IScriptActivator::GetActivator());
	ASSERT_NE(nullptr, KelmEngine::GetScriptMessageBridge());
	const std::string f = dir.Write("seam.lua", "QEL_this(function() seam_sum = (seam_sum or 0) + msg.v end)");
	const std::string code = "msg={v=2}";
	// object callbacks are queued for the next frame
	EXPECT_EQ(0, KelmEngine::IScriptActivator::GetActivator()->ActivateAsync(f, code.c_str(), (int)code.size()));
	engine->Run();
	EXPECT_EQ(2, GlobalNumber(*engineMain, "seam_sum"));
	// device messages: posted, or run at once in the main state
	KelmEngine::GetScriptMessageBridge()->PostToMainState(f, "msg={v=3}");
	engine->Run();
	EXPECT_EQ(5, GlobalNumber(*engineMain, "seam_sum"));
	KelmEngine::GetScriptMessageBridge()->ActivateInMainState(f, "msg={v=4}");
	EXPECT_EQ(9, GlobalNumber(*engineMain, "seam_sum"));
}
} // namespace
