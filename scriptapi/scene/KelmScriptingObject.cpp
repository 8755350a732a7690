#include "scriptapi/scene/KelmScriptingObject.h"
#include "scriptapi/scene/KelmScriptingCharacter.h"
#include "KelmScriptBindings/luabind/luabind.hpp"

#include "KelmScriptBindings/KelmScriptingIO.h"
#include "app/Globals.h"
#include "assets/AssetEntity.h"
#include "assets/TextureEntity.h"
#include "assets/model/KelmXEntity.h"
#include "character/KelmXModel.h"
#include "math/ShapeAABB.h"
#include "math/ShapeSphere.h"
#include "model/gltf/GltfModel.h"
#include "scene/IBipedCharacter.h"
#include "scene/camera/BaseCamera.h"
#include "scene/graph/EnvironmentSim.h"
#include "scene/graph/ObjectEvents.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/SelectionManager.h"
#include "scene/mesh/MeshObject.h"
#include "scene/mesh/MeshPhysicsObject.h"
#include "scene/object/BaseObject.h"
#include "scene/object/GameObject.h"
#include "util/Logger.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace KelmEngine;

namespace KelmScripting
{
namespace
{
DVector3 ReadPoint(CBaseObject* obj)
{
	return obj->GetMyType() == _LightObject ? obj->GetObjectCenter() : obj->GetPosition();
}

void WritePoint(CBaseObject* obj, const DVector3& v)
{
	if (obj->GetMyType() == _LightObject)
		obj->SetObjectCenter(v);
	else
		obj->SetPosition(v);
}

/** The mesh object that answers for cross-referenced scripts: a mesh itself, a mesh-physics object's inner mesh. */
CMeshObject* XRefMesh(CBaseObject* obj)
{
	if (obj == nullptr)
		return nullptr;
	if (obj->GetType() == 0x200)
	{
		auto* physics = dynamic_cast<CMeshPhysicsObject*>(obj);
		return physics != nullptr ? physics->GetMeshObject() : nullptr;
	}
	if (obj->GetType() == 0x2)
		return dynamic_cast<CMeshObject*>(obj);
	return nullptr;
}

bool IsCharacterObject(CBaseObject* obj) { return obj != nullptr && obj->GetMyType() >= _Biped; }

IBipedCharacter* Biped(CBaseObject* obj) { return IsCharacterObject(obj) ? obj->QueryBipedCharacter() : nullptr; }

double DistanceSq(CBaseObject* a, const DVector3& b)
{
	const DVector3 p = a->GetPosition();
	const double dx = p.x - b.x, dy = p.y - b.y, dz = p.z - b.z;
	return dx * dx + dy * dy + dz * dz;
}

KelmAssetObject AssetHandle(void* asset) { return asset ? KelmAssetObject(static_cast<AssetEntity*>(asset)) : KelmAssetObject(); }
} // namespace

uint32_t ParseHeadOnColor(const char* text)
{
	int r = 255, g = 255, b = 255, a = 255;
	if (text == nullptr || std::sscanf(text, "%d %d %d %d", &r, &g, &b, &a) < 3)
		return 0xFFFFFFFFu;
	return ((uint32_t)(uint8_t)a << 24) | ((uint32_t)(uint8_t)r << 16) | ((uint32_t)(uint8_t)g << 8) | (uint32_t)(uint8_t)b;
}

KelmObject::KelmObject(CBaseObject* obj) : m_obj(obj) {}

IGameObject* KelmObject::GameObject() const
{
	CBaseObject* obj = get();
	return obj != nullptr ? obj->QueryIGameObject() : nullptr;
}

// ---- identity and type

int KelmObject::GetID() const { return get() ? get()->GetID() : 0; }

std::string KelmObject::GetType() const
{
	CBaseObject* obj = get();
	const char* name = obj ? obj->GetAttributeClassName() : nullptr;
	return name ? name : "";
}

int KelmObject::GetMyType() const { return get() ? (int)get()->GetMyType() : 0; }
bool KelmObject::IsCharacter() const { return IsCharacterObject(get()); }
bool KelmObject::IsOPC() const { return get() && get()->GetMyType() == _OPC; }
KelmCharacter KelmObject::ToCharacter() const { return KelmCharacter(get()); }
bool KelmObject::equals(const KelmObject& other) const { return m_obj.GetWeakRef() == other.m_obj.GetWeakRef(); }
std::string KelmObject::ToString() const { return ToString1("create"); }

std::string KelmObject::ToString1(const char* method) const
{
	CBaseObject* obj = get();
	if (obj == nullptr || method == nullptr)
		return std::string();
	static const struct
	{
		const char* name;
		uint32_t code;
	} kMethods[] = {{"create", 0}, {"loader", 2}, {"delete", 8}, {"update", 4}};
	for (const auto& m : kMethods)
		if (std::strcmp(method, m.name) == 0)
			return obj->ToString(m.code);
	return std::string();
}

bool KelmObject::IsAttached() const { return get() && get()->GetTileContainer() != nullptr; }
KelmAttributeObject KelmObject::GetAttributeObject() const { return get() ? KelmAttributeObject(get()) : KelmAttributeObject(); }
KelmAssetObject KelmObject::GetPrimaryAsset() const { return get() ? AssetHandle(get()->GetPrimaryAsset()) : KelmAssetObject(); }

KelmAssetObject KelmObject::GetTexture() const
{
	TextureEntity* texture = get() ? get()->GetTexture() : nullptr;
	return texture ? KelmAssetObject(static_cast<AssetEntity*>(texture)) : KelmAssetObject();
}

KelmParamBlock KelmObject::GetEffectParamBlock() const
{
	CBaseObject* obj = get();
	if (obj == nullptr)
		return KelmParamBlock();
	obj->GetEffectParamBlock(true);
	return KelmParamBlock(obj, [](IAttributeFields* owner, int, int) -> CParameterBlock* {
		auto* o = dynamic_cast<CBaseObject*>(owner);
		return o ? o->GetEffectParamBlock(true) : nullptr;
	});
}

KelmObject KelmObject::GetObject(const char* name) const
{
	if (get() == nullptr || name == nullptr)
		return KelmObject();
	return KelmObject(get()->GetChildByName(name, false));
}

void KelmObject::AddChild(const KelmObject& child)
{
	if (get() && child.get())
		get()->AddChild(child.get());
}

bool KelmObject::Export(const char* fileName, const char*)
{
	CBaseObject* obj = get();
	if (obj == nullptr || fileName == nullptr)
		return false;
	if (!KelmIO::IsScriptWritablePath(fileName))
		return false;
	if (IBipedCharacter* biped = Biped(obj))
	{
		CharModelInstance* instance = biped->GetCharModelInstance();
		return instance != nullptr && GltfModel::ExportCharModel(instance, fileName);
	}
	auto* asset = static_cast<AssetEntity*>(obj->GetPrimaryAsset());
	if (asset == nullptr || asset->GetAssetType() != AssetEntity::kelmx || !asset->IsValid())
		return false;
	if (!asset->IsInitialized())
	{
		asset->InitDeviceObjects();
		asset->RestoreDeviceObjects();
	}
	auto* model = dynamic_cast<CKelmXModel*>(static_cast<KelmXEntity*>(asset)->GetModel(0));
	return model != nullptr && GltfModel::ExportKelmXModel(model, fileName);
}

std::string KelmObject::GetName() const { return get() ? get()->GetIdentifier() : std::string(); }

void KelmObject::SetName(const char* name)
{
	CBaseObject* obj = get();
	if (obj == nullptr || name == nullptr || obj->GetIdentifier() == name)
		return;
	CSceneObject* scene = CSceneObject::GetInstance();
	if ((scene != nullptr && scene->GetCurrentPlayer() == obj) || obj->GetMyType() == _OPC)
		return;
	if (obj->IsGlobal() && (name[0] == '\0' || (scene != nullptr && scene->GetGlobalObject(name) != nullptr)))
		return;
	if (obj->GetTileContainer() == nullptr || scene == nullptr)
	{
		obj->SetIdentifier(name);
		return;
	}
	// The scene's name look-ups see the new name only after a new attachment.
	ref_ptr<CBaseObject> keep(obj);
	scene->DetachObject(obj);
	obj->SetIdentifier(name);
	scene->AttachObject(obj);
}

// ---- position, size and orientation

void KelmObject::SetPosition(double x, double y, double z)
{
	if (CBaseObject* obj = get())
		WritePoint(obj, DVector3(x, y, z));
}

void KelmObject::GetPosition(double* x, double* y, double* z) const
{
	const DVector3 v = get() ? ReadPoint(get()) : DVector3(0.0, 0.0, 0.0);
	*x = v.x;
	*y = v.y;
	*z = v.z;
}

void KelmObject::OffsetPosition(float dx, float dy, float dz)
{
	if (CBaseObject* obj = get())
	{
		DVector3 v = ReadPoint(obj);
		WritePoint(obj, DVector3(v.x + dx, v.y + dy, v.z + dz));
	}
}

void KelmObject::GetViewCenter(double* x, double* y, double* z) const
{
	IViewClippingObject* view = get() ? get()->GetViewClippingObject() : nullptr;
	const DVector3 v = view ? view->GetObjectCenter() : DVector3(0.0, 0.0, 0.0);
	*x = v.x;
	*y = v.y;
	*z = v.z;
}

luabind::object KelmObject::GetViewBox(const luabind::object& t) const
{
	CBaseObject* obj = get();
	if (obj != nullptr && t.type() == LUA_TTABLE)
	{
		const DVector3 p = obj->GetPosition();
		float w = 0.f, h = 0.f, d = 0.f, facing = 0.f;
		obj->GetBoundingBox(&w, &h, &d, &facing);
		t["pos_x"] = p.x;
		t["pos_y"] = p.y;
		t["pos_z"] = p.z;
		t["obb_x"] = (double)w;
		t["obb_y"] = (double)h;
		t["obb_z"] = (double)d;
	}
	return t;
}

void KelmObject::Rotate(float x, float y, float z)
{
	if (CBaseObject* obj = get())
		obj->Rotate(x, y, z);
}

void KelmObject::SetRotation(const luabind::object& t)
{
	CBaseObject* obj = get();
	if (obj == nullptr || t.type() != LUA_TTABLE)
		return;
	float q[4] = {0.f, 0.f, 0.f, 1.f};
	static const char* const kKeys[4] = {"x", "y", "z", "w"};
	lua_State* L = t.interpreter();
	for (int i = 0; i < 4; ++i)
	{
		t.push(L);
		lua_getfield(L, -1, kKeys[i]);
		if (lua_type(L, -1) == LUA_TNUMBER)
			q[i] = (float)lua_tonumber(L, -1);
		lua_pop(L, 2);
	}
	obj->SetRotation(Quaternion(q[0], q[1], q[2], q[3]));
}

luabind::object KelmObject::GetRotation(const luabind::object& t) const
{
	CBaseObject* obj = get();
	if (obj != nullptr && t.type() == LUA_TTABLE)
	{
		Quaternion q(0.f, 0.f, 0.f, 1.f);
		obj->GetRotation(&q);
		t["x"] = (double)q.x;
		t["y"] = (double)q.y;
		t["z"] = (double)q.z;
		t["w"] = (double)q.w;
	}
	return t;
}

void KelmObject::SetFacing(float f)
{
	if (CBaseObject* obj = get())
		obj->SetYaw(f);
}

float KelmObject::GetFacing() const { return get() ? get()->GetYaw() : 0.f; }

void KelmObject::SetScale(float s)
{
	if (CBaseObject* obj = get())
		obj->SetScaling(s);
}

void KelmObject::SetScaling(float s)
{
	if (CBaseObject* obj = get())
		obj->SetScaling(obj->GetScaling() * s);
}

float KelmObject::GetScale() const { return get() ? get()->GetScaling() : 1.f; }

void KelmObject::Reset()
{
	if (CBaseObject* obj = get())
		obj->Reset();
}

void KelmObject::SnapToTerrainSurface(int align)
{
	if (CBaseObject* obj = get())
		obj->SnapToTerrainSurface(align > 0);
}

void KelmObject::GetAttachmentPosition(int id, float* x, float* y, float* z) const
{
	*x = *y = *z = 0.f;
	CBaseObject* obj = get();
	if (obj == nullptr || !obj->HasAttachmentPoint(id))
		return;
	Vector3 v(0.f, 0.f, 0.f);
	if (obj->GetAttachmentPosition(v, id, 0) != nullptr)
	{
		*x = v.x;
		*y = v.y;
		*z = v.z;
	}
}

bool KelmObject::HasAttachmentPoint(int id) const { return get() && get()->HasAttachmentPoint(id); }
bool KelmObject::IsStanding() const { return get() ? get()->IsStanding() : true; }
bool KelmObject::IsVisible() const { return get() ? get()->IsVisible() : true; }

void KelmObject::SetVisible(bool visible)
{
	if (CBaseObject* obj = get())
		obj->SetVisibility(visible);
}

void KelmObject::SetAnimation(int id)
{
	if (CBaseObject* obj = get())
		obj->SetAnimation(id);
}

int KelmObject::GetAnimation() const { return get() ? get()->GetAnimation() : 0; }

// ---- distances

float KelmObject::DistanceTo(const KelmObject& other) const
{
	if (!get() || !other.get())
		return 0.f;
	const double sq = DistanceSq(get(), other.get()->GetPosition());
	return (float)(sq > 0.001 ? std::sqrt(sq) : sq);
}

float KelmObject::DistanceToSq(const KelmObject& other) const
{
	return (get() && other.get()) ? (float)DistanceSq(get(), other.get()->GetPosition()) : 0.f;
}

float KelmObject::DistanceToPlayerSq() const
{
	CSceneObject* scene = CSceneObject::GetInstance();
	CBaseObject* player = scene ? scene->GetCurrentPlayer() : nullptr;
	return (get() && player) ? (float)DistanceSq(get(), player->GetPosition()) : 0.f;
}

float KelmObject::DistanceToCameraSq() const
{
	CSceneObject* scene = CSceneObject::GetInstance();
	CBaseCamera* camera = scene ? scene->GetCurrentCamera() : nullptr;
	return (get() && camera) ? (float)DistanceSq(get(), camera->GetEyePosition()) : 0.f;
}

// ---- physics

void KelmObject::EnablePhysics(bool enable)
{
	if (CBaseObject* obj = get())
		obj->EnablePhysics(enable);
}

bool KelmObject::IsPhysicsEnabled() const { return get() && get()->IsPhysicsEnabled(); }

void KelmObject::LoadPhysics()
{
	if (CBaseObject* obj = get())
	{
		obj->SetAlwaysLoadPhysics(true);
		obj->LoadPhysics();
	}
}

void KelmObject::CheckLoadPhysics()
{
	CBaseObject* obj = get();
	auto* sim = dynamic_cast<CEnvironmentSim*>(CGlobals::GetEnvSim());
	if (obj == nullptr || sim == nullptr)
		return;
	const DVector3 p = obj->GetPosition();
	CShapeSphere sphere(Vector3((float)p.x, (float)p.y, (float)p.z), obj->GetPhysicsRadius() * 2.f);
	sim->CheckLoadPhysics(&sphere, 1);
}

void KelmObject::SetPhysicsGroup(int group)
{
	if (CBaseObject* obj = get())
		obj->SetPhysicsGroup(group);
}

int KelmObject::GetPhysicsGroup() const { return get() ? get()->GetPhysicsGroup() : 0; }

void KelmObject::SetPhysicsRadius(float r)
{
	CBaseObject* obj = get();
	if (obj == nullptr)
		return;
	if (IsCharacterObject(obj))
	{
		if (IBipedCharacter* biped = obj->QueryBipedCharacter())
			biped->SetPhysicsRadius(r);
	}
	else
		obj->SetRadius(r);
}

float KelmObject::GetPhysicsRadius() const
{
	CBaseObject* obj = get();
	if (obj == nullptr)
		return 0.f;
	return IsCharacterObject(obj) ? obj->GetPhysicsRadius() : obj->GetRadius();
}

void KelmObject::SetPhysicsHeight(float h)
{
	if (IBipedCharacter* biped = Biped(get()))
		biped->SetPhysicsHeight(h);
}

float KelmObject::GetPhysicsHeight() const
{
	IBipedCharacter* biped = Biped(get());
	return biped ? biped->GetPhysicsHeight() : 0.f;
}

void KelmObject::SetDensity(float d)
{
	if (IBipedCharacter* biped = Biped(get()))
		biped->SetDensity(d);
}

float KelmObject::GetDensity() const
{
	IBipedCharacter* biped = Biped(get());
	return biped ? biped->GetDensity() : 1.f;
}

// ---- sentience and persistence

bool KelmObject::IsSentient() const { return GameObject() && GameObject()->IsSentient(); }

void KelmObject::MakeSentient(bool sentient)
{
	if (IGameObject* g = GameObject())
		g->MakeSentient(sentient);
}

bool KelmObject::IsAlwaysSentient() const { return GameObject() && GameObject()->IsAlwaysSentient(); }

void KelmObject::SetAlwaysSentient(bool always)
{
	if (IGameObject* g = GameObject())
		g->SetAlwaysSentient(always);
}

float KelmObject::GetSentientRadius() const { return GameObject() ? GameObject()->GetSentientRadius() : 0.f; }
float KelmObject::GetPerceptiveRadius() const { return GameObject() ? GameObject()->GetPerceptiveRadius() : 0.f; }

void KelmObject::SetPerceptiveRadius(float r)
{
	if (IGameObject* g = GameObject())
		g->SetPerceptiveRadius(r);
}

int KelmObject::GetNumOfPerceivedObject() const { return GameObject() ? GameObject()->GetNumOfPerceivedObject() : 0; }

KelmObject KelmObject::GetPerceivedObject(int index) const
{
	IGameObject* g = GameObject();
	return g ? KelmObject(g->GetPerceivedObject(index)) : KelmObject();
}

void KelmObject::SetGroupID(int group)
{
	if (IGameObject* g = GameObject())
		g->SetGroupID(group);
}

void KelmObject::SetSentientField(unsigned int bits, bool add)
{
	if (IGameObject* g = GameObject())
		g->SetSentientField(bits, add);
}

bool KelmObject::IsSentientWith(const KelmObject& other) const
{
	IGameObject* g = GameObject();
	IGameObject* o = other.GameObject();
	return g != nullptr && o != nullptr && g->IsSentientWith(o);
}

void KelmObject::MakeGlobal(bool global)
{
	if (IGameObject* g = GameObject())
		g->MakeGlobal(global);
}

bool KelmObject::IsGlobal() const { return get() && get()->IsGlobal(); }

void KelmObject::UpdateTileContainer()
{
	if (CBaseObject* obj = get())
		obj->UpdateTileContainer();
}

bool KelmObject::IsPersistent() const
{
	IGameObject* g = GameObject();
	return g ? g->IsPersistent() : true;
}

void KelmObject::SetPersistent(bool persistent)
{
	if (CBaseObject* obj = get())
		obj->SetPersistent(persistent);
}

void KelmObject::SetMovableRegion(float cx, float cy, float cz, float ex, float ey, float ez)
{
	if (IGameObject* g = GameObject())
	{
		CShapeAABB box(Vector3(cx, cy, cz), Vector3(ex, ey, ez));
		g->SetMovableRegion(&box);
	}
}

void KelmObject::GetMovableRegion(float* cx, float* cy, float* cz, float* ex, float* ey, float* ez) const
{
	*cx = *cy = *cz = *ex = *ey = *ez = 0.f;
	IGameObject* g = GameObject();
	const CShapeAABB* box = g ? g->GetMovableRegion() : nullptr;
	if (box == nullptr)
		return;
	const Vector3 c = box->GetCenter(), e = box->GetExtents();
	*cx = c.x;
	*cy = c.y;
	*cz = c.z;
	*ex = e.x;
	*ey = e.y;
	*ez = e.z;
}

bool KelmObject::SaveToDB()
{
	IGameObject* g = GameObject();
	return g != nullptr && g->SaveToDB();
}

void KelmObject::On_Click(unsigned int a, unsigned int b, unsigned int c)
{
	if (IGameObject* g = GameObject())
		g->On_Click(a, (int)b, (int)c);
}

void KelmObject::AddEvent(const char* text, int type, bool)
{
	// Any object: a biped reads "walk", "stop", "anim" and the other commands of the text.
	if (CBaseObject* obj = get())
		obj->ProcessObjectEvent(ObjectEvent(text, type));
}

std::string KelmObject::GetEventScript(int type) const
{
	IGameObject* g = GameObject();
	IObjectScriptingInterface::ScriptCallback* cb = g ? g->GetScriptCallback(type) : nullptr;
	return cb ? cb->GetScriptFunc() : std::string();
}

void KelmObject::SetEventScript(int type, const char* script)
{
	if (IGameObject* g = GameObject())
		g->AddScriptCallback(type, script ? script : "");
}

// ---- references, zones, selection, attributes, effects

int KelmObject::AddReference(const KelmObject& other, int tag)
{
	return (get() && other.get() && get()->AddReference(other.get(), tag)) ? 1 : 0;
}

int KelmObject::DeleteReference(const KelmObject& other)
{
	return (get() && other.get() && get()->DeleteReference(other.get())) ? 1 : 0;
}

int KelmObject::DeleteAllRefs() { return get() ? (int)get()->DeleteAllRefs() : 0; }
int KelmObject::GetRefObjNum() const { return get() ? get()->GetRefObjNum() : 0; }

KelmObject KelmObject::GetRefObject(int index) const
{
	RefListItem* item = get() ? get()->GetRefObject(index) : nullptr;
	return item ? KelmObject(dynamic_cast<CBaseObject*>(item->m_object)) : KelmObject();
}

void KelmObject::SetHomeZone(const char* name)
{
	if (CBaseObject* obj = get())
		obj->SetHomeZoneName(name);
}

const char* KelmObject::GetHomeZone() const { return get() ? get()->GetHomeZoneName() : nullptr; }

void KelmObject::SetSelectGroupIndex(int group)
{
	CSelectionManager* selection = CSelectionManager::GetSingleton();
	if (get() && selection)
		selection->AddObject(get(), group);
}

int KelmObject::GetSelectGroupIndex() const { return get() ? get()->GetSelectGroupIndex() : 0; }

void KelmObject::SetAttribute(unsigned int bits, bool on)
{
	if (CBaseObject* obj = get())
		obj->SetAttribute(bits, on);
}

bool KelmObject::CheckAttribute(unsigned int bits) const { return get() && get()->CheckAttribute(bits); }
int KelmObject::GetEffectHandle() const { return get() ? get()->GetPrimaryTechniqueHandle() : 0; }

void KelmObject::SetEffectHandle(int handle)
{
	if (CBaseObject* obj = get())
		obj->SetPrimaryTechniqueHandle(handle);
}

// ---- head-on display

void KelmObject::SetHeadOnText(const char* text, int index)
{
	if (CBaseObject* obj = get())
		obj->SetHeadOnText(text ? text : "", index);
}

const char* KelmObject::GetHeadOnText(int index) const { return get() ? get()->GetHeadOnText(index) : nullptr; }

void KelmObject::SetHeadOnUITemplateName(const char* name, int index)
{
	if (CBaseObject* obj = get())
		obj->SetHeadOnUITemplateName(name ? name : "", index);
}

const char* KelmObject::GetHeadOnUITemplateName(int index) const { return get() ? get()->GetHeadOnUITemplateName(index) : nullptr; }

void KelmObject::SetHeadOnTextColor(const char* color, int index)
{
	if (CBaseObject* obj = get())
		obj->SetHeadOnTextColor(ParseHeadOnColor(color), index);
}

void KelmObject::SetHeadOnOffset(float x, float y, float z, int index)
{
	if (CBaseObject* obj = get())
		obj->SetHeadOnOffest(Vector3(x, y, z), index);
}

void KelmObject::GetHeadOnOffset(int index, float* x, float* y, float* z) const
{
	Vector3 v(0.f, 0.f, 0.f);
	if (CBaseObject* obj = get())
		obj->GetHeadOnOffset(&v, index);
	*x = v.x;
	*y = v.y;
	*z = v.z;
}

void KelmObject::ShowHeadOnDisplay(bool show, int index)
{
	if (CBaseObject* obj = get())
		obj->ShowHeadOnDisplay(show, index);
}

bool KelmObject::IsHeadOnDisplayShown(int index) const { return get() && get()->IsHeadOnDisplayShown(index); }
bool KelmObject::HasHeadOnDisplay(int index) const { return get() && get()->HasHeadOnDisplay(index); }

// ---- replaceable textures

int KelmObject::GetNumReplaceableTextures() const { return get() ? get()->GetNumReplaceableTextures() : 0; }

KelmAssetObject KelmObject::GetDefaultReplaceableTexture(int index) const
{
	TextureEntity* t = get() ? get()->GetDefaultReplaceableTexture(index) : nullptr;
	return t ? KelmAssetObject(static_cast<AssetEntity*>(t)) : KelmAssetObject();
}

KelmAssetObject KelmObject::GetReplaceableTexture(int index) const
{
	TextureEntity* t = get() ? get()->GetReplaceableTexture(index) : nullptr;
	return t ? KelmAssetObject(static_cast<AssetEntity*>(t)) : KelmAssetObject();
}

bool KelmObject::SetReplaceableTexture(int index, const KelmAssetObject& texture)
{
	CBaseObject* obj = get();
	if (obj == nullptr)
		return false;
	IAttributeFields* asset = texture.GetAssetEntity();
	if (asset == nullptr)
		return obj->SetReplaceableTexture(index, nullptr);
	TextureEntity* t = AssetScriptServices().AsTexture(asset);
	return t != nullptr && obj->SetReplaceableTexture(index, t);
}

// ---- cross-referenced scripts

int KelmObject::GetXRefScriptCount() const
{
	CMeshObject* mesh = XRefMesh(get());
	return mesh ? mesh->GetXRefScriptCount() : 0;
}

const char* KelmObject::GetXRefScript(int index) const
{
	CMeshObject* mesh = XRefMesh(get());
	return mesh ? mesh->GetXRefScript(index) : nullptr;
}

void KelmObject::GetXRefScriptPosition(int index, float* x, float* y, float* z) const
{
	*x = *y = *z = 0.f;
	if (CMeshObject* mesh = XRefMesh(get()))
	{
		const DVector3 v = mesh->GetXRefScriptPosition(index);
		*x = (float)v.x;
		*y = (float)v.y;
		*z = (float)v.z;
	}
}

void KelmObject::GetXRefScriptScaling(int index, float* x, float* y, float* z) const
{
	*x = *y = *z = 0.f;
	if (CMeshObject* mesh = XRefMesh(get()))
	{
		const Vector3 v = mesh->GetXRefScriptScaling(index);
		*x = v.x;
		*y = v.y;
		*z = v.z;
	}
}

float KelmObject::GetXRefScriptFacing(int index) const
{
	CMeshObject* mesh = XRefMesh(get());
	return mesh ? mesh->GetXRefScriptFacing(index) : 0.f;
}

const char* KelmObject::GetXRefScriptLocalMatrix(int index) const
{
	CMeshObject* mesh = XRefMesh(get());
	return mesh ? mesh->GetXRefScriptLocalMatrix(index) : nullptr;
}

// ---- attribute fields

void KelmObject::GetFieldPush(const char* name, LuaStackValue defaultValue) const
{
	KelmAttributeObject::GetFieldPushOf(get(), name, defaultValue);
}

void KelmObject::SetField(const char* name, LuaStackValue value)
{
	if (CBaseObject* obj = get())
		KelmAttributeObject::SetFieldOf(obj, name, value);
}

void KelmObject::CallField(const char* name)
{
	if (CBaseObject* obj = get())
		KelmAttributeObject(obj).CallField(name);
}

luabind::object KelmObject::GetDynamicField(const char* name, const luabind::object& defaultValue) const
{
	CBaseObject* obj = get();
	return (obj ? KelmAttributeObject(obj) : KelmAttributeObject()).GetDynamicField(name, defaultValue);
}

void KelmObject::SetDynamicField(const char* name, const luabind::object& value)
{
	if (CBaseObject* obj = get())
		KelmAttributeObject(obj).SetDynamicField(name, value);
}

luabind::scope KelmObject::Registration()
{
	using namespace luabind;
	typedef KelmObject T;
	luabind::class_<T> c("KelmObject", luabind::main_thread_only);
	c.def(luabind::constructor<>())
		.property("name", &T::GetName, &T::SetName)
		.property("onclick", &T::GetOnClick, &T::SetOnClick)
		.property("onentersentientarea", &T::GetOnEnterSentientArea, &T::SetOnEnterSentientArea)
		.property("onleavesentientarea", &T::GetOnLeaveSentientArea, &T::SetOnLeaveSentientArea)
		.property("onperceived", &T::GetOnPerceived, &T::SetOnPerceived)
		.property("onframemove", &T::GetOnFrameMove, &T::SetOnFrameMove)
		.property("id", &T::GetID)
		.def("IsValid", &T::IsValid)
		.def("GetID", &T::GetID)
		.def("IsAttached", &T::IsAttached)
		.def("GetPrimaryAsset", &T::GetPrimaryAsset)
		.def("GetEffectParamBlock", &T::GetEffectParamBlock)
		.def("SetAttribute", &T::SetAttribute)
		.def("CheckAttribute", &T::CheckAttribute)
		.def("DistanceTo", &T::DistanceTo)
		.def("DistanceToSq", &T::DistanceToSq)
		.def("DistanceToPlayerSq", &T::DistanceToPlayerSq)
		.def("DistanceToCameraSq", &T::DistanceToCameraSq)
		.def("On_Click", &T::On_Click)
		.def("GetViewBox", &T::GetViewBox)
		.def("GetType", &T::GetType)
		.def("GetMyType", &T::GetMyType)
		.def("equals", &T::equals)
		.def("GetName", &T::GetName)
		.def("SetName", &T::SetName)
		.def("IsStanding", &T::IsStanding)
		.def("SetVisible", &T::SetVisible)
		.def("IsVisible", &T::IsVisible)
		.def("SetPosition", &T::SetPosition)
		.def("GetPosition", &T::GetPosition, pure_out_value(_2) + pure_out_value(_3) + pure_out_value(_4))
		.def("GetViewCenter", &T::GetViewCenter, pure_out_value(_2) + pure_out_value(_3) + pure_out_value(_4))
		.def("OffsetPosition", &T::OffsetPosition)
		.def("Rotate", &T::Rotate)
		.def("SetScaling", &T::SetScaling)
		.def("SetScale", &T::SetScale)
		.def("GetScale", &T::GetScale)
		.def("SetRotation", &T::SetRotation)
		.def("GetRotation", &T::GetRotation)
		.def("SetFacing", &T::SetFacing)
		.def("GetFacing", &T::GetFacing)
		.def("SetPhysicsGroup", &T::SetPhysicsGroup)
		.def("GetPhysicsGroup", &T::GetPhysicsGroup)
		.def("SetSelectGroupIndex", &T::SetSelectGroupIndex)
		.def("GetSelectGroupIndex", &T::GetSelectGroupIndex)
		.def("SetDensity", &T::SetDensity)
		.def("GetDensity", &T::GetDensity)
		.def("SetPhysicsRadius", &T::SetPhysicsRadius)
		.def("GetPhysicsRadius", &T::GetPhysicsRadius)
		.def("SetPhysicsHeight", &T::SetPhysicsHeight)
		.def("GetPhysicsHeight", &T::GetPhysicsHeight)
		.def("SnapToTerrainSurface", &T::SnapToTerrainSurface)
		.def("IsOPC", &T::IsOPC)
		.def("IsCharacter", &T::IsCharacter)
		.def("ToCharacter", &T::ToCharacter)
		.def("ToString", static_cast<std::string (T::*)() const>(&T::ToString))
		.def("ToString", &T::ToString1)
		.def("EnablePhysics", &T::EnablePhysics)
		.def("IsPhysicsEnabled", &T::IsPhysicsEnabled)
		.def("AddEvent", &T::AddEvent)
		.def("IsSentient", &T::IsSentient)
		.def("GetSentientRadius", &T::GetSentientRadius)
		.def("GetPerceptiveRadius", &T::GetPerceptiveRadius)
		.def("SetPerceptiveRadius", &T::SetPerceptiveRadius)
		.def("GetNumOfPerceivedObject", &T::GetNumOfPerceivedObject)
		.def("IsAlwaysSentient", &T::IsAlwaysSentient)
		.def("GetPerceivedObject", &T::GetPerceivedObject)
		.def("SetAlwaysSentient", &T::SetAlwaysSentient)
		.def("MakeSentient", &T::MakeSentient)
		.def("UpdateTileContainer", &T::UpdateTileContainer)
		.def("MakeGlobal", &T::MakeGlobal)
		.def("IsGlobal", &T::IsGlobal)
		.def("SetGroupID", &T::SetGroupID)
		.def("SetSentientField", &T::SetSentientField)
		.def("IsSentientWith", &T::IsSentientWith)
		.def("IsPersistent", &T::IsPersistent)
		.def("SetPersistent", &T::SetPersistent)
		.def("GetMovableRegion", &T::GetMovableRegion,
			pure_out_value(_2) + pure_out_value(_3) + pure_out_value(_4) + pure_out_value(_5) + pure_out_value(_6) + pure_out_value(_7))
		.def("SetMovableRegion", &T::SetMovableRegion)
		.def("SaveToDB", &T::SaveToDB)
		.def("GetEffectHandle", &T::GetEffectHandle)
		.def("SetEffectHandle", &T::SetEffectHandle)
		.def("Reset", &T::Reset)
		.def("GetAttributeObject", &T::GetAttributeObject)
		.def("CheckLoadPhysics", &T::CheckLoadPhysics)
		.def("LoadPhysics", &T::LoadPhysics)
		.def("GetNumReplaceableTextures", &T::GetNumReplaceableTextures)
		.def("GetDefaultReplaceableTexture", &T::GetDefaultReplaceableTexture)
		.def("GetReplaceableTexture", &T::GetReplaceableTexture)
		.def("SetReplaceableTexture", &T::SetReplaceableTexture)
		.def("SetHomeZone", &T::SetHomeZone)
		.def("GetHomeZone", &T::GetHomeZone)
		.def("AddReference", &T::AddReference)
		.def("DeleteReference", &T::DeleteReference)
		.def("DeleteAllRefs", &T::DeleteAllRefs)
		.def("GetRefObjNum", &T::GetRefObjNum)
		.def("GetRefObject", &T::GetRefObject)
		.def("GetXRefScriptCount", &T::GetXRefScriptCount)
		.def("GetXRefScript", &T::GetXRefScript)
		.def("GetXRefScriptPosition", &T::GetXRefScriptPosition, pure_out_value(_3) + pure_out_value(_4) + pure_out_value(_5))
		.def("GetXRefScriptScaling", &T::GetXRefScriptScaling, pure_out_value(_3) + pure_out_value(_4) + pure_out_value(_5))
		.def("GetXRefScriptFacing", &T::GetXRefScriptFacing)
		.def("GetXRefScriptLocalMatrix", &T::GetXRefScriptLocalMatrix)
		.def("SetHeadOnText", &T::SetHeadOnText)
		.def("GetHeadOnText", &T::GetHeadOnText)
		.def("SetHeadOnUITemplateName", &T::SetHeadOnUITemplateName)
		.def("GetHeadOnUITemplateName", &T::GetHeadOnUITemplateName)
		.def("SetHeadOnTextColor", &T::SetHeadOnTextColor)
		.def("SetHeadOnOffset", &T::SetHeadOnOffset)
		.def("SetHeadOnOffest", &T::SetHeadOnOffset)
		.def("GetHeadOnOffset", &T::GetHeadOnOffset, pure_out_value(_3) + pure_out_value(_4) + pure_out_value(_5))
		.def("ShowHeadOnDisplay", &T::ShowHeadOnDisplay)
		.def("IsHeadOnDisplayShown", &T::IsHeadOnDisplayShown)
		.def("HasHeadOnDisplay", &T::HasHeadOnDisplay)
		.def("GetAttachmentPosition", &T::GetAttachmentPosition, pure_out_value(_3) + pure_out_value(_4) + pure_out_value(_5))
		.def("HasAttachmentPoint", &T::HasAttachmentPoint)
		.def("SetAnimation", &T::SetAnimation)
		.def("GetAnimation", &T::GetAnimation)
		.def("GetField", &T::GetFieldPush)
		.def("SetField", &T::SetField)
		.def("CallField", &T::CallField)
		.def("GetDynamicField", &T::GetDynamicField)
		.def("SetDynamicField", &T::SetDynamicField)
		.def("GetObject", &T::GetObject)
		.def("GetTexture", &T::GetTexture)
		.def("Export", &T::Export)
		.def("AddChild", &T::AddChild);
	return c;
}
} // namespace KelmScripting
