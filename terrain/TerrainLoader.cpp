/*
 * Loads elevation, info and hole grids and texture images, and hands them to a tile. Grid files
 * hold raw values with no header: the side is worked out from the file size after the path and
 * size checks. Overloads that fill a pointer leave the caller owning a new[] array, while those
 * taking a tile free it once the tile has been given the data. Status 0 means success. Images are
 * decoded to three bytes per pixel by LoadImage before they reach the tile.
 */
#include "terrain/TerrainLoader.h"

#include "app/TerrainSettings.h"
#include "io/FileUtils.h"
#include "io/KelmFile.h"
#include "OpenGLWrapper/KelmImage.h"
#include "terrain/tile/Terrain.h"
#include "util/Logger.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace KelmTerrain
{
	using KelmEngine::CKelmFile;
	using KelmEngine::CLogger;

	namespace
	{
		bool TerrainFileNameEndsWith(const char* file, const char* suffix)
		{
			const size_t n = std::strlen(file);
			const size_t s = std::strlen(suffix);
			// The length test comes first, so the pointer never lands before the start of the
			// name. Case matters.
			return n >= s && std::memcmp(file + n - s, suffix, s) == 0;
		}

		/** the largest n with n * n <= count */
		uint64_t TerrainGridSide(uint64_t count)
		{
			// Counting up is affordable because the caller has already capped the file size, and
			// with it the side. A count of 10 gives 3.
			uint64_t n = 0;
			while ((n + 1) * (n + 1) <= count)
				++n;
			return n;
		}

		/** The size on disk of the file the asset open would read, 0 when it is not a disk
		* file: learnt before the open so that a huge file is never read whole. */
		uint64_t TerrainDiskFileSize(const char* file)
		{
			std::vector<std::string> candidates{ file };
			const char* mediaPath = Settings::GetInstance().GetMediaPath();
			if (mediaPath != nullptr && *mediaPath != '\0')
			{
				std::string joined(mediaPath);
				const std::string::size_type sep = joined.find_last_of("/\\");
				// Keeps the folder with its trailing separator: "maps/a/world.txt" becomes
				// "maps/a/". With no separator nothing is left, and the bare file name is tried
				// again.
				joined.resize(sep == std::string::npos ? 0 : sep + 1);
				candidates.push_back(joined + file);
			}
			for (const std::string& name : candidates)
			{
				std::string diskPath;
				if (CKelmFile::DoesFileExist2(name.c_str(), KelmEngine::SOURCE_DISK | KelmEngine::SOURCE_SEARCH_PATHS, &diskPath) == 0)
					continue;
				std::error_code ec;
				// The error-code form does not throw on a missing file; a failure moves on to the
				// next candidate.
				const uintmax_t size = std::filesystem::file_size(diskPath.empty() ? name : diskPath, ec);
				if (!ec)
					return size;
			}
			return 0;
		}

		/** Reads a square grid of elementSize-byte values into a new[] array of T. */
		template <typename T>
		uint32_t ReadTerrainGrid(const char* file, T** data, int* size)
		{
			constexpr uint64_t elementSize = sizeof(T);
			constexpr uint64_t maxBytes = elementSize * Loader::MAX_GRID_SIDE * Loader::MAX_GRID_SIDE;
			if (!IsTerrainFileAllowed(file, Settings::GetInstance().GetMediaPath()))
				return Loader::LOAD_FAILED;
			if (TerrainDiskFileSize(file) > maxBytes)
			{
				CLogger::GetSingleton().WriteFormated("warning: terrain file %s is larger than a %d x %d grid; not read\n", file, Loader::MAX_GRID_SIDE, Loader::MAX_GRID_SIDE);
				return Loader::LOAD_FAILED;
			}
			CKelmFile f;
			if (!f.OpenAssetFile(file, true, Settings::GetInstance().GetMediaPath()) || f.isEof())
				return Loader::LOAD_FAILED;
			const uint64_t bytes = f.getSize();
			// Checked again on the opened size, because data that is not a disk file reported 0
			// above and passed the first test.
			if (bytes > maxBytes)
			{
				CLogger::GetSingleton().WriteFormated("warning: terrain file %s is larger than a %d x %d grid; not read\n", file, Loader::MAX_GRID_SIDE, Loader::MAX_GRID_SIDE);
				return Loader::LOAD_FAILED;
			}
			// Values beyond the largest full square are ignored: 1000 bytes of floats are 250
			// values, giving a side of 15 and using 225.
			const uint64_t n = TerrainGridSide(bytes / elementSize);
			if (n < 2)
			{
				CLogger::GetSingleton().WriteFormated("warning: terrain file %s holds no grid (%llu bytes)\n", file, static_cast<unsigned long long>(bytes));
				return Loader::LOAD_FAILED;
			}
			// n * n values never exceed the file's bytes, so the copy stays inside the buffer. The
			// outputs are set only on success, which is why callers start them at null and 0.
			T* grid = new T[n * n];
			std::memcpy(grid, f.getBuffer(), n * n * elementSize);
			*data = grid;
			*size = static_cast<int>(n);
			return 0;
		}
	}

	// A relative name has to pass twice, as given and joined to relativePath. An absolute name
	// does not depend on that folder, so one check is enough.
	bool IsTerrainFileAllowed(const char* file, const char* relativePath)
	{
		if (file == nullptr)
			return false;
		if (!CKelmFile::IsWritablePath(file, true))
			return false;
		if (relativePath == nullptr || *relativePath == '\0' || KelmEngine::CFileUtils::IsAbsolutePath(file))
			return true;
		char beside[1024];
		KelmEngine::CFileUtils::MakeFileNameFromRelativePath(beside, file, relativePath);
		return CKelmFile::IsWritablePath(beside, true);
	}

	Loader& Loader::GetInstance()
	{
		static Loader s_loader;
		return s_loader;
	}

	// The unnamed flag has no effect. A name ending in "info.raw" passes this suffix test too.
	uint32_t Loader::LoadElevations(float** data, int* size, const char* file, bool)
	{
		if (file == nullptr || !TerrainFileNameEndsWith(file, ".raw"))
			return LOAD_FAILED;
		return ReadTerrainGrid(file, data, size);
	}

	uint32_t Loader::LoadTerrainInfo(uint32_t** data, int* size, const char* file)
	{
		if (file == nullptr || !TerrainFileNameEndsWith(file, "info.raw"))
			return LOAD_FAILED;
		return ReadTerrainGrid(file, data, size);
	}

	// Accepts any file name and reads one byte per grid cell.
	uint32_t Loader::LoadHoleFile(uint8_t** data, int* size, const char* file)
	{
		if (file == nullptr)
			return LOAD_FAILED;
		return ReadTerrainGrid(file, data, size);
	}

	uint32_t Loader::LoadElevations(Terrain* tile, const char* file, float terrainSize, float elevScale, bool)
	{
		float* data = nullptr;
		int n = 0;
		const uint32_t status = LoadElevations(&data, &n, file, true);
		// With no tile the file is still read, and its status is returned after the array is
		// freed.
		if (status != 0 || tile == nullptr)
		{
			delete[] data;
			return status;
		}
		std::unique_ptr<float[]> owned(data);
		// Raises the limit to an eighth of the grid's cells per side, 64 for 513 vertices, before
		// the elevations are set. A larger existing value is kept.
		if (tile->GetMaximumVisibleBlockSize() < (n - 1) / 8)
			tile->SetMaximumVisibleBlockSize((n - 1) / 8);
		tile->SetAllElevations(owned.get(), n, n, terrainSize, elevScale);
		return 0;
	}

	uint32_t Loader::LoadTerrainInfo(Terrain* tile, const char* file)
	{
		uint32_t* data = nullptr;
		int n = 0;
		const uint32_t status = LoadTerrainInfo(&data, &n, file);
		// Owning the array straight away covers both outcomes; after a failed load it holds null.
		std::unique_ptr<uint32_t[]> owned(data);
		if (status == 0 && tile != nullptr)
			tile->SetTerrainInfoData(owned.get(), n);
		return status;
	}

	uint32_t Loader::LoadHoleFile(Terrain* tile, const char* file, short)
	{
		uint8_t* data = nullptr;
		int n = 0;
		const uint32_t status = LoadHoleFile(&data, &n, file);
		std::unique_ptr<uint8_t[]> owned(data);
		if (status == 0 && tile != nullptr)
			tile->CreateHoleMap(owned.get(), n * n);
		return status;
	}

	void Loader::LoadTerrainTexture(Terrain* tile, const char* file)
	{
		if (tile != nullptr && file != nullptr)
			tile->SetBaseTexture(file, 8, 8);
	}

	void Loader::LoadCommonTerrainTexture(Terrain* tile, const char* file)
	{
		if (tile != nullptr)
			tile->SetCommonTexture(file);
	}

	bool Loader::ApplyTexture(Terrain* tile, const char* file, bool base)
	{
		if (tile == nullptr || file == nullptr)
			return false;
		CKelmFile f;
		if (!IsTerrainFileAllowed(file, Settings::GetInstance().GetMediaPath())
			|| !f.OpenAssetFile(file, true, Settings::GetInstance().GetMediaPath()) || f.isEof())
			return false;
		const uint64_t bytes = f.getSize();
		int width = 0, height = 0;
		unsigned char* pixels = nullptr;
		// LoadImage takes its size as an int, so anything larger is turned away before the cast.
		if (bytes > static_cast<uint64_t>(INT32_MAX) || !LoadImage(f.getBuffer(), static_cast<int>(bytes), width, height, &pixels, false))
			return false;
		// The array is released when this method returns, after the tile has been given the
		// pixels.
		const std::unique_ptr<unsigned char[]> owned(pixels);
		return base ? tile->SetTexture(pixels, width, height) : tile->SetCommonTexture(pixels, width, height);
	}

	// On success the caller owns the new[] array in pixels. On failure pixels is null, provided it
	// was passed, and width and height are unchanged.
	bool LoadImage(const char* data, int size, int& width, int& height, unsigned char** pixels, bool)
	{
		if (pixels == nullptr)
			return false;
		*pixels = nullptr;
		if (data == nullptr || size <= 0)
			return false;
		KelmEngine::KelmImage* image = new KelmEngine::KelmImage();
		bool ok = image->initWithImageData(reinterpret_cast<const unsigned char*>(data), size) && image->getData() != nullptr;
		if (ok)
		{
			unsigned char* rgb = nullptr;
			int64_t rgbBytes = 0;
			const KelmEngine::PixelFormat format = KelmEngine::KelmImage::convertDataToFormat(image->getData(), image->dataLen,
				image->pixelFormat, KelmEngine::PixelFormat::RGB888, &rgb, &rgbBytes);
			const int w = image->getWidth(), h = image->getHeight();
			// Exactly three bytes per pixel with no row padding: 4 x 2 needs 24. Widening w first
			// keeps the product from overflowing an int.
			ok = format == KelmEngine::PixelFormat::RGB888 && w > 0 && h > 0 && rgbBytes == static_cast<int64_t>(w) * h * 3;
			if (ok)
			{
				*pixels = new unsigned char[static_cast<size_t>(rgbBytes)];
				// Copied because callers release the result with delete[], while rgb comes from
				// malloc or belongs to the image.
				std::memcpy(*pixels, rgb, static_cast<size_t>(rgbBytes));
				width = w;
				height = h;
			}
			// The conversion can hand back the image's own buffer, which the image frees itself;
			// freeing it here would free it twice.
			if (rgb != nullptr && rgb != image->getData())
				std::free(rgb);
		}
		// Must follow the copy, since rgb may point into the image.
		image->Release();
		return ok;
	}
}
