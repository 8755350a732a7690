// What replacing a file keeps of the file it replaces: where a link leads, the
// access rights, and the protection of a file its owner made read-only.
#include "FileTestSupport.h"

#include "io/ReplacingFile.h"

#include <sys/stat.h>

using namespace KelmFileTest;
using KelmEngine::CReplacingFile;

namespace
{
mode_t ModeOf(const std::string& path)
{
	struct stat st;
	return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}
} // namespace

TEST(ReplacingFile, ALinkIsReplacedWhereItLeadsAndTheRightsStay)
{
	TempFolder dir;
	WriteFile(dir / "real.txt", "old");
	::chmod((dir / "real.txt").c_str(), 0640);
	fs::create_symlink(dir / "real.txt", dir / "link.txt");
	ASSERT_TRUE(CReplacingFile::WriteWholeFile(dir / "link.txt", "new", 3));
	EXPECT_TRUE(S_ISLNK(ModeOf(dir / "link.txt")));
	EXPECT_EQ(ReadFile(dir / "real.txt"), "new");
	EXPECT_EQ(ModeOf(dir / "real.txt") & 07777, 0640u);
}

TEST(ReplacingFile, AFileMadeReadOnlyIsNotReplaced)
{
	if (::geteuid() == 0)
		GTEST_SKIP() << "permission bits do not stop root";
	TempFolder dir;
	WriteFile(dir / "kept.txt", "kept");
	::chmod((dir / "kept.txt").c_str(), 0444);
	EXPECT_FALSE(CReplacingFile::WriteWholeFile(dir / "kept.txt", "new", 3));
	EXPECT_EQ(ReadFile(dir / "kept.txt"), "kept");
	EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}
