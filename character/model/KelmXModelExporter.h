#pragma once

#include <cstddef>
#include <string>

namespace KelmEngine
{
	class CKelmXModel;

	/** Writes the triangles of a KelmX model as an STL file (ASCII or binary) for 3D printing. */
	class KelmXModelExporter
	{
	public:
		/** Builds a block-max model from the bytes of a block-max file; the caller owns the result.
		* Null when the bytes are not a block-max model. */
		using BmaxModelParser = CKelmXModel* (*)(const char* pData, size_t nSize);

		/** The block-max builder registers its parser at start-up (null unregisters). */
		static void SetBmaxModelParser(BmaxModelParser parser);

		/** Reads a block-max model file and writes it as STL; an empty output name writes next to
		* the input as its name plus ".stl". False without a registered parser or on any failure. */
		static bool BmaxExportToSTL(const char* sInputFile, const char* sOutputFile, bool bBinary);

		/** False for a null model, an empty name, a name scripts may not write, or a file that
		* cannot be created. */
		static bool ExportSTL_Internal(const std::string& sFileName, CKelmXModel* pModel, bool bBinary);
	};
}
