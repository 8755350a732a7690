/*
 * Answers questions about the machine, the user's locale and the application, and packs the
 * answers into JSON texts. The machine id and the application values live in shared state under
 * one mutex, while the locale and the model are read afresh from the environment and from sysfs.
 * Locale questions go from GetPreferredLanguage through SplitLocale; a model id goes from model()
 * through generation() to the table of its product family. The application values start with a
 * bundle name alone, so SetAppInfoValue has to supply the others before their getters return
 * anything but empty text.
 */
#include "platform/DeviceInfo.h"

#include "util/Logger.h"

#include <json/json.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <vector>

namespace KelmEngine
{
    namespace
    {
        // One line of a model table: up to two ids that share a display name. The pointers refer
        // to string literals, so nothing has to be freed.
        struct Row
        {
            const char* id1;
            // Null when the name belongs to a single id.
            const char* id2;
            const char* name;
        };

        // Compares whole ids and returns the first match, so "MacBookAir14,2" is found through the
        // second id of its row. An id without a row comes back unchanged, which leaves the caller
        // something to show.
        std::string Lookup(const std::vector<Row>& rows, const std::string& id)
        {
            for (const Row& r : rows)
            {
                // The null test has to come first, because comparing a std::string with a null
                // pointer is undefined.
                if (id == r.id1 || (r.id2 && id == r.id2))
                    return r.name;
            }
            return id;
        }

        // Guards the four variables below. It is not recursive, so code that holds it must not
        // call AppValue or the public methods that lock it.
        std::mutex s_mutex;
        // Empty means not read yet or not readable; both lead to another attempt at the next
        // request.
        std::string s_machineId;
        std::string s_machineIdFile = "/etc/machine-id";
        // Counts attempts to read the file, failed ones included, so a caller can tell whether the
        // cache was used.
        int s_machineIdReads = 0;
        std::map<std::string, std::string> s_appInfo = {{"CFBundleName", "Ulmora"}};

        std::string AppValue(const char* key)
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            // Uses find rather than the index operator, which would insert an empty entry for an
            // unknown key and make it show up in GetAppInfoValues.
            auto it = s_appInfo.find(key);
            return it == s_appInfo.end() ? std::string() : it->second;
        }

        std::string Lower(std::string s)
        {
            // The cast matters: std::tolower is undefined for a negative char, which bytes above
            // 127 are where char is signed.
            for (char& c : s)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            return s;
        }

        std::string Trim(const std::string& s)
        {
            size_t b = 0, e = s.size();
            // The two scans cannot cross, so a text of nothing but white space ends with b equal
            // to e and gives the empty text.
            while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
                ++b;
            while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
                --e;
            return s.substr(b, e - b);
        }
    }

    // Returns the id in upper case, grouped 8-4-4-4-12, and keeps it after the first success. When
    // the file is missing or its first line is not 32 hex digits the result is empty, nothing is
    // cached, and the next call reads again.
    const std::string& DeviceInfo::GetMachineID()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (!s_machineId.empty())
            return s_machineId;
        ++s_machineIdReads;
        std::ifstream in(s_machineIdFile);
        std::string line;
        if (in && std::getline(in, line))
        {
            line = Trim(line);
            // The length test seeds the flag, so an empty line fails even though the loop finds no
            // wrong character in it. It also makes the fixed loop to 32 below stay within the
            // line.
            bool hex = line.size() == 32;
            for (char c : line)
                hex = hex && std::isxdigit(static_cast<unsigned char>(c));
            if (hex)
            {
                std::string id;
                for (size_t i = 0; i < 32; ++i)
                {
                    // A hyphen goes in before digits 8, 12, 16 and 20, counted from 0:
                    // "0123456789abcdef0123456789abcdef" becomes
                    // "01234567-89AB-CDEF-0123-456789ABCDEF".
                    if (i == 8 || i == 12 || i == 16 || i == 20)
                        id += '-';
                    id += char(std::toupper(static_cast<unsigned char>(line[i])));
                }
                s_machineId = id;
            }
        }
        return s_machineId;
    }

    void DeviceInfo::SetMachineIdFile(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_machineIdFile = path;
        // The cached id came from the former file; without clearing it the new path would not be
        // read.
        s_machineId.clear();
        s_machineIdReads = 0;
    }

    int DeviceInfo::GetMachineIdReadCount()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        return s_machineIdReads;
    }

    void DeviceInfo::SetAppInfoValue(const std::string& key, const std::string& value)
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        // Adds the key or replaces its value.
        s_appInfo[key] = value;
    }

    std::map<std::string, std::string> DeviceInfo::GetAppInfoValues()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        // The copy is made while the lock is held, so the caller can walk it without locking.
        return s_appInfo;
    }

    // Takes the first variable that is set and not empty, LANGUAGE before the three locale
    // variables. The result may still carry a country and an encoding, which SplitLocale takes
    // apart.
    std::string DeviceInfo::GetPreferredLanguage()
    {
        if (const char* v = std::getenv("LANGUAGE"); v && *v)
        {
            std::string s(v);
            // LANGUAGE may list several choices, of which the first is used: "fr:en" gives "fr".
            // Without a colon find returns npos and the whole text is kept.
            return s.substr(0, s.find(':'));
        }
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        {
            if (const char* v = std::getenv(name); v && *v)
                return v;
        }
        return std::string();
    }

    // Both results are in lower case, and the country is empty when no part looks like one. For
    // example, "zh_Hans_CN.UTF-8" gives "zh" and "cn", and "es-419" gives "es" and "419".
    void DeviceInfo::SplitLocale(const std::string& locale, std::string& language, std::string& country)
    {
        language.clear();
        country.clear();
        // Drop the encoding and modifier parts (".UTF-8", "@euro").
        std::string s = locale.substr(0, locale.find_first_of(".@"));
        // These names stand for the plain locale and hold no language code, so English is reported
        // without a country. "C.UTF-8" gets here too, as its encoding has already been dropped.
        if (s == "C" || s == "POSIX")
        {
            language = "en";
            return;
        }
        std::vector<std::string> parts;
        std::string cur;
        for (char c : s)
        {
            if (c == '_' || c == '-')
            {
                parts.push_back(cur);
                cur.clear();
            }
            else
                cur += c;
        }
        // The last part has no separator after it and is added here. This also guarantees at least
        // one part, so parts[0] exists even for an empty locale.
        parts.push_back(cur);
        language = Lower(parts[0]);
        // The first part is the language, so the search starts at the second. Script names such as
        // "Hans" match neither form and are passed over.
        for (size_t i = 1; i < parts.size(); ++i)
        {
            const std::string& p = parts[i];
            // The size is tested first, which keeps the character accesses inside the part.
            bool alpha2 = p.size() == 2 && std::isalpha(static_cast<unsigned char>(p[0])) && std::isalpha(static_cast<unsigned char>(p[1]));
            bool digit3 = p.size() == 3 && std::isdigit(static_cast<unsigned char>(p[0])) &&
                std::isdigit(static_cast<unsigned char>(p[1])) && std::isdigit(static_cast<unsigned char>(p[2]));
            if (alpha2 || digit3)
            {
                country = Lower(p);
                // The first match wins, so later variants cannot replace the country.
                break;
            }
        }
    }

    // Needs the bare lower-case code that SplitLocale produces: "fr" gives 2, while "FR" and
    // "fr_FR" find no entry.
    int DeviceInfo::LanguageTypeFromCode(const std::string& code)
    {
        // Tested in this order; the numbers are the engine's language types.
        static const std::pair<const char*, int> table[] = {{"zh", 1}, {"en", 0}, {"fr", 2}, {"it", 3}, {"de", 4},
            {"es", 5}, {"ru", 7}, {"nl", 6}, {"ko", 8}, {"ja", 9}, {"hu", 10}, {"pt", 11}, {"ar", 12}, {"nb", 13},
            {"pl", 14}, {"tr", 15}, {"uk", 16}, {"ro", 17}, {"bg", 18}};
        for (const auto& [name, number] : table)
        {
            if (code == name)
                return number;
        }
        // An unknown code gets the same number as "en", so the caller cannot tell the two apart.
        return 0;
    }

    // Reads the environment on each call, so a changed variable shows up at the next one. It is
    // empty when no locale variable is set.
    std::string DeviceInfo::getLanguageCode()
    {
        std::string language, country;
        SplitLocale(GetPreferredLanguage(), language, country);
        return language;
    }

    std::string DeviceInfo::getCountryCode()
    {
        std::string language, country;
        SplitLocale(GetPreferredLanguage(), language, country);
        return country;
    }

    // This getter and the next three give the empty text until SetAppInfoValue has stored their
    // key.
    std::string DeviceInfo::getBundleID() { return AppValue("CFBundleIdentifier"); }
    std::string DeviceInfo::getVersionName() { return AppValue("CFBundleShortVersionString"); }
    std::string DeviceInfo::getBuildNumber() { return AppValue("CFBundleVersion"); }
    std::string DeviceInfo::getChannelId() { return AppValue("channelId"); }

    // Prefers the display name and falls back to the bundle name when that is absent or empty.
    // Each call also prints the dictionary, so it is more than a plain getter.
    std::string DeviceInfo::getAppName()
    {
        // The whole information dictionary goes to standard error, where the console window shows it.
        std::cerr << dict2json(GetAppInfoValues());
        // GetAppInfoValues has released the mutex by now, so AppValue can take it again.
        std::string name = AppValue("CFBundleDisplayName");
        return name.empty() ? AppValue("CFBundleName") : name;
    }

    // The values are written as JSON strings, so a build number of 42 appears in quotes.
    std::string DeviceInfo::dict2json(const std::map<std::string, std::string>& dict)
    {
        Json::Value root(Json::objectValue);
        for (const auto& [key, value] : dict)
            root[key] = value;
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "  ";
        return Json::writeString(builder, root);
    }

    std::string DeviceInfo::getDeviceInfoJsonStr()
    {
        // Read once, so that the id and the name derived from it describe the same answer.
        const std::string id = model();
        return dict2json({{"mac_model", id}, {"mac_model_name", generation(id)}, {"language", getLanguageCode()},
            {"region", getCountryCode()}});
    }

    // Calling getAppName here means that asking for this text also writes the dictionary to
    // standard error.
    std::string DeviceInfo::getAppInfoJsonStr()
    {
        return dict2json({{"appName", getAppName()}, {"bundleId", getBundleID()}, {"buildNumber", getBuildNumber()},
            {"appVersion", getVersionName()}});
    }

    // The kernel exposes the firmware's product name in this file. When it cannot be read the
    // result is empty, and generation then logs an unknown identifier and returns the empty text.
    std::string DeviceInfo::model()
    {
        std::ifstream in("/sys/class/dmi/id/product_name");
        std::string line;
        if (in && std::getline(in, line))
            return Trim(line);
        return std::string();
    }

    // Picks the table by the start of the id, and the order of the tests matters. "MacBookAir10,1"
    // also starts with "MacBook" and with "Mac", so the longer prefixes have to come first;
    // otherwise it would be sought in the wrong table and come back unnamed.
    std::string DeviceInfo::generation(const std::string& id)
    {
        // Searching backwards from position 0 can match only at the start, so the rest of the id
        // is not scanned.
        auto starts = [&](const char* prefix) { return id.rfind(prefix, 0) == 0; };
        if (starts("MacBookAir"))
            return MacBookAirPlatform(id);
        if (starts("MacBookPro"))
            return MacBookProPlatform(id);
        if (starts("MacBook"))
            return MacBookPlatform(id);
        if (starts("iMac"))
            return iMacPlatform(id);
        if (starts("Macmini"))
            return MacminiPlatform(id);
        if (starts("MacPro"))
            return MacProPlatform(id);
        // The catch-all for ids that begin with "Mac" but fit none of the tests above, such as
        // "Mac13,1".
        if (starts("Mac"))
            return MacStudioPlatform(id);
        // Reached by machines of other makes, whose product name then serves as the model name. An
        // id with a known prefix but no row is not logged.
        CLogger::GetSingleton().WriteFormated("Unknown Identifier: %s\n", id.c_str());
        return id;
    }

    std::string DeviceInfo::MacBookAirPlatform(const std::string& id)
    {
        // Built at the first call and kept for later ones; C++ makes this initialisation happen
        // once even with several threads. The other tables work the same way.
        static const std::vector<Row> rows = {
            {"MacBookAir2,1", nullptr, "MacBook Air (2009)"},
            {"MacBookAir3,1", nullptr, "MacBook Air (11-inch, 2010)"},
            {"MacBookAir3,2", nullptr, "MacBook Air (13-inch, 2010)"},
            {"MacBookAir4,1", nullptr, "MacBook Air (11-inch, 2011)"},
            {"MacBookAir4,2", nullptr, "MacBook Air (13-inch, 2011)"},
            {"MacBookAir5,1", nullptr, "MacBook Air (11-inch, 2012)"},
            {"MacBookAir5,2", nullptr, "MacBook Air (13-inch, 2012)"},
            {"MacBookAir6,1", nullptr, "MacBook Air (11-inch, 2013/2014)"},
            {"MacBookAir6,2", nullptr, "MacBook Air (13-inch, 2013/2014)"},
            {"MacBookAir7,1", nullptr, "MacBook Air (11-inch, 2015)"},
            {"MacBookAir7,2", nullptr, "MacBook Air (13-inch, 2015/2017)"},
            {"MacBookAir8,1", nullptr, "MacBook Air (Retina, 13-inch, 2018)"},
            {"MacBookAir8,2", nullptr, "MacBook Air (Retina, 13-inch, 2019)"},
            {"MacBookAir9,1", nullptr, "MacBook Air (Retina, 13-inch, 2020)"},
            {"MacBookAir10,1", nullptr, "MacBook Air (M1, 2020)"},
            {"MacBookAir14,1", "MacBookAir14,2", "MacBook Air (M2, 2022)"},
        };
        return Lookup(rows, id);
    }

    std::string DeviceInfo::MacBookProPlatform(const std::string& id)
    {
        // Ids are compared whole, so the order of the rows has no effect as long as no id appears
        // twice; "MacBookPro14,7" can therefore stand last, away from the other 14 series.
        static const std::vector<Row> rows = {
            {"MacBookPro4,1", nullptr, "MacBook Pro (15-inch, Early 2008)"},
            {"MacBookPro4,2", nullptr, "MacBook Pro (17-inch, Early 2008)"},
            {"MacBookPro5,1", nullptr, "MacBook Pro (15-inch, Late 2008)"},
            {"MacBookPro5,2", nullptr, "MacBook Pro (17-inch, 2009)"},
            {"MacBookPro5,3", nullptr, "MacBook Pro (15-inch, 2009)"},
            {"MacBookPro5,5", nullptr, "MacBook Pro (13-inch, 2009)"},
            {"MacBookPro6,1", nullptr, "MacBook Pro (17-inch, 2010)"},
            {"MacBookPro6,2", nullptr, "MacBook Pro (15-inch, 2010)"},
            {"MacBookPro8,1", nullptr, "MacBook Pro (13-inch, 2011)"},
            {"MacBookPro8,2", nullptr, "MacBook Pro (15-inch, 2011)"},
            {"MacBookPro8,3", nullptr, "MacBook Pro (17-inch, 2011)"},
            {"MacBookPro9,1", nullptr, "MacBook Pro (15-inch, 2012)"},
            {"MacBookPro9,2", nullptr, "MacBook Pro (13-inch, 2012)"},
            {"MacBookPro10,1", nullptr, "MacBook Pro (Retina, 15-inch, 2012/2013)"},
            {"MacBookPro10,2", nullptr, "MacBook Pro (Retina, 13-inch, 2012/2013)"},
            {"MacBookPro11,1", nullptr, "MacBook Pro (Retina, 13-inch, Late 2013/Middle 2014)"},
            {"MacBookPro11,2", "MacBookPro11,3", "MacBook Pro (Retina, 15-inch, Late 2013/Middle 2014)"},
            {"MacBookPro11,4", "MacBookPro11,5", "MacBook Pro (Retina, 15-inch, Middle 2015)"},
            {"MacBookPro12,1", nullptr, "MacBook Pro (13-inch, Early 2015)"},
            {"MacBookPro13,1", nullptr, "MacBook Pro (13-inch, 2016, Thunderbolt * 2)"},
            {"MacBookPro13,2", nullptr, "MacBook Pro (13-inch, 2016, Thunderbolt * 4)"},
            {"MacBookPro13,3", nullptr, "MacBook Pro (15-inch, 2016)"},
            {"MacBookPro14,1", nullptr, "MacBook Pro (13-inch, 2017, Thunderbolt * 2)"},
            {"MacBookPro14,2", nullptr, "MacBook Pro (13-inch, 2017, Thunderbolt * 4)"},
            {"MacBookPro14,3", nullptr, "MacBook Pro (15-inch, 2017)"},
            {"MacBookPro15,1", nullptr, "MacBook Pro (15-inch, 2018)"},
            {"MacBookPro15,3", nullptr, "MacBook Pro (15-inch, 2019)"},
            {"MacBookPro15,2", nullptr, "MacBook Pro (13-inch, 2019, Thunderbolt * 2)"},
            {"MacBookPro15,4", nullptr, "MacBook Pro (13-inch, 2019, Thunderbolt * 4)"},
            {"MacBookPro16,1", "MacBookPro16,4", "MacBook Pro (16-inch, 2019)"},
            {"MacBookPro16,2", nullptr, "MacBook Pro (13-inch, 2020, Thunderbolt * 4)"},
            {"MacBookPro16,3", nullptr, "MacBook Pro (13-inch, 2020, Thunderbolt * 2)"},
            {"MacBookPro17,1", nullptr, "MacBook Pro (13-inch, M1, 2020)"},
            {"MacBookPro18,3", "MacBookPro18,4", "MacBook Pro (14-inch, 2021)"},
            {"MacBookPro18,1", "MacBookPro18,2", "MacBook Pro (16-inch, 2021)"},
            {"MacBookPro14,7", nullptr, "MacBook Pro (13-inch, M2, 2022)"},
        };
        return Lookup(rows, id);
    }

    std::string DeviceInfo::MacBookPlatform(const std::string& id)
    {
        // Just the plain MacBook ids belong here, because generation sends the Air and Pro ones
        // away earlier. The last row joins ids of two different series under one name.
        static const std::vector<Row> rows = {
            {"MacBook10,1", nullptr, "MacBook (Retina, 12-inch, 2017)"},
            {"MacBook9,1", nullptr, "MacBook (Retina, 12-inch, 2016)"},
            {"MacBook8,1", nullptr, "MacBook (Retina, 12-inch, 2015)"},
            {"MacBook7,1", nullptr, "MacBook (13-inch, 2010)"},
            {"MacBook6,1", "MacBook5,2", "MacBook (13-inch, 2009)"},
        };
        return Lookup(rows, id);
    }

    std::string DeviceInfo::iMacPlatform(const std::string& id)
    {
        // Holds the iMac Pro as well: "iMacPro1,1" starts with "iMac" and so arrives here.
        static const std::vector<Row> rows = {
            {"iMac9,1", nullptr, "iMac (20-inch, 2009)"},
            {"iMac9,2", nullptr, "iMac (24-inch, 2009)"},
            {"iMac10,1", nullptr, "iMac (21.5-inch, 2009)"},
            {"iMac10,2", nullptr, "iMac (27-inch, 2009)"},
            {"iMac11,2", nullptr, "iMac (21.5-inch, 2010)"},
            {"iMac11,3", nullptr, "iMac (27-inch, 2010)"},
            {"iMac12,1", nullptr, "iMac (21.5-inch, 2011)"},
            {"iMac12,2", nullptr, "iMac (27-inch, 2011)"},
            {"iMac13,1", nullptr, "iMac (21.5-inch, 2012)"},
            {"iMac13,2", nullptr, "iMac (27-inch, 2012)"},
            {"iMac14,1", nullptr, "iMac (21.5-inch, 2013)"},
            {"iMac14,2", nullptr, "iMac (27-inch, 2013)"},
            {"iMac14,4", nullptr, "iMac (21.5-inch, 2014)"},
            {"iMac15,1", nullptr, "iMac (Retina 5K, 27-inch, Middle 2015)"},
            {"iMac16,1", nullptr, "iMac (Retina 4K, 21.5-inch, Late 2015)"},
            {"iMac16,2", nullptr, "iMac (21.5-inch, Late 2015)"},
            {"iMac17,1", nullptr, "iMac (Retina 5K, 27-inch, Late 2015)"},
            {"iMac18,1", nullptr, "iMac (21.5-inch, 2017)"},
            {"iMac18,2", nullptr, "iMac (Retina 4K, 21.5-inch, 2017)"},
            {"iMac18,3", nullptr, "iMac (Retina 5K, 27-inch, 2017)"},
            {"iMacPro1,1", nullptr, "iMac Pro (2017)"},
            {"iMac19,1", nullptr, "iMac (Retina 5K, 27-inch, 2019)"},
            {"iMac19,2", nullptr, "iMac (Retina 5K, 21.5-inch, 2019)"},
            {"iMac20,1", "iMac20,2", "iMac (Retina 5K, 27-inch, 2020)"},
            {"iMac21,1", "iMac21,2", "iMac (24-inch, M1, 2021)"},
        };
        return Lookup(rows, id);
    }

    std::string DeviceInfo::MacminiPlatform(const std::string& id)
    {
        // An id missing from this table, for instance that of a newer model, is returned as it is
        // and becomes the displayed name.
        static const std::vector<Row> rows = {
            {"Macmini3,1", nullptr, "Mac mini (2009)"},
            {"Macmini4,1", nullptr, "Mac mini (2010)"},
            {"Macmini5,1", "Macmini5,2", "Mac mini (2011)"},
            {"Macmini6,1", "Macmini6,2", "Mac mini (2012)"},
            {"Macmini7,1", nullptr, "Mac mini (2014)"},
            {"Macmini8,1", nullptr, "Mac mini (2018)"},
            {"Macmini9,1", nullptr, "Mac mini (M1, 2020)"},
        };
        return Lookup(rows, id);
    }

    std::string DeviceInfo::MacProPlatform(const std::string& id)
    {
        // Reached only by ids that start with "MacPro"; "MacBookPro" ids differ at the fourth
        // letter and have already been handled.
        static const std::vector<Row> rows = {
            {"MacPro4,1", nullptr, "Mac Pro (2009)"},
            {"MacPro5,1", nullptr, "Mac Pro (2012)"},
            {"MacPro6,1", nullptr, "Mac Pro (2013)"},
            {"MacPro7,1", nullptr, "Mac Pro (2019)"},
        };
        return Lookup(rows, id);
    }

    std::string DeviceInfo::MacStudioPlatform(const std::string& id)
    {
        // As this is the table for the bare "Mac" prefix, a new id of that form needs a row here
        // to get a name, whatever kind of machine it is; "Mac14,2" has none and is returned
        // unchanged.
        static const std::vector<Row> rows = {
            {"Mac13,1", nullptr, "Mac Studio (M1 Max)"},
            {"Mac13,2", nullptr, "Mac Studio (M1 Ultra)"},
        };
        return Lookup(rows, id);
    }
}
