// KelmEngine and KelmBootStrapper entries over the default engine services
// and over a registered stand-in for the application.
#include "IoTestSupport.h"

#include "KelmScriptBindings/KelmScriptingEngineServices.h"

#include <chrono>

namespace
{
using IoTest::ScriptFixture;

class EngineEntriesTest : public ScriptFixture
{
protected:
	void TearDown() override
	{
		lua.Run("KelmBootStrapper.LoadDefault(); KelmEngine.SetLocale('zhCN')");
		KelmScripting::SetScriptEngineServices(nullptr);
		ScriptFixture::TearDown();
	}
};

TEST_F(EngineEntriesTest, ConstantAnswers)
{
	Run("assert(KelmEngine.GetVersion() == '1.7.1.0')");
	Run("local w, h = KelmEngine.GetClientSize(); assert(w == 0 and h == 0 and select('#', KelmEngine.GetClientSize()) == 2)");
	Run("KelmEngine.LoadGameEffectSet(3); assert(KelmEngine.GetGameEffectSet() == 0)");
	Run("assert(KelmEngine.SetRenderTarget2(0, '') == true and KelmEngine.SetRenderTarget2(0, nil) == true)");
	Run("assert(KelmEngine.SetRenderTarget2(0, 'no such texture') == false and KelmEngine.SetRenderTarget(1, 'x') == false)");
	Run("assert(KelmEngine.GetAsyncLoaderItemsLeft(4) == 0 and KelmEngine.GetAsyncLoaderItemsLeft(-3) == 0)");
	Run("assert(KelmEngine.DrawQuad() == false and KelmEngine.DrawQuad2() == false and KelmEngine.SetVertexDeclaration(1) == false)");
	Run("assert(KelmEngine.IsDebugging() == false and KelmEngine.IsWindowedMode() == false and KelmEngine.GetWindowText() == '')");
	Run("assert(not KelmEngine.GetViewportAttributeObject(0):IsValid() and not KelmEngine.GetAttributeObject():IsValid())");
	EXPECT_NE("", lua.Run("KelmEngine.SetRenderTarget('x')"));
}

TEST_F(EngineEntriesTest, Sleep)
{
	Run("assert(KelmEngine.Sleep(0) == true and KelmEngine.Sleep(-1) == true)");
	const auto start = std::chrono::steady_clock::now();
	Run("assert(KelmEngine.Sleep(0.0015) == true)");
	EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1));
}

TEST_F(EngineEntriesTest, SettingsValues)
{
	Run("assert(KelmEngine.GetLocale() == 'zhCN'); KelmEngine.SetLocale(nil); assert(KelmEngine.GetLocale() == 'zhCN')");
	Run("KelmEngine.SetLocale('enUS'); assert(KelmEngine.GetLocale() == 'enUS')");
	Run("assert(math.abs(KelmEngine.GetCtorHeight() - 0.2) < 1e-6 and KelmEngine.GetCtorSpeed() == 1)");
	Run("KelmEngine.SetCtorSpeed(2.5); assert(KelmEngine.GetCtorSpeed() == 2.5); KelmEngine.SetCtorSpeed(1)");
	Run("assert(KelmEngine.IsEditing() == false); KelmEngine.SetEditingMode(true); assert(KelmEngine.IsEditing()); KelmEngine.SetEditingMode(false)");
	Run("KelmEngine.SetMouseInverse(true); assert(KelmEngine.GetMouseInverse()); KelmEngine.SetMouseInverse(false)");
}

TEST_F(EngineEntriesTest, CommandLineParameterDefault)
{
	Run("KelmEngine.SetAppCommandLine('a=\"1\" b=2'); assert(KelmEngine.GetAppCommandLine() == 'a=\"1\" b=2')");
	Run("assert(KelmEngine.GetAppCommandLineByParam('a', nil) == '1' and KelmEngine.GetAppCommandLineByParam('b', 5) == '2')");
	Run("assert(KelmEngine.GetAppCommandLineByParam('missing', nil) == nil)");
	Run("assert(KelmEngine.GetAppCommandLineByParam('missing', 'x') == 'x')");
	Run("assert(KelmEngine.GetAppCommandLineByParam('missing', nil) == 'x')");
	Run("KelmEngine.SetAppCommandLine('')");
}

TEST_F(EngineEntriesTest, BootStrapper)
{
	Run("assert(KelmBootStrapper.GetMainLoopFile() == '(gl)script/gameinterface.lua')");
	Run("assert(KelmBootStrapper.LoadFromFile('./script/main.lua')); assert(KelmBootStrapper.GetMainLoopFile() == 'script/main.lua')");
	Run("assert(not KelmBootStrapper.LoadFromFile(TEST_DIR..'missing.xml')); assert(KelmBootStrapper.GetMainLoopFile() == 'script/main.lua')");
	Run("assert(KelmBootStrapper.LoadFromFile('x.qel') and KelmBootStrapper.GetMainLoopFile() == 'x.qel')");
	Run("KelmBootStrapper.LoadDefault(); assert(KelmBootStrapper.GetMainLoopFile() == '(gl)script/gameinterface.lua')");

	Run("KelmBootStrapper.SetMainLoopFile('script/loop.lua'); assert(KelmBootStrapper.SaveToFile(TEST_DIR..'boot.xml'))");
	const std::string saved = ReadFile("boot.xml");
	EXPECT_NE(std::string::npos, saved.find("<?xml version=\"1.0\""));
	EXPECT_NE(std::string::npos, saved.find("<MainGameLoop>script/loop.lua</MainGameLoop>"));
	WriteFile("other.xml", "<Boot><MainGameLoop>script/other.lua</MainGameLoop><ConfigFile>c.txt</ConfigFile></Boot>");
	MarkLog();
	Run("assert(KelmBootStrapper.LoadFromFile(TEST_DIR..'other.xml') and KelmBootStrapper.GetMainLoopFile() == 'script/other.lua')");
	EXPECT_NE(std::string::npos, NewLog().find("load bootstrapper from xml file : " + m_dir + "other.xml"));
	Run("assert(KelmBootStrapper.LoadFromFile(TEST_DIR..'boot.xml') and KelmBootStrapper.GetMainLoopFile() == 'script/loop.lua')");
}

TEST_F(EngineEntriesTest, BootStrapperSaveIsSandboxed)
{
	IoTest::Services().sandbox = true;
	Run("assert(not KelmBootStrapper.SaveToFile('/etc/kelm_boot.xml'))");
	Run("assert(not KelmBootStrapper.SaveToFile('../kelm_boot_escape.xml'))");
}

/** Stands in for the application: one viewport and one texture. */
class AppServices : public KelmScripting::IScriptEngineServices
{
public:
	KelmEngine::IAttributeFields* GetSettingsObject() override { return nullptr; }
	std::string GetLocale() override { return "deDE"; }
	void SetLocale(const char* locale) override { lastLocale = locale; }
	bool GetMouseInverse() override { return false; }
	void SetMouseInverse(bool) override {}
	float GetCtorHeight() override { return 0; }
	void SetCtorHeight(float) override {}
	float GetCtorSpeed() override { return 0; }
	void SetCtorSpeed(float) override {}
	bool IsEditing() override { return false; }
	void SetEditingMode(bool) override {}
	void LoadGameEffectSet(int) override {}
	int GetGameEffectSet() override { return 0; }
	int GetAsyncLoaderItemsLeft(int selector) override { return 10 + selector; }
	int GetAsyncLoaderBytesReceived(int selector) override { return 100 + selector; }
	bool ForceRender() override { return true; }
	void SetWindowText(const char* text) override { windowText = text; }
	std::string GetWindowText() override { return windowText; }
	void WriteConfigFile(const char*) override {}
	std::string GetAppCommandLine() override { return ""; }
	void SetAppCommandLine(const char*) override {}
	const char* GetAppCommandLineByParam(const char*, const char*) override { return nullptr; }
	bool IsWindowedMode() override { return true; }
	bool SetWindowedMode(bool) override { return false; }
	std::string GetStats(unsigned kind) override { return "stats" + std::to_string(kind); }
	bool IsPassiveRenderingEnabled() override { return false; }
	void EnablePassiveRendering(bool) override {}
	KelmEngine::IAttributeFields* CreateGetViewport(int) override { return nullptr; }
	void DrawQuad() override { ++drawQuads; }
	bool HasTexture(const std::string& key) override { return key == "Texture/a.png"; }
	bool LoadBootStrapper(const std::string&) override { return false; }
	bool SaveBootStrapper(const std::string&) override { return true; }
	void LoadDefaultBootStrapper() override {}
	std::string GetMainLoopFile() override { return "app.lua"; }
	void SetMainLoopFile(const std::string&) override {}

	std::string lastLocale;
	std::string windowText;
	int drawQuads = 0;
};

TEST_F(EngineEntriesTest, ForwardsToTheRegisteredApplication)
{
	AppServices app;
	KelmScripting::SetScriptEngineServices(&app);
	Run("assert(KelmEngine.GetLocale() == 'deDE'); KelmEngine.SetLocale('frFR')");
	EXPECT_EQ("frFR", app.lastLocale);
	Run("KelmEngine.SetWindowText('title'); assert(KelmEngine.GetWindowText() == 'title')");
	Run("assert(KelmEngine.ForceRender() and KelmEngine.IsWindowedMode() and KelmEngine.GetStats(3) == 'stats3')");
	Run("assert(KelmEngine.SetRenderTarget2(0, 'Texture/a.png') and not KelmEngine.SetRenderTarget(0, 'texture/a.png'))");
	Run("assert(KelmEngine.GetAsyncLoaderItemsLeft(-2) == 8 and KelmEngine.GetAsyncLoaderBytesReceived(3) == 103)");
	Run("assert(KelmEngine.DrawQuad() == false)");
	EXPECT_EQ(1, app.drawQuads);
	Run("assert(KelmBootStrapper.GetMainLoopFile() == 'app.lua')");
	KelmScripting::SetScriptEngineServices(nullptr);
	Run("assert(KelmEngine.GetLocale() ~= 'deDE')");
}
} // namespace
