/*
 * Gives the test process its temporary root folder and writes the text, zip and package files that
 * tests need there. A global GoogleTest environment creates the root before the first test and
 * deletes it after the last, and the path is shared through one static string. The zip writer
 * assembles the format by hand, and the package writer feeds such a zip to the engine's own
 * converter.
 */
#include "AppTestEnvironment.h"

#include "io/KelmFile.h"
#include "io/archive/ZipArchive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <unistd.h>

namespace AppTest
{
namespace fs = std::filesystem;

namespace
{
// A static inside a function is built on first use, so it does not depend on the order in which
// source files are initialised. The string is empty until the environment's SetUp has run, so
// Root() is of no use in static initialisers.
std::string& RootSlot()
{
    static std::string s_root;
    return s_root;
}

class Environment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "kelm_app_tests_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why it needs the writable buffer of tmpl.
        char* made = ::mkdtemp(tmpl.data());
        ASSERT_NE(made, nullptr);
        RootSlot() = std::string(made) + "/";
        // Done before the engine call below, so that the engine cannot first see another working
        // folder.
        fs::current_path(made);
        fs::create_directories(RootSlot() + "writable");
        KelmEngine::CKelmFile::SetWritablePath(RootSlot() + "writable/");
    }
    void TearDown() override
    {
        // The working folder is moved out of the root before the root is deleted, and the error
        // code keeps a failure here from throwing.
        std::error_code ec;
        fs::current_path(fs::temp_directory_path(), ec);
        fs::remove_all(RootSlot(), ec);
    }
};

// Registered during static initialisation, ahead of the test run; GoogleTest takes ownership and
// deletes the object.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

// Zip numbers are stored low byte first whatever the machine's order: 0x1234 becomes 34 12.
void Put16(std::string& out, uint16_t v)
{
    out.push_back((char)(v & 0xFF));
    out.push_back((char)(v >> 8));
}
void Put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((char)((v >> (8 * i)) & 0xFF));
}
} // namespace

const std::string& Root()
{
    return RootSlot();
}

std::string MakeTempDir(const std::string& name)
{
    // The running number keeps folders apart when the same name is asked for twice.
    static std::atomic<int> s_counter{0};
    std::string dir = Root() + name + "_" + std::to_string(s_counter++) + "/";
    fs::create_directories(dir);
    return dir;
}

void WriteFile(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string body;
    std::string central;
    for (const auto& [name, data] : entries)
    {
        const uint32_t crc = (uint32_t)crc32(0, (const Bytef*)data.data(), (uInt)data.size());
        // Taken before the header is appended, so it is where this entry starts. A first entry
        // named "a" with 3 bytes takes 30 + 1 + 3, which puts the second at offset 34.
        const uint32_t offset = (uint32_t)body.size();
        Put32(body, 0x04034b50);
        Put16(body, 10);
        Put16(body, 0);
        Put16(body, 0); // stored
        Put16(body, 0);
        Put16(body, 0x21);
        Put32(body, crc);
        // Stored data is not compressed, so the packed and unpacked sizes are the same number.
        Put32(body, (uint32_t)data.size());
        Put32(body, (uint32_t)data.size());
        Put16(body, (uint16_t)name.size());
        Put16(body, 0);
        body += name;
        body += data;

        // The directory records gather in their own string because they have to follow the data of
        // the last entry.
        Put32(central, 0x02014b50);
        Put16(central, 20);
        Put16(central, 10);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0x21);
        Put32(central, crc);
        Put32(central, (uint32_t)data.size());
        Put32(central, (uint32_t)data.size());
        Put16(central, (uint16_t)name.size());
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0);
        Put32(central, offset);
        central += name;
    }
    std::string out = body + central;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, (uint16_t)entries.size());
    Put16(out, (uint16_t)entries.size());
    Put32(out, (uint32_t)central.size());
    // The directory begins where the entry data ends, so the body's size is its offset.
    Put32(out, (uint32_t)body.size());
    Put16(out, 0);
    WriteFile(path, out);
}

void WritePkg(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    const std::string zip = path + ".source.zip";
    WriteZip(zip, entries);
    {
        // This scope destroys the archive before its source zip is removed.
        KelmEngine::CZipArchive archive;
        ASSERT_TRUE(archive.Open(zip, 0));
        ASSERT_TRUE(archive.GeneratePkgFile(path.c_str()));
    }
    fs::remove(zip);
}
} // namespace AppTest
