/*
 * Builds small models in memory, exports them to STL and reads the files back as raw bytes, as
 * text and through two external readers, so the exporter is judged by parsers other than its own.
 * Each test works in a scratch directory that its fixture creates and deletes. The tests of
 * forbidden paths wrap the current file services in one that reports sandbox mode and move the
 * writable path. Both settings are global, so those tests put the old values back before their
 * last checks.
 */
#include "character/model/KelmXModelExporter.h"

#include "character/KelmXModel.h"
#include "core/AttributeClass.h"
#include "io/FileServices.h"
#include "io/FileUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

namespace KelmEngine
{
	namespace
	{
		// Runs a command through the shell and returns its standard output. The exit status is
		// dropped, and a pipe that fails to open gives the same empty string as a silent command,
		// so callers can judge only by the text.
		std::string StlShell(const std::string& command)
		{
			std::string out;
			if (FILE* p = popen(command.c_str(), "r"))
			{
				char buf[512];
				size_t n;
				// A short read does not end the loop, only a count of 0 does, so output longer
				// than 512 bytes is gathered in pieces.
				while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
					out.append(buf, n);
				pclose(p);
			}
			return out;
		}

		// A file that cannot be opened reads as an empty string, so a missing export shows up in
		// the caller's size or content check.
		std::string ReadAll(const std::string& path)
		{
			std::ifstream in(path, std::ios::binary);
			return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
		}

		/** Two geosets: the first has vertices 0..3 and a pass of 6 indices; the second starts at
		* vertex base 4 and its pass has 7 indices, of which the trailing one is no triangle. */
		std::unique_ptr<CKelmXModel> MakeTwoGeosetModel(bool secondGeoset)
		{
			auto m = std::make_unique<CKelmXModel>();
			// The last corner is at z = 5, not 2, so the two triangles of the second geoset have
			// different normals: (0, 0, 6) and (9, -6, 6).
			const Vector3 pos[8] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0),
				Vector3(0, 0, 2), Vector3(2, 0, 2), Vector3(2, 3, 2), Vector3(0, 3, 5)};
			ModelVertex v[8] = {};
			for (int i = 0; i < 8; ++i)
				v[i].pos = pos[i];
			m->initVertices(secondGeoset ? 8 : 4, v);
			// Indices are relative to the geoset's vertex base. The second run of 0, 1, 2, 0, 2, 3
			// therefore names vertices 4, 5, 6 and 4, 6, 7, and the final 1 is left without
			// partners.
			const uint16_t idx[13] = {0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3, 1};
			m->initIndices(secondGeoset ? 13 : 6, idx);
			ModelGeoset g0;
			m->geosets.push_back(g0);
			ModelRenderPass p0;
			p0.indexCount = 6;
			// -1 means that the pass uses no such track. Index 0 would name a track this model
			// does not have, which Validate refuses.
			p0.texanim = p0.color = p0.opacity = -1;
			m->passes.push_back(p0);
			if (secondGeoset)
			{
				ModelGeoset g1;
				g1.SetVertexStart(4);
				m->geosets.push_back(g1);
				// The copy carries the -1 track indices over. Starting at 6 with 7 indices, the
				// pass ends exactly at the 13 in the buffer.
				ModelRenderPass p1 = p0;
				p1.geoset = 1;
				p1.indexCount = 7;
				p1.SetStartIndex(6);
				m->passes.push_back(p1);
			}
			// A fatal assertion can only be used in a function that returns void, so a failure
			// here is recorded and the model is still returned.
			EXPECT_TRUE(m->Validate("stl.x"));
			return m;
		}

		/** Normal (C - A) x (C - B) of a triangle. */
		Vector3 StlNormal(const Vector3& a, const Vector3& b, const Vector3& c)
		{
			// The result is not scaled to unit length, and it points the same way as (B - A) x (C
			// - A). For vertices 4, 5, 6, u = (2, 3, 0) and w = (0, 3, 0) give (0, 0, 6), twice
			// the triangle's area of 3.
			const Vector3 u = c - a, w = c - b;
			return Vector3(u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x);
		}

		// Changes only the answer about sandbox mode and forwards the other calls. The wrapped
		// object is not owned and has to outlive the wrapper.
		class SandboxFileServices : public IFileAppServices
		{
		public:
			explicit SandboxFileServices(IFileAppServices* inner) : m_inner(inner) {}
			std::string GetModuleDir() override { return m_inner->GetModuleDir(); }
			bool IsSandboxMode() override { return true; }
			void AddToSingletonReleasePool(CRefCounted* object) override { m_inner->AddToSingletonReleasePool(object); }

		private:
			IFileAppServices* m_inner;
		};
	}

	class KelmXModelExporterTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The process id and test name keep concurrent runs apart. The trailing slash lets
			// tests append a bare file name.
			dir = "/tmp/kelm_stl_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
			std::filesystem::remove_all(dir);
			std::filesystem::create_directories(dir);
		}
		void TearDown() override
		{
			// With an error code, a failed removal is reported in ec instead of being thrown out
			// of TearDown.
			std::error_code ec;
			std::filesystem::remove_all(dir, ec);
		}
		std::string dir;
	};

	TEST_F(KelmXModelExporterTest, BinaryAndAsciiFilesReadBack)
	{
		auto m = MakeTwoGeosetModel(true);
		const std::string bin = dir + "two.stl", ascii = dir + "two_ascii.stl";
		ASSERT_TRUE(KelmXModelExporter::ExportSTL_Internal(bin, m.get(), true));
		ASSERT_TRUE(KelmXModelExporter::ExportSTL_Internal(ascii, m.get(), false));

		const std::string bytes = ReadAll(bin);
		// A binary STL file has an 80-byte header, a 4-byte facet count and 50 bytes for each
		// facet, here 284 bytes. A facet made from the stray index would add 50 more.
		ASSERT_EQ(84u + 4 * 50u, bytes.size());
		EXPECT_EQ(0, std::memcmp(bytes.data(), "KelmEngine", 10));
		EXPECT_EQ(std::string(70, '\0'), bytes.substr(10, 70));
		uint32_t count = 0;
		std::memcpy(&count, bytes.data() + 80, 4);
		EXPECT_EQ(4u, count);

		const std::string text = ReadAll(ascii);
		// Searching backwards from position 0 can match only at the very start, which makes this a
		// prefix test.
		EXPECT_EQ(0u, text.rfind("solid KelmEngine\n", 0));
		EXPECT_NE(std::string::npos, text.find("\nendsolid KelmEngine\n"));
		// The first triangle of the second geoset: vertices 4, 5, 6 through the vertex base.
		const Vector3 n = StlNormal(Vector3(0, 0, 2), Vector3(2, 0, 2), Vector3(2, 3, 2));
		char expected[128];
		snprintf(expected, sizeof(expected), " facet normal %f %f %f\n", n.x, n.y, n.z);
		EXPECT_NE(std::string::npos, text.find(expected)) << text;
		EXPECT_NE(std::string::npos, text.find("  vertex 2.000000 3.000000 2.000000\n"));

		// Both files through numpy-stl: facets, corners and normals as written.
		const std::string script =
			"import sys\nfrom stl import mesh\n"
			"for f in sys.argv[1:]:\n"
			"  m = mesh.Mesh.from_file(f)\n"
			"  print(len(m.vectors))\n"
			"  for v, n in zip(m.vectors, m.normals):\n"
			"    print(' '.join('%.3f' % (x + 0.0) for x in list(v.flatten()) + list(n)))\n";
		// The temporary stream closes at the end of this statement, so the script is complete on
		// disk before Python starts.
		std::ofstream(dir + "read.py") << script;
		const std::string read = StlShell("/usr/bin/python3 -W ignore " + dir + "read.py " + bin + " " + ascii + " 2>/dev/null");
		std::string want;
		const Vector3 p[8] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0),
			Vector3(0, 0, 2), Vector3(2, 0, 2), Vector3(2, 3, 2), Vector3(0, 3, 5)};
		// Corners are absolute vertex numbers, with base 4 already added for the second geoset.
		// The rows follow the order of the passes, and the text comparison depends on that order.
		const int tri[4][3] = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}};
		want += "4\n";
		for (const auto& t : tri)
		{
			char line[256];
			const Vector3 nn = StlNormal(p[t[0]], p[t[1]], p[t[2]]);
			std::string l;
			for (int k = 0; k < 3; ++k)
			{
				// Adding 0.f turns a negative zero into a plain one, as the script does with 0.0;
				// otherwise it would print as -0.000 and break the match.
				snprintf(line, sizeof(line), "%.3f %.3f %.3f ", p[t[k]].x + 0.f, p[t[k]].y + 0.f, p[t[k]].z + 0.f);
				l += line;
			}
			snprintf(line, sizeof(line), "%.3f %.3f %.3f\n", nn.x + 0.f, nn.y + 0.f, nn.z + 0.f);
			want += l + line;
		}
		// The script prints one such block for each file, the binary one first, so the expected
		// text appears twice.
		EXPECT_EQ(want + want, read);

		// admesh reads the binary file (it needs four facets or more) with the same count.
		const std::string stats = StlShell("admesh " + bin + " 2>&1");
		const size_t line = stats.find("Number of facets");
		ASSERT_NE(std::string::npos, line) << stats;
		int facets = -1;
		// Reading starts after the first colon that follows the label, and %d skips the padding
		// before the number.
		EXPECT_EQ(1, sscanf(stats.c_str() + stats.find(':', line) + 1, "%d", &facets));
		EXPECT_EQ(4, facets) << stats;
	}

	TEST_F(KelmXModelExporterTest, OnePassOfSixIndicesGivesTwoFacets)
	{
		auto m = MakeTwoGeosetModel(false);
		const std::string bin = dir + "one.stl";
		ASSERT_TRUE(KelmXModelExporter::ExportSTL_Internal(bin, m.get(), true));
		EXPECT_EQ(184u, ReadAll(bin).size());
		const std::string read = StlShell("/usr/bin/python3 -W ignore -c \"from stl import mesh; print(len(mesh.Mesh.from_file('" + bin + "').vectors))\" 2>/dev/null");
		EXPECT_EQ("2\n", read);
	}

	TEST_F(KelmXModelExporterTest, RefusesBadArgumentsAndForbiddenPaths)
	{
		auto m = MakeTwoGeosetModel(false);
		EXPECT_FALSE(KelmXModelExporter::ExportSTL_Internal(dir + "null.stl", nullptr, true));
		EXPECT_FALSE(std::filesystem::exists(dir + "null.stl"));
		EXPECT_FALSE(KelmXModelExporter::ExportSTL_Internal("", m.get(), true));
		// Without a registered block-max parser there is nothing to export.
		EXPECT_FALSE(KelmXModelExporter::BmaxExportToSTL((dir + "model.bmax").c_str(), "", true));

		IFileAppServices* old = GetFileAppServices();
		SandboxFileServices sandbox(old);
		SetFileAppServices(&sandbox);
		const std::string oldWritable = CFileUtils::GetWritablePath();
		// The scratch directory itself exists, so a missing folder cannot be why the export to
		// outside.stl is refused.
		CFileUtils::SetWritablePath(dir + "writable/");
		const std::string outside = dir + "outside.stl";
		EXPECT_FALSE(KelmXModelExporter::ExportSTL_Internal(outside, m.get(), false));
		CFileUtils::SetWritablePath(oldWritable);
		SetFileAppServices(old);
		EXPECT_FALSE(std::filesystem::exists(outside));
	}

	/** Records what the model asks the KelmX exporter to write. */
	class RecordingReaders : public IKelmXModelReaders
	{
	public:
		// Reports success without touching the disk, so the test learns from the recorded names
		// whether a save got this far.
		bool ExportKelmXModel(const std::string& fileName, IKelmXRuntimeModel* model) override
		{
			names.push_back(fileName);
			models.push_back(model);
			return true;
		}
		std::vector<std::string> names;
		std::vector<IKelmXRuntimeModel*> models;
	};

	TEST_F(KelmXModelExporterTest, SaveToDiskWritesOnlyIntoScriptFolders)
	{
		auto m = MakeTwoGeosetModel(false);
		ASSERT_TRUE(m->Validate("save.x"));
		CAttributeField* save = m->GetAttributeClass()->GetField("SaveToDisk");
		ASSERT_NE(nullptr, save);
		RecordingReaders readers;
		IKelmXModelReaders::SetInstance(&readers);
		IFileAppServices* old = GetFileAppServices();
		SandboxFileServices sandbox(old);
		SetFileAppServices(&sandbox);
		const std::string oldWritable = CFileUtils::GetWritablePath();
		CFileUtils::SetWritablePath(dir + "writable/");
		save->Set<const char*>(m.get(), (dir + "outside.x").c_str());
		// As text this path begins with the writable folder, but it resolves to a file beside it,
		// so comparing prefixes alone would let it through.
		save->Set<const char*>(m.get(), (dir + "writable/../escape.x").c_str());
		EXPECT_TRUE(readers.names.empty());
		save->Set<const char*>(m.get(), (dir + "writable/model.x").c_str());
		// Global state is restored before the fatal assertion below, which leaves the function at
		// once when it fails.
		CFileUtils::SetWritablePath(oldWritable);
		SetFileAppServices(old);
		IKelmXModelReaders::SetInstance(nullptr);
		ASSERT_EQ(1u, readers.names.size());
		EXPECT_EQ(dir + "writable/model.x", readers.names[0]);
		EXPECT_EQ(static_cast<IKelmXRuntimeModel*>(m.get()), readers.models[0]);
		// Without an exporter nothing is written and the call fails.
		EXPECT_FALSE(m->SaveToDisk(dir + "model.x"));
	}
}
