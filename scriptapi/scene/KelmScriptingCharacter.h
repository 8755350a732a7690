#pragma once
// KelmCharacter: the script handle of one character (a scene object of type
// code 40 or more). It holds the character weakly, as KelmObject does, and
// reaches it through the character seam (IBipedCharacter): model instance,
// state manager, animation instance and NPC module with its controllers.
#include "core/RefCounted.h"
#include "KelmScriptBindings/KelmAssetObject.h"
#include "KelmScriptBindings/KelmAttributeObject.h"
#include "KelmScriptBindings/luabind/object.hpp"
#include "scriptapi/scene/KelmScriptingControllers.h"

#include <string>

namespace KelmEngine
{
class CBaseObject;
class IBipedCharacter;
class IObject;
} // namespace KelmEngine

namespace KelmScripting
{
class KelmObject;

class KelmCharacter
{
public:
	KelmCharacter() = default;
	/** Binds only objects of type code 40 or more. */
	explicit KelmCharacter(KelmEngine::CBaseObject* obj);

	KelmEngine::CBaseObject* get() const { return m_obj.get(); }
	bool IsValid() const { return get() != nullptr; }

	void FallDown();
	void SetSpeedScale(float f);
	float GetSpeedScale() const;
	void SetSizeScale(float f);
	float GetSizeScale() const;
	void SetFocus();
	void ResetBaseModel(const KelmAssetObject& asset);
	void LoadStoredModel(int id);
	void RefreshModel();
	void LoadFromFile(const char*) {}
	void SaveToFile(const char*) {}
	bool IsCustomModel() const;
	int GetGender() const;
	int GetRaceID() const;

	void SetSkin(int skin);
	int GetSkin() const;
	void SetBodyParams(int a, int b, int c, int d, int e);
	int GetBodyParams(int index) const;
	void SetDisplayOptions(int a, int b, int c);
	bool GetDisplayOptions(int index) const;
	void SetCharacterSlot(int slot, int item);
	int GetCharacterSlotItemID(int slot) const;
	void SetSkinColorMask(const char* text);
	std::string GetSkinColorMask() const;
	bool IsSupportCartoonFace() const;
	double GetCartoonFaceComponent(int component, int subType) const;
	void SetCartoonFaceComponent(int component, int subType, double value);

	void PlayAnimation(const luabind::object& value);
	void PlayAnimation3(int id, bool updateSpeed, bool append);
	int GetAnimID() const;
	/** nil unless the current animation is lent by a bone-animation provider. */
	luabind::text_or_nil GetAnimFileName() const;
	bool HasAnimation(int id) const;
	void EnableAnimIDMap(bool enable);
	bool IsAnimIDMapEnabled() const;
	bool AddAnimIDMap(int from, int to);
	void ClearAllAnimIDMap();
	void EnableAutoAnimation(bool enable);

	void Stop();
	void MoveTo(double x, double y, double z);
	void MoveAndTurn(double x, double y, double z, float facing);
	void AddAction(int action);
	void AddAction2(int action, const luabind::object& data);
	bool WalkingOrRunning() const;
	bool IsMounted() const;
	bool HasMountPoint(int id) const;
	void MountOn(const KelmObject& target);
	void MountOn2(const KelmObject& target, int mountID);
	void MountOnName(const char* name);
	void UnMount();

	void UseAIModule(const char* name);
	void AssignAIController(const char* name, const char* value);
	bool IsAIControllerEnabled(const char* name) const;
	KelmMovieCtrler GetMovieController();
	KelmSeqCtrler GetSeqController();
	KelmFaceTrackingCtrler GetFaceTrackingController();

	void AddAttachment2(const KelmAssetObject& asset, int id);
	void AddAttachment3(const KelmAssetObject& asset, int id, int slot);
	void AddAttachment4(const KelmAssetObject& asset, int id, int slot, float scaling);
	void AddAttachment5(const KelmAssetObject& asset, int id, int slot, float scaling, const KelmAssetObject& texture);
	void AddAttachment6(const KelmAssetObject& asset, int id, int slot, float scaling, const KelmAssetObject& texture, int index);
	void RemoveAttachment(int id);
	void RemoveAttachment2(int id, int slot);
	KelmAttributeObject GetAttachmentAttObj(int id) const;
	KelmParamBlock GetAttachmentParamBlock(int id, int slot) const;
	void CastEffect(int effectID);
	void CastEffect2(int effectID, const char* target);

	static luabind::scope Registration();

private:
	KelmEngine::IBipedCharacter* Biped() const;

	KelmEngine::weak_ptr<KelmEngine::IObject, KelmEngine::CBaseObject> m_obj;
};

/** The skin colour mask of a text ("F" or one character: all bits) and back. */
uint32_t ParseSkinColorMask(const char* text);
std::string SkinColorMaskText(uint32_t mask);
} // namespace KelmScripting
