#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace KelmEngine
{
	class CKelmFile;
	class CShapeAABB;
	class CSceneObject;

	/** Writes the placed objects of a region of the scene as a script that
	* recreates them inside a managed loader: running the script again only
	* re-attaches the loader. Output goes through a 2048-byte buffer; callers
	* end with Flush or Close. Names are written as quoted Lua literals. */
	class CSceneWriter
	{
	public:
		explicit CSceneWriter(CKelmFile& file) : m_pFile(&file) {}
		CSceneWriter(const CSceneWriter&) = delete;
		CSceneWriter& operator=(const CSceneWriter&) = delete;

		void Write(const std::string& sText);
		void Write(const char* pData, int nLength);
		void Flush();
		/** Flushes and closes the file; false when it could not be written whole. */
		bool Close();

		/** The script's opening for the loader of that name; flushes. */
		void BeginManagedLoader(const std::string& sName);
		/** The script's closing; flushes. */
		void EndManagedLoader();
		/** Every persistent object of the scene's tile tree whose x and z lie in
		* the region (lower edges excluded), by technique and asset; flushes. */
		void WriteRegion(CSceneObject& scene, const CShapeAABB& region);

		uint32_t GetEncoding() const { return m_nEncoding; }
		void SetEncoding(uint32_t nEncoding) { m_nEncoding = nEncoding; }

	private:
		static constexpr int BufferCapacity = 2048;

		CKelmFile* m_pFile;
		std::vector<char> m_buffer;
		int m_nUsed = 0;
		uint32_t m_nEncoding = 0;
	};
}
