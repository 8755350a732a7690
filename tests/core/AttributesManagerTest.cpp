/*
 * Checks how CAttributesManager keeps classes and factories, and what its printers write. Printing
 * goes through ITextFileWriter, whose factory is global: the fixture swaps in one that collects
 * text in g_files and puts the default back afterwards. The disk test depends on that reset, since
 * it expects real files. Tests on the singleton share its state, while the registration tests use
 * a local manager that ends with its scope.
 */
#include "core/AttributesManager.h"
#include "core/TextFileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

using namespace KelmEngine;

namespace
{
	/** Captures what the printers write, by file name. */
	std::map<std::string, std::string> g_files;

	// Appends every write to a string it does not own, which must outlive the writer.
	class CMemoryWriter : public ITextFileWriter
	{
	public:
		explicit CMemoryWriter(std::string* pOut) : m_pOut(pOut) {}
		bool Write(const void* pData, size_t nSize) override
		{
			m_pOut->append(static_cast<const char*>(pData), nSize);
			return true;
		}

	private:
		std::string* m_pOut;
	};

	// Clearing the entry makes a reopened name start empty, like a truncated file. The writer may
	// keep the address because std::map does not move its elements on later inserts; clearing
	// g_files ends it.
	std::unique_ptr<ITextFileWriter> CreateMemoryFile(const std::string& sName)
	{
		std::string& s = g_files[sName];
		s.clear();
		return std::make_unique<CMemoryWriter>(&s);
	}

	class MemoryFilesTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			g_files.clear();
			ITextFileWriter::SetFactory(CreateMemoryFile);
		}
		// Null brings back the default writer. Without this, later tests would go on writing into
		// g_files.
		void TearDown() override { ITextFileWriter::SetFactory(nullptr); }
	};

	class CCountedFactory : public CObjectFactory
	{
	public:
		IAttributeFields* Create() override { return new IAttributeFields(); }
	};

	// Writes false on purpose of the check below: a bool without a getter prints "true", so
	// "false" proves that the getter ran.
	int GetTrue(IAttributeFields*, bool* v) { *v = false; return 0; }
}

TEST(AttributesManagerTest, AddAttributeClassIgnoresNullAndReplacesWithoutDeleting)
{
	CAttributesManager manager;
	// A null class leaves no entry, so the id still answers null.
	manager.AddAttributeClass(5000, nullptr);
	EXPECT_EQ(nullptr, manager.GetAttributeClassByID(5000));

	auto* first = new CAttributeClass(5000, "First", "");
	auto* second = new CAttributeClass(5000, "Second", "");
	manager.AddAttributeClass(5000, first);
	// The id now leads to the second class, but names are kept apart from ids, so "First" still
	// finds the first one.
	manager.AddAttributeClass(5000, second);
	EXPECT_EQ(second, manager.GetAttributeClassByID(5000));
	EXPECT_EQ(second, manager.GetAttributeClassByName("Second"));
	EXPECT_EQ(first, manager.GetAttributeClassByName("First"));
	EXPECT_STREQ("First", first->GetClassName()); // still alive
	// The name "First" still leads to this object, so it must not be looked up after the delete.
	delete first; // the manager owns only the class under the id
}

TEST(AttributesManagerTest, DuplicateFactoryIsRefused)
{
	CCountedFactory* a = new CCountedFactory();
	CCountedFactory* b = new CCountedFactory();
	// The test holds a count of its own on both factories, so that their counts can be read after
	// the manager is gone.
	a->addref();
	b->addref();
	{
		CAttributesManager manager;
		EXPECT_TRUE(manager.RegisterObjectFactory("Thing", a));
		// One count is the test's and one the manager's. The refused factory below stays at 1, so
		// a refusal takes no count.
		EXPECT_EQ(2, a->GetRefCount());
		EXPECT_FALSE(manager.RegisterObjectFactory("Thing", b));
		EXPECT_EQ(1, b->GetRefCount());
		EXPECT_EQ(a, manager.GetObjectFactory("Thing"));

		IAttributeFields* obj = manager.CreateObject("Thing");
		ASSERT_NE(nullptr, obj);
		obj->Release();
		EXPECT_EQ(nullptr, manager.CreateObject("Nothing"));
	}
	EXPECT_EQ(1, a->GetRefCount()); // the manager let go of its count
	a->Release();
	b->Release();
}

TEST(AttributesManagerTest, ClassWithoutCreationWinsOverFactory)
{
	CAttributesManager manager;
	manager.AddAttributeClass(5001, new CAttributeClass(5001, "Both", ""));
	CCountedFactory* f = new CCountedFactory();
	manager.RegisterObjectFactory("Both", f);
	// The class found under the name is asked first, and its null answer is final: the factory is
	// not tried.
	EXPECT_EQ(nullptr, manager.CreateObject("Both"));
}

TEST_F(MemoryFilesTest, PrintFieldByType)
{
	CAttributesManager manager;
	IAttributeFields obj;
	std::string out;
	CMemoryWriter file(&out);

	CAttributeField boolNoGetter;
	boolNoGetter.SetFieldname("flag");
	boolNoGetter.m_type = FieldType_Bool;
	// The name is padded to 20 columns and the type to 10, so "flag" is followed by 16 blanks and
	// "bool" by 6.
	manager.PrintField(&file, &boolNoGetter, &obj);
	EXPECT_EQ("flag                \n\tbool      \ttrue\n", out);

	out.clear();
	CAttributeField boolWithGetter = boolNoGetter;
	boolWithGetter.m_getter = MakeAttributeAccessor(GetTrue);
	manager.PrintField(&file, &boolWithGetter, &obj);
	EXPECT_EQ("flag                \n\tbool      \tfalse\n", out);

	out.clear();
	CAttributeField quat;
	quat.SetFieldname("rot");
	quat.m_type = FieldType_Quaternion;
	quat.m_sHelpString = "rotation";
	// A quaternion gets its name and help text, but its second line holds only the tab, with
	// neither type nor value.
	manager.PrintField(&file, &quat, &obj);
	EXPECT_EQ("rot                 rotation\n\t\n", out);

	out.clear();
	CAttributeField action;
	action.SetFieldname("go");
	action.m_type = FieldType_void;
	// An action has no value to read, so a null object is accepted here; the same goes for a
	// deprecated field.
	manager.PrintField(&file, &action, nullptr);
	EXPECT_EQ("go                  \n\tvoid      \taction\n", out);

	out.clear();
	CAttributeField old;
	old.SetFieldname("old");
	manager.PrintField(&file, &old, nullptr);
	EXPECT_EQ("old                 \n\tdeprecated\n", out);
}

TEST_F(MemoryFilesTest, AttributeManualLayout)
{
	CAttributesManager& manager = CAttributesManager::GetSingleton();
	CAttributeClass* pClass = manager.GetAttributeClass();
	ASSERT_NE(nullptr, pClass);
	CAttributeField* print = pClass->GetField("Print Manual");
	ASSERT_NE(nullptr, print);
	EXPECT_EQ(FieldType_void, print->m_type);
	// Runs the manual through its reflected action, so the stored accessor is tested along with
	// the printer.
	print->Call(&manager);

	ASSERT_EQ(1u, g_files.count("attr_manual.txt"));
	const std::string& text = g_files["attr_manual.txt"];
	// The nine fields are the eight of the base class and "Print Manual".
	const std::string header =
		"================================\nAttributes Manager\n================================\n# field num:9\n";
	ASSERT_EQ(header, text.substr(0, header.size()));
	// Entries are searched for anywhere in the text, because their order follows the name hashes.
	EXPECT_NE(std::string::npos, text.find("ClassID             \n\tint       \t7\n"));
	EXPECT_NE(std::string::npos, text.find("ClassName           \n\tstring    \tAttributes Manager\n"));
	EXPECT_NE(std::string::npos, text.find("name                identifier of the object\n\tstring    \t\n"));
	EXPECT_NE(std::string::npos, text.find("Print Manual        \n\tvoid      \taction\n"));

	// Every field is one two-line entry, in the class's present order.
	std::istringstream lines(text.substr(header.size()));
	std::string line;
	int nIndex = 0;
	while (std::getline(lines, line))
	{
		ASSERT_LT(nIndex, pClass->GetFieldNum());
		// Only the start of the line is compared, since padding and help text follow the name.
		EXPECT_EQ(pClass->GetField(nIndex)->GetFieldname(), line.substr(0, pClass->GetField(nIndex)->GetFieldname().size()));
		ASSERT_TRUE(std::getline(lines, line));
		EXPECT_EQ('\t', line[0]);
		++nIndex;
	}
	EXPECT_EQ(9, nIndex);
}

TEST_F(MemoryFilesTest, PrintObjectWithNullObjectCreatesNoFile)
{
	CAttributesManager::GetSingleton().PrintObject("x.txt", nullptr);
	EXPECT_TRUE(g_files.empty());
}

TEST_F(MemoryFilesTest, PrintMeWritesTheObjectDocument)
{
	IAttributeFields obj;
	// The file name is built from the class name, under temp/doc.
	obj.GetAttributeClass()->GetField("PrintMe")->Call(&obj);
	ASSERT_EQ(1u, g_files.count("temp/doc/IAttributeFields.txt"));
	EXPECT_EQ(0u, g_files["temp/doc/IAttributeFields.txt"].find("================================\nIAttributeFields\n"));
}

TEST(AttributesManagerDiskTest, ManualIsWrittenToDiskByDefault)
{
	// The process id keeps test runs at the same time out of each other's directory.
	std::filesystem::path dir = std::filesystem::temp_directory_path() /
		("kelm_core_manual_" + std::to_string(getpid()));
	// Neither directory exists yet, so the writer has to create the whole path before it opens the
	// file.
	std::filesystem::path file = dir / "sub" / "attr_manual.txt";
	CAttributesManager::GetSingleton().PrintManual(file.string());
	std::ifstream in(file);
	ASSERT_TRUE(in.good());
	std::string first;
	std::getline(in, first);
	EXPECT_EQ("================================", first);
	in.close();
	std::filesystem::remove_all(dir);
}
