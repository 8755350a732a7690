#pragma once
// Scene objects and physics interfaces that physics tests drive the world with.
#include "app/ClassDescriptor.h"
#include "assets/model/KelmXEntity.h"
#include "tests/assets/FixtureKelmXModel.h"
#include "math/Matrix4.h"
#include "math/ShapeAABB.h"
#include "physics/KelmPhysicsImp.h"
#include "scene/object/BaseObject.h"
#include "tests/util/TempDir.h"
#include "util/Logger.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace KelmTest
{
	/** A scene object with a KelmX asset whose level-0 model spans lo..hi; records what physics writes. */
	class FakePhysicsObject : public KelmEngine::CBaseObject
	{
	public:
		FakePhysicsObject(const KelmEngine::Vector3& lo, const KelmEngine::Vector3& hi) : m_asset("box.x")
		{
			// a loaded asset: its one level already has its model
			m_asset.CreateMeshLODLevel(0.f, "box.x");
			m_asset.GetLodLevels()[0].model = std::make_shared<FixtureKelmXModel>(lo, hi);
			m_asset.AssetEntity::InitDeviceObjects();
		}

		KelmEngine::DVector3 GetPosition() override { return m_pos; }
		void SetPosition(const KelmEngine::DVector3& v) override
		{
			m_pos = v;
			++positionWrites;
		}
		float GetScaling() override { return m_scale; }
		float GetAssetHeight() override { return m_assetHeight; }
		void* GetPrimaryAsset() override { return m_bHasAsset ? static_cast<KelmEngine::AssetEntity*>(&m_asset) : nullptr; }
		void GetLocalTransform(KelmEngine::Matrix4* out) override { *out = m_local; }
		void SetLocalTransform(const KelmEngine::Matrix4& m) override { m_local = m; }
		const char* GetPhysicsShape() override { return m_shape.c_str(); }
		int GetPhysicsGroup() override { return m_group; }
		void SetYaw(float v) override { angleWrites += "y"; }
		void SetPitch(float v) override { angleWrites += "p"; }
		void SetRoll(float v) override { angleWrites += "r"; }

		KelmEngine::KelmXEntity m_asset;
		bool m_bHasAsset = true;
		KelmEngine::DVector3 m_pos{0.0, 0.0, 0.0};
		float m_scale = 1.f;
		float m_assetHeight = 2.f;
		KelmEngine::Matrix4 m_local{1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f};
		std::string m_shape = "box";
		int m_group = 0;
		int positionWrites = 0;
		std::string angleWrites;
	};

	/** A dynamic box 0.6 wide and tall whose scene box follows its position (its bottom centre),
	* as block physics reads it around a moving body. */
	class DroppedBox : public FakePhysicsObject
	{
	public:
		DroppedBox() : FakePhysicsObject(KelmEngine::Vector3(-0.3f, 0.f, -0.3f), KelmEngine::Vector3(0.3f, 0.6f, 0.3f)) { m_assetHeight = 0.6f; }
		void GetAABB(KelmEngine::CShapeAABB* box) override
		{
			box->SetCenterExtents(KelmEngine::Vector3((float)m_pos.x, (float)m_pos.y + 0.3f, (float)m_pos.z), KelmEngine::Vector3(0.3f, 0.3f, 0.3f));
		}
		KelmEngine::IKelmPhysicsActor* actor = nullptr;
	};

	/** The null physics that also records the actors handed to ReleaseActor. */
	class RecordingPhysics : public KelmEngine::CKelmPhysicsImp
	{
	public:
		void ReleaseActor(KelmEngine::IKelmPhysicsActor* pActor) override { released.push_back(pActor); }
		std::vector<KelmEngine::IKelmPhysicsActor*> released;
	};

	/** A descriptor of the given class name that creates RecordingPhysics. */
	class FakePhysicsDesc : public KelmEngine::ClassDescriptor
	{
	public:
		void* Create(bool loading) override { return static_cast<KelmEngine::IKelmPhysics*>(new RecordingPhysics()); }
		const char* ClassName() override { return name; }
		KelmEngine::Class_ID ClassID() override { return KelmEngine::Class_ID(1, 2); }
		const char* Category() override { return "Physics"; }
		const char* name = "IKelmPhysics";
	};

	/** Sends the application log to a temp file for the test's life. */
	class CapturedLog
	{
	public:
		CapturedLog() { KelmEngine::CLogger::GetSingleton().SetLogFile(m_dir.file("log.txt")); }
		std::string Text() const
		{
			std::ifstream in(m_dir.file("log.txt"), std::ios::binary);
			return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
		}
		static size_t Count(const std::string& text, const std::string& line)
		{
			size_t n = 0;
			for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
				++n;
			return n;
		}

	private:
		TempDir m_dir;
	};
}
