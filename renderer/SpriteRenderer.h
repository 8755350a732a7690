#pragma once

#include "assets/ISpriteRenderer.h"
#include "math/Color.h"
#include "math/Matrix4.h"
#include "math/MatrixFunctions.h"
#include "math/Vector3.h"
#include "util/WinTypes.h"

#include <cstdint>
#include <vector>

namespace KelmEngine
{
	class GLTexture2D;
	class TextureEntity;

	/** The vertex every flush produces (vertex declaration 3): 24 bytes. */
	struct sprite_vertex
	{
		Vector3 pos;
		uint32_t color;
		float tu, tv;
	};

	/** What a drawing call records until the next flush. */
	struct SpriteRecordBase
	{
		GLTexture2D* texture = nullptr;
		uint32_t width = 0, height = 0;
		tagRECT source{0, 0, 0, 0};
		uint32_t color = 0;
		Matrix4 transform = Matrix4::IDENTITY;
	};

	struct SpriteQuad : SpriteRecordBase
	{
		Vector3 center{0, 0, 0};
		Vector3 position{0, 0, 0};
	};

	struct SpriteThickLine : SpriteRecordBase
	{
		Vector3 from{0, 0, 0};
		Vector3 to{0, 0, 0};
		float thickness = 0.f;
		/** The band's half-width offset, perpendicular to the line in x and y. */
		void normalVector(float& nx, float& ny) const;
		static void normalVector(float x1, float y1, float x2, float y2, float& nx, float& ny, float thickness);
	};

	struct SpriteTriangle : SpriteRecordBase
	{
		Vector3 corners[3];
	};

	/** Batches 2D drawing (textured quads, rectangles, thick lines, triangles)
	* between Begin and End and draws each run of records with the same texture
	* in one device call; quads first, then lines, then triangles. The GPU paint
	* engine owns one (Create). Main thread only. */
	class CSpriteRenderer : public ISpriteRenderer
	{
	public:
		enum : uint32_t
		{
			/** Coordinates are used unchanged: no screen projection. */
			SPRITE_OBJECTSPACE = 4,
		};

		/** A new OpenGL batcher; the caller owns it. */
		static CSpriteRenderer* Create();
		virtual ~CSpriteRenderer() = default;

		virtual int Begin(uint32_t flags) { return E_FAIL_SPRITE; }
		virtual int End() { return 0; }
		virtual int Flush();
		virtual bool BeginCustomShader() { return true; }
		virtual void EndCustomShader() {}
		virtual void UpdateShader(bool force = false) {}
		virtual void SetNeedUpdateShader(bool) {}
		virtual int DrawRect(const tagRECT* rect, Color color, float depth) { return 0; }
		int DrawQuad(TextureEntity* texture, const tagRECT* source, const Vector3* center, const Vector3* position, Color color) override { return 0; }
		virtual int DrawLine(TextureEntity* texture, const tagRECT* source, const Vector3& from, const Vector3& to, float thickness, Color color);
		virtual int DrawTriangleList(TextureEntity* texture, const tagRECT* source, const Vector3* corners, int triangleCount, Color color);
		int SetTransform(const Matrix4& m) override;
		void GetTransform(Matrix4& out) override { out = m_transform; }
		virtual const Matrix4& GetTransform() const { return m_transform; }
		virtual float GetFontScaling() const { return 1.f; }
		virtual void InitDeviceObjects() {}
		virtual void RestoreDeviceObjects() {}
		virtual void InvalidateDeviceObjects() {}
		virtual void DeleteDeviceObjects() {}
		void SetTextMode(bool) override {}
		virtual void PrepareDraw() {}
		virtual void FlushThickLines();
		virtual void FlushQuads() {}
		virtual void FlushTriangles();
		virtual void DrawTriangles(const sprite_vertex* vertices, int triangleCount);

		/** The texture DrawRect draws (the default white texture of the world
		* asset manager), asked of this provider; without one DrawRect fails. */
		typedef TextureEntity* (*DefaultTextureProvider)(int index);
		static void SetDefaultTextureProvider(DefaultTextureProvider provider);
		static DefaultTextureProvider GetDefaultTextureProvider() { return s_defaultTexture; }
		/** The provider's texture of that index, or none without a provider. */
		static TextureEntity* GetDefaultTexture(int index) { return s_defaultTexture ? s_defaultTexture(index) : nullptr; }

	protected:
		/** Fills the texture, its size (copied from prev when it has the same
		* texture) and the source rectangle of a record. */
		static void FillRecord(SpriteRecordBase& r, TextureEntity* texture, const tagRECT* source, const SpriteRecordBase* prev);
		/** Draws vertex runs: one device call per run of records with the same texture. */
		template <class Record>
		void DrawRuns(const std::vector<Record>& records, int verticesPerRecord);
		/** The record before the one just appended, or null. Taken after the
		* append, since growing the array moves the records. */
		template <class Record>
		static const SpriteRecordBase* Previous(const std::vector<Record>& records);
		/** Appends a record, growing the array by half (32 at first) when full. */
		template <class Record>
		static Record& AppendRecord(std::vector<Record>& records);

		uint32_t m_flags = 0;
		Matrix4 m_transform = Matrix4::IDENTITY;
		std::vector<sprite_vertex> m_vertices;
		std::vector<SpriteThickLine> m_lines;
		std::vector<SpriteTriangle> m_triangles;
		static DefaultTextureProvider s_defaultTexture;
	};

	class CEffectFile;

	/** The batcher over the render device: screen projection at Begin and the
	* quad path. Batches draw with the effect manager's GUI effect (technique
	* handle TECH_GUI), whose "k_bBoolean0" is false in text mode; without that
	* effect, or between BeginCustomShader and EndCustomShader, with the program
	* and declaration the device has. */
	class CSpriteRendererOpenGL : public CSpriteRenderer
	{
	public:
		int Begin(uint32_t flags) override;
		int End() override;
		bool BeginCustomShader() override;
		void EndCustomShader() override;
		void UpdateShader(bool force = false) override;
		void SetNeedUpdateShader(bool value) override { m_needUpdateShader = value; }
		void SetTextMode(bool bTextMode) override;
		void PrepareDraw() override;
		int DrawRect(const tagRECT* rect, Color color, float depth) override;
		int DrawQuad(TextureEntity* texture, const tagRECT* source, const Vector3* center, const Vector3* position, Color color) override;
		void FlushQuads() override;

		bool IsBegun() const { return m_begun; }

	private:
		bool m_begun = false;
		KelmViewport m_viewport{0, 0, 0, 0, 0.f, 1.f};
		KelmViewport m_projectionViewport{0, 0, 0, 0, 0.f, 1.f};
		Matrix4 m_projection = Matrix4::IDENTITY;
		std::vector<SpriteQuad> m_quads;
		bool m_needUpdateShader = false;
		CEffectFile* m_pGUIEffect = nullptr;
		bool m_textMode = false;
		bool m_appliedTextMode = false;
	};
}
