/*
 * Calls made through the engine's character interfaces end up as plain values, strings and maps in
 * public fields, where a test can compare them. Once Register has run, the attribute manager holds
 * a factory whose Create builds a TestCharacter. QueryBipedCharacter on that object leads to its
 * parts, and the getters return pointers to members the character owns, so these are valid only
 * while it lives. The NPC part is the exception: it does not exist until UseAIModule creates it,
 * and its controllers stay null until they are enabled.
 */
#pragma once
// Scene objects and a character for the scene script tests: a tile object with
// a chosen class bit, and a game-object character that answers the character
// seam with small recording parts (state manager, model, NPC module and
// controllers), registered as the "CBipedObject" class.
#include "character/animation/AnimInstanceBase.h"
#include "core/AttributesManager.h"
#include "math/DVector3.h"
#include "scene/IBipedCharacter.h"
#include "scene/IBipedScripting.h"
#include "scene/object/GameObject.h"
#include "scene/object/TileObject.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace SceneScriptTest
{
/** A placed box with a class bit (2: a mesh) and a settable scaling. */
class TestBox : public KelmEngine::CTileObject
{
public:
	explicit TestBox(const char* name = "", int classBits = 2) : m_classBits(classBits)
	{
		SetIdentifier(name);
		SetBoundingBox(1.f, 1.f, 1.f, 0.f);
	}
	// Returns the bits given to the constructor unchanged, so one class can stand for different
	// object types in type filters.
	int GetType() override { return m_classBits; }
	float GetScaling() override { return m_scaling; }
	void SetScaling(float s) override { m_scaling = s; }
	void SetRotation(const KelmEngine::Quaternion& q) override { m_rotation = q; }
	void GetRotation(KelmEngine::Quaternion* q) override { *q = m_rotation; }

	int m_classBits;
	float m_scaling = 1.f;
	KelmEngine::Quaternion m_rotation = KelmEngine::Quaternion(0.f, 0.f, 0.f, 1.f);
};

struct MovieRecord final : KelmEngine::IMovieController
{
	float GetTime() override { return time; }
	void SetTime(float t) override { time = t; }
	void SetMode(int m) override { mode = m; }
	// Keeps the action text in call order, drops the time argument and reports success for every
	// key.
	bool RecordActionKey(const char* a, float) override
	{
		actions.push_back(a);
		return true;
	}
	// Joins id and target and drops the time: id 7 with target "a" is stored as "7:a".
	void RecordEffectKey(int id, const char* target, float) override { effects.push_back(std::to_string(id) + ":" + target); }
	void SaveToFile(const char* f) override { saved.push_back(f); }
	float time = 0.f;
	// Stays -1 until SetMode is called, which tells an untouched controller from one set to mode
	// 0.
	int mode = -1;
	std::vector<std::string> actions, effects, saved;
};

struct SequenceRecord final : KelmEngine::ISequenceController
{
	bool GetPlayDirection() override { return forward; }
	// Direction is derived from the mode here and nowhere else: modes 2 and 3 give forward =
	// false, any other value gives true. Writing mode directly would leave forward stale.
	void SetPlayMode(int m) override
	{
		mode = m;
		forward = !(m == 2 || m == 3);
	}
	int GetPlayMode() override { return mode; }
	int mode = 0;
	bool forward = true;
};

struct NPCRecord final : KelmEngine::INPCModule
{
	void EnableMovieControler(bool b) override { movieOn = b; }
	void EnableSequenceControler(bool b) override { sequenceOn = b; }
	void EnableFaceTracking(bool b) override { faceOn = b; }
	bool IsMovieControlerEnabled() override { return movieOn; }
	bool IsFaceTrackingEnabled() override { return faceOn; }
	// Null while the movie flag is off. Switching the flag only hides the record, so keys stored
	// earlier are still there when it is enabled again.
	KelmEngine::IMovieController* GetMovieController() override { return movieOn ? &movie : nullptr; }
	KelmEngine::ISequenceController* GetSequenceController() override { return sequenceOn ? &sequence : nullptr; }
	bool movieOn = false, sequenceOn = false, faceOn = false;
	MovieRecord movie;
	SequenceRecord sequence;
};

struct StatesRecord final : KelmEngine::IBipedStateActions
{
	// All four overloads write to one log, so the order across them is kept. The separator shows
	// which was called: none for a bare action, "#" for a number, "$" for a string, and the "26:"
	// prefix for a key.
	void AddActionKey(const std::string& key) override { log.push_back("26:" + key); }
	void AddAction(int a) override { log.push_back(std::to_string(a)); }
	// The cast cuts off the fraction, so action 5 with 2.9 is logged as "5#2".
	void AddAction(int a, double d) override { log.push_back(std::to_string(a) + "#" + std::to_string((int)d)); }
	void AddAction(int a, const char* s) override { log.push_back(std::to_string(a) + "$" + s); }
	bool IsRecording() override { return recording; }
	std::vector<std::string> log;
	bool recording = false;
};

struct ModelRecord final : KelmEngine::ICharacterModel
{
	void SetSkinColorMask(uint32_t m) override { mask = m; }
	uint32_t GetSkinColorMask() override { return mask; }
	void SetCharacterSlot(int slot, int item) override { slots[slot] = item; }
	// Checks count first because operator[] would insert a 0 entry for an unset slot; such a slot
	// reads as -1 and the map is unchanged.
	int GetCharacterSlot(int slot) override { return slots.count(slot) ? slots[slot] : -1; }
	// Component and type share one key, c * 8 + t, so t must stay within 0 to 7: c = 1, t = 0
	// gives 8, as would c = 0, t = 8. Reading an unset pair inserts 0.0 and still returns true.
	bool GetCartoonFaceComponent(int c, int t, double& v) override
	{
		v = face[c * 8 + t];
		return true;
	}
	void SetCartoonFaceComponent(int c, int t, double v) override { face[c * 8 + t] = v; }
	void CastEffect(int e, int a, int s) override { casts.push_back(std::to_string(e) + "@" + std::to_string(a)); }
	uint32_t mask = 0xFFFFFFFF;
	std::map<int, int> slots;
	std::map<int, double> face;
	std::vector<std::string> casts;
};

/** A character: a game object of type code 41 with the recording parts. */
class TestCharacter : public KelmEngine::CGameObject, public KelmEngine::IBipedCharacter
{
public:
	TestCharacter() { SetMyType((KelmEngine::ObjectType)41); }
	KelmEngine::IBipedCharacter* QueryBipedCharacter() override { return this; }
	bool IsFlying() override { return false; }
	void SetHeadTurningAngle(float) override {}
	void SetHeadUpdownAngle(float) override {}
	void SetFlyingDirection(const KelmEngine::Vector3&) override {}
	// An appended animation gets a "+" suffix: 12 is stored as "12", or as "12+" when append is
	// true.
	void PlayAnimation(int id, bool, bool append) override { played.push_back(std::to_string(id) + (append ? "+" : "")); }
	// An empty name or "NPC" builds a new record even if one exists, which discards its flags and
	// recorded keys and invalidates pointers from GetNPCModule. "NULL" removes the module, and
	// other names leave it as it is. The name must not be a null pointer, since a std::string is
	// built from it.
	void UseAIModule(const char* name) override
	{
		if (std::string(name).empty() || std::string(name) == "NPC")
			npc = std::make_unique<NPCRecord>();
		else if (std::string(name) == "NULL")
			npc.reset();
	}
	bool HasAIModule() override { return npc != nullptr; }
	KelmEngine::INPCModule* GetNPCModule() override { return npc.get(); }
	KelmEngine::IBipedStateActions* GetStateActions(bool) override { return &states; }
	KelmEngine::ICharacterModel* GetCharacterModel() override { return &model; }
	KelmEngine::CAnimInstanceBase* GetAnimInstance() override { return &anim; }
	void SetDensity(float d) override { density = d; }
	float GetDensity() override { return density; }

	std::vector<std::string> played;
	std::unique_ptr<NPCRecord> npc;
	StatesRecord states;
	ModelRecord model;
	KelmEngine::CAnimInstanceBase anim;
	float density = 1.f;
};

/** Makes TestCharacter the "CBipedObject" class of the attribute manager. */
class TestCharacterFactory : public KelmEngine::CObjectFactory
{
public:
	KelmEngine::IAttributeFields* Create() override
	{
		auto* c = new TestCharacter();
		// The object goes into the pool before the raw pointer is returned, as the factory keeps
		// no reference of its own.
		c->AddToAutoReleasePool();
		return c;
	}
	static void Register()
	{
		// The function-local static is built on the first call and holds a reference until program
		// exit, so the factory outlives each test. Later calls register the same instance again.
		static KelmEngine::ref_ptr<TestCharacterFactory> s_factory(new TestCharacterFactory());
		KelmEngine::CAttributesManager::GetSingleton().RegisterObjectFactory("CBipedObject", s_factory.get());
	}
};
} // namespace SceneScriptTest
