#pragma once

#include "character/animation/AnimTrack.h"
#include "core/MainThreadPool.h"
#include "core/RefCounted.h"
#include "math/Color.h"
#include "math/Matrix4.h"
#include "math/Vector2.h"

#include <array>
#include <list>
#include <map>
#include <memory>
#include <vector>

namespace KelmEngine
{
	class CKelmXModel;
	class ParticleSystem;
	class ParticleSystemLink;
	class SceneState;
	class TextureEntity;

	struct Particle
	{
		Vector3 pos{0.f, 0.f, 0.f};
		Vector3 speed{0.f, 0.f, 0.f};
		Vector3 down{0.f, -1.f, 0.f};
		Vector3 origin{0.f, 0.f, 0.f};
		float size = 0.f;
		float life = 0.f;
		float maxlife = 0.f;
		float forceRandom = 0.f;
		float tailLength = 0.f;
		float rotation = 0.f;
		float rotationSpeed = 0.f;
		int32_t tile = 0;
		LinearColor color{1.f, 1.f, 1.f, 1.f};
	};

	/** The particles of one drawing object. Particles of an absolute list live in world
	* coordinates relative to the render origin. */
	struct ParticleList
	{
		enum { UPDATED = 1, DRAWN = 2 };
		/** Nodes come from the main thread's size-class pools. */
		std::list<Particle, MainThreadPoolAllocator<Particle>> particles;
		bool isAbsolute = true;
		Vector3 lastOrigin{0.f, 0.f, 0.f};
		uint32_t flags = 0;
		int32_t anim = 0;
		int32_t time = 0;
		float rem = 0.f;
		/** The scene state whose particle group draws the list; null until its first scene update. */
		const SceneState* sceneState = nullptr;
	};

	/** Makes new particles at the system's bone. */
	class ParticleEmitter
	{
	public:
		explicit ParticleEmitter(ParticleSystem* sys) : m_sys(sys) {}
		virtual ~ParticleEmitter() = default;
		virtual Particle newParticle(int anim, int time) = 0;
		/** 1 plane, 2 sphere. */
		virtual int GetEmitterType() const = 0;

	protected:
		/** The fields every emitter sets the same way once position and speed are known. */
		void FinishParticle(Particle& p, int anim, int time) const;
		ParticleSystem* m_sys;
	};

	class PlaneParticleEmitter : public ParticleEmitter
	{
	public:
		using ParticleEmitter::ParticleEmitter;
		Particle newParticle(int anim, int time) override;
		int GetEmitterType() const override { return 1; }
	};

	class SphereParticleEmitter : public ParticleEmitter
	{
	public:
		using ParticleEmitter::ParticleEmitter;
		Particle newParticle(int anim, int time) override;
		int GetEmitterType() const override { return 2; }
	};

	/** A particle emitter of a KelmX model, attached to one of its bones. Several objects can show
	* the model, so the system keeps one particle list per drawing object. */
	class ParticleSystem
	{
	public:
		enum { MAX_PARTICLES = 10000 };

		explicit ParticleSystem(CKelmXModel* model = nullptr);
		~ParticleSystem();
		ParticleSystem(const ParticleSystem&) = delete;
		ParticleSystem& operator=(const ParticleSystem&) = delete;

		/** Makes the emitter of a file's type (1 plane, 2 sphere); other types log a warning and
		* leave the system without one, so it never emits. */
		void CreateEmitter(int nType);
		ParticleEmitter* GetEmitter() const { return emitter.get(); }

		/** Sets the animation and time of the object's list (made when missing). */
		void setup(const void* pObject, int anim, int time);
		/** Advances the object's particles by dt seconds and emits new ones; world is the object's
		* world matrix and renderOrigin the scene's. Runs once until ClearUpdateFlags. */
		void update(const void* pObject, float dt, const Matrix4& world, const Vector3& renderOrigin);
		void ClearUpdateFlags();
		/** The frame's update for the scene state's current object: lists the system in the
		* state's particle list, then advances by dt under the top of the world matrix stack. */
		void update(SceneState* sceneState, float dt);
		/** Marks the current object's list drawn this frame; the scene's particle group draws it. */
		void draw(SceneState* sceneState);
		/** The scene's particle group: draws the lists of this scene state that their objects
		* drew, lets orphaned ones live on until their particles die, deletes the rest.
		* Returns the particles drawn. */
		int DrawParticles(SceneState* sceneState, double dTimeDelta);
		/** Draws the list's particles as quads; returns how many were drawn. */
		int drawInstance(ParticleList& list);
		/** The model's texture at the system's slot, or null. */
		TextureEntity* GetTexture() const;
		/** Moves, ages and recolours the particles; removes the dead ones. True while any remain. */
		bool AnimateExistingParticles(float dt, const Vector3& shift, ParticleList& list);

		ParticleList* GetCurrentInstance(const void* pObject, bool bCreate);
		bool DeleteInstance(const void* pObject);
		void ClearAllInstances() { instances.clear(); }
		bool HasInstance() const { return !instances.empty(); }

		/** Splits the texture into rows × cols tiles (a count below 1 counts as 1). */
		void SetTextureRowsCols(int nRows, int nCols);
		const std::array<Vector2, 4>& GetTile(int t) const { return tiles[(size_t)t]; }
		int GetTileCount() const { return (int)tiles.size(); }

		AnimatedFloat speed, variation, gravity, lifeTime, rate, emitterHeight, emitterWidth, forceRandom, tailLength, texRotateSpeed;
		float slowdown = 0.f;
		float spreadAngle = 0.f;
		float mid = 0.5f;
		LinearColor colors[3];
		float sizes[3] = {1.f, 1.f, 1.f};
		Vector3 pos{0.f, 0.f, 0.f};
		int32_t blend = 0;
		int32_t displayType = 0;
		bool billboard = true;
		bool rotate2SpeedDirection = false;
		int32_t rows = 1;
		int32_t cols = 1;
		int32_t texture = 0;
		/** Index of the bone the emitter hangs on. */
		int32_t parent = 0;
		/** A random value in [0, 1] drawn when the system is read, one per system. */
		float rem = 0.f;
		CKelmXModel* model;

	private:
		/** Writes the quads of the list into the particle dynamic buffer and draws them. */
		int DrawInstanceSub(ParticleList& list);

		/** What the scene's particle list holds: the system lives inside its model, so the
		* list holds this link, which forgets the system when it goes. */
		ref_ptr<ParticleSystemLink> m_link;
		std::vector<std::array<Vector2, 4>> tiles;
		std::unique_ptr<ParticleEmitter> emitter;
		std::map<const void*, ParticleList> instances;
	};

	/** A ribbon emitter of a KelmX model, kept with its tracks so files read and write it whole.
	* Ribbons never gain a segment, so they make no geometry and are never drawn. */
	struct RibbonEmitter
	{
		AnimatedVector3 color;
		AnimatedShort opacity;
		AnimatedFloat above, below;
		/** Index of the bone the emitter hangs on. */
		int32_t parent = 0;
		Vector3 pos{0.f, 0.f, 0.f};
		float length = 0.f;
		float seglen = 0.f;
		int32_t edgeRate = 0;
		int32_t texture = 0;
	};
}
