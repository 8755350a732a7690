#include "character/model/ParticleSystem.h"

#include "character/KelmXModel.h"
#include "util/Logger.h"

#include <cmath>
#include <cstdlib>

namespace KelmEngine
{
	namespace
	{
		/** A random value in [lo, hi] from the C library's generator. */
		float ParticleRandom(float lo, float hi) { return lo + (hi - lo) * ((float)rand() / (float)RAND_MAX); }

		Vector3 ParticleRotate(const Vector3& v, const Matrix4& m)
		{
			return Vector3(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
				v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
		}

		Vector3 ParticlePoint(const Vector3& v, const Matrix4& m) { return ParticleRotate(v, m) + m.getTrans(); }

		Vector3 ParticleNormalised(const Vector3& v)
		{
			const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
			return len > 1e-8f ? v * (1.f / len) : v;
		}

		LinearColor ParticleLerp(const LinearColor& a, const LinearColor& b, float t)
		{
			return LinearColor(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
		}

		const Bone* ParticleBone(const ParticleSystem& sys)
		{
			return sys.model != nullptr && sys.parent >= 0 && sys.parent < sys.model->GetBoneCount() ? &sys.model->bones[(size_t)sys.parent] : nullptr;
		}
	}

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
		const Vector3 point = s.pos + Vector3(ParticleRandom(-w * 0.5f, w * 0.5f), 0.f, ParticleRandom(-h * 0.5f, h * 0.5f));
		const Bone* bone = ParticleBone(s);
		p.pos = bone ? ParticlePoint(point, bone->finalMatrix) : point;
		const Vector3 dir = ParticleNormalised(bone ? ParticleRotate(Vector3(0.f, -1.f, 0.f), bone->finalRotMatrix) : Vector3(0.f, -1.f, 0.f));
		const float v = s.variation.keyValues.empty() ? 0.f : s.variation.GetValueAt(anim, time);
		const float sp = s.speed.keyValues.empty() ? 0.f : s.speed.GetValueAt(anim, time);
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
		const Vector3 point = s.pos + Vector3(h * std::cos(a), 0.f, w * std::sin(a));
		const Bone* bone = ParticleBone(s);
		p.pos = bone ? ParticlePoint(point, bone->finalMatrix) : point;
		const float phi = s.spreadAngle;
		Vector3 dir(std::cos(a) * std::sin(phi), -std::cos(phi), std::sin(a) * std::sin(phi));
		if (bone)
			dir = ParticleRotate(dir, bone->finalRotMatrix);
		const float v = s.variation.keyValues.empty() ? 0.f : s.variation.GetValueAt(anim, time);
		const float sp = s.speed.keyValues.empty() ? 0.f : s.speed.GetValueAt(anim, time);
		p.speed = dir * (sp * (1.f + ParticleRandom(-v, v)));
		p.down = bone ? ParticleRotate(Vector3(0.f, -1.f, 0.f), bone->finalRotMatrix) : Vector3(0.f, -1.f, 0.f);
		FinishParticle(p, anim, time);
		return p;
	}

	ParticleSystem::ParticleSystem(CKelmXModel* pModel) : model(pModel)
	{
		SetTextureRowsCols(1, 1);
	}

	void ParticleSystem::CreateEmitter(int nType)
	{
		if (nType == 1)
			emitter = std::make_unique<PlaneParticleEmitter>(this);
		else if (nType == 2)
			emitter = std::make_unique<SphereParticleEmitter>(this);
		else
		{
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
			const float c = (float)(t % cols), r = (float)(t / cols);
			const float fc = (float)cols, fr = (float)rows;
			tiles[(size_t)t] = {Vector2(c / fc, r / fr), Vector2((c + 1) / fc, r / fr), Vector2((c + 1) / fc, (r + 1) / fr), Vector2(c / fc, (r + 1) / fr)};
		}
	}

	ParticleList* ParticleSystem::GetCurrentInstance(const void* pObject, bool bCreate)
	{
		auto it = instances.find(pObject);
		if (it != instances.end())
			return &it->second;
		return bCreate ? &instances[pObject] : nullptr;
	}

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
		const float g = gravity.keyValues.empty() ? 0.f : gravity.GetValueAt(list.anim, list.time);
		for (auto it = list.particles.begin(); it != list.particles.end();)
		{
			Particle& p = *it;
			p.speed += p.down * (g * dt);
			if (p.forceRandom > 0.f)
				p.speed += Vector3(ParticleRandom(-p.forceRandom, p.forceRandom), ParticleRandom(-p.forceRandom, p.forceRandom),
							   ParticleRandom(-p.forceRandom, p.forceRandom)) * dt;
			const float k = slowdown > 0.f ? std::exp(-slowdown * p.life) : 1.f;
			p.pos += p.speed * (k * dt);
			// A particle without a positive lifetime dies at its first update instead of living on as NaN.
			const float f0 = p.maxlife > 0.f ? p.life / p.maxlife : 1.f;
			if (p.rotationSpeed > 0.f)
				p.rotation += p.rotationSpeed * dt * (1.f - f0);
			if (p.tailLength > 0.f)
				p.origin = p.pos - p.speed * p.tailLength;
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
			shift = list->lastOrigin - renderOrigin;
			list->lastOrigin = renderOrigin;
		}
		AnimateExistingParticles(dt, shift, *list);
		if (dt > 0.1f || !emitter)
			return;
		const float r = rate.keyValues.empty() ? 0.f : rate.GetValueAt(list->anim, list->time);
		float n = dt * r + list->rem;
		if (!(n >= 1.f))
		{
			if (!list->particles.empty())
			{
				list->rem = n > 0.f ? n : 0.f;
				return;
			}
			n = 1.f;
		}
		const float whole = std::floor(n);
		list->rem = n - whole;
		const int count = whole < (float)MAX_PARTICLES ? (int)whole : (int)MAX_PARTICLES;
		for (int i = 0; i < count; ++i)
		{
			if (list->particles.size() > MAX_PARTICLES - 1)
				break;
			Particle p = emitter->newParticle(list->anim, list->time);
			if (list->isAbsolute)
			{
				p.pos = ParticlePoint(p.pos, world);
				p.origin = ParticlePoint(p.origin, world);
				p.speed = ParticleRotate(p.speed, world);
			}
			list->particles.push_back(p);
		}
	}
}
