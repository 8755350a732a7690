// Opening beneath an open folder: a path or a link that leads out of the folder is
// refused however it is written, links that stay inside are followed (or refused
// when asked), missing folders are made when asked, and what the walk reached is named.
#include "FileTestSupport.h"

#include "io/OpenBeneath.h"

#include <fcntl.h>
#include <sys/stat.h>

using namespace KelmFileTest;
using KelmEngine::BeneathLinks;
using KelmEngine::BeneathLocation;
using KelmEngine::BeneathOptions;
using KelmEngine::CFileDescriptor;
using KelmEngine::LocateBeneath;
using KelmEngine::OpenBeneath;

namespace
{
/** inside/ is the folder opened; outside/ lies beside it */
class Beneath : public testing::Test
{
protected:
	void SetUp() override
	{
		fs::create_directories(dir / "inside/sub");
		fs::create_directories(dir / "outside");
		WriteFile(dir / "inside/sub/a.txt", "inside");
		WriteFile(dir / "outside/secret.txt", "secret");
		fs::create_symlink("../outside", dir / "inside/up");
		fs::create_symlink(dir / "outside/secret.txt", dir / "inside/absolute_out");
		fs::create_symlink(dir / "inside/sub/a.txt", dir / "inside/absolute_in");
		fs::create_symlink("sub/a.txt", dir / "inside/relative_in");
		fs::create_symlink("sub/../../outside/secret.txt", dir / "inside/relative_out");
		fs::create_symlink("loop2", dir / "inside/loop1");
		fs::create_symlink("loop1", dir / "inside/loop2");
		root.Reset(::open((dir / "inside").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
		ASSERT_TRUE(root.IsOpen());
	}

	BeneathOptions Follow() const
	{
		BeneathOptions options;
		options.links = BeneathLinks::FollowInside;
		options.folderPath = dir / "inside";
		return options;
	}

	std::string Read(const std::string& path, const BeneathOptions& options, int* error = nullptr)
	{
		CFileDescriptor fd = OpenBeneath(root.Get(), path, O_RDONLY, 0, options);
		if (error != nullptr)
			*error = fd.IsOpen() ? 0 : errno;
		if (!fd.IsOpen())
			return "";
		char buffer[64];
		const ssize_t n = ::read(fd.Get(), buffer, sizeof(buffer));
		return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
	}

	TempFolder dir;
	CFileDescriptor root;
};
} // namespace

TEST_F(Beneath, WhatLeadsOutIsRefusedAndWhatStaysInsideIsRead)
{
	struct Case
	{
		const char* path;
		bool follow;
		const char* read; // the bytes read, "" when refused
		int error;        // errno when refused
	};
	const Case cases[] = {
		{ "sub/a.txt", false, "inside", 0 },
		{ "sub/./a.txt", false, "inside", 0 },
		{ "sub/../sub/a.txt", false, "inside", 0 },
		{ "../outside/secret.txt", true, "", EXDEV },
		{ "sub/../../outside/secret.txt", true, "", EXDEV },
		{ "up/secret.txt", true, "", EXDEV },
		{ "up/secret.txt", false, "", ELOOP },
		{ "absolute_out", true, "", EXDEV },
		{ "relative_out", true, "", EXDEV },
		{ "absolute_in", true, "inside", 0 },
		{ "relative_in", true, "inside", 0 },
		{ "relative_in", false, "", ELOOP },
		{ "loop1", true, "", ELOOP },
		// a folder not made yet counts as the folder a write would make there
		{ "missing/../sub/a.txt", true, "inside", 0 },
		{ "missing/deeper/../../../outside/secret.txt", true, "", EXDEV },
		{ "missing/deeper/x.txt", true, "", ENOENT },
	};
	for (const Case& c : cases)
	{
		int error = 0;
		EXPECT_EQ(Read(c.path, c.follow ? Follow() : BeneathOptions(), &error), c.read) << c.path;
		EXPECT_EQ(error, c.error) << c.path;
	}
	int error = 0;
	EXPECT_EQ(Read(std::string("sub/a.txt\0", 10), Follow(), &error), "");
	EXPECT_EQ(error, EINVAL);
}

TEST_F(Beneath, ALocationNamesTheFolderHoldingTheLastComponentAsReached)
{
	BeneathLocation at;
	ASSERT_EQ(LocateBeneath(root.Get(), "relative_in", Follow(), at), 0);
	EXPECT_EQ(at.reached, "sub/a.txt");
	EXPECT_EQ(at.name, "a.txt");
	struct stat st;
	EXPECT_EQ(::fstatat(at.folder.Get(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW), 0);
	EXPECT_TRUE(S_ISREG(st.st_mode));

	BeneathOptions noFollowLast = Follow();
	noFollowLast.followLast = false;
	ASSERT_EQ(LocateBeneath(root.Get(), "absolute_out", noFollowLast, at), 0);
	EXPECT_EQ(at.reached, "absolute_out");

	ASSERT_EQ(LocateBeneath(root.Get(), "sub/not_there.txt", Follow(), at), 0);
	EXPECT_EQ(at.reached, "sub/not_there.txt");
	ASSERT_EQ(LocateBeneath(root.Get(), "sub/..", Follow(), at), 0);
	EXPECT_EQ(at.reached, "");
	EXPECT_EQ(at.name, "");
	EXPECT_EQ(LocateBeneath(root.Get(), "missing/x.txt", Follow(), at), ENOENT);
	EXPECT_EQ(LocateBeneath(root.Get(), "sub/a.txt/x", Follow(), at), ENOTDIR);
}

TEST_F(Beneath, MissingFoldersAreMadeWhenAskedAndNeverOutside)
{
	BeneathOptions make = Follow();
	make.makeFolders = true;
	CFileDescriptor made = OpenBeneath(root.Get(), "new/deeper/b.txt", O_WRONLY | O_CREAT | O_EXCL, 0644, make);
	ASSERT_TRUE(made.IsOpen());
	EXPECT_TRUE(fs::is_regular_file(dir / "inside/new/deeper/b.txt"));
	EXPECT_FALSE(OpenBeneath(root.Get(), "up/made/c.txt", O_WRONLY | O_CREAT, 0644, make).IsOpen());
	EXPECT_EQ(errno, EXDEV);
	EXPECT_FALSE(fs::exists(dir / "outside/made"));
	// a link as the last component is opened where it leads, never as what it points out to
	EXPECT_FALSE(OpenBeneath(root.Get(), "absolute_out", O_WRONLY | O_TRUNC, 0, make).IsOpen());
	EXPECT_EQ(ReadFile(dir / "outside/secret.txt"), "secret");
}
