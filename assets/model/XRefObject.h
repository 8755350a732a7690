#pragma once

#include "math/Matrix4.h"
#include "math/Vector3.h"

#include <memory>

namespace KelmEngine
{
	class AssetEntity;
	class IKelmXAnimInstance;
	class SceneState;
	class TextureEntity;

	/** The mesh object that holds mesh references, as they use it; the scene
	* layer's mesh object implements it. */
	class IXRefOwner
	{
	public:
		virtual ~IXRefOwner() = default;
		/** The owner's matrix in render space (its translation is the render offset). */
		virtual void GetRenderMatrix(Matrix4& out, int renderNumber) = 0;
		/** The owner's position relative to the render origin. */
		virtual Vector3 GetRenderOffset() = 0;
		/** The owner's world matrix. */
		virtual void GetWorldTransform(Matrix4& out, int renderNumber) = 0;
		/** The owner as the scene's services take it (IModelSceneServices). */
		virtual void* GetSceneObject() = 0;
	};

	/** A model placed inside a static mesh by one of its reference records:
	* drawn as part of its owner, relative to it. Holds one reference to its
	* asset. Main thread only. */
	class XRefObject
	{
	public:
		XRefObject() = default;
		XRefObject(IXRefOwner* owner, AssetEntity* asset, const Vector3& origin, const Matrix4& localMatrix);
		virtual ~XRefObject();
		XRefObject(const XRefObject&) = delete;
		XRefObject& operator=(const XRefObject&) = delete;

		virtual bool SetParamsFromAsset() { return true; }
		virtual void Animate(double timeStep, int renderNumber) {}
		virtual int32_t Draw(SceneState* sceneState) { return 0; }
		virtual int32_t DrawInner(SceneState* sceneState, const Matrix4* parent, float cameraDistance) { return 0; }
		virtual bool SetReplaceableTexture(int index, TextureEntity* texture) { return true; }
		virtual Matrix4* GetAttachmentMatrix(Matrix4& out, int attachmentId, int renderNumber) { return nullptr; }
		virtual void SetAnimation(int animationId) {}
		virtual int GetAnimation() { return 0; }
		virtual void SetAnimFrame(int frame) {}
		virtual int GetAnimFrame() { return 0; }
		virtual void SetUseGlobalTime(bool use) {}
		virtual bool IsUseGlobalTime() { return false; }
		virtual int GetPrimaryTechniqueHandle() { return m_techniqueHandle; }
		virtual void SetPrimaryTechniqueHandle(int handle) { m_techniqueHandle = handle; }

		/** The matrix to draw with, in the owner's render space. */
		Matrix4& GetRenderMatrix(Matrix4& out, const Matrix4* parent, int renderNumber);
		/** The reference's world matrix. */
		Matrix4& GetMatrix(Matrix4& out, const Matrix4* parent);
		AssetEntity* GetAsset() const { return m_asset; }

	protected:
		/** Not ready: starts the asset's device objects once and reports 0x80000008. */
		int32_t NotReady();

		AssetEntity* m_asset = nullptr;
		Vector3 m_origin{0.f, 0.f, 0.f};
		Matrix4 m_localMatrix = Matrix4::IDENTITY;
		int m_techniqueHandle = -1;
		IXRefOwner* m_owner = nullptr;
	};

	/** A reference to an animated KelmX model, played by its own animation instance. */
	class XRefAnimInstance : public XRefObject
	{
	public:
		using XRefObject::XRefObject;
		~XRefAnimInstance() override;

		bool SetParamsFromAsset() override;
		void Animate(double timeStep, int renderNumber) override;
		int32_t Draw(SceneState* sceneState) override;
		int32_t DrawInner(SceneState* sceneState, const Matrix4* parent, float cameraDistance) override;
		bool SetReplaceableTexture(int index, TextureEntity* texture) override;
		Matrix4* GetAttachmentMatrix(Matrix4& out, int attachmentId, int renderNumber) override;
		void SetAnimation(int animationId) override;
		int GetAnimation() override;
		void SetAnimFrame(int frame) override;
		int GetAnimFrame() override;
		void SetUseGlobalTime(bool use) override;
		bool IsUseGlobalTime() override;

		/** The instance, made from the KelmX asset on first use; null otherwise. */
		IKelmXAnimInstance* GetAnimInstance();
		IKelmXAnimInstance* GetKelmXAnimInstance();
		void* GetCharModelInstance();
		void DeleteAnimInstance();

	private:
		bool IsKelmXAsset(bool logError);
		std::unique_ptr<IKelmXAnimInstance> m_animInstance;
	};

	/** A reference to a static mesh asset. */
	class XRefMeshObject : public XRefObject
	{
	public:
		using XRefObject::XRefObject;
		bool SetParamsFromAsset() override;
		int32_t Draw(SceneState* sceneState) override;
		int32_t DrawInner(SceneState* sceneState, const Matrix4* parent, float cameraDistance) override;
		bool SetReplaceableTexture(int index, TextureEntity* texture) override { return true; }
	};
}
