/*
 * Checks what DeviceInfo reports about the machine, the locale and the app. Lookups run through
 * tables of cases, while the JSON tests parse the text back and compare keys and values. App
 * values and the machine-id path are static settings that outlast a single call, whereas changes
 * to the environment are undone by ScopedEnv.
 */
#include "platform/DeviceInfo.h"

#include <json/json.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace KelmEngine;

namespace
{
    // A parse error marks the test as failed but does not stop it; the caller still gets a value
    // back, which may be null.
    Json::Value Parse(const std::string& text)
    {
        Json::Value v;
        Json::CharReaderBuilder b;
        std::string errs;
        std::unique_ptr<Json::CharReader> r(b.newCharReader());
        EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &errs)) << errs;
        return v;
    }

    // Sets a variable, or removes it when the value is null, and restores the earlier state at the
    // end of the scope. Two objects for one variable must nest: the inner one puts back the outer
    // one's value, then the outer one the original.
    class ScopedEnv
    {
    public:
        ScopedEnv(const char* name, const char* value) : m_name(name)
        {
            // The pointer from getenv may stop being valid once setenv runs, so the old text is
            // copied first.
            if (const char* old = std::getenv(name))
            {
                m_had = true;
                m_old = old;
            }
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
        ~ScopedEnv()
        {
            if (m_had)
                setenv(m_name.c_str(), m_old.c_str(), 1);
            else
                unsetenv(m_name.c_str());
        }

    private:
        std::string m_name, m_old;
        // Tells a variable that was not set from one set to an empty text, since m_old is empty in
        // both cases.
        bool m_had = false;
    };
}

TEST(DeviceInfoTest, MarketingNames)
{
    // An identifier without a row comes back unchanged, whether or not its family is known.
    const std::pair<const char*, const char*> cases[] = {
        {"MacBookPro18,3", "MacBook Pro (14-inch, 2021)"},
        {"MacBookAir14,2", "MacBook Air (M2, 2022)"},
        {"iMacPro1,1", "iMac Pro (2017)"},
        {"MacBook5,2", "MacBook (13-inch, 2009)"},
        {"Macmini6,2", "Mac mini (2012)"},
        {"MacPro7,1", "Mac Pro (2019)"},
        {"Mac13,2", "Mac Studio (M1 Ultra)"},
        {"MacBookPro99,1", "MacBookPro99,1"}, // known family, unknown row
        {"Standard PC (Q35 + ICH9, 2009)", "Standard PC (Q35 + ICH9, 2009)"},
        {"", ""},
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ(DeviceInfo::generation(id), name) << id;
}

TEST(DeviceInfoTest, LocaleSplitting)
{
    struct Case
    {
        const char* locale;
        const char* language;
        const char* country;
    };
    // Both parts come out in lower case. A script such as "Hans" is skipped, whatever follows "."
    // or "@" is dropped, and "C" counts as English.
    const Case cases[] = {
        {"zh-Hans-CN", "zh", "cn"}, {"zh_CN.UTF-8", "zh", "cn"}, {"pt-BR", "pt", "br"}, {"sv", "sv", ""},
        {"de_DE@euro", "de", "de"}, {"es-419", "es", "419"}, {"C.UTF-8", "en", ""}, {"", "", ""},
    };
    for (const Case& c : cases)
    {
        std::string language, country;
        DeviceInfo::SplitLocale(c.locale, language, country);
        EXPECT_EQ(language, c.language) << c.locale;
        EXPECT_EQ(country, c.country) << c.locale;
    }
}

TEST(DeviceInfoTest, LanguageTypes)
{
    // 0 stands for English but is also the answer for "sv" and for an empty code.
    const std::pair<const char*, int> cases[] = {{"en", 0}, {"zh", 1}, {"fr", 2}, {"nl", 6}, {"ru", 7}, {"pt", 11},
        {"nb", 13}, {"bg", 18}, {"sv", 0}, {"", 0}};
    for (const auto& [code, number] : cases)
        EXPECT_EQ(DeviceInfo::LanguageTypeFromCode(code), number) << code;
}

TEST(DeviceInfoTest, DeviceJsonHasTheFourKeys)
{
    // LANGUAGE may list several locales separated by colons; the first one decides.
    ScopedEnv language("LANGUAGE", "zh_CN:en");
    const Json::Value v = Parse(DeviceInfo::getDeviceInfoJsonStr());
    // jsoncpp returns member names sorted, so the expected list is alphabetical.
    EXPECT_EQ(v.getMemberNames(), (std::vector<std::string>{"language", "mac_model", "mac_model_name", "region"}));
    EXPECT_EQ(v["language"].asString(), "zh");
    EXPECT_EQ(v["region"].asString(), "cn");

    ScopedEnv language2("LANGUAGE", "sv");
    EXPECT_EQ(Parse(DeviceInfo::getDeviceInfoJsonStr())["region"].asString(), "");
}

TEST(DeviceInfoTest, AppJsonHasTheFourKeys)
{
    DeviceInfo::SetAppInfoValue("CFBundleShortVersionString", "1.2");
    const Json::Value v = Parse(DeviceInfo::getAppInfoJsonStr());
    EXPECT_EQ(v.getMemberNames(), (std::vector<std::string>{"appName", "appVersion", "buildNumber", "bundleId"}));
    EXPECT_EQ(v["appName"].asString(), "Ulmora");
    EXPECT_EQ(v["appVersion"].asString(), "1.2");
    EXPECT_EQ(v["bundleId"].asString(), "");
    // This comes after the check of the default name, because the display name takes its place.
    DeviceInfo::SetAppInfoValue("CFBundleDisplayName", "Shown");
    EXPECT_EQ(DeviceInfo::getAppName(), "Shown");
}

TEST(DeviceInfoTest, MachineIdIsReadOnceAndKept)
{
    char dir[] = "/tmp/kelm_machineid_XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable array.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/machine-id";
    DeviceInfo::SetMachineIdFile(file);
    // Missing file: empty, and asked again next time.
    EXPECT_EQ(DeviceInfo::GetMachineID(), "");
    EXPECT_EQ(DeviceInfo::GetMachineID(), "");
    EXPECT_EQ(DeviceInfo::GetMachineIdReadCount(), 2);

    // The temporary stream closes at the end of the statement, so the text is on file before it is
    // read. The 32 digits come back in upper case, grouped 8-4-4-4-12.
    std::ofstream(file) << "0123456789abcdef0123456789ABCDEF\n";
    EXPECT_EQ(DeviceInfo::GetMachineID(), "01234567-89AB-CDEF-0123-456789ABCDEF");
    std::remove(file.c_str());
    EXPECT_EQ(DeviceInfo::GetMachineID(), "01234567-89AB-CDEF-0123-456789ABCDEF");
    // Two misses and one successful read make 3; the call after the file was removed was answered
    // from memory.
    EXPECT_EQ(DeviceInfo::GetMachineIdReadCount(), 3);

    std::ofstream(file) << "not-an-identifier\n";
    // Setting the path again, even to the same file, drops the kept identifier.
    DeviceInfo::SetMachineIdFile(file);
    EXPECT_EQ(DeviceInfo::GetMachineID(), "");
    std::remove(file.c_str());
    rmdir(dir);
    DeviceInfo::SetMachineIdFile("/etc/machine-id");
}
