/*
 * Exercises the settings singleton, mostly through its table of named attribute fields, so that
 * both the table entry and the accessor behind it are covered. Several answers depend on whether
 * an application exists, and both cases are tested. Since the singleton is shared, each test that
 * installs an application, an audio engine or a Python translator removes it again before it ends.
 */
#include "app/IAudioEngine.h"
#include "app/KelmEngineAppOSX.h"
#include "app/KelmEngineSettings.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "qel/runtime/QELRuntime.h"
#include "util/Logger.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace KelmEngine;

namespace
{
KelmEngineSettings& Settings() { return KelmEngineSettings::GetSingleton(); }

// Looks a field up by its exact name. ASSERT macros need a void function, so a missing field is
// reported by name and null is still returned.
CAttributeField* Field(const char* name)
{
    CAttributeField* field = Settings().GetAttributeClass()->GetField(name);
    EXPECT_NE(field, nullptr) << name;
    return field;
}
} // namespace

TEST(KelmEngineSettings, ClassAndFieldTable)
{
    CAttributeClass* cls = Settings().GetAttributeClass();
    EXPECT_EQ(Settings().GetAttributeClassID(), 12);
    EXPECT_STREQ(cls->GetClassName(), "KelmEngineSettings");
    int base = 0;
    {
        // A plain object supplies the number of inherited fields. Subtracting it leaves the 77
        // that the settings class adds itself, so a change in the base class does not disturb the
        // check.
        IAttributeFields plain;
        base = plain.GetAttributeClass()->GetFieldNum();
    }
    EXPECT_EQ(cls->GetFieldNum() - base, 77);
}

TEST(KelmEngineSettings, ChildObjectsByRowAndName)
{
    EXPECT_EQ(Settings().GetChildAttributeColumnCount(), 1);
    EXPECT_EQ(Settings().GetChildAttributeObjectCount(3), 12);
    EXPECT_EQ(Settings().GetChildAttributeObject("QEL"), QEL::CQELRuntime::GetInstance());
    // Column 7 lies beyond the single column and still answers; only the row is bounded, with 12
    // as the first row past the end.
    EXPECT_EQ(Settings().GetChildAttributeObject(4, 7), QEL::CQELRuntime::GetInstance());
    EXPECT_NE(Settings().GetChildAttributeObject("gameFRC"), nullptr);
    // Names must match exactly: neither another case nor a trailing space is accepted.
    for (const char* name : {"qel", "QEL ", "", "Nothing"})
        EXPECT_EQ(Settings().GetChildAttributeObject(name), nullptr) << name;
    EXPECT_EQ(Settings().GetChildAttributeObject(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(Settings().GetChildAttributeObject(12, 0), nullptr);
    EXPECT_EQ(Settings().GetChildAttributeObject(-1, 0), nullptr);
}

TEST(KelmEngineSettings, FieldsReadAndWriteThroughAccessors)
{
    // Starts at an impossible value, so reading 0 shows that Get wrote it.
    int language = -5;
    Field("CurrentLanguage")->Get(&Settings(), &language);
    EXPECT_EQ(language, 0);

    // The written 3 is not kept: the field still reads 0.
    Field("Effect Level")->Set<int>(&Settings(), 3);
    int effect = -1;
    Field("Effect Level")->Get(&Settings(), &effect);
    EXPECT_EQ(effect, 0);

    // The field takes three components; the stored colour has a fourth, alpha, which must be 1.
    Field("Selection Color")->Set<Vector3>(&Settings(), Vector3(0.f, 1.f, 0.f));
    const LinearColor& c = Settings().GetSelectionColor();
    EXPECT_EQ(c.r, 0.f);
    EXPECT_EQ(c.g, 1.f);
    EXPECT_EQ(c.a, 1.f);

    const char* locale = nullptr;
    // After a null write, the field and GetLocale must still give the same text.
    Field("Locale")->Set<const char*>(&Settings(), nullptr);
    Field("Locale")->Get(&Settings(), &locale);
    EXPECT_STREQ(locale, Settings().GetLocale());
}

TEST(KelmEngineSettings, AnswersWithoutAnApplication)
{
    // The values below are the answers given when no application exists, so one left over from
    // another test would make them meaningless.
    ASSERT_EQ(CKelmEngineAppBase::GetInstance(), nullptr);
    Vector2 size(0, 0);
    Field("ScreenResolution")->Get(&Settings(), &size);
    EXPECT_EQ(size.x, 1024.f);
    EXPECT_EQ(size.y, 768.f);
    bool server = false;
    Field("IsServerMode")->Get(&Settings(), &server);
    EXPECT_TRUE(server);
    const char* title = nullptr;
    Field("WindowText")->Get(&Settings(), &title);
    EXPECT_STREQ(title, "");
    EXPECT_EQ(KelmEngineSettings::GetAppCommandLine(), nullptr);
}

TEST(KelmEngineSettings, AnswersOfTheDesktopApplication)
{
    CKelmEngineAppOSX* app = CreateKelmEngineApp();
    Vector2 size(0, 0);
    Field("ScreenResolution")->Get(&Settings(), &size);
    // With an application the field passes on its 0, instead of the 1024 given without one, while
    // VisibleSize still answers 1024.
    EXPECT_EQ(size.x, 0.f);
    Field("VisibleSize")->Get(&Settings(), &size);
    EXPECT_EQ(size.x, 1024.f);
    int usage = 0;
    Field("CoreUsage")->Get(&Settings(), &usage);
    EXPECT_EQ(usage, 49);
    float refresh = 0;
    Field("RefreshTimer")->Get(&Settings(), &refresh);
    EXPECT_FLOAT_EQ(refresh, 1.f / 60.f);

    const int pos = CLogger::GetSingleton().GetPos();
    // The write only logs a warning. The field still reads true, and focus starts as false to
    // prove it.
    Field("AppHasFocus")->Set<bool>(&Settings(), false);
    bool focus = false;
    Field("AppHasFocus")->Get(&Settings(), &focus);
    EXPECT_TRUE(focus);
    const char* log = CLogger::GetSingleton().GetLog(pos, -1);
    EXPECT_NE(std::string(log ? log : "").find("warning: SetAppHasFocus is not implemented"), std::string::npos);
    delete app;
}

TEST(KelmEngineSettings, FpsIsCutToAWholeNumber)
{
    // Overrides GetFPS so that exact rates can be fed in; creating it makes it the application
    // that the settings ask.
    struct FpsApp : CKelmEngineAppOSX
    {
        float fps = 0;
        float GetFPS() override { return fps; }
    };
    auto* app = new FpsApp();
    // 59.97 becomes 59 and 0.5 becomes 0, so the fraction is dropped, not rounded.
    for (auto [fps, expected] : {std::pair{59.97f, 59.f}, std::pair{0.5f, 0.f}})
    {
        app->fps = fps;
        float value = -1;
        Field("FPS")->Get(&Settings(), &value);
        EXPECT_EQ(value, expected);
    }
    delete app;
}

TEST(KelmEngineSettings, AudioDeviceNamesSkipEmptyNames)
{
    // The middle device has an empty name. It adds neither text nor a separator, so three devices
    // give "A;B;", with a semicolon after each name.
    struct ThreeDevices : IAudioEngine
    {
        int InitAudioEngine() override { return 0; }
        int GetDeviceCount() override { return 3; }
        std::string GetDeviceName(int i) override { return i == 0 ? "A" : i == 2 ? "B" : ""; }
    } audio;
    IAudioEngine::SetInstance(&audio);
    EXPECT_STREQ(Settings().GetAudioDeviceName(), "A;B;");
    // The engine is a local object, so its pointer must be withdrawn before the test returns.
    IAudioEngine::SetInstance(nullptr);
    EXPECT_STREQ(Settings().GetAudioDeviceName(), "");
}

TEST(KelmEngineSettings, ModuleFileNameIsTheLastComponent)
{
    const char* name = Settings().GetModuleFileName();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name).find('/'), std::string::npos);
    // This is the name of the running test program, so renaming that program means changing this
    // line.
    EXPECT_EQ(std::string(name), "app_engine_tests");
}

TEST(KelmEngineSettings, PythonToLuaKeepsTheLastTranslation)
{
    KelmEngineSettings::SetPythonTranslator(nullptr);
    // Without a translator the call raises no error and leaves the result empty.
    Settings().SetPythonToLua("x = 1\n");
    EXPECT_STREQ(Settings().GetPythonToLua(), "");

    KelmEngineSettings::SetPythonTranslator([](const std::string& python) -> std::string {
        if (python == "bad")
            throw std::runtime_error("refused");
        return "lua:" + python;
    });
    Settings().SetPythonToLua("a");
    Settings().SetPythonToLua("b");
    EXPECT_STREQ(Settings().GetPythonToLua(), "lua:b");
    // Caught by hand because the message matters too: the translator's text must arrive with the
    // prefix "PythonToLua: ".
    try
    {
        Settings().SetPythonToLua("bad");
        ADD_FAILURE() << "no error raised";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "PythonToLua: refused");
    }
    // A failed translation must not replace the last good one, here that of "b".
    EXPECT_STREQ(Settings().GetPythonToLua(), "lua:b");
    KelmEngineSettings::SetPythonTranslator(nullptr);
}
