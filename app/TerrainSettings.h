#pragma once
// The process-wide settings of the height-field terrain and the exception that tile
// loading throws. They sit in the application layer because the application writes
// them at start-up and the block world reads the media path, both beneath the terrain.

#include <cstdint>
#include <string>

namespace KelmTerrain
{
	class ImageLoader;

	/** Thrown by value from tile loading with a message; terrain creation catches it. */
	class TerrainException
	{
	public:
		explicit TerrainException(const std::string& message) : m_message("TERRAIN ERROR: " + message) {}
		const std::string& GetMessage() const { return m_message; }

	private:
		std::string m_message;
	};

	/** The terrain settings: one object per process, made on first use, main thread only. */
	class Settings
	{
	public:
		static Settings& GetInstance();

		/** The media path becomes the directory part of path with '\' separators and a
		* trailing '\' (empty when path has no separator); null changes nothing. */
		void SetMediaPath(const char* path);
		/** null until a media path is set */
		const char* GetMediaPath() const { return m_bMediaPathSet ? m_mediaPath.c_str() : nullptr; }
		/** stores a new[]-allocated copy of the media path (the caller frees it); null without one */
		void GetMediaPath(char** copy) const;
		bool IsMediaPathSet() const { return m_bMediaPathSet; }
		/** writes media path + file into out */
		void PrependMediaPath(const char* file, char* out) const;
		/** as above; throws TerrainException when the result does not fit in outSize bytes */
		void PrependMediaPath(const char* file, char* out, int outSize) const;

		/** "verbose" only: true/false text */
		bool SetProperty(const char* name, const char* value);
		/** "verbose" writes "true" or "false"; "glinfo" answers true and writes nothing */
		bool GetProperty(const char* name, char* out) const;

		void SetVerbose(bool b) { m_bVerbose = b; }
		bool IsVerbose() const { return m_bVerbose; }
		void SetCompilerOnly(bool b) { m_bCompilerOnly = b; }
		bool IsCompilerOnly() const { return m_bCompilerOnly; }
		void SetTextureCompression(bool b) { m_bTextureCompression = b; }
		bool IsTextureCompression() const { return m_bTextureCompression; }
		void SetScreenWidth(int32_t w) { m_nScreenWidth = w; }
		int32_t GetScreenWidth() const { return m_nScreenWidth; }
		void SetScreenHeight(int32_t h) { m_nScreenHeight = h; }
		int32_t GetScreenHeight() const { return m_nScreenHeight; }
		void SetHeadless(bool b) { m_bHeadless = b; }
		bool IsHeadless() const { return m_bHeadless; }
		void SetUseDynamicTextures(bool b) { m_bUseDynamicTextures = b; }
		bool UseDynamicTextures() const { return m_bUseDynamicTextures; }
		void SetEditor(bool b) { m_bEditor = b; }
		bool IsEditor() const { return m_bEditor; }
		void SetTessellateMethod(int32_t m) { m_nTessellateMethod = m; }
		int32_t GetTessellateMethod() const { return m_nTessellateMethod; }
		void SetTessellateZWeight(float w) { m_fTessellateZWeight = w; }
		float GetTessellateZWeight() const { return m_fTessellateZWeight; }
		void SetPickThreshold(float t) { m_fPickThreshold = t; }
		float GetPickThreshold() const { return m_fPickThreshold; }
		void SetPreloadTextures(bool b) { m_bPreloadTextures = b; }
		bool GetPreloadTextures() const { return m_bPreloadTextures; }
		void SetUseNormals(bool b) { m_bUseNormals = b; }
		bool UseNormals() const { return m_bUseNormals; }
		void SetDiagnostic(bool b) { m_bDiagnostic = b; }
		bool IsDiagnostic() const { return m_bDiagnostic; }
		void SetUseBorders(bool b) { m_bUseBorders = b; }
		bool UseBorders() const { return m_bUseBorders; }
		void SetUseVertexLocking(bool b) { m_bUseVertexLocking = b; }
		bool UseVertexLocking() const { return m_bUseVertexLocking; }
		/** masks are square: width and height always change together */
		void SetTextureMaskWidth(int32_t w) { m_nTextureMaskWidth = m_nTextureMaskHeight = w; }
		int32_t GetTextureMaskWidth() const { return m_nTextureMaskWidth; }
		void SetTextureMaskHeight(int32_t h) { SetTextureMaskWidth(h); }
		int32_t GetTextureMaskHeight() const { return m_nTextureMaskHeight; }
		void SetMaskReloadQueueActive(bool b) { m_bMaskReloadQueueActive = b; }
		bool IsMaskReloadQueueActive() const { return m_bMaskReloadQueueActive; }
		void SetBaseTextureEnabled(bool b) { m_bBaseTextureEnabled = b; }
		bool IsBaseTextureEnabled() const { return m_bBaseTextureEnabled; }
		void SetHighResTextureRadius(float r) { m_fHighResTextureRadius = r; }
		float GetHighResTextureRadius() const { return m_fHighResTextureRadius; }
		void SetBackupFilesOnSave(bool b) { m_bBackupFilesOnSave = b; }
		bool IsBackupFilesOnSave() const { return m_bBackupFilesOnSave; }
		void SetImageLoader(ImageLoader* p) { m_pImageLoader = p; }
		ImageLoader* GetImageLoader() const { return m_pImageLoader; }

		/** Widths a mask file can hold: the base layer's encoded body is at most 256 x 256 bytes. */
		static bool IsEncodableMaskWidth(int32_t w) { return w >= 1 && w <= 256; }

	private:
		Settings() = default;

		std::string m_mediaPath;
		bool m_bMediaPathSet = false;
		bool m_bVerbose = false;
		bool m_bCompilerOnly = false;
		bool m_bTextureCompression = false;
		int32_t m_nScreenWidth = 0;
		int32_t m_nScreenHeight = 0;
		bool m_bHeadless = false;
		bool m_bUseDynamicTextures = false;
		bool m_bEditor = true;
		int32_t m_nTessellateMethod = 0;
		float m_fTessellateZWeight = 0.f;
		float m_fPickThreshold = -1.f;
		bool m_bPreloadTextures = false;
		bool m_bUseNormals = false;
		bool m_bDiagnostic = false;
		bool m_bUseBorders = false;
		bool m_bUseVertexLocking = false;
		int32_t m_nTextureMaskWidth = 128;
		int32_t m_nTextureMaskHeight = 128;
		bool m_bMaskReloadQueueActive = false;
		bool m_bBaseTextureEnabled = true;
		float m_fHighResTextureRadius = 50.f;
		bool m_bBackupFilesOnSave = false;
		ImageLoader* m_pImageLoader = nullptr;
	};
}
