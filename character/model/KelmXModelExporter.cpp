/*
 * Turns a model's triangles into STL data in memory and then writes it out in one go.
 * BmaxExportToSTL reads a block-max file through the registered parser and passes the model to
 * ExportSTL_Internal, which also accepts a model built elsewhere. The export walks the triangles
 * twice with the same helper, once to count and once to emit, so both walks skip the same faces.
 * The parser pointer is shared by the whole process and must be set before a block-max export can
 * succeed.
 */
#include "character/model/KelmXModelExporter.h"

#include "KelmScriptBindings/KelmScriptingIO.h"
#include "character/KelmXModel.h"
#include "io/KelmFile.h"
#include "util/Logger.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace KelmEngine
{
	namespace
	{
		KelmXModelExporter::BmaxModelParser& StlBmaxParser()
		{
			// A function-local static is initialised on first use, so a parser can be registered
			// even while other static objects are still being constructed.
			static KelmXModelExporter::BmaxModelParser s_parser = nullptr;
			return s_parser;
		}

		struct StlTriangle
		{
			Vector3 normal, a, b, c;
		};

		/** Calls fn for each complete triangle of the passes, in order. */
		template <class Fn>
		void ForEachStlTriangle(const CKelmXModel& model, Fn fn)
		{
			const size_t nVertices = model.vertices.size();
			for (const ModelRenderPass& pass : model.passes)
			{
				const uint64_t base = pass.GetVertexStart(&model);
				const uint64_t start = pass.GetStartIndex();
				const uint64_t count = pass.indexCount / 3 * 3;
				// A leftover one or two indices are ignored, and the walk stops where the index
				// list ends: with count 9, start 0 and 8 indices, k = 6 fails as 8 < 8 is false,
				// leaving two triangles.
				for (uint64_t k = 0; k + 2 < count && start + k + 2 < model.indices.size(); k += 3)
				{
					// The sums are made in 64 bits, so a large base cannot wrap round and pass the
					// range test below.
					const uint64_t ia = base + model.indices[start + k];
					const uint64_t ib = base + model.indices[start + k + 1];
					const uint64_t ic = base + model.indices[start + k + 2];
					if (ia >= nVertices || ib >= nVertices || ic >= nVertices)
						continue;
					StlTriangle t;
					t.a = model.vertices[ia].pos;
					t.b = model.vertices[ib].pos;
					t.c = model.vertices[ic].pos;
					const Vector3 u = t.c - t.a, v = t.c - t.b;
					// Cross product of (c - a) and (c - b), which faces the viewer who sees a, b,
					// c counter-clockwise. For a = (0,0,0), b = (1,0,0), c = (0,1,0) it gives
					// (0,0,1); its length is twice the triangle's area.
					t.normal = Vector3(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
					fn(t);
				}
			}
		}

		void StlPutFloats(std::string& out, const Vector3& v)
		{
			const float f[3] = {v.x, v.y, v.z};
			out.append(reinterpret_cast<const char*>(f), sizeof(f));
		}
	}

	void KelmXModelExporter::SetBmaxModelParser(BmaxModelParser parser) { StlBmaxParser() = parser; }

	bool KelmXModelExporter::BmaxExportToSTL(const char* sInputFile, const char* sOutputFile, bool bBinary)
	{
		if (sInputFile == nullptr || sInputFile[0] == '\0' || StlBmaxParser() == nullptr)
			return false;
		// the model read passes the same sandbox test as any file a script names
		if (!KelmScripting::KelmIO::IsScriptPathAllowed(sInputFile))
			return false;
		CKelmFile file(sInputFile);
		if (file.isEof() || file.getBuffer() == nullptr)
			return false;
		// The parser hands over ownership, so the model is freed on every return path; the file
		// stays open in this scope, keeping its buffer alive while the parser reads it.
		std::unique_ptr<CKelmXModel> model(StlBmaxParser()(file.getBuffer(), (size_t)file.getSize()));
		if (!model)
			return false;
		model->SetBmaxModel();
		// The suffix is added to the full input name: "house.bmax" becomes "house.bmax.stl".
		const std::string output = (sOutputFile && sOutputFile[0]) ? std::string(sOutputFile) : std::string(sInputFile) + ".stl";
		return ExportSTL_Internal(output, model.get(), bBinary);
	}

	bool KelmXModelExporter::ExportSTL_Internal(const std::string& sFileName, CKelmXModel* pModel, bool bBinary)
	{
		if (pModel == nullptr || sFileName.empty())
			return false;
		if (!KelmScripting::KelmIO::IsScriptWritablePath(sFileName.c_str(), false))
		{
			CLogger::GetSingleton().WriteFormated("error: STL export may not write %s\n", sFileName.c_str());
			return false;
		}
		uint32_t facets = 0;
		ForEachStlTriangle(*pModel, [&](const StlTriangle&) { ++facets; });
		if (facets == 0)
		{
			// a model of blocks without templates, or without faces, would be an empty file
			CLogger::GetSingleton().WriteFormated("error: STL export to %s: the model has no faces; nothing written\n", sFileName.c_str());
			return false;
		}
		std::string out;
		if (bBinary)
		{
			// Binary layout: 80 header bytes, a 4-byte count, then 50 bytes per facet (four
			// vectors of 12 bytes and 2 zero bytes), so two facets make 184 bytes.
			out.assign(80, '\0');
			std::memcpy(&out[0], "KelmEngine", 10);
			out.append(4, '\0');
			uint32_t count = 0;
			ForEachStlTriangle(*pModel, [&](const StlTriangle& t) {
				StlPutFloats(out, t.normal);
				StlPutFloats(out, t.a);
				StlPutFloats(out, t.b);
				StlPutFloats(out, t.c);
				out.append(2, '\0');
				++count;
			});
			// The count was left as zeros at offset 80 and is filled in once the facets have been
			// emitted.
			std::memcpy(&out[80], &count, 4);
		}
		else
		{
			// Even the largest float prints as 47 characters with %f, so three of them and the
			// fixed text fit.
			char line[256];
			out = "solid KelmEngine\n";
			ForEachStlTriangle(*pModel, [&](const StlTriangle& t) {
				snprintf(line, sizeof(line), " facet normal %f %f %f\n  outer loop\n", t.normal.x, t.normal.y, t.normal.z);
				out += line;
				for (const Vector3* p : {&t.a, &t.b, &t.c})
				{
					snprintf(line, sizeof(line), "  vertex %f %f %f\n", p->x, p->y, p->z);
					out += line;
				}
				out += "  endloop\n endfacet\n";
			});
			out += "endsolid KelmEngine\n";
		}
		// the file layer logs why the file could not be made or written; the old one then stays
		CKelmFile file;
		if (!file.CreateNewFile(sFileName.c_str()))
			return false;
		file.write(out.data(), (int)out.size());
		return file.close();
	}
}
