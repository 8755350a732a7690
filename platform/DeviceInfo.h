#pragma once

#include <map>
#include <string>

namespace KelmEngine
{
    /** What scripts may know of the machine and the application: a stable machine
    * identifier, the device JSON text and the application JSON text. On Linux the
    * machine comes from /etc/machine-id and DMI, the language from the locale
    * variables, and the application values from what the shell registers. */
    class DeviceInfo
    {
    public:
        /** The machine identifier in the 8-4-4-4-12 upper-case hexadecimal form, read
        * once from the machine-id file and kept; empty (and asked again next time)
        * when the file is missing or does not hold 32 hexadecimal digits. */
        static const std::string& GetMachineID();
        /** Where the machine identifier is read from ("/etc/machine-id" by default);
        * setting it forgets the stored identifier. */
        static void SetMachineIdFile(const std::string& path);
        /** How many times the machine-id file has been read. */
        static int GetMachineIdReadCount();

        static std::string getDeviceInfoJsonStr();
        static std::string getAppInfoJsonStr();
        /** Language and country of the first preferred language, lower case. */
        static std::string getLanguageCode();
        static std::string getCountryCode();
        static std::string getBundleID();
        static std::string getVersionName();
        static std::string getBuildNumber();
        static std::string getAppName();
        /** The application's "channelId" value, empty when none. */
        static std::string getChannelId();

        /** The application values ("CFBundleDisplayName", "CFBundleName",
        * "CFBundleIdentifier", "CFBundleShortVersionString", "CFBundleVersion",
        * "channelId"); the shell sets them at start-up. "CFBundleName" is "Ulmora"
        * by default. */
        static void SetAppInfoValue(const std::string& key, const std::string& value);
        static std::map<std::string, std::string> GetAppInfoValues();

        /** The first preferred language as a locale identifier (zh_CN, pt-BR, en):
        * the first entry of LANGUAGE, else LC_ALL, LC_MESSAGES, LANG. */
        static std::string GetPreferredLanguage();
        /** Splits a locale identifier (zh-Hans-CN, pt_BR.UTF-8, sv) into its lower-case
        * language and country codes; the country is empty when it names none. */
        static void SplitLocale(const std::string& locale, std::string& language, std::string& country);

        /** The interface language number of a two-letter language code: en 0, zh 1,
        * fr 2, it 3, de 4, es 5, nl 6, ru 7, ko 8, ja 9, hu 10, pt 11, ar 12, nb 13,
        * pl 14, tr 15, uk 16, ro 17, bg 18; any other code 0. */
        static int LanguageTypeFromCode(const std::string& code);

        /** The hardware model identifier (DMI product name), empty when unknown. */
        static std::string model();
        /** The marketing name of a model identifier from the family tables; the
        * identifier itself when no row holds it. */
        static std::string generation(const std::string& modelId);
        static std::string generation() { return generation(model()); }

        static std::string iMacPlatform(const std::string& id);
        static std::string MacminiPlatform(const std::string& id);
        static std::string MacBookAirPlatform(const std::string& id);
        static std::string MacBookProPlatform(const std::string& id);
        static std::string MacBookPlatform(const std::string& id);
        static std::string MacProPlatform(const std::string& id);
        static std::string MacStudioPlatform(const std::string& id);

        /** A flat dictionary as pretty-printed JSON text. */
        static std::string dict2json(const std::map<std::string, std::string>& dict);
    };
}
