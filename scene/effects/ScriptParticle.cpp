/*
 * Turns particles that a script writes one at a time into billboard quads. An element is in one of
 * three places: the free list, the open slot m_pCurrent or the active list. beginParticle takes it
 * from the first to the second, endParticle moves it on to the third, and clear sends the active
 * ones back to the first. The particle setters reach only the open element and do nothing without
 * one. Draw queues the active elements with the batched drawer, and RenderParticle later asks the
 * owner for axes and corners and writes the vertices.
 */
#include "scene/effects/ScriptParticle.h"

#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "core/AttributeClass.h"
#include "math/Color.h"
#include "math/Quaternion.h"
#include "scene/IScene.h"
#include "scene/SceneState.h"
#include "scene/draw/BatchedElementDraw.h"
#include "util/StringHelper.h"

#include <cmath>

namespace KelmEngine
{
	namespace
	{
		class CScriptParticleAttributeClass : public CAttributeClass
		{
		public:
			using CAttributeClass::CAttributeClass;
			IAttributeFields* Create() override { return CScriptParticle::CreateInstance(); }
		};

		/** Normalised only when it is long enough to have a direction. */
		Vector3 Normalised(const Vector3& v)
		{
			const float l = v.length();
			// A zero vector comes back as zero, so a billboard whose direction runs along the line
			// of sight collapses to no width instead of getting NaN corners.
			return l > 1e-8f ? v / l : v;
		}
	}

	CScriptParticle::CScriptParticle() = default;

	// clear puts the active elements on the free list first, so one loop gives back the reference
	// that beginParticle took on each. The open particle is in neither list and needs its own
	// release.
	CScriptParticle::~CScriptParticle()
	{
		clear();
		for (SParticleElement* p : m_free)
			p->Release();
		m_free.clear();
		if (m_pCurrent != nullptr)
			m_pCurrent->Release();
		m_pCurrent = nullptr;
	}

	IAttributeFields* CScriptParticle::CreateInstance()
	{
		CScriptParticle* p = new CScriptParticle();
		p->AddToAutoReleasePool();
		return p;
	}

	CAttributeClass* CScriptParticle::CreateAttributeClass()
	{
		return new CScriptParticleAttributeClass(GetAttributeClassID(), GetAttributeClassName(), GetAttributeClassDescription());
	}

	// Elements are kept for reuse, so a script that clears and rewrites its particles allocates
	// only when it needs more than before. The open particle is not touched and can still be
	// closed into the new set.
	void CScriptParticle::clear()
	{
		m_free.insert(m_free.end(), m_active.begin(), m_active.end());
		m_active.clear();
	}

	// A reused element keeps the values of its last use, as only a newly allocated one starts from
	// the member defaults; a script therefore writes each value it relies on. The free list works
	// from its back: after closing A, B, C and clearing, the next particle is C.
	void CScriptParticle::beginParticle()
	{
		// an open particle goes back to the free list rather than being lost
		if (m_pCurrent != nullptr)
			m_free.push_back(m_pCurrent);
		if (m_free.empty())
		{
			SParticleElement* p = new SParticleElement(this);
			// This reference lasts as long as the owner: moving an element between the lists and
			// m_pCurrent does not change its count.
			p->addref();
			m_free.push_back(p);
		}
		m_pCurrent = m_free.back();
		m_free.pop_back();
	}

	// The slot is emptied afterwards, so a second call in a row does nothing and one element
	// cannot enter the active list twice.
	void CScriptParticle::endParticle()
	{
		if (m_pCurrent == nullptr)
			return;
		m_active.push_back(m_pCurrent);
		m_pCurrent = nullptr;
	}

	void CScriptParticle::setParticlePosition(float x, float y, float z)
	{
		if (m_pCurrent)
			m_pCurrent->m_vPos = Vector3(x, y, z);
	}

	void CScriptParticle::setParticleUVOffset(float u, float v)
	{
		if (m_pCurrent)
		{
			m_pCurrent->m_uvOffset[0] = u;
			m_pCurrent->m_uvOffset[1] = v;
		}
	}

	void CScriptParticle::setParticleUVScale(float u, float v)
	{
		if (m_pCurrent)
		{
			m_pCurrent->m_uvScale[0] = u;
			m_pCurrent->m_uvScale[1] = v;
		}
	}

	void CScriptParticle::setParticleColour(float r, float g, float b, float a)
	{
		if (m_pCurrent)
		{
			const float c[4] = {r, g, b, a};
			for (int i = 0; i < 4; ++i)
				m_pCurrent->m_color[i] = c[i];
		}
	}

	void CScriptParticle::setParticleSize(float w, float h)
	{
		if (m_pCurrent)
		{
			m_pCurrent->m_fWidth = w;
			m_pCurrent->m_fHeight = h;
		}
	}

	void CScriptParticle::setParticleRotation(float r)
	{
		if (m_pCurrent)
			m_pCurrent->m_fRotation = r;
	}

	// An empty name keeps the present texture and rectangle.
	void CScriptParticle::setTexture(const std::string& sName)
	{
		if (sName.empty())
			return;
		// Cleared first, so that a name without a rectangle does not inherit the one set before
		// it.
		for (int32_t& v : m_rect)
			v = 0;
		std::string file;
		RECT rect;
		if (StringHelper::GetImageAndRect(sName, file, &rect) != nullptr)
		{
			m_rect[0] = rect.left;
			m_rect[1] = rect.top;
			m_rect[2] = rect.right;
			m_rect[3] = rect.bottom;
		}
		CKelmWorldAsset* pWorld = CKelmWorldAsset::GetSingleton();
		if (pWorld == nullptr)
			return;
		TextureEntity* pTexture = pWorld->GetTexture(file);
		if (pTexture == nullptr)
			pTexture = pWorld->LoadTexture(file, file, 1);
		m_pTexture = pTexture;
	}

	// The index in kNames is stored as the type, so the table must stay in the order of
	// BillboardType: "perpendicular_common" is entry 3, BBT_PERPENDICULAR_COMMON. An unknown name
	// gives the point type.
	void CScriptParticle::setBillboardType(const std::string& sName)
	{
		static const char* const kNames[] = {"point", "oriented_common", "oriented_self", "perpendicular_common", "perpendicular_self"};
		m_nBillboardType = BBT_POINT;
		for (int i = 0; i < 5; ++i)
			if (sName == kNames[i])
				m_nBillboardType = i;
	}

	// Only the exact word "vertex" selects 0, which turns the quad's corners; any other text
	// selects 1, which turns the texture coordinates instead.
	void CScriptParticle::setRotationType(const std::string& sName) { m_nRotationType = sName == "vertex" ? 0 : 1; }

	// m_rect holds pixel edges, and the result is an offset and a size as fractions of the
	// texture. Edges 64, 0, 128, 32 on a 256 by 128 texture give 0.25, 0, 0.25, 0.25. A right edge
	// of 0 means that no rectangle was named.
	void CScriptParticle::GetTextureRect(float out[4])
	{
		out[0] = out[1] = out[2] = out[3] = 0.f;
		if (!m_pTexture || m_rect[2] == 0)
			return;
		const TextureEntity::TextureInfo* info = m_pTexture->GetTextureInfo();
		// until the texture has loaded its size is unknown: no rectangle rather than NaN coordinates
		if (info == nullptr || info->width <= 0 || info->height <= 0)
			return;
		const float W = (float)info->width, H = (float)info->height;
		out[0] = m_rect[0] / W;
		out[1] = m_rect[1] / H;
		out[2] = (m_rect[2] - m_rect[0]) / W;
		out[3] = (m_rect[3] - m_rect[1]) / H;
	}

	int CScriptParticle::Draw(SceneState* pSceneState)
	{
		float rect[4];
		GetTextureRect(rect);
		const bool useRect = rect[0] != 0.f || rect[1] != 0.f || rect[2] != 0.f || rect[3] != 0.f;
		const DVector3 pos = GetPosition();
		const Vector3 owner((float)pos.x, (float)pos.y, (float)pos.z);
		CBatchedElementDraw* pDrawer = pSceneState != nullptr ? pSceneState->GetBatchedElementDrawer() : nullptr;
		for (SParticleElement* p : m_active)
		{
			// A texture rectangle replaces the offset and scale the script wrote, and does so in
			// the element itself. With all four values 0 the script's own coordinates stand.
			if (useRect)
			{
				p->m_uvOffset[0] = rect[0];
				p->m_uvOffset[1] = rect[1];
				p->m_uvScale[0] = rect[2];
				p->m_uvScale[1] = rect[3];
			}
			// Refreshed on each draw, so particles that were closed earlier still follow the
			// object when it moves.
			p->m_vOwnerOffset = owner;
			if (pDrawer != nullptr)
				pDrawer->AddParticle(p);
		}
		return 0;
	}

	void CScriptParticle::GenBillboardAxes(const SParticleElement& p, const Matrix4& view, const Vector3& vEye, Vector3& X, Vector3& Y) const
	{
		// The third and second columns of the view matrix are the camera's forward and up
		// directions in world space; D points from the eye into the scene.
		Vector3 D(view.m[0][2], view.m[1][2], view.m[2][2]);
		const Vector3 U(view.m[0][1], view.m[1][1], view.m[2][1]);
		// a point-rendered particle draws as a point billboard
		const int type = m_bPointRendering ? BBT_POINT : m_nBillboardType;
		// Uses the line from the eye to this particle in place of the shared view direction, so
		// quads away from the screen centre turn to the eye as well. The perpendicular types do
		// not depend on D, hence the upper limit. A particle at the eye keeps the view direction.
		if (m_bAccurateFacing && type <= BBT_ORIENTED_SELF)
		{
			const Vector3 toParticle = (p.m_vPos + p.m_vOwnerOffset) - vEye;
			if (toParticle.length() > 1e-8f)
				D = toParticle / toParticle.length();
		}
		// An accurate D need not be at right angles to U, so the up axis is rebuilt from D and
		// right.
		const Vector3 right = U.crossProduct(D);
		Quaternion camera;
		camera.FromAxes(right, D.crossProduct(right), D);
		const Quaternion Q = camera.Inverse();
		switch (type)
		{
		// The quad stands along the common direction and turns about it to face the viewer. Y
		// keeps the length that was set, so a common direction of length 2 doubles the quad's
		// height.
		case BBT_ORIENTED_COMMON:
			Y = m_vCommonDirection;
			X = Normalised(D.crossProduct(Y));
			break;
		case BBT_ORIENTED_SELF:
			Y = Vector3(0.f, 0.f, 1.f);
			X = Normalised(D.crossProduct(Y));
			break;
		// Independent of the camera: the quad lies across the common direction. The default
		// direction (0, 0, 1) and up (0, 1, 0) give X = (1, 0, 0) and Y = (0, 1, 0).
		case BBT_PERPENDICULAR_COMMON:
			X = m_vCommonUp.crossProduct(m_vCommonDirection);
			Y = m_vCommonDirection.crossProduct(X);
			break;
		case BBT_PERPENDICULAR_SELF:
			X = Normalised(m_vCommonUp.crossProduct(Vector3(0.f, 0.f, 1.f)));
			Y = Vector3(0.f, 0.f, 1.f).crossProduct(X);
			break;
		default:
			if (!m_bAccurateFacing)
			{
				X = Q * Vector3(1.f, 0.f, 0.f);
				Y = Q * Vector3(0.f, 1.f, 0.f);
			}
			else
			{
				const Vector3 y = Q * Vector3(0.f, 1.f, 0.f);
				X = Normalised(D.crossProduct(y));
				Y = X.crossProduct(D);
			}
			break;
		}
	}

	// The corners run lower left, upper left, upper right, lower right. V grows downwards in the
	// texture, so the lower corners take vB = vT + sv.
	void CScriptParticle::GenVertices(const SParticleElement& p, const Vector3& P, const Vector3& X, const Vector3& Y, Vector3 pos[4], float uv[4][2]) const
	{
		const float hw = p.m_fWidth * 0.5f, hh = p.m_fHeight * 0.5f;
		Vector3 offsets[4] = {X * -hw - Y * hh, X * -hw + Y * hh, X * hw + Y * hh, X * hw - Y * hh};
		const float uL = p.m_uvOffset[0], vT = p.m_uvOffset[1], su = p.m_uvScale[0], sv = p.m_uvScale[1];
		const float uR = uL + su, vB = vT + sv;
		const float base[4][2] = {{uL, vB}, {uL, vT}, {uR, vT}, {uR, vB}};
		const float unit[4][2] = {{-0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}};
		const float r = p.m_fRotation;
		if (r != 0.f && m_nRotationType == 0)
		{
			// The cross product of the diagonals is the quad's normal; turning about it keeps the
			// corners in their plane.
			const Vector3 axis = Normalised((offsets[3] - offsets[1]).crossProduct(offsets[2] - offsets[0]));
			Quaternion q;
			q.FromAngleAxis(Radian(r), axis);
			for (Vector3& o : offsets)
				o = q * o;
		}
		for (int i = 0; i < 4; ++i)
		{
			pos[i] = P + offsets[i];
			if (r != 0.f && m_nRotationType != 0)
			{
				// The corners stay put and the texture turns about the centre of its rectangle.
				// With offset 0, scale 1 and a quarter turn (c = 0, s = 1), corner 0 at (-0.5,
				// 0.5) gets u = 0.5 - 0.5 = 0 and v = 0.5 - 0.5 = 0, the place corner 1 has
				// unrotated.
				const float dx = unit[i][0], dy = unit[i][1], c = std::cos(r), s = std::sin(r);
				uv[i][0] = uL + su * (0.5f + c * dx - s * dy);
				uv[i][1] = vT + sv * (0.5f + s * dx + c * dy);
			}
			else
			{
				uv[i][0] = base[i][0];
				uv[i][1] = base[i][1];
			}
		}
	}

	// Read from the owner at the time of the call, so a new texture also applies to particles that
	// are already closed.
	TextureEntity* CScriptParticle::SParticleElement::GetTexture() { return m_pOwner != nullptr ? m_pOwner->GetTextureEntity() : nullptr; }

	// Answers the number of quads written, 0 or 1, and moves the caller's cursor on by six
	// vertices only when it wrote one.
	int CScriptParticle::SParticleElement::RenderParticle(SPRITEVERTEX** ppCursor, int nMaxQuads, SceneState* pSceneState)
	{
		if (m_pOwner == nullptr || nMaxQuads < 1 || ppCursor == nullptr || *ppCursor == nullptr)
			return 0;
		const Matrix4 view = pSceneState != nullptr ? pSceneState->m_matView : Matrix4::IDENTITY;
		const DVector3 eye = pSceneState != nullptr ? pSceneState->GetEyePosition() : DVector3(0.0, 0.0, 0.0);
		Vector3 X, Y;
		m_pOwner->GenBillboardAxes(*this, view, Vector3((float)eye.x, (float)eye.y, (float)eye.z), X, Y);
		const DVector3 origin = IScene::GetInstance().GetRenderOrigin();
		// Only the written vertices are relative to the render origin; the axes above were worked
		// out from the position before this subtraction.
		const Vector3 P = m_vPos + m_vOwnerOffset - Vector3((float)origin.x, (float)origin.y, (float)origin.z);
		const uint32_t color = (uint32_t)LinearColor(m_color[0], m_color[1], m_color[2], m_color[3]).ToColor();
		Vector3 pos[4];
		float uv[4][2];
		m_pOwner->GenVertices(*this, P, X, Y, pos, uv);
		SPRITEVERTEX* out = *ppCursor;
		// Two triangles, 0 1 2 and 3 0 2, share the diagonal from 0 to 2 and wind the same way, so
		// culling treats both halves alike.
		const int order[6] = {0, 1, 2, 3, 0, 2};
		for (int i = 0; i < 6; ++i)
		{
			out[i].p = pos[order[i]];
			out[i].color = color;
			out[i].tu = uv[order[i]][0];
			out[i].tv = uv[order[i]][1];
		}
		*ppCursor = out + 6;
		return 1;
	}

	int CScriptParticle::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CScriptParticle S;
		CTileObject::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		pClass->AddField("clear", FieldType_void, [](S* c) { c->clear(); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("beginParticle", FieldType_void, [](S* c) { c->beginParticle(); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("endParticle", FieldType_void, [](S* c) { c->endParticle(); return 0; }, nullptr, nullptr, nullptr, o);
// The statement is pasted into a lambda where p is the open particle and v the new value. Without
// an open particle the write is dropped and the field still answers 0.
#define KELM_PARTICLE_FIELD(name, statement) \
		pClass->AddField(name, FieldType_Float, [](S* c, float v) { if (SParticleElement* p = c->GetCurrentParticle()) { statement; } return 0; }, nullptr, nullptr, nullptr, o)
		KELM_PARTICLE_FIELD("mParticlePositionX", p->m_vPos.x = v);
		KELM_PARTICLE_FIELD("mParticlePositionY", p->m_vPos.y = v);
		KELM_PARTICLE_FIELD("mParticlePositionZ", p->m_vPos.z = v);
		KELM_PARTICLE_FIELD("mParticleUVOffsetX", p->m_uvOffset[0] = v);
		KELM_PARTICLE_FIELD("mParticleUVOffsetY", p->m_uvOffset[1] = v);
		KELM_PARTICLE_FIELD("mParticleUVScaleX", p->m_uvScale[0] = v);
		KELM_PARTICLE_FIELD("mParticleUVScaleY", p->m_uvScale[1] = v);
		KELM_PARTICLE_FIELD("mParticleColourR", p->m_color[0] = v);
		KELM_PARTICLE_FIELD("mParticleColourG", p->m_color[1] = v);
		KELM_PARTICLE_FIELD("mParticleColourB", p->m_color[2] = v);
		KELM_PARTICLE_FIELD("mParticleColourA", p->m_color[3] = v);
		KELM_PARTICLE_FIELD("mParticleWidth", p->m_fWidth = v);
		KELM_PARTICLE_FIELD("mParticleHeight", p->m_fHeight = v);
		KELM_PARTICLE_FIELD("mParticleRotation", p->m_fRotation = v);
#undef KELM_PARTICLE_FIELD
		pClass->AddField("mTexture", FieldType_String, [](S* c, const char* v) { c->setTexture(v ? v : ""); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("mBillboardType", FieldType_String, [](S* c, const char* v) { c->setBillboardType(v ? v : ""); return 0; }, nullptr, nullptr,
			nullptr, o);
// These values belong to the owner and are read when the axes are generated, so a change also
// affects particles closed before it.
#define KELM_OWNER_FIELD(name, member, component) \
		pClass->AddField(name, FieldType_Float, [](S* c, float v) { c->member.component = v; return 0; }, nullptr, nullptr, nullptr, o)
		KELM_OWNER_FIELD("mCommonDirectionX", m_vCommonDirection, x);
		KELM_OWNER_FIELD("mCommonDirectionY", m_vCommonDirection, y);
		KELM_OWNER_FIELD("mCommonDirectionZ", m_vCommonDirection, z);
		KELM_OWNER_FIELD("mCommonUpVectorX", m_vCommonUp, x);
		KELM_OWNER_FIELD("mCommonUpVectorY", m_vCommonUp, y);
		KELM_OWNER_FIELD("mCommonUpVectorZ", m_vCommonUp, z);
#undef KELM_OWNER_FIELD
		pClass->AddField("mPointRendering", FieldType_Bool, [](S* c, bool v) { c->setPointRenderingEnable(v); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("mRotationType", FieldType_String, [](S* c, const char* v) { c->setRotationType(v ? v : ""); return 0; }, nullptr, nullptr,
			nullptr, o);
		pClass->AddField("mAccurateFacing", FieldType_Bool, [](S* c, bool v) { c->setAccurateFacing(v); return 0; }, nullptr, nullptr, nullptr, o);
		return 0;
	}
}
