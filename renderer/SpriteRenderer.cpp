/*
 * Queues quads, thick lines and triangles as records, then draws neighbouring records that share a
 * texture in one device call. Each record keeps its own colour, source rectangle and transform, so
 * later state changes do not touch queued work. A flush expands the records on the CPU into the
 * shared m_vertices array, hands it to DrawRuns and empties the queue. In the OpenGL class, Begin
 * sets up matrices and effect, and End flushes before it undoes both. Draw order follows the kind
 * of record first, and call order only within a kind.
 */
#include "renderer/SpriteRenderer.h"

#include "renderer/EffectManager.h"

#include "OpenGLWrapper/GLTexture2D.h"
#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "assets/TextureEntity.h"
#include "util/Logger.h"

#include <cmath>

namespace KelmEngine
{
	CSpriteRenderer::DefaultTextureProvider CSpriteRenderer::s_defaultTexture = nullptr;

	CSpriteRenderer* CSpriteRenderer::Create() { return new CSpriteRendererOpenGL(); }

	void CSpriteRenderer::SetDefaultTextureProvider(DefaultTextureProvider provider) { s_defaultTexture = provider; }

	template <class Record>
	Record& CSpriteRenderer::AppendRecord(std::vector<Record>& records)
	{
		// Capacity goes 32, 48, 72 and so on. Growing moves the records, so a reference from an
		// earlier append must not be used after this.
		if (records.size() == records.capacity())
			records.reserve(records.capacity() < 32 ? 32 : records.capacity() + records.capacity() / 2);
		records.emplace_back();
		return records.back();
	}

	template <class Record>
	const SpriteRecordBase* CSpriteRenderer::Previous(const std::vector<Record>& records)
	{
		return records.size() >= 2 ? &records[records.size() - 2] : nullptr;
	}

	void CSpriteRenderer::FillRecord(SpriteRecordBase& r, TextureEntity* texture, const tagRECT* source, const SpriteRecordBase* prev)
	{
		r.texture = texture->GetTexture();
		if (prev && prev->texture == r.texture)
		{
			r.width = prev->width;
			r.height = prev->height;
		}
		else
		{
			r.width = (uint32_t)texture->GetWidth();
			r.height = (uint32_t)texture->GetHeight();
		}
		r.source = source ? *source : tagRECT{0, 0, (int32_t)r.width, (int32_t)r.height};
	}

	int CSpriteRenderer::Flush()
	{
		FlushQuads();
		FlushThickLines();
		FlushTriangles();
		return 0;
	}

	int CSpriteRenderer::SetTransform(const Matrix4& m)
	{
		m_transform = m;
		return 0;
	}

	int CSpriteRenderer::DrawLine(TextureEntity* texture, const tagRECT* source, const Vector3& from, const Vector3& to, float thickness, Color color)
	{
		if (texture == nullptr)
			return E_FAIL_SPRITE;
		// PrepareDraw may flush, so it runs before the append; otherwise this line would be drawn
		// under the previous text mode.
		PrepareDraw();
		SpriteThickLine& line = AppendRecord(m_lines);
		FillRecord(line, texture, source, Previous(m_lines));
		line.from = from;
		line.to = to;
		line.thickness = thickness;
		line.color = color;
		line.transform = m_transform;
		return 0;
	}

	int CSpriteRenderer::DrawTriangleList(TextureEntity* texture, const tagRECT* source, const Vector3* corners, int triangleCount, Color color)
	{
		if (texture == nullptr)
			return E_FAIL_SPRITE;
		PrepareDraw();
		// Null corners or a count of zero or less queue nothing and still return 0. Otherwise
		// corners must hold three points per triangle.
		for (int k = 0; corners && k < triangleCount; ++k)
		{
			SpriteTriangle& t = AppendRecord(m_triangles);
			FillRecord(t, texture, source, Previous(m_triangles));
			for (int i = 0; i < 3; ++i)
				t.corners[i] = corners[3 * k + i];
			t.color = color;
			t.transform = m_transform;
		}
		return 0;
	}

	void SpriteThickLine::normalVector(float x1, float y1, float x2, float y2, float& nx, float& ny, float thickness)
	{
		const float dx = x2 - x1, dy = y2 - y1;
		const float len = std::sqrt(dx * dx + dy * dy);
		// A line without length has no direction; the zero offset collapses its band instead of
		// dividing by zero.
		if (len == 0.f)
		{
			nx = ny = 0.f;
			return;
		}
		// Scales the perpendicular (-dy, dx) to half the thickness. From (0,0) to (10,0) with
		// thickness 4, s is 0.2 and the offset is (0,2), so the band spans y from -2 to 2.
		const float s = thickness / 2.f / len;
		nx = -dy * s;
		ny = dx * s;
	}

	void SpriteThickLine::normalVector(float& nx, float& ny) const { normalVector(from.x, from.y, to.x, to.y, nx, ny, thickness); }

	template <class Record>
	void CSpriteRenderer::DrawRuns(const std::vector<Record>& records, int verticesPerRecord)
	{
		IRenderDevice* device = CGlobals::GetRenderDevice();
		size_t start = 0;
		// Goes one step past the last record so that the final run is drawn too. With textures A,
		// A, B and six vertices per record, i = 2 draws 4 triangles from vertex 0 and i = 3 draws
		// 2 triangles from vertex 12.
		for (size_t i = 1; i <= records.size(); ++i)
		{
			if (i < records.size() && records[i].texture == records[start].texture)
				continue;
			if (device)
				device->SetTexture(0, records[start].texture);
			DrawTriangles(&m_vertices[start * verticesPerRecord], int((i - start) * verticesPerRecord / 3));
			start = i;
		}
	}

	void CSpriteRenderer::FlushThickLines()
	{
		if (m_lines.empty())
			return;
		const bool objectSpace = (m_flags & SPRITE_OBJECTSPACE) != 0;
		// A tube has four sides of two triangles each, 4 * 2 * 3 = 24 vertices; a flat band is a
		// single such side.
		const int perLine = objectSpace ? 24 : 6;
		m_vertices.resize(m_lines.size() * perLine);
		sprite_vertex* out = m_vertices.data();
		auto emit = [&out](const Vector3& p, uint32_t color) {
			out->pos = p;
			out->color = color;
			out->tu = out->tv = 0.f;
			++out;
		};
		for (const SpriteThickLine& line : m_lines)
		{
			if (!objectSpace)
			{
				float nx = 0, ny = 0;
				line.normalVector(nx, ny);
				const Vector3 a = Vector3(line.from.x + nx, line.from.y + ny, line.from.z) * line.transform;
				const Vector3 b = Vector3(line.from.x - nx, line.from.y - ny, line.from.z) * line.transform;
				const Vector3 c = Vector3(line.to.x + nx, line.to.y + ny, line.to.z) * line.transform;
				const Vector3 d = Vector3(line.to.x - nx, line.to.y - ny, line.to.z) * line.transform;
				for (const Vector3* p : {&a, &b, &c, &d, &c, &b})
					emit(*p, line.color);
				continue;
			}
			// A square tube around the line, its side the thickness; the ends are open.
			Vector3 dir = line.from - line.to;
			dir.normalise();
			// Picks a helper axis that is not parallel to the unit direction, since a parallel one
			// would give a zero cross product. If y and z are both at most 0.5 in size, x is at
			// least about 0.7 and the Y axis works; otherwise x is at most about 0.87 and the X
			// axis works.
			const Vector3 axis = (std::fabs(dir.z) > 0.5f || std::fabs(dir.y) > 0.5f) ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
			Vector3 side = axis.crossProduct(dir);
			side.normalise();
			const Vector3 s = side * (line.thickness / 2.f);
			const Vector3 t = side.crossProduct(dir) * (line.thickness / 2.f);
			Vector3 ring[2][4];
			const Vector3* ends[2] = {&line.from, &line.to};
			for (int e = 0; e < 2; ++e)
			{
				const Vector3& p = *ends[e];
				const Vector3 corners[4] = {p + s - t, p + s + t, p - s + t, p - s - t};
				// y is negated before the transform, as in FlushTriangles; the flat band above
				// keeps y as given.
				for (int k = 0; k < 4; ++k)
					ring[e][k] = Vector3(corners[k].x, -corners[k].y, corners[k].z) * line.transform;
			}
			for (int k = 0; k < 4; ++k)
			{
				const int n = (k + 1) % 4;
				for (const Vector3* p : {&ring[0][k], &ring[0][n], &ring[1][k], &ring[1][n], &ring[1][k], &ring[0][n]})
					emit(*p, line.color);
			}
		}
		DrawRuns(m_lines, perLine);
		m_lines.clear();
	}

	void CSpriteRenderer::FlushTriangles()
	{
		if (m_triangles.empty())
			return;
		m_vertices.resize(m_triangles.size() * 3);
		sprite_vertex* out = m_vertices.data();
		for (const SpriteTriangle& tri : m_triangles)
			for (const Vector3& c : tri.corners)
			{
				out->pos = Vector3(c.x, -c.y, c.z) * tri.transform;
				out->color = tri.color;
				out->tu = out->tv = 0.f;
				++out;
			}
		DrawRuns(m_triangles, 3);
		m_triangles.clear();
	}

	void CSpriteRenderer::DrawTriangles(const sprite_vertex* vertices, int triangleCount)
	{
		if (IRenderDevice* device = CGlobals::GetRenderDevice())
			device->DrawPrimitiveUP(PT_TRIANGLELIST, (uint32_t)triangleCount, vertices, sizeof(sprite_vertex));
	}

	int CSpriteRendererOpenGL::Begin(uint32_t flags)
	{
		m_flags = flags;
		m_begun = true;
		if (IRenderDevice* device = CGlobals::GetRenderDevice())
			m_viewport = device->GetViewport();
		// Screen mode pushes one matrix on each stack and End pops them by the same flag, so
		// m_flags must not change in between. Object space leaves both stacks alone.
		if (!(flags & SPRITE_OBJECTSPACE))
		{
			CGlobals::GetViewMatrixStack().push_back(Matrix4::IDENTITY);
			if (m_viewport.X != m_projectionViewport.X || m_viewport.Y != m_projectionViewport.Y || m_viewport.Width != m_projectionViewport.Width ||
			    m_viewport.Height != m_projectionViewport.Height)
			{
				const float x = (float)m_viewport.X, y = (float)m_viewport.Y;
				// The bottom edge gets the larger y, so y grows downward: for an 800 by 600
				// viewport at (0,0), x runs from 0 to 800 and y from 0 at the top to 600 at the
				// bottom.
				KelmMatrixOrthoOffCenterLH(&m_projection, x, x + (float)m_viewport.Width, y + (float)m_viewport.Height, y, 0.f, 1.f);
				m_projectionViewport = m_viewport;
			}
			CGlobals::GetProjectionMatrixStack().push_back(m_projection);
		}
		UpdateShader(true);
		return 0;
	}

	int CSpriteRendererOpenGL::End()
	{
		if (!m_begun)
		{
			CLogger::GetSingleton().WriteFormated("error:CSpriteRendererOpenGL::End() and Begin() are not called in pairs\n");
			return 0;
		}
		// Must run while m_begun is still true, or FlushQuads would return early, and before the
		// pass ends, because the batches draw with it.
		Flush();
		m_begun = false;
		if (m_pGUIEffect)
		{
			m_pGUIEffect->EndPass();
			m_pGUIEffect->end();
			m_pGUIEffect = nullptr;
		}
		if (!(m_flags & SPRITE_OBJECTSPACE))
		{
			auto& view = CGlobals::GetViewMatrixStack();
			auto& projection = CGlobals::GetProjectionMatrixStack();
			if (!view.empty())
				view.pop_back();
			if (!projection.empty())
				projection.pop_back();
		}
		return 0;
	}

	bool CSpriteRendererOpenGL::BeginCustomShader()
	{
		// Draws what is queued under the current effect before the caller's shader takes over.
		// Clearing the flag afterwards keeps FlushQuads from beginning the GUI effect again in the
		// custom section.
		Flush();
		m_needUpdateShader = false;
		return true;
	}

	void CSpriteRendererOpenGL::EndCustomShader() { m_needUpdateShader = true; }

	void CSpriteRendererOpenGL::UpdateShader(bool force)
	{
		if (!m_needUpdateShader && !force)
			return;
		m_needUpdateShader = false;
		// Cleared first, so that without a manager or a usable effect it stays null, which
		// PrepareDraw and End test for.
		m_pGUIEffect = nullptr;
		EffectManager* manager = CGlobals::GetEffectManager();
		CEffectFile* effect = nullptr;
		if (manager && manager->BeginEffect(TECH_GUI, &effect) && effect && effect->begin(true))
		{
			effect->BeginPass(0);
			m_pGUIEffect = effect;
		}
	}

	void CSpriteRendererOpenGL::SetTextMode(bool bTextMode)
	{
		if (m_pGUIEffect)
			m_textMode = bTextMode;
	}

	void CSpriteRendererOpenGL::PrepareDraw()
	{
		if (!m_pGUIEffect)
			return;
		// Queued records belong to the old mode, so they are flushed before the bool changes.
		// Switching the mode back and forth without drawing in between costs no flush.
		if (m_textMode != m_appliedTextMode)
		{
			Flush();
			m_pGUIEffect->SetBool("k_bBoolean0", !m_textMode);
			m_appliedTextMode = m_textMode;
		}
		m_pGUIEffect->CommitChanges();
	}

	int CSpriteRendererOpenGL::DrawRect(const tagRECT* rect, Color color, float depth)
	{
		TextureEntity* texture = s_defaultTexture ? s_defaultTexture(0) : nullptr;
		if (rect == nullptr || texture == nullptr)
			return E_FAIL_SPRITE;
		// DrawQuad takes the drawn size from the source rectangle, so the rect is moved to the
		// origin: 10, 20, 110, 50 becomes a 100 by 30 source placed at (10, 20).
		const tagRECT source{0, 0, rect->right - rect->left, rect->bottom - rect->top};
		const Vector3 position((float)rect->left, (float)rect->top, depth);
		return DrawQuad(texture, &source, nullptr, &position, color);
	}

	int CSpriteRendererOpenGL::DrawQuad(TextureEntity* texture, const tagRECT* source, const Vector3* center, const Vector3* position, Color color)
	{
		if (texture == nullptr || !m_begun)
			return E_FAIL_SPRITE;
		PrepareDraw();
		SpriteQuad& quad = AppendRecord(m_quads);
		FillRecord(quad, texture, source, Previous(m_quads));
		if (texture->IsFlipY())
		{
			// Measures rows from the opposite edge: with height 100, top 10 and bottom 30 become
			// 90 and 70. FlushQuads takes the absolute difference, so only the texture is mirrored
			// and the quad stays 20 high.
			quad.source.top = (int32_t)quad.height - quad.source.top;
			quad.source.bottom = (int32_t)quad.height - quad.source.bottom;
		}
		quad.center = center ? *center : Vector3(0, 0, 0);
		quad.position = position ? *position : Vector3(0, 0, 0);
		quad.color = color;
		quad.transform = m_transform;
		return 0;
	}

	void CSpriteRendererOpenGL::FlushQuads()
	{
		if (!m_begun || m_quads.empty())
			return;
		UpdateShader(false);
		m_vertices.resize(m_quads.size() * 6);
		sprite_vertex* out = m_vertices.data();
		for (const SpriteQuad& q : m_quads)
		{
			// A zero texture size counts as 1 to avoid dividing by zero. Texels become fractions
			// of the size: at width 256, left 64 and right 128 give 0.25 and 0.5.
			const float w = q.width ? (float)q.width : 1.f, h = q.height ? (float)q.height : 1.f;
			const float l = (float)q.source.left / w, r = (float)q.source.right / w;
			const float t = (float)q.source.top / h, b = (float)q.source.bottom / h;
			const float x = q.position.x - q.center.x, y = q.position.y - q.center.y, z = q.position.z - q.center.z;
			const float dx = (float)std::abs(q.source.right - q.source.left), dy = (float)std::abs(q.source.bottom - q.source.top);
			const sprite_vertex tl{Vector3(x, y, z) * q.transform, q.color, l, t};
			const sprite_vertex tr{Vector3(x + dx, y, z) * q.transform, q.color, r, t};
			const sprite_vertex br{Vector3(x + dx, y + dy, z) * q.transform, q.color, r, b};
			const sprite_vertex bl{Vector3(x, y + dy, z) * q.transform, q.color, l, b};
			for (const sprite_vertex* v : {&tl, &tr, &br, &bl, &tl, &br})
				*out++ = *v;
		}
		DrawRuns(m_quads, 6);
		m_quads.clear();
	}
}
