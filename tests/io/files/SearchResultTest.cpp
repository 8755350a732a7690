/*
 * Checks the list that collects the hits of a file search one page at a time. InitSearch sets the
 * root, the page size and how many hits to skip; AddResult then counts each new name, stores it if
 * it falls on the page, and its return value says whether the offer was accepted. Stored items are
 * read back by index.
 */
#include "io/SearchResult.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

namespace
{
	TEST(SearchResult, PagingAndDuplicates)
	{
		struct Case { int skip; int max; int offers; int stored; const char* first; int firstRefused; };
		// With skip 2 and max 2, n0 and n1 are accepted but not stored, n2 and n3 are stored, and
		// n4 is the first refused. In the last row, adding skip and max would overflow an int.
		const Case cases[] = {
			{ 0, 50, 5, 5, "n0", -1 },
			{ 2, 2, 5, 2, "n2", 4 },
			{ 0, 0, 3, 0, nullptr, 0 },
			{ 4, 10, 3, 0, nullptr, -1 },
			{ 0x7FFFFFFF, 0x7FFFFFFF, 3, 0, nullptr, -1 },
		};
		for (const auto& c : cases)
		{
			CSearchResult result;
			result.InitSearch("root/", 0, c.max, c.skip);
			int refused = -1;
			for (int i = 0; i < c.offers; ++i)
			{
				bool accepted = result.AddResult(CFileFindData("n" + std::to_string(i), 1));
				if (!accepted && refused < 0)
					refused = i;
			}
			EXPECT_EQ(result.GetNumOfResult(), c.stored) << c.skip << "/" << c.max;
			EXPECT_EQ(refused, c.firstRefused) << c.skip << "/" << c.max;
			if (c.first)
			{
				EXPECT_EQ(result.GetItem(0), c.first);
			}
			// Skipped and refused offers count as found too, so the total can exceed the number
			// stored.
			EXPECT_EQ(result.GetFoundCount(), c.offers);
		}
	}

	TEST(SearchResult, SameNameIsKeptOnce)
	{
		CSearchResult result;
		result.InitSearch("", 0, 50, 0);
		EXPECT_TRUE(result.AddResult(CFileFindData("a.txt", 1)));
		// A repeated name is accepted, yet neither stored nor counted, and the size from the first
		// offer stays.
		EXPECT_TRUE(result.AddResult(CFileFindData("a.txt", 2)));
		EXPECT_EQ(result.GetNumOfResult(), 1);
		EXPECT_EQ(result.GetFoundCount(), 1);
		EXPECT_EQ(result.GetItemData(0)->m_dwFileSize, 1u);
	}

	TEST(SearchResult, IndexOutOfRangeAndRelease)
	{
		CSearchResult result;
		result.InitSearch("script/", 0, 50, 0);
		// The root is cut from names that begin with it; other names are kept whole.
		result.AddResult("script/a.lua", 3, 0x20);
		result.AddResult("other/b.lua", 4, 0x10);
		EXPECT_EQ(result.GetItem(0), "a.lua");
		EXPECT_EQ(result.GetItem(1), "other/b.lua");
		EXPECT_TRUE(result.GetItemData(1)->IsDirectory());
		EXPECT_EQ(result.GetItem(-1), "");
		EXPECT_EQ(result.GetItem(2), "");
		EXPECT_EQ(result.GetItemData(2), nullptr);

		// Release drops the items and the root but keeps the limit of 50, so results can be added
		// again without another InitSearch.
		result.Release();
		EXPECT_EQ(result.GetNumOfResult(), 0);
		EXPECT_EQ(result.GetRootPath(), "");
		EXPECT_EQ(result.GetMaxFileNum(), 50);
		EXPECT_TRUE(result.AddResult(CFileFindData("a.lua", 0)));
		EXPECT_EQ(result.GetNumOfResult(), 1);
	}

	TEST(SearchResult, TimesAreCopied)
	{
		FILETIME t = { 7, 9 };
		// The null pointer leaves the creation time at zero.
		CFileFindData data("x", 0, 0, &t, nullptr, &t);
		EXPECT_EQ(data.m_ftLastWriteTime.dwLowDateTime, 7u);
		EXPECT_EQ(data.m_ftCreationTime.dwHighDateTime, 0u);
		EXPECT_EQ(data.m_ftLastAccessTime.dwHighDateTime, 9u);
	}
}
