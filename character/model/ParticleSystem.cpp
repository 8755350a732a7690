/*
 * Simulates a model's particles and draws them as textured quads, with a separate particle list
 * for each drawing object. In a frame, setup picks the animation and time, update ages the list
 * and emits into it, and draw marks it as wanted. The scene then calls DrawParticles through the
 * link, which renders the marked lists. The UPDATED and DRAWN flags carry this order: update sets
 * the first, draw the second, and DrawParticles clears both, so a list found without UPDATED has
 * lost its owner for that frame. Emitters work in model space, and update moves the new particles
 * of absolute lists into the world.
 */
#include "character/model/ParticleSystem.h"

#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "assets/DynamicVertexBufferEntity.h"
#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "character/KelmXModel.h"
#include "assets/StreamWholeTriangles.h"
#include "math/NumberCast.h"
#include "renderer/EffectFile.h"
#include "renderer/EffectManager.h"
#include "scene/IScene.h"
#include "scene/SceneState.h"
#include "scene/graph/IParticleSystem.h"
#include "util/Logger.h"

#include <cmath>
#include <cstdlib>

namespace KelmEngine
{
	namespace
	{
		/** A random value in [lo, hi] from the C library's generator. */
		float ParticleRandom(float lo, float hi) { return lo + (hi - lo) * ((float)rand() / (float)RAND_MAX); }

		// Multiplies v as a row vector by the upper 3x3 part only, so directions and speeds ignore
		// the translation but keep any scale in the matrix.
		Vector3 ParticleRotate(const Vector3& v, const Matrix4& m)
		{
			return Vector3(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
				v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
		}

		Vector3 ParticlePoint(const Vector3& v, const Matrix4& m) { return ParticleRotate(v, m) + m.getTrans(); }

		// A vector of nearly zero length comes back unchanged, which avoids a division by zero.
		Vector3 ParticleNormalised(const Vector3& v)
		{
			const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
			return len > 1e-8f ? v * (1.f / len) : v;
		}

		LinearColor ParticleLerp(const LinearColor& a, const LinearColor& b, float t)
		{
			return LinearColor(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
		}

		// Null without a model or when parent is outside the bone array; the emitters then use the
		// system's pos and axes untransformed.
		const Bone* ParticleBone(const ParticleSystem& sys)
		{
			return sys.model != nullptr && sys.parent >= 0 && sys.parent < sys.model->GetBoneCount() ? &sys.model->bones[(size_t)sys.parent] : nullptr;
		}
	}

	// Call it after p.pos is set, because origin starts as a copy of it. Empty tracks count as 0,
	// and an empty lifeTime track therefore makes the particle die at its first update.
	void ParticleEmitter::FinishParticle(Particle& p, int anim, int time) const
	{
		const ParticleSystem& s = *m_sys;
		p.origin = p.pos;
		p.life = 0.f;
		p.maxlife = s.lifeTime.keyValues.empty() ? 0.f : s.lifeTime.GetValueAt(anim, time);
		p.forceRandom = s.forceRandom.keyValues.empty() ? 0.f : s.forceRandom.GetValueAt(anim, time);
		p.tailLength = (!s.tailLength.keyValues.empty() && (s.displayType == 0 || s.displayType == 2)) ? s.tailLength.GetValueAt(anim, time) : 0.f;
		p.size = s.sizes[0];
		p.color = s.colors[0];
		const int nTiles = s.GetTileCount();
		p.tile = nTiles > 1 ? rand() % nTiles : 0;
		if (!s.texRotateSpeed.keyValues.empty())
		{
			// Spin is sampled once, at animation 0 and time 0, and varied by up to 20 percent: a
			// track value of 1 gives a speed of 0.8 to 1.2 and a starting angle of 1.6 to 2.4
			// radians. A negative value has no visible effect, since ageing and drawing both test
			// for more than 0.
			p.rotationSpeed = (1.f + ParticleRandom(-0.2f, 0.2f)) * s.texRotateSpeed.GetValueAt(0, 0);
			p.rotation = 2.f * p.rotationSpeed;
		}
	}

	Particle PlaneParticleEmitter::newParticle(int anim, int time)
	{
		const ParticleSystem& s = *m_sys;
		Particle p;
		const float w = s.emitterWidth.keyValues.empty() ? 0.f : s.emitterWidth.GetValueAt(anim, time);
		const float h = s.emitterHeight.keyValues.empty() ? 0.f : s.emitterHeight.GetValueAt(anim, time);
		// Width and height are full extents centred on pos in the XZ plane: a width of 2 gives x
		// offsets from -1 to 1.
		const Vector3 point = s.pos + Vector3(ParticleRandom(-w * 0.5f, w * 0.5f), 0.f, ParticleRandom(-h * 0.5f, h * 0.5f));
		const Bone* bone = ParticleBone(s);
		p.pos = bone ? ParticlePoint(point, bone->finalMatrix) : point;
		const Vector3 dir = ParticleNormalised(bone ? ParticleRotate(Vector3(0.f, -1.f, 0.f), bone->finalRotMatrix) : Vector3(0.f, -1.f, 0.f));
		const float v = s.variation.keyValues.empty() ? 0.f : s.variation.GetValueAt(anim, time);
		const float sp = s.speed.keyValues.empty() ? 0.f : s.speed.GetValueAt(anim, time);
		// The variation is a fraction of the speed: speed 4 with variation 0.5 gives 2 to 6.
		p.speed = dir * (sp * (1.f + ParticleRandom(-v, v)));
		p.down = Vector3(0.f, -1.f, 0.f);
		FinishParticle(p, anim, time);
		return p;
	}

	Particle SphereParticleEmitter::newParticle(int anim, int time)
	{
		const ParticleSystem& s = *m_sys;
		Particle p;
		const float a = ParticleRandom(0.f, 6.2831853f);
		const float w = s.emitterWidth.keyValues.empty() ? 0.f : s.emitterWidth.GetValueAt(anim, time);
		const float h = s.emitterHeight.keyValues.empty() ? 0.f : s.emitterHeight.GetValueAt(anim, time);
		// Here height and width are radii of an ellipse along x and z, not full extents as in the
		// plane emitter. Particles start on its outline, not inside it.
		const Vector3 point = s.pos + Vector3(h * std::cos(a), 0.f, w * std::sin(a));
		const Bone* bone = ParticleBone(s);
		p.pos = bone ? ParticlePoint(point, bone->finalMatrix) : point;
		const float phi = s.spreadAngle;
		// The angle that placed the particle also steers it, so it flies away from the centre. A
		// spreadAngle of 0 points straight down and a quarter turn, in radians, points flat
		// outwards.
		Vector3 dir(std::cos(a) * std::sin(phi), -std::cos(phi), std::sin(a) * std::sin(phi));
		if (bone)
			dir = ParticleRotate(dir, bone->finalRotMatrix);
		const float v = s.variation.keyValues.empty() ? 0.f : s.variation.GetValueAt(anim, time);
		const float sp = s.speed.keyValues.empty() ? 0.f : s.speed.GetValueAt(anim, time);
		p.speed = dir * (sp * (1.f + ParticleRandom(-v, v)));
		// Gravity acts along this vector, so for this emitter it turns with the bone.
		p.down = bone ? ParticleRotate(Vector3(0.f, -1.f, 0.f), bone->finalRotMatrix) : Vector3(0.f, -1.f, 0.f);
		FinishParticle(p, anim, time);
		return p;
	}

	/** The entry of a scene state's particle list. The model owns its systems, so the list
	* holds this link instead: once the system is gone the link draws nothing and reports
	* no live instance, and the scene drops it. */
	class ParticleSystemLink : public IParticleSystem
	{
	public:
		explicit ParticleSystemLink(ParticleSystem* pSystem) : system(pSystem) {}
		int DrawParticles(SceneState* pSceneState) override
		{
			return system && pSceneState ? system->DrawParticles(pSceneState, pSceneState->m_dTimeDelta) : 0;
		}
		bool HasLiveInstance() override { return system && system->HasInstance(); }
		void ClearAllInstances() override
		{
			if (system)
				system->ClearAllInstances();
		}

		ParticleSystem* system;
	};

	// The 1 x 1 split fills the tile table at once, so tile 0 exists even if no other split is
	// ever set.
	ParticleSystem::ParticleSystem(CKelmXModel* pModel) : model(pModel), m_link(new ParticleSystemLink(this))
	{
		SetTextureRowsCols(1, 1);
	}

	// A scene's list may still hold a reference to the link after this, so the link must forget
	// the system first.
	ParticleSystem::~ParticleSystem() { m_link->system = nullptr; }

	void ParticleSystem::CreateEmitter(int nType)
	{
		if (nType == 1)
			emitter = std::make_unique<PlaneParticleEmitter>(this);
		else if (nType == 2)
			emitter = std::make_unique<SphereParticleEmitter>(this);
		else
		{
			// Without an emitter, update still ages the particles that exist but adds none.
			emitter.reset();
			CLogger::GetSingleton().WriteFormated("warning: particle system contains unknown emitter type\r\n");
		}
	}

	void ParticleSystem::SetTextureRowsCols(int nRows, int nCols)
	{
		// A count below 1 would divide by zero in the tile corners.
		rows = nRows < 1 ? 1 : nRows;
		cols = nCols < 1 ? 1 : nCols;
		tiles.resize((size_t)rows * (size_t)cols);
		for (int t = 0; t < rows * cols; ++t)
		{
			// Tiles run row by row, and their corners go left to right along the r edge, then back
			// along the r + 1 edge, matching the quad corners in DrawInstanceSub. With 2 rows and
			// 4 columns, tile 5 has c = 1 and r = 1 and spans u 0.25 to 0.5 and v 0.5 to 1.
			const float c = (float)(t % cols), r = (float)(t / cols);
			const float fc = (float)cols, fr = (float)rows;
			tiles[(size_t)t] = {Vector2(c / fc, r / fr), Vector2((c + 1) / fc, r / fr), Vector2((c + 1) / fc, (r + 1) / fr), Vector2(c / fc, (r + 1) / fr)};
		}
	}

	// The pointer stays valid while other objects' lists come and go, as map nodes don't move, but
	// not once this object's own list is erased.
	ParticleList* ParticleSystem::GetCurrentInstance(const void* pObject, bool bCreate)
	{
		auto it = instances.find(pObject);
		if (it != instances.end())
			return &it->second;
		return bCreate ? &instances[pObject] : nullptr;
	}

	// Returns true even when the object had no list.
	bool ParticleSystem::DeleteInstance(const void* pObject)
	{
		instances.erase(pObject);
		return true;
	}

	void ParticleSystem::setup(const void* pObject, int anim, int time)
	{
		ParticleList* list = GetCurrentInstance(pObject, true);
		list->anim = anim;
		list->time = time;
	}

	void ParticleSystem::ClearUpdateFlags()
	{
		for (auto& entry : instances)
			entry.second.flags &= ~(uint32_t)ParticleList::UPDATED;
	}

	bool ParticleSystem::AnimateExistingParticles(float dt, const Vector3& shift, ParticleList& list)
	{
		// One gravity value, taken at the list's current time, serves all its particles.
		const float g = gravity.keyValues.empty() ? 0.f : gravity.GetValueAt(list.anim, list.time);
		for (auto it = list.particles.begin(); it != list.particles.end();)
		{
			Particle& p = *it;
			p.speed += p.down * (g * dt);
			if (p.forceRandom > 0.f)
				p.speed += Vector3(ParticleRandom(-p.forceRandom, p.forceRandom), ParticleRandom(-p.forceRandom, p.forceRandom),
							   ParticleRandom(-p.forceRandom, p.forceRandom)) * dt;
			// The damping scales only the step, not the stored speed, and grows with age: slowdown
			// 1 at life 1 moves the particle by about 0.37 of its speed.
			const float k = slowdown > 0.f ? std::exp(-slowdown * p.life) : 1.f;
			p.pos += p.speed * (k * dt);
			// A particle without a positive lifetime dies at its first update instead of living on as NaN.
			const float f0 = p.maxlife > 0.f ? p.life / p.maxlife : 1.f;
			// The spin fades with age, to half its speed at half the lifetime.
			if (p.rotationSpeed > 0.f)
				p.rotation += p.rotationSpeed * dt * (1.f - f0);
			// Without a tail length, origin stays at the birth point, which is what stretches the
			// strips of display type 1.
			if (p.tailLength > 0.f)
				p.origin = p.pos - p.speed * p.tailLength;
			// Rebases the positions when the render origin moves: from x = 100 to x = 130 the
			// shift is -30, and the particle keeps its place in the world.
			if (list.isAbsolute)
			{
				p.pos += shift;
				p.origin += shift;
			}
			p.life += dt;
			const float f = p.maxlife > 0.f ? p.life / p.maxlife : 1.f;
			// The colour spans divide by mid and 1 - mid: with mid at 0 or 1 the particle would turn
			// NaN and never die, so it dies now, like one without a positive lifetime.
			if (!(f < 1.f) || !(mid > 0.f && mid < 1.f))
			{
				it = list.particles.erase(it);
				continue;
			}
			// Two linear spans meet at mid, where both give sizes[1] and colors[1]. With mid at
			// 0.25, f = 0.1 gives t = 0.4 in the first span and f = 0.5 gives t = 1/3 in the
			// second.
			if (f <= mid)
			{
				const float t = f / mid;
				p.size = sizes[0] + (sizes[1] - sizes[0]) * t;
				p.color = ParticleLerp(colors[0], colors[1], t);
			}
			else
			{
				const float t = (f - mid) / (1.f - mid);
				p.size = sizes[1] + (sizes[2] - sizes[1]) * t;
				p.color = ParticleLerp(colors[1], colors[2], t);
			}
			++it;
		}
		return !list.particles.empty();
	}

	void ParticleSystem::update(const void* pObject, float dt, const Matrix4& world, const Vector3& renderOrigin)
	{
		ParticleList* list = GetCurrentInstance(pObject, true);
		if (list->flags & ParticleList::UPDATED)
			return;
		list->flags |= ParticleList::UPDATED;
		Vector3 shift(0.f, 0.f, 0.f);
		if (list->isAbsolute)
		{
			// A new list has lastOrigin at zero and so may get a large shift, which does nothing
			// because it holds no particles yet.
			shift = list->lastOrigin - renderOrigin;
			list->lastOrigin = renderOrigin;
		}
		// Ageing comes before emission, so new particles are not moved until the next update.
		AnimateExistingParticles(dt, shift, *list);
		// A step longer than 0.1 seconds emits nothing, so a stall is not followed by a burst.
		if (dt > 0.1f || !emitter)
			return;
		const float r = rate.keyValues.empty() ? 0.f : rate.GetValueAt(list->anim, list->time);
		// The fraction left over is carried to the next update: dt 0.05 at rate 30 gives 1.5, so
		// one particle now and 0.5 kept, then 2 at the next equal step.
		float n = dt * r + list->rem;
		if (!(n >= 1.f))
		{
			// With less than one particle due, a list that has some waits and saves the fraction.
			// An empty list gets one straight away, whatever the rate.
			if (!list->particles.empty())
			{
				list->rem = n > 0.f ? n : 0.f;
				return;
			}
			n = 1.f;
		}
		const float whole = std::floor(n);
		list->rem = n - whole;
		// The limit is tested as a float, before the conversion, so a huge rate cannot overflow
		// the int.
		const int count = whole < (float)MAX_PARTICLES ? KelmEngine::SaturatingCast<int>(whole) : (int)MAX_PARTICLES;
		for (int i = 0; i < count; ++i)
		{
			if (list->particles.size() > MAX_PARTICLES - 1)
				break;
			Particle p = emitter->newParticle(list->anim, list->time);
			if (list->isAbsolute)
			{
				// The emitter's results are in model space, while absolute particles need the
				// object's world matrix as it is at birth.
				p.pos = ParticlePoint(p.pos, world);
				p.origin = ParticlePoint(p.origin, world);
				p.speed = ParticleRotate(p.speed, world);
			}
			list->particles.push_back(p);
		}
	}
}

namespace KelmEngine
{
	namespace
	{
		/** A particle corner: position, packed colour, texture coordinates (dynamic buffer kind 2). */
		struct ParticleVertex
		{
			Vector3 pos;
			uint32_t color;
			float u, v;
		};
		static_assert(sizeof(ParticleVertex) == 24, "particle vertices are 24 bytes");

		Vector3 NormalisedOrSelf(const Vector3& v)
		{
			const float len = v.length();
			return len > 1e-8f ? v * (1.f / len) : v;
		}

		// Zero when there is no state or scene.
		Vector3 RenderOriginOf(SceneState* s)
		{
			IScene* scene = s ? s->GetScene() : nullptr;
			if (!scene)
				return Vector3(0.f, 0.f, 0.f);
			const DVector3 o = scene->GetRenderOrigin();
			return Vector3((float)o.x, (float)o.y, (float)o.z);
		}

		Matrix4 TopOf(const std::vector<Matrix4>& stack) { return stack.empty() ? Matrix4::IDENTITY : stack.back(); }
	}

	TextureEntity* ParticleSystem::GetTexture() const { return model ? model->GetTexture(texture) : nullptr; }

	void ParticleSystem::update(SceneState* sceneState, float dt)
	{
		if (sceneState == nullptr)
			return;
		const void* object = SceneState::GetCurrentSceneObject();
		ParticleList* list = GetCurrentInstance(object, true);
		// Tested here as well as in the inner update, so that a repeated call does not list the
		// link again.
		if (list->flags & ParticleList::UPDATED)
			return;
		sceneState->AddParticleSystem(m_link.get());
		// Ties the list to this state; DrawParticles passes over lists that belong to another.
		list->sceneState = sceneState;
		update(object, dt, TopOf(CGlobals::GetWorldMatrixStack()), RenderOriginOf(sceneState));
	}

	void ParticleSystem::draw(SceneState* sceneState)
	{
		// Does not create a list, so drawing an object that was never set up or updated does
		// nothing.
		ParticleList* list = GetCurrentInstance(SceneState::GetCurrentSceneObject(), false);
		if (list == nullptr)
			return;
		list->flags |= ParticleList::DRAWN;
		if (!list->isAbsolute)
			drawInstance(*list);
		(void)sceneState;
	}

	int ParticleSystem::DrawParticles(SceneState* sceneState, double dTimeDelta)
	{
		int count = 0;
		bool begun = false;
		// Begins the particle effect only when the first list is about to be drawn, and once per
		// call.
		auto begin = [&]() {
			if (!begun)
			{
				begun = true;
				if (EffectManager* manager = CGlobals::GetEffectManager())
					manager->BeginEffect(TECH_PARTICLES, &sceneState->m_pCurrentEffect);
			}
		};
		const Vector3 origin = RenderOriginOf(sceneState);
		for (auto it = instances.begin(); it != instances.end();)
		{
			ParticleList& list = it->second;
			if (list.sceneState != sceneState)
			{
				++it;
				continue;
			}
			if (list.flags & ParticleList::UPDATED)
			{
				// Clearing the flag lets the next frame's update run. If the owner doesn't update
				// again, the next call finds the flag missing and takes one of the branches below.
				list.flags &= ~(uint32_t)ParticleList::UPDATED;
				if (list.flags & ParticleList::DRAWN)
				{
					begin();
					count += drawInstance(list);
					list.flags &= ~(uint32_t)ParticleList::DRAWN;
				}
				++it;
			}
			else if (list.isAbsolute)
			{
				// The owner no longer draws: the particles live on until they die.
				const Vector3 shift = list.lastOrigin - origin;
				list.lastOrigin = origin;
				if (AnimateExistingParticles((float)dTimeDelta, shift, list))
				{
					begin();
					count += drawInstance(list);
					++it;
				}
				else
					it = instances.erase(it);
			}
			else
				it = instances.erase(it);
		}
		return count;
	}

	int ParticleSystem::drawInstance(ParticleList& list)
	{
		// Leaves before the matrix push; from there on a single exit keeps push and pop paired.
		// DrawInstanceSub also relies on the list not being empty when it averages positions.
		if (list.particles.empty())
			return 0;
		std::vector<Matrix4>& world = CGlobals::GetWorldMatrixStack();
		// Absolute particles are already in render coordinates.
		if (list.isAbsolute)
			world.push_back(Matrix4::IDENTITY);
		int drawn = 0;
		EffectManager* manager = CGlobals::GetEffectManager();
		CEffectFile* effect = manager ? manager->GetCurrentEffectFile() : nullptr;
		IRenderDevice* device = CGlobals::GetRenderDevice();
		if (effect && device)
		{
			// Blend 1 adds the colours, 2 mixes by alpha, 3 uses the alpha test, and 4 adds
			// weighted by alpha. Other values use neither test nor blending.
			effect->EnableAlphaTesting(blend == 3);
			effect->EnableAlphaBlending(blend == 1 || blend == 2 || blend == 4);
			if (blend == 1)
			{
				device->SetRenderState(RS_SRCBLEND, BLEND_ONE);
				device->SetRenderState(RS_DESTBLEND, BLEND_ONE);
			}
			else if (blend == 2)
			{
				device->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
				device->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
			}
			else if (blend == 4)
			{
				device->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
				device->SetRenderState(RS_DESTBLEND, BLEND_ONE);
			}
			TextureEntity* tex = GetTexture();
			// The texture is checked before begin, so a missing one opens no effect that would
			// need an end.
			if (tex && tex->GetTexture() && effect->begin())
			{
				if (effect->BeginPass(0))
				{
					// Reads the world stack after the identity push above, so it must stay behind
					// it. Matrices and texture are set inside the open pass and committed before
					// the draw.
					effect->applyWorldMatrices();
					effect->setTexture(0, tex);
					effect->CommitChanges();
					drawn = DrawInstanceSub(list);
					effect->EndPass();
				}
				effect->end();
			}
			// Puts back the alpha mix for later draws; mode 2 already leaves it set.
			if (blend == 1 || blend >= 4)
			{
				device->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
				device->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
			}
		}
		if (list.isAbsolute)
			world.pop_back();
		return drawn;
	}

	int ParticleSystem::DrawInstanceSub(ParticleList& list)
	{
		CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
		DynamicVertexBufferEntityOpenGL* buffer = assets ? assets->GetDynamicBuffer(DVB_XYZ_TEX1_DIF) : nullptr;
		IRenderDevice* device = CGlobals::GetRenderDevice();
		// The vertices are written as raw structs, so a buffer of another stride is refused.
		if (buffer == nullptr || device == nullptr || buffer->GetVertexSize() != sizeof(ParticleVertex) || (displayType != 0 && displayType != 1 && displayType != 2))
			return 0;

		Vector3 right(1.f, 0.f, 0.f), up(0.f, 0.f, 1.f), dir(0.f, 1.f, 0.f);
		if (billboard)
		{
			Matrix4 view = TopOf(CGlobals::GetViewMatrixStack());
			// For a relative list the world matrix is included, so the inverse gives the camera in
			// the same model space as the particles.
			if (!list.isAbsolute)
				view = TopOf(CGlobals::GetWorldMatrixStack()) * view;
			const Matrix4 b = view.inverse();
			const Vector3 camera = b.getTrans();
			Vector3 centre = pos;
			// One facing is shared by the whole list, taken from the mean position of absolute
			// particles or from the emitter's pos for relative ones.
			if (list.isAbsolute)
			{
				centre = Vector3(0.f, 0.f, 0.f);
				for (const Particle& p : list.particles)
					centre += p.pos;
				centre = centre * (1.f / (float)list.particles.size());
			}
			dir = NormalisedOrSelf(camera - centre);
			// Row 1 of the inverse view is the camera's up axis. It only seeds right; up is then
			// rebuilt so that the axes are perpendicular.
			const Vector3 up0 = NormalisedOrSelf(Vector3(b.m[1][0], b.m[1][1], b.m[1][2]));
			right = NormalisedOrSelf(up0.crossProduct(dir));
			up = NormalisedOrSelf(dir.crossProduct(right));
		}
		else if (displayType == 1)
			right = Vector3(0.f, 1.f, 0.f);

		// Scales the diagonals to unit length, so size is the distance from centre to corner: size
		// 2 gives a side of about 2.83.
		const float h = std::sqrt(0.5f);
		// The six corners of one particle: triangles (C0, C1, C2) and (C0, C2, C3).
		auto corners = [&](const Particle& p, ParticleVertex out[6]) {
			Vector3 c[4];
			if (displayType == 1)
			{
				// A strip from the current position back to origin, 2 * size wide; rotation and
				// billboard up are not used.
				c[0] = p.pos - right * p.size;
				c[1] = p.pos + right * p.size;
				c[2] = p.origin + right * p.size;
				c[3] = p.origin - right * p.size;
			}
			else
			{
				Vector3 r = right, u = up;
				// A positive rotation takes precedence over following the speed.
				if (p.rotation > 0.f)
				{
					const float cs = std::cos(p.rotation), sn = std::sin(p.rotation);
					r = right * cs + up * sn;
					u = up * cs - right * sn;
				}
				else if (rotate2SpeedDirection)
				{
					// Turn the basis about its look axis so that up follows the projected velocity.
					Vector3 d = dir, br = right, bu = up;
					// Quads that don't face the camera turn in the YZ plane here, about the x
					// axis.
					if (!billboard)
					{
						d = Vector3(1.f, 0.f, 0.f);
						br = Vector3(0.f, 1.f, 0.f);
						bu = Vector3(0.f, 0.f, 1.f);
					}
					// Removes the part of the speed along the look axis. If almost nothing remains
					// there is no direction to follow, and the basis stays unturned.
					const Vector3 sp = p.speed - d * p.speed.dotProduct(d);
					if (sp.length() > 1e-8f)
					{
						// The signed angle from bu to the projected speed about d; turning by it
						// makes u point along the motion.
						const float a = std::atan2(d.dotProduct(bu.crossProduct(sp)), bu.dotProduct(sp));
						const float cs = std::cos(a), sn = std::sin(a);
						r = br * cs + bu * sn;
						u = bu * cs - br * sn;
					}
				}
				const Vector3 k0 = (u - r) * h, k1 = (r + u) * h, k2 = (r - u) * h, k3 = (Vector3(0.f, 0.f, 0.f) - r - u) * h;
				// With a tail the lower two corners sit at origin, which stretches the quad back
				// along its path.
				const Vector3& tail = p.tailLength != 0.f ? p.origin : p.pos;
				c[0] = p.pos + k0 * p.size;
				c[1] = p.pos + k1 * p.size;
				c[2] = tail + k2 * p.size;
				c[3] = tail + k3 * p.size;
			}
			const int nTiles = GetTileCount();
			// The tile split may have changed since the particle was born, so an index out of
			// range falls back to tile 0.
			const std::array<Vector2, 4>& tile = tiles[(size_t)(p.tile >= 0 && p.tile < nTiles ? p.tile : 0)];
			const uint32_t color = (uint32_t)p.color;
			const int order[6] = {0, 1, 2, 0, 2, 3};
			for (int k = 0; k < 6; ++k)
				out[k] = ParticleVertex{c[order[k]], color, tile[(size_t)order[k]].x, tile[(size_t)order[k]].y};
		};

		auto it = list.particles.begin();
		ParticleVertex quad[6];
		// 6 means the quad is used up, so the first vertex builds one. The counter, quad and
		// iterator live outside the callback to carry over between runs: if a run ends after 9
		// vertices, the next resumes at corner 3 of the second particle.
		int corner = 6;
		// A quad may be split between two runs of the buffer.
		const uint32_t done = StreamWholeTriangles(*buffer, *device, (uint32_t)list.particles.size() * 6, [&](uint8_t* pData, uint32_t, uint32_t count) {
			ParticleVertex* out = reinterpret_cast<ParticleVertex*>(pData);
			for (uint32_t i = 0; i < count; ++i)
			{
				if (corner == 6)
				{
					corners(*it, quad);
					++it;
					corner = 0;
				}
				out[i] = quad[corner++];
			}
		});
		// Counts whole particles only: 15 vertices drawn make 2.
		return (int)(done / 6);
	}
}
