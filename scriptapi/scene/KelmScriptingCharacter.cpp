/*
 * Turns script calls on a character into calls on the engine interfaces behind its scene object:
 * biped, character model, state actions, NPC module and game object. The handle keeps just the
 * object; the interfaces are fetched again in each call, and where one is missing a setter does
 * nothing and a getter returns a fixed default. Overloads with fewer arguments pass on to the
 * fullest one, as with attachments, mounting and effects. The controller getters create the NPC
 * module and the controller on demand, and casting an effect uses the movie controller while a
 * recording runs. Registration binds the methods to their script names.
 */
#include "scriptapi/scene/KelmScriptingCharacter.h"
#include "scriptapi/scene/KelmScriptingObject.h"
#include "KelmScriptBindings/luabind/luabind.hpp"

#include "assets/AssetEntity.h"
#include "assets/model/KelmXEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "character/animation/AnimInstanceBase.h"
#include "character/animation/BoneAnimProvider.h"
#include "math/NumberCast.h"
#include "scene/IBipedCharacter.h"
#include "scene/IBipedScripting.h"
#include "scene/camera/AutoCamera.h"
#include "scene/effects/MissileObject.h"
#include "scene/graph/SceneObject.h"
#include "scene/object/BaseObject.h"
#include "scene/object/GameObject.h"
#include "util/Logger.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace KelmEngine;

namespace KelmScripting
{
namespace
{
// The action whose data is itself an action key; AddAction2 sends it to AddActionKey instead of
// AddAction.
constexpr int kActionKey = 26;

/** The KeyID form of an action key: 0 "_toggletowalk", 1 "_toggletorun", 2 "js", 3 "_mount". */
std::string KeyOfID(int id)
{
	// An id outside 0 to 3 gives an empty key, so 2 becomes "js" and 4 becomes "".
	static const char* const kKeys[] = {"_toggletowalk", "_toggletorun", "js", "_mount"};
	return (id >= 0 && id < 4) ? kKeys[id] : std::string();
}

int AssetType(const KelmAssetObject& asset)
{
	// A handle without an entity gives -1, which lets AddAttachment6 test the asset and the
	// optional texture without a null check of its own.
	IAttributeFields* a = asset.GetAssetEntity();
	return a ? AssetScriptServices().GetType(a) : -1;
}
} // namespace

// Null, a text under two characters or one led by a capital F means no mask, all bits set.
// Anything else is read as hex with the top byte forced to FF: "80ff20" gives 0xFF80FF20. When no
// hex digits are found the value stays 0 and the result is 0xFF000000.
uint32_t ParseSkinColorMask(const char* text)
{
	if (text == nullptr || text[0] == 'F' || std::strlen(text) < 2)
		return 0xFFFFFFFFu;
	unsigned int value = 0;
	std::sscanf(text, "%x", &value);
	return value | 0xFF000000u;
}

// Drops the top byte that ParseSkinColorMask puts back. The lower-case %x matters, because a
// leading capital F would be parsed as no mask: 0xFFFF8040 becomes "ff8040" and parses back to the
// same value.
std::string SkinColorMaskText(uint32_t mask)
{
	if (mask == 0 || mask == 0xFFFFFFFFu)
		return "F";
	char buffer[16];
	std::snprintf(buffer, sizeof(buffer), "%x", mask & 0xFFFFFFu);
	return buffer;
}

// An object typed below _Biped is not stored, so wrapping a plain scene object gives the same
// handle as wrapping null.
KelmCharacter::KelmCharacter(CBaseObject* obj)
{
	if (obj != nullptr && obj->GetMyType() >= _Biped)
		m_obj = obj;
}

// Null both for an empty handle and for an object that offers no biped interface, so callers need
// one test. WalkingOrRunning is the method that tells the two apart.
IBipedCharacter* KelmCharacter::Biped() const
{
	CBaseObject* obj = get();
	return obj ? obj->QueryBipedCharacter() : nullptr;
}

namespace
{
// Null passes through these helpers, so a caller can chain Model(Biped()) and test the last result
// alone.
ICharacterModel* Model(IBipedCharacter* b) { return b ? b->GetCharacterModel() : nullptr; }
IBipedStateActions* States(IBipedCharacter* b) { return b ? b->GetStateActions(true) : nullptr; }
IGameObject* Game(CBaseObject* obj) { return obj ? obj->QueryIGameObject() : nullptr; }
} // namespace

void KelmCharacter::FallDown()
{
	if (IBipedCharacter* b = Biped())
		b->FallDown();
}

void KelmCharacter::SetSpeedScale(float f)
{
	if (IGameObject* g = Game(get()))
		g->SetSpeedScale(f);
}

float KelmCharacter::GetSpeedScale() const { return Game(get()) ? Game(get())->GetSpeedScale() : 0.f; }

void KelmCharacter::SetSizeScale(float f)
{
	if (IGameObject* g = Game(get()))
		g->SetSizeScale(f);
}

float KelmCharacter::GetSizeScale() const { return Game(get()) ? Game(get())->GetSizeScale() : 0.f; }

void KelmCharacter::SetFocus()
{
	CBaseObject* obj = get();
	CSceneObject* scene = CSceneObject::GetInstance();
	// Only an object the scene counts as global can become the player; for others neither the
	// player nor the camera changes.
	if (obj == nullptr || scene == nullptr || !obj->IsGlobal())
		return;
	scene->SetCurrentPlayer(obj);
	// Mode 3 is the one KelmCamera::ThirdPerson uses, but here the character is passed explicitly.
	// With another kind of camera the character still becomes the player.
	if (auto* camera = dynamic_cast<CAutoCamera*>(scene->GetCurrentCamera()))
		camera->FollowBiped(obj, 3, 0.0);
}

void KelmCharacter::ResetBaseModel(const KelmAssetObject& asset)
{
	IBipedCharacter* b = Biped();
	if (b == nullptr || asset.GetAssetEntity() == nullptr)
		return;
	b->ResetBaseModel(asset.GetAssetEntity());
	// The model is fetched after the reset, so the mark lands on the model the character has now
	// and not on one the reset may have replaced.
	if (ICharacterModel* m = Model(b))
		m->SetModified();
}

void KelmCharacter::LoadStoredModel(int id)
{
	if (IBipedCharacter* b = Biped())
	{
		b->LoadStoredModel(id);
		if (ICharacterModel* m = Model(b))
			m->SetModified();
	}
}

void KelmCharacter::RefreshModel()
{
	if (ICharacterModel* m = Model(Biped()))
		m->SetModified();
}

bool KelmCharacter::IsCustomModel() const { return Model(Biped()) && Model(Biped())->IsCustomModel(); }
// -1 stands for a character without a model; GetSkin answers 0 in that case, so its result does
// not show whether a model exists.
int KelmCharacter::GetGender() const { return Model(Biped()) ? Model(Biped())->GetGender() : -1; }
int KelmCharacter::GetRaceID() const { return Model(Biped()) ? Model(Biped())->GetRaceID() : -1; }

void KelmCharacter::SetSkin(int skin)
{
	if (ICharacterModel* m = Model(Biped()))
		m->SetSkin(skin);
}

int KelmCharacter::GetSkin() const { return Model(Biped()) ? Model(Biped())->GetSkin() : 0; }

void KelmCharacter::SetBodyParams(int a, int b, int c, int d, int e)
{
	if (ICharacterModel* m = Model(Biped()))
		m->SetBodyParams(a, b, c, d, e);
}

int KelmCharacter::GetBodyParams(int index) const
{
	ICharacterModel* m = Model(Biped());
	// Indices 0 to 4 cover the five values SetBodyParams takes; any other index reads as 0.
	return (m && index >= 0 && index <= 4) ? m->GetBodyParams(index) : 0;
}

void KelmCharacter::SetDisplayOptions(int a, int b, int c)
{
	if (ICharacterModel* m = Model(Biped()))
		m->SetDisplayOptions(a, b, c);
}

bool KelmCharacter::GetDisplayOptions(int index) const
{
	ICharacterModel* m = Model(Biped());
	// The fallback is true, not false: without a model, or for an index outside 0 to 2, the option
	// reads as switched on.
	return (m && index >= 0 && index <= 2) ? m->GetDisplayOptions(index) : true;
}

void KelmCharacter::SetCharacterSlot(int slot, int item)
{
	// Slots outside 0..30 (negative ones too) and negative items change nothing.
	ICharacterModel* m = Model(Biped());
	if (m && slot >= 0 && slot <= 30 && item >= 0)
		m->SetCharacterSlot(slot, item);
}

int KelmCharacter::GetCharacterSlotItemID(int slot) const
{
	ICharacterModel* m = Model(Biped());
	// Uses the same bounds as SetCharacterSlot: slot 30 is the last valid one, and 31 gives -1
	// just as a missing model does.
	return (m && slot >= 0 && slot <= 30) ? m->GetCharacterSlot(slot) : -1;
}

void KelmCharacter::SetSkinColorMask(const char* text)
{
	// A null text is stopped here and keeps the present mask; the parser on its own would turn it
	// into the full mask.
	if (ICharacterModel* m = Model(Biped()); m && text)
		m->SetSkinColorMask(ParseSkinColorMask(text));
}

std::string KelmCharacter::GetSkinColorMask() const
{
	ICharacterModel* m = Model(Biped());
	return m ? SkinColorMaskText(m->GetSkinColorMask()) : "F";
}

bool KelmCharacter::IsSupportCartoonFace() const { return Model(Biped()) && Model(Biped())->IsSupportCartoonFace(); }

double KelmCharacter::GetCartoonFaceComponent(int component, int subType) const
{
	ICharacterModel* m = Model(Biped());
	double value = 0.0;
	// Components outside 0..7 (negative ones too) and sub-types outside 0..5 give 0.
	if (m == nullptr || component < 0 || component > 7 || subType < 0 || subType > 5 || !m->GetCartoonFaceComponent(component, subType, value))
		return 0.0;
	return value;
}

void KelmCharacter::SetCartoonFaceComponent(int component, int subType, double value)
{
	ICharacterModel* m = Model(Biped());
	if (m == nullptr || component < 0 || component > 7 || subType < 0 || subType > 5)
		return;
	double current = 0.0;
	// Writing the value the model already holds is skipped, by exact comparison. If the current
	// value cannot be read, the write goes ahead.
	if (m->GetCartoonFaceComponent(component, subType, current) && current == value)
		return;
	m->SetCartoonFaceComponent(component, subType, value);
}

// The kind of the Lua value picks the path: a string or number becomes an action key for the state
// actions, a table gives up to two animation ids to play directly, and other kinds are ignored.
// Each path pops what it pushed, so the Lua stack leaves as it came.
void KelmCharacter::PlayAnimation(const luabind::object& value)
{
	IBipedCharacter* b = Biped();
	if (b == nullptr)
		return;
	lua_State* L = value.interpreter();
	switch (value.type())
	{
	case LUA_TSTRING:
	case LUA_TNUMBER:
	{
		IBipedStateActions* s = States(b);
		if (s == nullptr)
			return;
		value.push(L);
		std::string key;
		// The type is tested first because lua_tostring would also accept a number and convert it
		// in place with Lua's own formatting. Going through an integer gives plain digits: 12
		// becomes "12".
		if (lua_type(L, -1) == LUA_TSTRING)
			key = lua_tostring(L, -1);
		else
			key = std::to_string(KelmEngine::SaturatingCast<long long>(lua_tonumber(L, -1)));
		// Popped only once the text is copied into key, since Lua's string pointer is guaranteed
		// only while the value stays on the stack.
		lua_pop(L, 1);
		s->AddActionKey(key);
		break;
	}
	case LUA_TTABLE:
	{
		// -1 marks an entry that is absent or not a number. {0, 4} plays 0 and then 4, while {4,
		// "7"} plays 4 alone, because a numeric string has the string type.
		int ids[2] = {-1, -1};
		value.push(L);
		for (int i = 0; i < 2; ++i)
		{
			lua_rawgeti(L, -1, i + 1);
			if (lua_type(L, -1) == LUA_TNUMBER)
				ids[i] = KelmEngine::SaturatingCast<int>(lua_tonumber(L, -1));
			// Removes the entry so that the table is back on top at index -1 for the next read.
			lua_pop(L, 1);
		}
		lua_pop(L, 1);
		// Both flags are true; PlayAnimation3 knows them as updateSpeed and append. An explicit -1
		// in the table is skipped like a missing entry.
		for (int id : ids)
			if (id != -1)
				b->PlayAnimation(id, true, true);
		break;
	}
	default:
		break;
	}
}

void KelmCharacter::PlayAnimation3(int id, bool updateSpeed, bool append)
{
	if (IBipedCharacter* b = Biped())
		b->PlayAnimation(id, updateSpeed, append);
}

int KelmCharacter::GetAnimID() const { return Biped() ? Biped()->GetCurrentAnimation() : -1; }

luabind::text_or_nil KelmCharacter::GetAnimFileName() const
{
	// Ids of 2000 and more name bone-animation providers, which lend the animations of a file.
	const int id = GetAnimID();
	CBoneAnimProvider* provider = id >= 2000 ? CBoneAnimProvider::GetProviderByID(id) : nullptr;
	// Any id below 2000 gives nil, including the -1 that GetAnimID returns without a biped.
	return provider ? luabind::text_or_nil{provider->GetAnimFileName(), false} : luabind::text_or_nil{};
}

bool KelmCharacter::HasAnimation(int id) const { return Biped() && Biped()->HasAnimation(id); }

void KelmCharacter::EnableAnimIDMap(bool enable)
{
	if (CAnimInstanceBase* a = Biped() ? Biped()->GetAnimInstance() : nullptr)
		a->EnableAnimIDMap(enable);
}

bool KelmCharacter::IsAnimIDMapEnabled() const
{
	CAnimInstanceBase* a = Biped() ? Biped()->GetAnimInstance() : nullptr;
	return a && a->IsAnimIDMapEnabled();
}

// A negative target removes the entry: (4, 70) maps 4 to 70 and (4, -1) takes that away again. The
// result is true even without an animation instance, so it does not tell whether the map changed.
bool KelmCharacter::AddAnimIDMap(int from, int to)
{
	if (CAnimInstanceBase* a = Biped() ? Biped()->GetAnimInstance() : nullptr)
	{
		if (to < 0)
			a->GetAnimIDMap().erase(from);
		else
			a->GetAnimIDMap()[from] = to;
	}
	return true;
}

void KelmCharacter::ClearAllAnimIDMap()
{
	if (CAnimInstanceBase* a = Biped() ? Biped()->GetAnimInstance() : nullptr)
		a->GetAnimIDMap().clear();
}

void KelmCharacter::EnableAutoAnimation(bool enable)
{
	if (IBipedStateActions* s = States(Biped()))
		s->EnableAutoAnimation(enable);
}

void KelmCharacter::Stop()
{
	if (IBipedCharacter* b = Biped())
		b->Stop();
}

void KelmCharacter::MoveTo(double x, double y, double z)
{
	// The last argument is an optional facing: null here, the address of the requested facing in
	// MoveAndTurn.
	if (IBipedCharacter* b = Biped())
		b->MoveCommand(DVector3(x, y, z), false, false, nullptr);
}

void KelmCharacter::MoveAndTurn(double x, double y, double z, float facing)
{
	if (IBipedCharacter* b = Biped())
		b->MoveCommand(DVector3(x, y, z), false, false, &facing);
}

void KelmCharacter::AddAction(int action)
{
	if (IBipedStateActions* s = States(Biped()))
		s->AddAction(action);
}

// Passes an action on with data whose form follows the Lua type: number, string, or none for other
// kinds. The action-key number is handled first, because its data names a key and is not an
// argument of the action.
void KelmCharacter::AddAction2(int action, const luabind::object& data)
{
	IBipedStateActions* s = States(Biped());
	if (s == nullptr)
		return;
	lua_State* L = data.interpreter();
	const int type = data.type();
	data.push(L);
	// The type saved before the push guards both reads, so a numeric string such as "3" stays text
	// and a number is not turned into a string. The text is copied before the pop.
	const double number = type == LUA_TNUMBER ? lua_tonumber(L, -1) : 0.0;
	const std::string text = type == LUA_TSTRING ? lua_tostring(L, -1) : "";
	lua_pop(L, 1);
	if (action == kActionKey)
	{
		// A number goes through the KeyOfID table, so 3 becomes "_mount", while a string is used
		// as the key itself.
		s->AddActionKey(type == LUA_TNUMBER ? KeyOfID(KelmEngine::SaturatingCast<int>(number)) : text);
		return;
	}
	if (type == LUA_TNUMBER)
	{
		s->AddAction(action, number);
		// Action 6 also uses its number as the angle delta, set after the action has been added.
		// With string data the delta is left alone.
		if (action == 6)
			s->SetAngleDelta((float)number);
	}
	else if (type == LUA_TSTRING)
		s->AddAction(action, text.c_str());
	else
		s->AddAction(action); // data of another kind: the asked action, without data
}

bool KelmCharacter::WalkingOrRunning() const
{
	// An empty handle answers true, while an existing object without state actions answers false.
	if (get() == nullptr)
		return true;
	IBipedStateActions* s = States(Biped());
	return s && s->WalkingOrRunning();
}

bool KelmCharacter::IsMounted() const
{
	IBipedStateActions* s = States(Biped());
	return s && s->IsMounted();
}

bool KelmCharacter::HasMountPoint(int id) const { return Biped() && Biped()->HasMountPoint(id); }
void KelmCharacter::MountOn(const KelmObject& target) { MountOn2(target, -1); }

void KelmCharacter::MountOn2(const KelmObject& target, int mountID)
{
	// A null target must be dropped here: MountOn with null is how UnMount ends the ride, so an
	// empty handle would otherwise unmount the character.
	if (IBipedCharacter* b = Biped(); b && target.get())
		b->MountOn(target.get(), mountID);
}

void KelmCharacter::MountOnName(const char* name)
{
	IBipedCharacter* b = Biped();
	CSceneObject* scene = CSceneObject::GetInstance();
	if (b == nullptr || name == nullptr || scene == nullptr)
		return;
	// The name is looked up among the scene's global objects; an unknown one leaves the present
	// mount as it is.
	if (CBaseObject* target = scene->GetGlobalObject(name))
		b->MountOn(target, -1);
}

void KelmCharacter::UnMount()
{
	if (IBipedCharacter* b = Biped())
		b->MountOn(nullptr, -1);
}

void KelmCharacter::UseAIModule(const char* name)
{
	if (IBipedCharacter* b = Biped(); b && name)
		b->UseAIModule(name);
}

namespace
{
/** The NPC module, made as UseAIModule("") does when the character has no module. */
INPCModule* FetchNPCModule(IBipedCharacter* b)
{
	if (b == nullptr)
		return nullptr;
	if (!b->HasAIModule())
		b->UseAIModule("");
	// This can still be null, so callers test the result even when the character exists.
	return b->GetNPCModule();
}
} // namespace

void KelmCharacter::AssignAIController(const char* name, const char* value)
{
	// The module is fetched before the name is compared, so an unknown controller name still
	// creates a module for a character that had none.
	INPCModule* m = name ? FetchNPCModule(Biped()) : nullptr;
	if (m == nullptr)
		return;
	// The defaults differ by controller. Face tracking turns on for exactly "true", while movie
	// and sequence turn on for anything but "false", so a null value disables the first and
	// enables the other two. For "follow" the value is the name to follow, with "false" turned
	// into an empty name.
	const std::string v = value ? value : "";
	if (std::strcmp(name, "face") == 0)
		m->EnableFaceTracking(v == "true");
	else if (std::strcmp(name, "follow") == 0)
		m->FollowBiped(v == "false" ? "" : v.c_str());
	else if (std::strcmp(name, "movie") == 0)
		m->EnableMovieControler(v != "false");
	else if (std::strcmp(name, "sequence") == 0)
		m->EnableSequenceControler(v != "false");
}

bool KelmCharacter::IsAIControllerEnabled(const char* name) const
{
	// Asks for the module directly instead of through FetchNPCModule, so a query does not create
	// one; no module reads as disabled.
	INPCModule* m = (name && Biped()) ? Biped()->GetNPCModule() : nullptr;
	if (m == nullptr)
		return false;
	if (std::strcmp(name, "face") == 0)
		return m->IsFaceTrackingEnabled();
	if (std::strcmp(name, "follow") == 0)
		return m->IsFollowEnabled();
	if (std::strcmp(name, "movie") == 0)
		return m->IsMovieControlerEnabled();
	if (std::strcmp(name, "sequence") == 0)
		return m->IsSequenceControlerEnabled();
	return false;
}

// Makes what is missing in order: the module first, then the controller through
// AssignAIController. The handle is built from the scene object and not from the controller
// pointer; without a module an empty one is returned.
KelmMovieCtrler KelmCharacter::GetMovieController()
{
	INPCModule* m = FetchNPCModule(Biped());
	if (m == nullptr)
		return KelmMovieCtrler();
	if (m->GetMovieController() == nullptr)
		AssignAIController("movie", "true");
	return KelmMovieCtrler(get());
}

KelmSeqCtrler KelmCharacter::GetSeqController()
{
	INPCModule* m = FetchNPCModule(Biped());
	if (m == nullptr)
		return KelmSeqCtrler();
	if (m->GetSequenceController() == nullptr)
		AssignAIController("sequence", "true");
	return KelmSeqCtrler(get());
}

KelmFaceTrackingCtrler KelmCharacter::GetFaceTrackingController()
{
	INPCModule* m = FetchNPCModule(Biped());
	if (m == nullptr)
		return KelmFaceTrackingCtrler();
	// The value must be exactly "true" here, since the face branch of AssignAIController treats
	// any other text as off.
	if (m->GetFaceController() == nullptr)
		AssignAIController("face", "true");
	return KelmFaceTrackingCtrler(get());
}

// The short overloads fill in slot -1, scaling 1, an empty texture handle and index 2, then call
// AddAttachment6, which does the checks for all of them.
void KelmCharacter::AddAttachment2(const KelmAssetObject& asset, int id) { AddAttachment6(asset, id, -1, 1.f, KelmAssetObject(), 2); }
void KelmCharacter::AddAttachment3(const KelmAssetObject& asset, int id, int slot) { AddAttachment6(asset, id, slot, 1.f, KelmAssetObject(), 2); }

void KelmCharacter::AddAttachment4(const KelmAssetObject& asset, int id, int slot, float scaling)
{
	AddAttachment6(asset, id, slot, scaling, KelmAssetObject(), 2);
}

void KelmCharacter::AddAttachment5(const KelmAssetObject& asset, int id, int slot, float scaling, const KelmAssetObject& texture)
{
	AddAttachment6(asset, id, slot, scaling, texture, 2);
}

void KelmCharacter::AddAttachment6(const KelmAssetObject& asset, int id, int slot, float scaling, const KelmAssetObject& texture, int index)
{
	ICharacterModel* m = Model(Biped());
	const int kind = AssetType(asset);
	// Only kelmx and mesh assets can be attached; another kind, or an empty handle, ends the call
	// before the model is touched.
	if (m == nullptr || (kind != AssetEntity::kelmx && kind != AssetEntity::mesh))
		return;
	// A texture handle of the wrong kind does not stop the attachment; it is added with a null
	// texture.
	IAttributeFields* tex = AssetType(texture) == AssetEntity::texture ? texture.GetAssetEntity() : nullptr;
	const bool mesh = kind == AssetEntity::mesh;
	// The index argument counts for kelmx assets alone: with 5 passed, a kelmx gets 5 and a mesh
	// still gets 2.
	m->AddAttachment(asset.GetAssetEntity(), mesh, id, slot, scaling, tex, mesh ? 2 : index);
}

void KelmCharacter::RemoveAttachment(int) { RemoveAttachment2(0, -1); }

// The slot alone selects what is removed; the first argument is not read. The one-argument
// overload always asks for slot -1.
void KelmCharacter::RemoveAttachment2(int, int slot)
{
	if (ICharacterModel* m = Model(Biped()))
		m->RemoveAttachment(slot);
}

KelmAttributeObject KelmCharacter::GetAttachmentAttObj(int id) const
{
	ICharacterModel* m = Model(Biped());
	IAttributeFields* a = m ? m->GetAttachmentAttObj(id) : nullptr;
	return a ? KelmAttributeObject(a) : KelmAttributeObject();
}

KelmParamBlock KelmCharacter::GetAttachmentParamBlock(int id, int slot) const
{
	ICharacterModel* m = Model(Biped());
	// Checks once that the block exists, so that a script gets an empty handle for an unknown
	// attachment.
	if (m == nullptr || m->GetAttachmentParamBlock(id, slot) == nullptr)
		return KelmParamBlock();
	// The handle receives the owner, id and slot with a lookup instead of the block's address, so
	// it need not keep a pointer to a block the model may since have replaced. The lookup walks
	// from object to biped to model and gives null where a link is gone.
	return KelmParamBlock(get(), [](IAttributeFields* owner, int attachment, int attachmentSlot) -> CParameterBlock* {
		auto* o = dynamic_cast<CBaseObject*>(owner);
		IBipedCharacter* b = o ? o->QueryBipedCharacter() : nullptr;
		ICharacterModel* model = b ? b->GetCharacterModel() : nullptr;
		return model ? model->GetAttachmentParamBlock(attachment, attachmentSlot) : nullptr;
	}, id, slot);
}

void KelmCharacter::CastEffect(int effectID) { CastEffect2(effectID, ""); }

// The target text decides where the effect goes: empty casts on the character's own model, "<n>"
// passes the number n to the model, and anything else names an object that a missile flies to.
void KelmCharacter::CastEffect2(int effectID, const char* target)
{
	IBipedCharacter* b = Biped();
	if (b == nullptr)
		return;
	const std::string t = target ? target : "";
	IBipedStateActions* s = b->GetStateActions(false);
	// Recording comes before the cast and covers all three target forms, so an effect is recorded
	// even when its model cannot be loaded afterwards. The target is stored as written, brackets
	// included.
	if (s != nullptr && s->IsRecording())
		GetMovieController().RecordNewEffect(effectID, t.c_str());
	ICharacterModel* m = Model(b);
	if (t.empty())
	{
		if (m)
			m->CastEffect(effectID, 2, -1);
		return;
	}
	if (t[0] == '<')
	{
		// Cuts the first and last characters: "<3>" gives 3, while "<" and "<>" leave nothing and
		// cast nothing. Text that is not a number, as in "<x>", becomes 0 through atoi.
		const std::string inner = t.size() >= 2 ? t.substr(1, t.size() - 2) : std::string();
		if (!inner.empty() && m)
			m->CastEffect(effectID, std::atoi(inner.c_str()), -1);
		return;
	}
	// any other target names the object the effect flies to, as a missile of the scene
	CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
	// The cast accepts a null result from the loader, so a missing asset manager, an unknown id
	// and an entity of another class all end at the same test.
	auto* model = assets ? dynamic_cast<KelmXEntity*>(assets->LoadKelmXByID(effectID)) : nullptr;
	if (model == nullptr)
		return;
	CSceneObject* scene = CSceneObject::GetInstance();
	CMissileObject* missile = scene ? scene->NewMissile() : nullptr;
	if (missile == nullptr)
	{
		CLogger::GetSingleton().WriteFormated("failed creating missile object.\n");
		return;
	}
	missile->InitObject(model, t, 10.f, 1.f);
	// The missile starts from the centre of the casting character. get() cannot be null here,
	// because Biped() found its interface through the same object.
	missile->SetPosition(get()->GetObjectCenter());
}

luabind::scope KelmCharacter::Registration()
{
	using namespace luabind;
	typedef KelmCharacter T;
	// Scripts see the quoted names, so renaming one breaks them, while the number suffixes of the
	// C++ methods stay hidden. Methods bound under one name are chosen by their arguments:
	// PlayAnimation with one value reaches the type switch, with three it reaches PlayAnimation3.
	// A new overload must differ from its siblings in argument count or types.
	luabind::class_<T> c("KelmCharacter", luabind::main_thread_only);
	c.def(luabind::constructor<>())
		.def("FallDown", &T::FallDown)
		.def("SetSpeedScale", &T::SetSpeedScale)
		.def("GetSpeedScale", &T::GetSpeedScale)
		.def("SetSizeScale", &T::SetSizeScale)
		.def("GetSizeScale", &T::GetSizeScale)
		.def("SetFocus", &T::SetFocus)
		.def("ResetBaseModel", &T::ResetBaseModel)
		.def("LoadStoredModel", &T::LoadStoredModel)
		.def("SetSkin", &T::SetSkin)
		.def("GetSkin", &T::GetSkin)
		.def("PlayAnimation", &T::PlayAnimation)
		.def("PlayAnimation", &T::PlayAnimation3)
		.def("Stop", &T::Stop)
		.def("MoveTo", &T::MoveTo)
		.def("MoveAndTurn", &T::MoveAndTurn)
		.def("SetBodyParams", &T::SetBodyParams)
		.def("GetBodyParams", &T::GetBodyParams)
		.def("SetDisplayOptions", &T::SetDisplayOptions)
		.def("GetDisplayOptions", &T::GetDisplayOptions)
		.def("SetCharacterSlot", &T::SetCharacterSlot)
		.def("GetCharacterSlotItemID", &T::GetCharacterSlotItemID)
		.def("RefreshModel", &T::RefreshModel)
		.def("LoadFromFile", &T::LoadFromFile)
		.def("SaveToFile", &T::SaveToFile)
		.def("UseAIModule", &T::UseAIModule)
		.def("AssignAIController", &T::AssignAIController)
		.def("IsAIControllerEnabled", &T::IsAIControllerEnabled)
		.def("GetMovieController", &T::GetMovieController)
		.def("GetSeqController", &T::GetSeqController)
		.def("GetFaceTrackingController", &T::GetFaceTrackingController)
		.def("CastEffect", &T::CastEffect)
		.def("CastEffect", &T::CastEffect2)
		.def("AddAttachment", &T::AddAttachment2)
		.def("AddAttachment", &T::AddAttachment3)
		.def("AddAttachment", &T::AddAttachment4)
		.def("AddAttachment", &T::AddAttachment5)
		.def("AddAttachment", &T::AddAttachment6)
		.def("GetAttachmentAttObj", &T::GetAttachmentAttObj)
		.def("RemoveAttachment", &T::RemoveAttachment)
		.def("RemoveAttachment", &T::RemoveAttachment2)
		.def("GetAttachmentParamBlock", &T::GetAttachmentParamBlock)
		.def("MountOn", &T::MountOn)
		.def("MountOn", &T::MountOnName)
		.def("MountOn", &T::MountOn2)
		.def("HasMountPoint", &T::HasMountPoint)
		.def("UnMount", &T::UnMount)
		.def("IsMounted", &T::IsMounted)
		.def("AddAction", &T::AddAction)
		.def("AddAction", &T::AddAction2)
		.def("WalkingOrRunning", &T::WalkingOrRunning)
		.def("GetCartoonFaceComponent", &T::GetCartoonFaceComponent)
		.def("SetCartoonFaceComponent", &T::SetCartoonFaceComponent)
		.def("GetSkinColorMask", &T::GetSkinColorMask)
		.def("SetSkinColorMask", &T::SetSkinColorMask)
		.def("IsSupportCartoonFace", &T::IsSupportCartoonFace)
		.def("IsCustomModel", &T::IsCustomModel)
		.def("GetGender", &T::GetGender)
		.def("GetRaceID", &T::GetRaceID)
		.def("EnableAnimIDMap", &T::EnableAnimIDMap)
		.def("IsAnimIDMapEnabled", &T::IsAnimIDMapEnabled)
		.def("AddAnimIDMap", &T::AddAnimIDMap)
		.def("ClearAllAnimIDMap", &T::ClearAllAnimIDMap)
		.def("GetAnimID", &T::GetAnimID)
		.def("GetAnimFileName", &T::GetAnimFileName)
		.def("HasAnimation", &T::HasAnimation)
		.def("IsValid", &T::IsValid)
		.def("EnableAutoAnimation", &T::EnableAutoAnimation);
	return c;
}
} // namespace KelmScripting
